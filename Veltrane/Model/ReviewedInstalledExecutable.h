#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>

#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"

namespace veltrane {

// One reviewed build of an executable, recognised by the code-directory hash of its signature.
struct ReviewedInstalledExecutable {
    std::string codeDirectoryHash; // hexadecimal digits
    std::string version;           // release version
    std::string build;             // release tag

    bool operator==(const ReviewedInstalledExecutable&) const = default;
};

// Keys "codeDirectoryHash", "version", "build", all required strings.
void encodeJSON(JSONWriter& writer, const ReviewedInstalledExecutable& executable);
[[nodiscard]] ReviewedInstalledExecutable
decodeJSON(const JSONReader& reader, std::type_identity<ReviewedInstalledExecutable>);

} // namespace veltrane

template <>
struct std::hash<veltrane::ReviewedInstalledExecutable> {
    std::size_t operator()(const veltrane::ReviewedInstalledExecutable& value) const {
        return veltrane::hashFields(value.codeDirectoryHash, value.version, value.build);
    }
};
