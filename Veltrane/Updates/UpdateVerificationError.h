#pragma once

#include <string>

#include "Veltrane/Support/Error.h"

namespace veltrane {

// An App Store update whose result could not be verified. Its cases come with the App Store
// update route; failure snapshots only ask whether an error is of this type.
class MacAppStoreUpdateVerificationError : public Error {
public:
    using Error::Error;
};

// An update through a vendor's own updater whose result could not be verified. Its cases come
// with the vendor routes; failure snapshots only ask whether an error is of this type.
class VendorUpdateVerificationError : public Error {
public:
    using Error::Error;
};

} // namespace veltrane
