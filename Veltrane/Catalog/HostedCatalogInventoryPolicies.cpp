// The reviewed nested-inventory policies of the hosted catalog: one fixed request, one retry of a
// temporary failure, and an answer that is accepted whole or refused whole.

#include <algorithm>
#include <memory>
#include <utility>

#include "Veltrane/Catalog/HostedCatalogProvider.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

namespace {

bool isValidTeamIdentifier(const std::string& text) {
    if (text.size() != 10) {
        return false;
    }
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// The policy's own checks: a UUID revision, a bundle identifier, a well-formed team when one is
// named, and a configuration the nested inventory accepts.
bool isValidPolicy(const JSON& policy, const std::function<bool(const JSON&)>& configurationCheck) {
    const auto& bundleIdentifier = policy.at("bundleIdentifier").get_ref<const std::string&>();
    const auto& revision = policy.at("catalogRevision").get_ref<const std::string&>();
    if (bundleIdentifier.empty() || !UUID::fromString(revision)) {
        return false;
    }
    if (const auto team = policy.find("teamIdentifier");
        team != policy.end() && !team->is_null() &&
        !isValidTeamIdentifier(team->get_ref<const std::string&>())) {
        return false;
    }
    return configurationCheck && configurationCheck(policy.at("configuration"));
}

// Strict reading of one policy: the required keys with their types, an optional team.
void checkPolicyShape(const JSON& policy, std::size_t index) {
    const std::string path = "inventoryPolicies[" + std::to_string(index) + "]";
    if (!policy.is_object()) {
        throw JSONDecodingError(JSONDecodingError::Kind::typeMismatch, path, "expected an object");
    }
    for (const std::string_view key : {"bundleIdentifier", "name", "catalogRevision"}) {
        const auto member = policy.find(std::string(key));
        if (member == policy.end()) {
            throw JSONDecodingError(JSONDecodingError::Kind::keyNotFound,
                                    path + "." + std::string(key), "no value for this key");
        }
        if (!member->is_string()) {
            throw JSONDecodingError(JSONDecodingError::Kind::typeMismatch,
                                    path + "." + std::string(key), "expected a string");
        }
    }
    if (const auto team = policy.find("teamIdentifier");
        team != policy.end() && !team->is_null() && !team->is_string()) {
        throw JSONDecodingError(JSONDecodingError::Kind::typeMismatch, path + ".teamIdentifier",
                                "expected a string");
    }
    const auto configuration = policy.find("configuration");
    if (configuration == policy.end() || configuration->is_null()) {
        throw JSONDecodingError(JSONDecodingError::Kind::keyNotFound, path + ".configuration",
                                "no value for this key");
    }
    if (!configuration->is_object()) {
        throw JSONDecodingError(JSONDecodingError::Kind::typeMismatch, path + ".configuration",
                                "expected an object");
    }
}

} // namespace

std::vector<CatalogInventoryPolicy>
HostedCatalogProvider::fetchInventoryPolicies(const std::stop_token& stop) const {
    const HTTPRequest request = serviceRequest(inventoryPolicyTimeoutSeconds);
    const Data body(hostedInventoryPolicyRequestBody.begin(),
                    hostedInventoryPolicyRequestBody.end());
    const Data response =
        send(request, body, true, "Retrying one temporary nested inventory policy failure.", stop);

    if (response.size() > inventoryPolicyResponseLimit) {
        throw URLError(URLError::Code::dataLengthExceedsMaximum);
    }
    const JSON document = parseJSON(
        std::string_view(reinterpret_cast<const char*>(response.data()), response.size()));
    if (!document.is_object()) {
        throw JSONDecodingError(JSONDecodingError::Kind::typeMismatch, "", "expected an object");
    }
    const auto list = document.find("inventoryPolicies");
    if (list == document.end() || list->is_null()) {
        throw JSONDecodingError(JSONDecodingError::Kind::keyNotFound, "inventoryPolicies",
                                "no value for this key");
    }
    if (!list->is_array()) {
        throw JSONDecodingError(JSONDecodingError::Kind::typeMismatch, "inventoryPolicies",
                                "expected an array");
    }
    for (std::size_t index = 0; index < list->size(); ++index) {
        checkPolicyShape((*list)[index], index);
    }
    if (list->size() > inventoryPolicyLimit) {
        throw URLError(URLError::Code::cannotParseResponse);
    }
    std::vector<CatalogInventoryPolicy> policies;
    policies.reserve(list->size());
    for (const JSON& policy : *list) {
        if (!isValidPolicy(policy, configuration_.inventoryConfigurationCheck)) {
            throw URLError(URLError::Code::cannotParseResponse);
        }
        policies.push_back(CatalogInventoryPolicy{nlohmann::json::parse(policy.dump())});
    }
    return policies;
}

CatalogInventoryPolicyList HostedCatalogProvider::inventoryPolicies(std::stop_token stop) const {
    CatalogInventoryPolicyList list;
    for (auto& policy : fetchInventoryPolicies(stop)) {
        list.push_back(std::make_shared<const CatalogInventoryPolicy>(std::move(policy)));
    }
    return list;
}

} // namespace veltrane
