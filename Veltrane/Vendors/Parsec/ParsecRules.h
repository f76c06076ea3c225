#pragma once

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

// Publisher tests and download routes of Parsec.
//
// Rules the inventory model states as members of its item are free functions of the item here,
// so this header needs only the item's forward declaration.

// Parsec from its publisher at a version that is not acted on: a valid signature, bundle
// identifier "tv.parsec.www" (ignoring case) and a team identifier, and either a version of the
// form digits "-" digits with optional lower-case letters or installed metadata that is not
// actionable. True holds updates back, so until the publisher's team identifier is configured
// any present team counts rather than none.
[[nodiscard]] bool isParsecItem(const AppInventoryItem& item);

} // namespace veltrane
