#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"

namespace veltrane {

// One release as the publisher's support service describes it. The ranges in the comments hold
// for releases that passed verification; decoding alone checks only the shape.
struct BlackmagicRelease {
    std::string releaseId;             // 32 hexadecimal characters
    std::string downloadId;            // 32 hexadecimal characters
    std::int64_t major = 0;            // 1...999
    std::int64_t minor = 0;            // 0...999
    std::int64_t releaseNum = 0;       // 0...99
    std::optional<std::int64_t> build; // 0...9999
    std::optional<std::int64_t> beta;  // 1...254 for a pre-release; 255, like absence, is final

    bool operator==(const BlackmagicRelease&) const = default;
};

// Keys "releaseId", "downloadId", "major", "minor", "releaseNum" (required), then "build" and
// "beta" (written only when present; missing or null read as absent).
void encodeJSON(JSONWriter& writer, const BlackmagicRelease& release);
[[nodiscard]] BlackmagicRelease decodeJSON(const JSONReader& reader,
                                           std::type_identity<BlackmagicRelease>);

} // namespace veltrane

template <>
struct std::hash<veltrane::BlackmagicRelease> {
    std::size_t operator()(const veltrane::BlackmagicRelease& value) const {
        return veltrane::hashFields(value.releaseId, value.downloadId, value.major, value.minor,
                                    value.releaseNum, value.build, value.beta);
    }
};
