#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Veltrane/Catalog/CatalogEntry.h"
#include "Veltrane/Model/AppInventoryItem.h"

namespace veltrane {

// What inspection knows of a bundle when a publisher may read the installed version from its
// own product state.
struct InspectedBundleIdentity {
    std::string_view bundleIdentifier;
    std::optional<std::string_view> teamIdentifier;
    AppInventoryItem::SigningStatus signingStatus = AppInventoryItem::SigningStatus::unsigned_;
};

// The knowledge of one publisher that the generic scan consults, looked up by bundle identifier.
// Each hook sits at one point of the scan, between its generic steps, and is only asked about
// items whose bundle identifier the module answers for. Every hook's default is the neutral
// answer ("not this publisher's business": no version, the item unchanged, no claim), so a module
// overrides only the points where its publisher differs.
class PublisherRules {
public:
    virtual ~PublisherRules() = default;

    // The publisher's name, for listings and logs.
    [[nodiscard]] virtual std::string_view name() const = 0;
    // The bundle identifiers the module answers for, lower-cased.
    [[nodiscard]] virtual std::vector<std::string> bundleIdentifiers() const = 0;
    // The deployment values the module reads, by their name in the settings file.
    [[nodiscard]] virtual std::vector<std::string> deploymentSettingNames() const { return {}; }
    // The collaborators the module has a place for, and whether it was given each one.
    [[nodiscard]] virtual std::vector<std::pair<std::string, bool>> collaborators() const {
        return {};
    }

    // Inspection, after the bundle's own version texts and the chat client's version file: the
    // installed version the publisher's own product state gives in place of the bundle's.
    [[nodiscard]] virtual std::optional<std::string>
    productStateVersion(const InspectedBundleIdentity& /*bundle*/) const {
        return std::nullopt;
    }
    // Inspection, the last of the closing adjustments of an accepted item.
    [[nodiscard]] virtual AppInventoryItem adjustInspectedItem(AppInventoryItem item) const {
        return item;
    }

    // Catalog resolution, after the per-copy pre-filters of the other publishers: whether the
    // copy is decided by the entries found for that copy alone rather than for its bundle.
    [[nodiscard]] virtual bool
    resolvesFromPerCopyEntries(std::string_view /*bundleIdentifier*/,
                               AppInventoryItem::Source /*source*/) const {
        return false;
    }

    // Catalog evidence, right after the installed version metadata is settled and before any
    // entry is read: the row with the publisher's own reading of the installed version.
    [[nodiscard]] virtual AppInventoryItem adjustInstalledVersion(AppInventoryItem row) const {
        return row;
    }
    // Catalog evidence, closing policies: when the row's Homebrew evidence is filed under the
    // publisher's own per-copy key, the bundle identifier that key starts with.
    [[nodiscard]] virtual std::optional<std::string_view>
    homebrewEvidenceBundleIdentifier(const AppInventoryItem& /*row*/) const {
        return std::nullopt;
    }
    // Catalog evidence, closing policies: the entry among the per-copy ones that carries the
    // publisher's Homebrew cask.
    [[nodiscard]] virtual bool isHomebrewEntry(const CatalogEntry& /*entry*/) const {
        return false;
    }
    // Catalog evidence, write-back: the publisher's release notes explain a release that is not
    // acted on, and an evidence-only entry of the same providers keeps the row's evidence.
    [[nodiscard]] virtual bool explainsNonActionableRelease(const AppInventoryItem& /*row*/) const {
        return false;
    }
    // Catalog evidence, closing corrections, after the App Store version rule and before the
    // installer ownership rule.
    [[nodiscard]] virtual AppInventoryItem correctClosingRow(AppInventoryItem row) const {
        return row;
    }
};

// The publisher modules of the product, looked up by bundle identifier and iterated in the order
// they were registered. Built once by the composition root; read concurrently afterwards.
class PublisherRuleRegistry {
public:
    // Registers a module. Throws `std::invalid_argument` for a null module or for a bundle
    // identifier that another module already answers for: two publishers for one bundle would
    // make the answer depend on registration order.
    void add(std::shared_ptr<const PublisherRules> rules);

    // The module that answers for a bundle identifier (compared ignoring case); null: none.
    [[nodiscard]] const PublisherRules* find(std::string_view bundleIdentifier) const;

    [[nodiscard]] const std::vector<std::shared_ptr<const PublisherRules>>& all() const {
        return modules_;
    }

private:
    std::vector<std::shared_ptr<const PublisherRules>> modules_;
    std::unordered_map<std::string, const PublisherRules*> byBundleIdentifier_;
};

// The module of `registry` for a bundle identifier; null when there is no registry or no module.
[[nodiscard]] const PublisherRules*
findPublisherRules(const std::shared_ptr<const PublisherRuleRegistry>& registry,
                   std::string_view bundleIdentifier);

} // namespace veltrane
