#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Services/HostArchitecture.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

// What a reviewed source says about where an offered release can run. It travels inside the
// offered version's metadata and is replaced with it, never changed in place.
//
// Version texts here are *well-formed* when they are one to three ASCII digits followed by at most
// two groups of a dot and one to five digits ("15", "15.4", "26.0.1"); versions are ordered by the
// version comparator. Malformed data is never an error: it makes the tests answer false.
struct UpdateCompatibilityEvidence {
    // The Mac for which the facts were checked.
    struct Context {
        std::string architecture{}; // its host name: "arm64", "x86_64"
        std::string systemVersion{};

        bool operator==(const Context&) const = default;
    };

    // Where the facts were read; the evidence counts only when this is a secure web URL.
    URL sourceURL;
    // When the facts were checked; carried, never interpreted.
    std::string checkedAt{};
    Context context{};
    std::optional<std::string> minimumSystemVersion{};          // inclusive
    std::optional<std::string> maximumSystemVersion{};          // inclusive
    std::optional<std::string> maximumSystemVersionExclusive{}; // the first that may not run it
    // Host names of the supported architectures; only "arm64" and "x86_64" are valid entries. An
    // empty list does not restrict the architecture.
    std::vector<std::string> supportedArchitectures{};
    bool available = false;
    // The only value with an effect is "through_macos_27": an Intel-only release runs under
    // Rosetta on Apple silicon within the reviewed ceiling.
    std::optional<std::string> rosettaCompatibility{};
    // The facts were reviewed for earlier macOS versions only; installing needs the user's
    // confirmation.
    std::optional<bool> requiresOperatingSystemReview{};

    bool operator==(const UpdateCompatibilityEvidence&) const = default;

    // Whether the release may run on a Mac with this macOS version (`currentMacOSVersionString`)
    // and architecture: available, from a secure source, every version text well-formed, the
    // architecture listed (or the Rosetta route open), and the version within the bounds.
    [[nodiscard]] bool isCompatible(std::string_view macOSVersion, VeltraneArchitecture host) const;

    // The relaxed test once the user accepted an operating-system review: the evidence asks for
    // one, was checked on this very architecture and macOS version, and that version is at or past
    // the reviewed ceiling; then `isCompatible` decides without the upper bounds and as if
    // available.
    [[nodiscard]] bool isCompatibleAfterOperatingSystemReview(std::string_view macOSVersion,
                                                              VeltraneArchitecture host) const;

    // The warning shown before such an update; none unless a review is required.
    [[nodiscard]] std::optional<std::string> operatingSystemReviewMessage() const;
};

void encodeJSON(JSONWriter& writer, const UpdateCompatibilityEvidence::Context& context);
[[nodiscard]] UpdateCompatibilityEvidence::Context
decodeJSON(const JSONReader& reader, std::type_identity<UpdateCompatibilityEvidence::Context>);

void encodeJSON(JSONWriter& writer, const UpdateCompatibilityEvidence& evidence);
[[nodiscard]] UpdateCompatibilityEvidence
decodeJSON(const JSONReader& reader, std::type_identity<UpdateCompatibilityEvidence>);

} // namespace veltrane

template <>
struct std::hash<veltrane::UpdateCompatibilityEvidence::Context> {
    std::size_t operator()(const veltrane::UpdateCompatibilityEvidence::Context& context) const;
};

template <>
struct std::hash<veltrane::UpdateCompatibilityEvidence> {
    std::size_t operator()(const veltrane::UpdateCompatibilityEvidence& evidence) const;
};
