#include "Veltrane/Catalog/CatalogProvider.h"

#include <exception>
#include <utility>

#include "Veltrane/Services/HTTPTypes.h"
#include "Veltrane/Support/Localization.h"
#include "Veltrane/Updates/PrivateApplicationPolicy.h"

namespace veltrane {

namespace {

constexpr std::string_view emptyCommandFailureDescription = "Homebrew catalog command failed.";
constexpr std::string_view missingHomebrewDescription = "Homebrew is not installed.";
constexpr std::string_view unknownItemFailureDescription = "An unknown error occurred.";

std::string userDescription(CatalogProviderError::Kind kind, const std::string& message) {
    switch (kind) {
    case CatalogProviderError::Kind::commandFailed:
        return message.empty() ? std::string(emptyCommandFailureDescription) : message;
    case CatalogProviderError::Kind::missingHomebrewExecutable:
        return std::string(missingHomebrewDescription);
    }
    return std::string(emptyCommandFailureDescription);
}

// Whether a per-item failure means that the lookup was cancelled rather than that it failed.
bool isCancellation(const std::exception& error) {
    if (dynamic_cast<const CancellationError*>(&error) != nullptr) {
        return true;
    }
    const auto* urlError = dynamic_cast<const URLError*>(&error);
    return urlError != nullptr && urlError->code() == URLError::Code::cancelled;
}

} // namespace

std::string localizedErrorDescription(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
    }
    return localized(unknownItemFailureDescription);
}

std::string_view caseName(CatalogMetadataRefreshPolicy policy) {
    switch (policy) {
    case CatalogMetadataRefreshPolicy::useCache:
        return "useCache";
    case CatalogMetadataRefreshPolicy::reloadIgnoringCache:
        return "reloadIgnoringCache";
    }
    return "useCache";
}

CatalogProviderError::CatalogProviderError(Kind kind, std::string message)
    : Error(userDescription(kind, message))
    , kind_(kind)
    , message_(std::move(message)) {}

CatalogProviderError CatalogProviderError::commandFailed(std::string message) {
    return CatalogProviderError(Kind::commandFailed, std::move(message));
}

CatalogProviderError CatalogProviderError::missingHomebrewExecutable() {
    return CatalogProviderError(Kind::missingHomebrewExecutable, {});
}

std::string_view CatalogProviderError::metricCode() const {
    return kind_ == Kind::commandFailed ? "CatalogProviderError.commandFailed"
                                        : "CatalogProviderError.missingHomebrewExecutable";
}

std::string CatalogProviderError::debugDescription() const {
    if (kind_ == Kind::commandFailed) {
        return "commandFailed(\"" + message_ + "\")";
    }
    return "missingHomebrewExecutable";
}

std::string publisherFeedsSourceFamilyName() {
    return localized("Publisher Feeds");
}
std::string veltraneCatalogSourceFamilyName() {
    return localized("Veltrane Catalog");
}
std::string appStoreFeedsSourceFamilyName() {
    return localized("App Store Feeds");
}
std::string homebrewSourceFamilyName() {
    return localized("Homebrew");
}

std::string defaultSourceFamilyName(CatalogProviderAutomaticNetworkScope scope) {
    return scope == CatalogProviderAutomaticNetworkScope::hostedBroker
               ? veltraneCatalogSourceFamilyName()
               : publisherFeedsSourceFamilyName();
}

std::string defaultCatalogProviderIdentifier(std::string_view typeName,
                                             std::string_view displayName) {
    std::string identifier = "Veltrane.";
    identifier.append(typeName);
    identifier.push_back(':');
    identifier.append(displayName);
    return identifier;
}

CatalogLookupOutcome CatalogProvider::lookupEntries(const std::vector<AppInventoryItem>& items,
                                                    CatalogMetadataRefreshPolicy /*refreshPolicy*/,
                                                    std::stop_token stop) const {
    CatalogLookupOutcome outcome;
    outcome.entries = entries(items, std::move(stop));
    return outcome;
}

std::string CatalogProvider::sourceFamilyName() const {
    return defaultSourceFamilyName(automaticNetworkScope());
}

std::string CatalogProvider::providerIdentifier() const {
    return defaultCatalogProviderIdentifier(typeName(), displayName());
}

CatalogLookupOutcome lookupEntriesIndividually(const std::vector<AppInventoryItem>& items,
                                               const std::string& displayName,
                                               const CatalogItemLookup& lookup,
                                               PrivateApplicationPolicy& exclusionPolicy,
                                               const std::stop_token& stop) {
    CatalogLookupOutcome outcome;
    std::vector<ScanProviderFailure> itemFailures;
    for (const auto& item : items) {
        if (exclusionPolicy.excludesItem(item)) {
            continue;
        }
        throwIfStopRequested(stop);
        try {
            if (auto entry = lookup(item, stop)) {
                outcome.entries.insert_or_assign(item.bundleIdentifier, std::move(*entry));
            }
        } catch (const std::exception& error) {
            if (isCancellation(error)) {
                throw CancellationError();
            }
            itemFailures.push_back(ScanProviderFailure{
                displayName, error.what(), ScanProviderFailure::detectsNetworkTransportError(error),
                ScanProviderFailure::detectsLocalConnectivityFailure(error)});
            outcome.failedBundleIdentifiers.insert(item.bundleIdentifier);
        } catch (...) {
            // Not a classifiable error: recorded like any other, with a generic description.
            itemFailures.push_back(ScanProviderFailure{
                displayName, localizedErrorDescription(std::current_exception())});
            outcome.failedBundleIdentifiers.insert(item.bundleIdentifier);
        }
    }
    if (!itemFailures.empty()) {
        std::set<std::string> descriptions;
        ScanProviderFailure summary{displayName, {}, false, false};
        for (const auto& failure : itemFailures) {
            descriptions.insert(failure.errorDescription);
            summary.isNetworkTransportError |= failure.isNetworkTransportError;
            summary.isLocalConnectivityFailure |= failure.isLocalConnectivityFailure;
        }
        bool first = true;
        for (const auto& description : descriptions) {
            if (!first) {
                summary.errorDescription.push_back(' ');
            }
            summary.errorDescription += description;
            first = false;
        }
        outcome.failure = std::move(summary);
    }
    return outcome;
}

} // namespace veltrane
