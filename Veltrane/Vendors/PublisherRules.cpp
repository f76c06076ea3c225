#include "Veltrane/Vendors/PublisherRules.h"

#include <stdexcept>

#include "Veltrane/Support/Text.h"

namespace veltrane {

void PublisherRuleRegistry::add(std::shared_ptr<const PublisherRules> rules) {
    if (!rules) {
        throw std::invalid_argument("A publisher module to register is missing.");
    }
    const auto identifiers = rules->bundleIdentifiers();
    for (const auto& identifier : identifiers) {
        const std::string key = text::lowercased(identifier);
        if (const auto found = byBundleIdentifier_.find(key); found != byBundleIdentifier_.end()) {
            throw std::invalid_argument("The bundle identifier \"" + identifier +
                                        "\" is already answered for by the publisher module \"" +
                                        std::string(found->second->name()) + "\".");
        }
    }
    for (const auto& identifier : identifiers) {
        byBundleIdentifier_.emplace(text::lowercased(identifier), rules.get());
    }
    modules_.push_back(std::move(rules));
}

const PublisherRules* PublisherRuleRegistry::find(std::string_view bundleIdentifier) const {
    if (byBundleIdentifier_.empty()) {
        return nullptr;
    }
    const auto found = byBundleIdentifier_.find(text::lowercased(bundleIdentifier));
    return found == byBundleIdentifier_.end() ? nullptr : found->second;
}

const PublisherRules* findPublisherRules(const std::shared_ptr<const PublisherRuleRegistry>& registry,
                                         std::string_view bundleIdentifier) {
    return registry ? registry->find(bundleIdentifier) : nullptr;
}

} // namespace veltrane
