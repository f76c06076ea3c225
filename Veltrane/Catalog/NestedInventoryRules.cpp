#include "Veltrane/Catalog/NestedInventoryRules.h"

#include "Veltrane/Support/Regex.h"

namespace veltrane {

CatalogDownloadURLDecision catalogDownloadURLDecision(const AppInventoryItem& /*item*/,
                                                      const URL& /*url*/) {
    return CatalogDownloadURLDecision::open;
}

bool isValidCatalogVersionString(std::string_view text) {
    if (text.size() > catalogVersionStringMaximumLength) {
        return false;
    }
    // ASCII classes: a digit of another script is no catalog version digit.
    static const Regex form(R"([0-9]+(?:\.[0-9]+)*(?:-[A-Za-z0-9.-]+)?(?:\+[A-Za-z0-9.-]+)?)");
    return form.matchesEntirely(text);
}

} // namespace veltrane
