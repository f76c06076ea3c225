#include <utility>

#include "Veltrane/Platform/UserDefaults.h"

namespace veltrane {

std::optional<PropertyListValue::Dictionary>
InMemoryPreferences::domain(std::string_view name) const {
    std::lock_guard lock(mutex_);
    const auto found = domains_.find(name);
    if (found == domains_.end()) {
        return std::nullopt;
    }
    return *found->second;
}

void InMemoryPreferences::setDomain(const std::string& name, PropertyListValue::Dictionary values) {
    validateDefaultsDomainName(name);
    auto snapshot = std::make_shared<const PropertyListValue::Dictionary>(std::move(values));
    std::lock_guard lock(mutex_);
    domains_.insert_or_assign(name, std::move(snapshot));
}

UserDefaultsStore::Snapshot InMemoryPreferences::snapshot(std::string_view name) const {
    {
        std::lock_guard lock(mutex_);
        const auto found = domains_.find(name);
        if (found != domains_.end()) {
            return found->second;
        }
    }
    return std::make_shared<const PropertyListValue::Dictionary>();
}

UserDefaultsStore::Snapshot InMemoryPreferences::apply(const std::string& name,
                                                       const UserDefaultsStore::Changes& changes) {
    std::lock_guard lock(mutex_);
    const auto found = domains_.find(name);
    auto values = found != domains_.end() ? *found->second : PropertyListValue::Dictionary{};
    for (const auto& [key, change] : changes) {
        if (change) {
            values.insert_or_assign(key, *change);
        } else {
            values.erase(key);
        }
    }
    auto snapshot = std::make_shared<const PropertyListValue::Dictionary>(std::move(values));
    domains_.insert_or_assign(name, snapshot);
    return snapshot;
}

InMemoryUserDefaultsStore::InMemoryUserDefaultsStore(
    std::string domain, std::shared_ptr<InMemoryPreferences> preferences)
    : domain_(std::move(domain))
    , preferences_(std::move(preferences)) {
    validateDefaultsDomainName(domain_);
}

UserDefaultsStore::Snapshot InMemoryUserDefaultsStore::load(bool) {
    return preferences_->snapshot(domain_);
}

UserDefaultsStore::Snapshot InMemoryUserDefaultsStore::write(const Changes& changes) {
    return preferences_->apply(domain_, changes);
}

std::optional<PropertyListValue::Dictionary>
InMemoryUserDefaultsStore::readDomain(std::string_view name) {
    validateDefaultsDomainName(name);
    return preferences_->domain(name);
}

} // namespace veltrane
