#include "Veltrane/Support/DeploymentSettings.h"

#include <string>
#include <utility>

#include "Veltrane/Support/FileIO.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {

DeploymentSettings
DeploymentSettings::fromJSON(std::string_view json,
                             const std::set<std::string, std::less<>>& knownNames) {
    JSON document;
    try {
        document = parseJSON(json);
    } catch (const std::exception& error) {
        throw DeploymentSettingsError(std::string("The deployment settings are not valid JSON: ") +
                                      error.what());
    }
    if (!document.is_object()) {
        throw DeploymentSettingsError("The deployment settings must be a JSON object.");
    }
    DeploymentSettings settings;
    for (const auto& [name, value] : document.items()) {
        if (!knownNames.contains(name)) {
            throw DeploymentSettingsError("The deployment settings name an unknown value \"" +
                                          name + "\".");
        }
        if (value.is_null()) {
            continue;
        }
        if (value.is_string()) {
            settings.set(name, value.get<std::string>());
            continue;
        }
        if (value.is_array()) {
            std::vector<std::string> values;
            for (const auto& element : value) {
                if (!element.is_string()) {
                    throw DeploymentSettingsError("The deployment value \"" + name +
                                                  "\" must be a list of texts.");
                }
                values.push_back(element.get<std::string>());
            }
            settings.set(name, std::move(values));
            continue;
        }
        throw DeploymentSettingsError("The deployment value \"" + name +
                                      "\" must be a text, a list of texts or null.");
    }
    return settings;
}

DeploymentSettings DeploymentSettings::load(const std::filesystem::path& path,
                                            const std::set<std::string, std::less<>>& knownNames) {
    Data bytes;
    try {
        bytes = readFileBounded(path, deploymentSettingsByteLimit);
    } catch (const std::exception& error) {
        throw DeploymentSettingsError("The deployment settings at " + path.string() +
                                      " cannot be read: " + error.what());
    }
    return fromJSON(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    knownNames);
}

DeploymentSettings& DeploymentSettings::set(std::string name, std::string value) {
    lists_.erase(name);
    if (value.empty()) {
        texts_.erase(name);
    } else {
        texts_.insert_or_assign(std::move(name), std::move(value));
    }
    return *this;
}

DeploymentSettings& DeploymentSettings::set(std::string name, std::vector<std::string> values) {
    texts_.erase(name);
    std::erase(values, std::string());
    if (values.empty()) {
        lists_.erase(name);
    } else {
        lists_.insert_or_assign(std::move(name), std::move(values));
    }
    return *this;
}

std::optional<std::string> DeploymentSettings::text(std::string_view name) const {
    if (const auto found = texts_.find(name); found != texts_.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::vector<std::string> DeploymentSettings::texts(std::string_view name) const {
    if (const auto found = lists_.find(name); found != lists_.end()) {
        return found->second;
    }
    if (auto single = text(name)) {
        return {std::move(*single)};
    }
    return {};
}

std::string DeploymentSettings::textOrEmpty(std::string_view name) const {
    return text(name).value_or(std::string());
}

std::vector<std::string> DeploymentSettings::suppliedNames() const {
    std::set<std::string> names;
    for (const auto& entry : texts_) {
        names.insert(entry.first);
    }
    for (const auto& entry : lists_) {
        names.insert(entry.first);
    }
    return {names.begin(), names.end()};
}

} // namespace veltrane
