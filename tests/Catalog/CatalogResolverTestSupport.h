#pragma once

// A recorded stand-in for the catalog fetch: fixed bodies by address, every request noted, an
// unknown address answered as the loader answers a missing document.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Catalog/CuratedUpdateSource.h"
#include "Veltrane/Catalog/ResolvedCatalogMetadata.h"

namespace veltrane::testing {

class RecordedCatalogFetch {
public:
    void serve(const std::string& address, std::string body) {
        state_->bodies[address] = std::move(body);
    }

    [[nodiscard]] CatalogMetadataFetch fetch() const {
        return [state = state_](const URL& url, std::stop_token) {
            state->requests.push_back(url.absoluteString());
            const auto found = state->bodies.find(url.absoluteString());
            if (found == state->bodies.end()) {
                throw CatalogProviderError::commandFailed("Catalog request returned HTTP 404.");
            }
            return Data(found->second.begin(), found->second.end());
        };
    }

    [[nodiscard]] const std::vector<std::string>& requests() const { return state_->requests; }

private:
    struct State {
        std::map<std::string, std::string> bodies;
        std::vector<std::string> requests;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

[[nodiscard]] inline URL catalogURL(const std::string& text) {
    auto url = URL::fromString(text);
    if (!url) {
        throw std::invalid_argument("not a URL: " + text);
    }
    return *url;
}

[[nodiscard]] inline std::optional<std::string> absoluteText(const std::optional<URL>& url) {
    return url ? std::optional(url->absoluteString()) : std::nullopt;
}

// The message of the CatalogProviderError that `body` throws, or a note that it threw none.
template <class Body>
[[nodiscard]] std::string commandFailedMessage(Body&& body) {
    try {
        body();
    } catch (const CatalogProviderError& error) {
        return error.message();
    }
    return "no CatalogProviderError";
}

} // namespace veltrane::testing
