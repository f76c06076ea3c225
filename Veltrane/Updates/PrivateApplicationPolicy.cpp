#include "Veltrane/Updates/PrivateApplicationPolicy.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/Text.h"

namespace veltrane {

namespace {

// Texts this short would match far too much unrelated text.
constexpr std::size_t minimumRememberedCharacters = 4;

bool isApplicationBundleName(const URL& url) {
    return text::lowercased(url.pathExtension()) == "app";
}

} // namespace

PrivateApplicationPolicy::ExcludedApplicationError::ExcludedApplicationError()
    : Error(localized("This app is excluded from update management by its developer."),
            "PrivateApplicationPolicy.ExcludedApplicationError") {}

void PrivateApplicationPolicy::PrivateIdentities::remember(const std::vector<std::string>& texts) {
    std::lock_guard lock(mutex_);
    for (const auto& text : texts) {
        if (text::graphemeCount(text) >= minimumRememberedCharacters) {
            values_.insert(text);
            lowercasedValues_.insert(text::lowercased(text));
        }
    }
}

bool PrivateApplicationPolicy::PrivateIdentities::matches(std::string_view text) const {
    const std::string lowercasedText = text::lowercased(text);
    std::lock_guard lock(mutex_);
    return std::any_of(
        lowercasedValues_.begin(), lowercasedValues_.end(),
        [&](const std::string& value) { return lowercasedText.find(value) != std::string::npos; });
}

bool PrivateApplicationPolicy::excludesBundle(const PropertyListValue::Dictionary& infoDictionary,
                                              const URL& bundleURL) {
    if (infoDictionary.empty()) {
        return false;
    }
    const auto found = infoDictionary.find(exclusionKey);
    if (found == infoDictionary.end() || found->second.asBoolean() != std::optional<bool>(true)) {
        return false;
    }
    std::vector<std::string> identities{bundleURL.path()};
    for (const auto* key : {"CFBundleIdentifier", "CFBundleName", "CFBundleDisplayName"}) {
        if (const auto value = infoDictionary.find(std::string_view(key));
            value != infoDictionary.end()) {
            if (const auto* text = value->second.asText()) {
                identities.push_back(*text);
            }
        }
    }
    identities_.remember(identities);
    return true;
}

bool PrivateApplicationPolicy::excludesLocation(const URL& start,
                                                const OwnInfoDictionary& ownInfo) {
    URL url = start;
    bool isStart = true;
    while (true) {
        if (isApplicationBundleName(url)) {
            std::optional<PropertyListValue::Dictionary> read;
            const PropertyListValue::Dictionary* info = nullptr;
            if (isStart && ownInfo) {
                info = ownInfo();
            } else if ((read = readInfoDictionary(url))) {
                info = &*read;
            }
            if (info != nullptr && excludesBundle(*info, url)) {
                return true;
            }
        }
        isStart = false;
        url = url.deletingLastPathComponent();
        if (url.path() == "/" || url.path().empty()) {
            return false;
        }
    }
}

bool PrivateApplicationPolicy::excludesApplication(const URL& url) {
    return excludesApplication(url, {});
}

bool PrivateApplicationPolicy::excludesApplication(const URL& url,
                                                   const OwnInfoDictionary& ownInfo) {
    const URL standardized = url.standardized();
    if (standardized.path() == "/" || standardized.path().empty()) {
        return false;
    }
    return excludesLocation(standardized, ownInfo);
}

bool PrivateApplicationPolicy::excludesItem(const AppInventoryItem& item) {
    std::vector<std::string> candidates{item.path};
    if (item.catalogUpdatePolicy) {
        if (const auto& nested = item.catalogUpdatePolicy->nestedItem;
            nested && nested->parentPath) {
            candidates.push_back(*nested->parentPath);
        }
        if (const auto& component = item.catalogUpdatePolicy->androidStudioComponent) {
            candidates.push_back(component->parentPath);
        }
    }
    for (const auto& candidate : candidates) {
        if (candidate.empty()) {
            continue;
        }
        const URL url = URL::fileURL(candidate, true).standardized();
        if (url.path() == "/") {
            continue;
        }
        if (excludesLocation(url)) {
            identities_.remember({item.path, item.bundleIdentifier, item.name});
            return true;
        }
    }
    return false;
}

} // namespace veltrane
