#pragma once

#include <string_view>

#include "Veltrane/Support/Error.h"

namespace veltrane {

// The error of the Mozilla browser update route; also what the bounded file reader throws for a
// file that is empty or larger than its caller's limit.
class FirefoxUpdateError : public Error {
public:
    enum class Kind {
        unknownDistribution,
        managedInstallation,
        nativeUpdaterRequired,
        unavailableRelease,
        changedDistribution,
    };

    explicit FirefoxUpdateError(Kind kind);

    [[nodiscard]] Kind kind() const { return kind_; }

    friend bool operator==(const FirefoxUpdateError& a, const FirefoxUpdateError& b) {
        return a.kind_ == b.kind_;
    }

private:
    Kind kind_;
};

[[nodiscard]] std::string_view caseName(FirefoxUpdateError::Kind kind);

} // namespace veltrane
