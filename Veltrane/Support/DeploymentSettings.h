#pragma once

// Values a deployment of the application supplies rather than the code: publisher team
// identifiers, pinned digests, feed hosts, exact package addresses, the hosted API's address. They
// change with the reviewed releases of other publishers and with where the product is hosted, so
// they live in one resource file that the composition root loads once per launch and hands to the
// rules that read them. An absent value disables the rule that needs it: a rule never trusts a
// value it cannot compare against.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Support/Error.h"

namespace veltrane {

// The settings file cannot be used: unreadable, not JSON, or a value of the wrong form. The
// application refuses a file it cannot read fully rather than run with half of it.
class DeploymentSettingsError final : public Error {
public:
    explicit DeploymentSettingsError(const std::string& message)
        : Error(message, "DeploymentSettingsError(" + message + ")") {}
};

// The upper bound of the settings file; the real file is a few kilobytes.
inline constexpr std::size_t deploymentSettingsByteLimit = 1024 * 1024;

// A read-only set of named values. A name is dotted ("fileUtils.teamIdentifier"); a value is a
// text or a list of texts. `null`, "" and [] in the file all mean "not supplied".
class DeploymentSettings {
public:
    DeploymentSettings() = default;

    // Reads a JSON object whose members are texts, lists of texts or null. Every name must be in
    // `knownNames`, so that a misspelt name cannot silently leave its rule switched off. Throws
    // DeploymentSettingsError.
    [[nodiscard]] static DeploymentSettings
    fromJSON(std::string_view json, const std::set<std::string, std::less<>>& knownNames);
    // The same from a file (a regular file, at most `deploymentSettingsByteLimit` bytes).
    [[nodiscard]] static DeploymentSettings
    load(const std::filesystem::path& path, const std::set<std::string, std::less<>>& knownNames);

    // Tests and the root build settings directly.
    DeploymentSettings& set(std::string name, std::string value);
    DeploymentSettings& set(std::string name, std::vector<std::string> values);

    // The text under `name`; none when not supplied or when the value is a list.
    [[nodiscard]] std::optional<std::string> text(std::string_view name) const;
    // The texts under `name`: a list as given, a single text as a list of one, else empty.
    [[nodiscard]] std::vector<std::string> texts(std::string_view name) const;
    // The text under `name`, or "" when not supplied: for the records whose empty field already
    // means "not configured".
    [[nodiscard]] std::string textOrEmpty(std::string_view name) const;

    // The names that hold a value, sorted.
    [[nodiscard]] std::vector<std::string> suppliedNames() const;

    bool operator==(const DeploymentSettings&) const = default;

private:
    std::map<std::string, std::vector<std::string>, std::less<>> lists_;
    std::map<std::string, std::string, std::less<>> texts_;
};

} // namespace veltrane
