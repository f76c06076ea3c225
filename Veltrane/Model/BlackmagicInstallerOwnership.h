#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Model/BlackmagicResolveOffer.h"
#include "Veltrane/Support/Date.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/JSONFwd.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// Which of the publisher's product packages owns one installed application, what was installed
// and when that was checked. Stored in the item's catalog policy and compared on later scans.
struct BlackmagicInstallerOwnership {
    enum class Product { resolve, raw, panels, fairlight };

    Product product = Product::resolve;
    std::string bundleIdentifier;
    std::string installedPath;
    std::string installedVersion;
    std::string installedBuild;
    std::vector<std::string> receiptIdentifiers;
    bool isComponent = false;
    Date checkedAt;
    std::optional<std::string> checkError;
    std::optional<bool> receiptInspectionFailed;
    std::optional<BlackmagicResolveOffer> resolveOffer;

    bool operator==(const BlackmagicInstallerOwnership&) const = default;
};

inline constexpr auto blackmagicProductRawValues =
    makeRawValueTable<BlackmagicInstallerOwnership::Product>({
        {BlackmagicInstallerOwnership::Product::resolve, "resolve"},
        {BlackmagicInstallerOwnership::Product::raw, "raw"},
        {BlackmagicInstallerOwnership::Product::panels, "panels"},
        {BlackmagicInstallerOwnership::Product::fairlight, "fairlight"},
    });
inline std::string_view toRawValue(BlackmagicInstallerOwnership::Product value) {
    return blackmagicProductRawValues.toRaw(value);
}
inline std::optional<BlackmagicInstallerOwnership::Product>
fromRawValue(std::string_view raw, std::type_identity<BlackmagicInstallerOwnership::Product>) {
    return blackmagicProductRawValues.fromRaw(raw);
}

// Keys are the field names in order; "checkError", "receiptInspectionFailed" and "resolveOffer"
// are written only when present and may be missing, the others are required. "checkedAt" uses
// the coder's date form.
void encodeJSON(JSONWriter& writer, const BlackmagicInstallerOwnership& ownership);
[[nodiscard]] BlackmagicInstallerOwnership
decodeJSON(const JSONReader& reader, std::type_identity<BlackmagicInstallerOwnership>);

} // namespace veltrane

template <>
struct std::hash<veltrane::BlackmagicInstallerOwnership> {
    std::size_t operator()(const veltrane::BlackmagicInstallerOwnership& value) const {
        return veltrane::hashFields(
            value.product, value.bundleIdentifier, value.installedPath, value.installedVersion,
            value.installedBuild, value.receiptIdentifiers, value.isComponent, value.checkedAt,
            value.checkError, value.receiptInspectionFailed, value.resolveOffer);
    }
};
