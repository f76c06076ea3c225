#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Platform/KeychainStore.h"
#include "Veltrane/Platform/UserDefaults.h"

namespace veltrane {

// Preference keys of the proxy settings (the standard domain; read here, written by the editors).
inline constexpr std::string_view networkProxyModeKey = "networkProxyMode";
inline constexpr std::string_view networkProxyHTTPHostKey = "networkProxyHTTPHost";
inline constexpr std::string_view networkProxyHTTPPortKey = "networkProxyHTTPPort";
inline constexpr std::string_view networkProxyHTTPSHostKey = "networkProxyHTTPSHost";
inline constexpr std::string_view networkProxyHTTPSPortKey = "networkProxyHTTPSPort";
inline constexpr std::string_view networkProxyBypassListKey = "networkProxyBypassList";
inline constexpr std::string_view networkProxyUsernameKey = "networkProxyUsername";

inline constexpr std::string_view defaultNetworkProxyBypassList = "localhost,127.0.0.1,::1,*.local";

// How the application reaches the network.
enum class NetworkProxyMode { system, manual, direct };

[[nodiscard]] std::string_view toRawValue(NetworkProxyMode mode);
// Exact, case-sensitive match of a raw value.
[[nodiscard]] std::optional<NetworkProxyMode> networkProxyModeFromRawValue(std::string_view raw);
// The cases in the order pickers offer them.
[[nodiscard]] const std::vector<NetworkProxyMode>& allNetworkProxyModes();
// The title of a mode in pickers.
[[nodiscard]] std::string title(NetworkProxyMode mode);

// The proxy settings of a URL session, keyed as the platform's connection proxy dictionary is.
// Only the entries that are set appear; flags are 0 or 1.
struct ConnectionProxyDictionary {
    std::optional<int> httpEnable;
    std::optional<std::string> httpProxy;
    std::optional<std::int64_t> httpPort;
    std::optional<int> httpsEnable;
    std::optional<std::string> httpsProxy;
    std::optional<std::int64_t> httpsPort;
    std::optional<std::vector<std::string>> exceptionsList;

    bool operator==(const ConnectionProxyDictionary&) const = default;
};

// Who asked for credentials: a proxy or a server.
struct URLProtectionSpace {
    std::string host;
    int port = 0;
    bool isProxy = false;

    bool operator==(const URLProtectionSpace&) const = default;
};

// A user and password kept for the current session only.
struct URLCredential {
    std::string user;
    std::string password;

    bool operator==(const URLCredential&) const = default;
};

// The user's proxy choice. The password is not part of it: it lives in the secret store and is
// passed beside the settings where needed.
struct NetworkProxySettings {
    NetworkProxyMode mode = NetworkProxyMode::system;
    std::string manualHTTPHost{};
    std::int64_t manualHTTPPort = 0;
    std::string manualHTTPSHost{};
    std::int64_t manualHTTPSPort = 0;
    std::string bypassList = std::string(defaultNetworkProxyBypassList);
    std::string username{};

    bool operator==(const NetworkProxySettings&) const = default;

    // The settings read from the preferences, in normal form. Never writes.
    [[nodiscard]] static NetworkProxySettings load(const UserDefaultsReader& defaults);
    // The password from the secret store, or none (missing item, failure, bytes not UTF-8).
    [[nodiscard]] static std::optional<std::string> storedPassword(KeychainStore& keychain);
    // Writes the password, or deletes the item for none or an empty password. Whether that
    // succeeded.
    static bool savePassword(KeychainStore& keychain, const std::optional<std::string>& password);
    // The secret-store item of the proxy password.
    [[nodiscard]] static KeychainItemQuery proxyPasswordKeychainQuery();

    [[nodiscard]] NetworkProxySettings normalized() const;
    // The bypass list split at commas, pieces trimmed, empty pieces dropped.
    [[nodiscard]] std::vector<std::string> bypassEntries() const;
    // Ordered messages describing what is wrong with manual settings; empty when valid.
    [[nodiscard]] std::vector<std::string> validationMessage() const;
    [[nodiscard]] std::string statusText() const;
    // Absent: the system's own proxy settings apply.
    [[nodiscard]] std::optional<ConnectionProxyDictionary> connectionProxyDictionary() const;
    // The credential answering a proxy's challenge, or none.
    [[nodiscard]] std::optional<URLCredential>
    proxyCredential(const std::optional<std::string>& password,
                    const URLProtectionSpace& protectionSpace) const;
    // The proxy variables for a child process (empty unless manual and valid).
    [[nodiscard]] std::map<std::string, std::string>
    childProcessEnvironment(const std::optional<std::string>& password) const;
};

// What the process runner adds for a run that asks for the proxy: reads the saved settings and the
// stored password at every call and gives their child-process variables. Both must outlive it.
[[nodiscard]] std::function<std::map<std::string, std::string>()>
networkProxyEnvironmentReader(const UserDefaultsReader& defaults, KeychainStore& keychain);

} // namespace veltrane
