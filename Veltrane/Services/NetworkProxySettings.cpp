#include "Veltrane/Services/NetworkProxySettings.h"

#include <fmt/format.h>

#include "Veltrane/Support/Localization.h"
#include "Veltrane/Support/Text.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {
namespace {

constexpr std::string_view proxyPasswordService = "com.zantiva-technologies.veltrane.proxy";
constexpr std::string_view proxyPasswordAccount = "manual-proxy";
constexpr std::int64_t lowestPort = 1;
constexpr std::int64_t highestPort = 65535;

bool isPortInRange(std::int64_t port) {
    return port >= lowestPort && port <= highestPort;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string result;
    for (const auto& part : parts) {
        if (!result.empty()) {
            result += separator;
        }
        result += part;
    }
    return result;
}

// Everything but the RFC 3986 unreserved characters percent-encoded, as the user-information part
// of a URL needs for arbitrary user names and passwords.
std::string percentEncodedUserInfo(std::string_view text) {
    std::string result;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~') {
            result += c;
        } else {
            result += fmt::format("%{:02X}", byte);
        }
    }
    return result;
}

// "http://[user[:password]@]host:port", or none when these parts do not form that URL.
std::optional<std::string> proxyURLText(const std::string& host, std::int64_t port,
                                        const std::string& user,
                                        const std::optional<std::string>& password) {
    if (!isPortInRange(port)) {
        return std::nullopt;
    }
    std::string text = "http://";
    if (!user.empty()) {
        text += percentEncodedUserInfo(user);
        if (password && !password->empty()) {
            text += ":" + percentEncodedUserInfo(*password);
        }
        text += "@";
    }
    const bool ipv6 = host.find(':') != std::string::npos;
    text += ipv6 ? "[" + host + "]" : host;
    text += fmt::format(":{}", port);
    const auto url = URL::fromString(text);
    // A host holding "/", "@", "?" or "#" would parse as something else: no URL then.
    if (!url || url->host() != host || url->port() != static_cast<int>(port) ||
        !url->path().empty() || url->query() || url->fragment()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::string_view toRawValue(NetworkProxyMode mode) {
    switch (mode) {
    case NetworkProxyMode::system:
        return "system";
    case NetworkProxyMode::manual:
        return "manual";
    case NetworkProxyMode::direct:
        return "direct";
    }
    return "system";
}

std::optional<NetworkProxyMode> networkProxyModeFromRawValue(std::string_view raw) {
    for (const auto mode : allNetworkProxyModes()) {
        if (toRawValue(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

const std::vector<NetworkProxyMode>& allNetworkProxyModes() {
    static const std::vector<NetworkProxyMode> modes = {
        NetworkProxyMode::system, NetworkProxyMode::manual, NetworkProxyMode::direct};
    return modes;
}

std::string title(NetworkProxyMode mode) {
    switch (mode) {
    case NetworkProxyMode::system:
        return localized("Use macOS Network Settings (Default)");
    case NetworkProxyMode::manual:
        return localized("Manual Proxy");
    case NetworkProxyMode::direct:
        return localized("Direct Connection");
    }
    return {};
}

NetworkProxySettings NetworkProxySettings::load(const UserDefaultsReader& defaults) {
    NetworkProxySettings settings;
    const auto modeText = defaults.stringForKey(networkProxyModeKey);
    settings.mode = modeText
                        ? networkProxyModeFromRawValue(*modeText).value_or(NetworkProxyMode::system)
                        : NetworkProxyMode::system;
    settings.manualHTTPHost = defaults.stringForKey(networkProxyHTTPHostKey).value_or("");
    settings.manualHTTPPort = defaults.integerForKey(networkProxyHTTPPortKey);
    settings.manualHTTPSHost = defaults.stringForKey(networkProxyHTTPSHostKey).value_or("");
    settings.manualHTTPSPort = defaults.integerForKey(networkProxyHTTPSPortKey);
    const auto bypass = defaults.stringForKey(networkProxyBypassListKey);
    settings.bypassList =
        bypass && !bypass->empty() ? *bypass : std::string(defaultNetworkProxyBypassList);
    settings.username = defaults.stringForKey(networkProxyUsernameKey).value_or("");
    return settings.normalized();
}

KeychainItemQuery NetworkProxySettings::proxyPasswordKeychainQuery() {
    return {std::string(proxyPasswordService), std::string(proxyPasswordAccount),
            KeychainAccessibility::afterFirstUnlockThisDeviceOnly};
}

std::optional<std::string> NetworkProxySettings::storedPassword(KeychainStore& keychain) {
    auto result = keychain.copyMatching(proxyPasswordKeychainQuery());
    if (result.status != KeychainStatus::success || !result.data) {
        return std::nullopt;
    }
    std::string password(result.data->begin(), result.data->end());
    if (!text::isValidUTF8(password)) {
        return std::nullopt;
    }
    return password;
}

bool NetworkProxySettings::savePassword(KeychainStore& keychain,
                                        const std::optional<std::string>& password) {
    const auto query = proxyPasswordKeychainQuery();
    if (!password || password->empty()) {
        const auto status = keychain.remove(query);
        return status == KeychainStatus::success || status == KeychainStatus::itemNotFound;
    }
    const Data bytes(password->begin(), password->end());
    const auto updated = keychain.update(query, bytes);
    if (updated == KeychainStatus::itemNotFound) {
        return keychain.add(query, bytes) == KeychainStatus::success;
    }
    return updated == KeychainStatus::success;
}

NetworkProxySettings NetworkProxySettings::normalized() const {
    NetworkProxySettings result;
    result.mode = mode;
    if (mode != NetworkProxyMode::manual) {
        return result; // hosts, ports and user empty; the default bypass list
    }
    result.manualHTTPHost = text::trimmed(manualHTTPHost);
    result.manualHTTPPort = manualHTTPPort;
    result.manualHTTPSHost = text::trimmed(manualHTTPSHost);
    result.manualHTTPSPort = manualHTTPSPort;
    const auto entries = bypassEntries();
    result.bypassList =
        entries.empty() ? std::string(defaultNetworkProxyBypassList) : joined(entries, ",");
    result.username = text::trimmed(username);
    return result;
}

std::vector<std::string> NetworkProxySettings::bypassEntries() const {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        const auto comma = bypassList.find(',', start);
        const auto piece = text::trimmed(
            std::string_view(bypassList)
                .substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!piece.empty()) {
            entries.push_back(piece);
        }
        if (comma == std::string::npos) {
            return entries;
        }
        start = comma + 1;
    }
}

std::vector<std::string> NetworkProxySettings::validationMessage() const {
    std::vector<std::string> messages;
    if (mode != NetworkProxyMode::manual) {
        return messages;
    }
    const auto httpHost = text::trimmed(manualHTTPHost);
    const auto httpsHost = text::trimmed(manualHTTPSHost);
    if (httpHost.empty() && httpsHost.empty()) {
        messages.push_back(localized("Enter at least one proxy host."));
    }
    if (!httpHost.empty() && !isPortInRange(manualHTTPPort)) {
        messages.push_back(localized("HTTP proxy port must be between 1 and 65535."));
    }
    if (httpHost.empty() && manualHTTPPort > 0) {
        messages.push_back(localized("Enter an HTTP proxy host or clear the HTTP port."));
    }
    if (!httpsHost.empty() && !isPortInRange(manualHTTPSPort)) {
        messages.push_back(localized("HTTPS proxy port must be between 1 and 65535."));
    }
    if (httpsHost.empty() && manualHTTPSPort > 0) {
        messages.push_back(localized("Enter an HTTPS proxy host or clear the HTTPS port."));
    }
    return messages;
}

std::string NetworkProxySettings::statusText() const {
    switch (mode) {
    case NetworkProxyMode::system:
        return localized("Using macOS Network Settings");
    case NetworkProxyMode::direct:
        return localized("Connecting directly");
    case NetworkProxyMode::manual:
        break;
    }
    std::vector<std::string> parts;
    if (const auto host = text::trimmed(manualHTTPSHost); !host.empty()) {
        parts.push_back(fmt::format("HTTPS {}:{}", host, manualHTTPSPort));
    }
    if (const auto host = text::trimmed(manualHTTPHost); !host.empty()) {
        parts.push_back(fmt::format("HTTP {}:{}", host, manualHTTPPort));
    }
    if (parts.empty()) {
        return localized("Manual proxy incomplete");
    }
    return joined(parts, ", ");
}

std::optional<ConnectionProxyDictionary> NetworkProxySettings::connectionProxyDictionary() const {
    const auto settings = normalized();
    switch (settings.mode) {
    case NetworkProxyMode::system:
        return std::nullopt;
    case NetworkProxyMode::direct: {
        ConnectionProxyDictionary dictionary;
        dictionary.httpEnable = 0;
        dictionary.httpsEnable = 0;
        return dictionary;
    }
    case NetworkProxyMode::manual:
        break;
    }
    if (!settings.validationMessage().empty()) {
        return std::nullopt;
    }
    ConnectionProxyDictionary dictionary;
    bool empty = true;
    if (!settings.manualHTTPHost.empty()) {
        dictionary.httpEnable = 1;
        dictionary.httpProxy = settings.manualHTTPHost;
        dictionary.httpPort = settings.manualHTTPPort;
        empty = false;
    }
    if (!settings.manualHTTPSHost.empty()) {
        dictionary.httpsEnable = 1;
        dictionary.httpsProxy = settings.manualHTTPSHost;
        dictionary.httpsPort = settings.manualHTTPSPort;
        empty = false;
    }
    if (auto entries = settings.bypassEntries(); !entries.empty()) {
        dictionary.exceptionsList = std::move(entries);
        empty = false;
    }
    if (empty) {
        return std::nullopt;
    }
    return dictionary;
}

std::optional<URLCredential>
NetworkProxySettings::proxyCredential(const std::optional<std::string>& password,
                                      const URLProtectionSpace& protectionSpace) const {
    const auto settings = normalized();
    if (settings.mode != NetworkProxyMode::manual || !protectionSpace.isProxy ||
        settings.username.empty() || !password || password->empty()) {
        return std::nullopt;
    }
    return URLCredential{settings.username, *password};
}

std::map<std::string, std::string>
NetworkProxySettings::childProcessEnvironment(const std::optional<std::string>& password) const {
    std::map<std::string, std::string> environment;
    const auto settings = normalized();
    if (settings.mode != NetworkProxyMode::manual || !settings.validationMessage().empty()) {
        return environment;
    }
    if (!settings.manualHTTPHost.empty()) {
        if (const auto url = proxyURLText(settings.manualHTTPHost, settings.manualHTTPPort,
                                          settings.username, password)) {
            environment["HTTP_PROXY"] = *url;
            environment["http_proxy"] = *url;
        }
    }
    if (!settings.manualHTTPSHost.empty()) {
        if (const auto url = proxyURLText(settings.manualHTTPSHost, settings.manualHTTPSPort,
                                          settings.username, password)) {
            environment["HTTPS_PROXY"] = *url;
            environment["https_proxy"] = *url;
        }
    }
    if (const auto bypass = joined(settings.bypassEntries(), ","); !bypass.empty()) {
        environment["NO_PROXY"] = bypass;
        environment["no_proxy"] = bypass;
    }
    return environment;
}

std::function<std::map<std::string, std::string>()>
networkProxyEnvironmentReader(const UserDefaultsReader& defaults, KeychainStore& keychain) {
    return [&defaults, &keychain] {
        return NetworkProxySettings::load(defaults).normalized().childProcessEnvironment(
            NetworkProxySettings::storedPassword(keychain));
    };
}

} // namespace veltrane
