#include "Veltrane/Catalog/CatalogEvidenceIdentifier.h"

#include "Veltrane/Packages/TextDigest.h"

namespace veltrane {

std::string catalogEvidenceIdentifier(std::string_view label,
                                      const std::vector<std::string>& components) {
    std::string joined;
    for (const auto& component : components) {
        joined += std::to_string(component.size());
        joined += ':';
        joined += component;
    }
    std::string identifier(label);
    identifier += ':';
    identifier += sha256HexOfText(joined);
    return identifier;
}

} // namespace veltrane
