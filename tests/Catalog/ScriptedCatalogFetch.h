#pragma once

// A fetch operation for resolver tests: recorded bodies by absolute URL, every request noted,
// and a "Catalog request returned HTTP 404." failure for an address nobody scripted.

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"

namespace veltrane::testing {

class ScriptedCatalogFetch {
public:
    void serve(const std::string& url, std::string body) { bodies_[url] = std::move(body); }

    [[nodiscard]] CatalogMetadataFetch fetch() {
        return [this](const URL& url, std::stop_token) {
            requested_.push_back(url.absoluteString());
            const auto body = bodies_.find(url.absoluteString());
            if (body == bodies_.end()) {
                throw CatalogProviderError::commandFailed("Catalog request returned HTTP 404.");
            }
            return dataFromString(body->second);
        };
    }

    [[nodiscard]] const std::vector<std::string>& requested() const { return requested_; }

private:
    std::map<std::string, std::string> bodies_;
    std::vector<std::string> requested_;
};

// The message of the CatalogProviderError that `action` throws, or a text saying none was thrown.
template <class Action>
std::string commandFailureMessage(Action&& action) {
    try {
        (void)action();
    } catch (const CatalogProviderError& error) {
        return error.message();
    }
    return "no CatalogProviderError";
}

} // namespace veltrane::testing
