#include "Veltrane/Services/NetworkProxySettings.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

NetworkProxySettings manual(std::string httpHost, std::int64_t httpPort, std::string httpsHost,
                            std::int64_t httpsPort) {
    NetworkProxySettings settings;
    settings.mode = NetworkProxyMode::manual;
    settings.manualHTTPHost = std::move(httpHost);
    settings.manualHTTPPort = httpPort;
    settings.manualHTTPSHost = std::move(httpsHost);
    settings.manualHTTPSPort = httpsPort;
    return settings;
}

TEST(NetworkProxySettings, LoadReadsThePreferencesInNormalForm) {
    auto defaults = UserDefaults::inMemory();
    EXPECT_EQ(NetworkProxySettings::load(*defaults), NetworkProxySettings{});

    defaults->set(networkProxyModeKey, PropertyListValue(std::string("Manual")));
    defaults->set(networkProxyHTTPHostKey, PropertyListValue(std::string(" proxy.test ")));
    EXPECT_EQ(NetworkProxySettings::load(*defaults).mode, NetworkProxyMode::system);
    EXPECT_EQ(NetworkProxySettings::load(*defaults).manualHTTPHost, "");

    defaults->set(networkProxyModeKey, PropertyListValue(std::string("manual")));
    defaults->set(networkProxyHTTPPortKey, PropertyListValue(std::int64_t{3128}));
    defaults->set(networkProxyBypassListKey, PropertyListValue(std::string(" , ,, ")));
    defaults->set(networkProxyUsernameKey, PropertyListValue(std::string("\tme\n")));
    const auto loaded = NetworkProxySettings::load(*defaults);
    EXPECT_EQ(loaded.mode, NetworkProxyMode::manual);
    EXPECT_EQ(loaded.manualHTTPHost, "proxy.test");
    EXPECT_EQ(loaded.manualHTTPPort, 3128);
    EXPECT_EQ(loaded.bypassList, "localhost,127.0.0.1,::1,*.local");
    EXPECT_EQ(loaded.username, "me");
    EXPECT_EQ(loaded.normalized(), loaded);
}

TEST(NetworkProxySettings, NormalFormAndBypassEntries) {
    auto settings = manual(" a ", 1, "", 0);
    settings.bypassList = " b.test ,, *.Local ,b.test";
    EXPECT_EQ(settings.bypassEntries(), (std::vector<std::string>{"b.test", "*.Local", "b.test"}));
    EXPECT_EQ(settings.normalized().bypassList, "b.test,*.Local,b.test");
    EXPECT_EQ(settings.normalized().manualHTTPHost, "a");

    settings.mode = NetworkProxyMode::direct;
    const auto direct = settings.normalized();
    EXPECT_EQ(direct, NetworkProxySettings{.mode = NetworkProxyMode::direct});
}

TEST(NetworkProxySettings, ValidationMessages) {
    struct Case {
        NetworkProxySettings settings;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {manual("", 8080, "", 0),
         {"Enter at least one proxy host.", "Enter an HTTP proxy host or clear the HTTP port."}},
        {manual("p", 0, "", 0), {"HTTP proxy port must be between 1 and 65535."}},
        {manual("p", 70000, "", 0), {"HTTP proxy port must be between 1 and 65535."}},
        {manual("p", -1, "", -5), {"HTTP proxy port must be between 1 and 65535."}},
        {manual("", 0, "s", 65536), {"HTTPS proxy port must be between 1 and 65535."}},
        {manual("p", 1, "", 443), {"Enter an HTTPS proxy host or clear the HTTPS port."}},
        {manual("", 0, "s", 65535), {}},
        {NetworkProxySettings{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.settings.validationMessage(), c.expected) << c.settings.manualHTTPHost;
    }
}

TEST(NetworkProxySettings, OnlyAnHTTPSProxy) {
    const auto settings = manual("", 0, " secure.proxy ", 8443);
    EXPECT_TRUE(settings.validationMessage().empty());
    EXPECT_EQ(settings.statusText(), "HTTPS secure.proxy:8443");

    ConnectionProxyDictionary expected;
    expected.httpsEnable = 1;
    expected.httpsProxy = "secure.proxy";
    expected.httpsPort = 8443;
    expected.exceptionsList = std::vector<std::string>{"localhost", "127.0.0.1", "::1", "*.local"};
    EXPECT_EQ(settings.connectionProxyDictionary(), expected);

    const std::map<std::string, std::string> environment = {
        {"HTTPS_PROXY", "http://secure.proxy:8443"},
        {"https_proxy", "http://secure.proxy:8443"},
        {"NO_PROXY", "localhost,127.0.0.1,::1,*.local"},
        {"no_proxy", "localhost,127.0.0.1,::1,*.local"},
    };
    EXPECT_EQ(settings.childProcessEnvironment("pw"), environment);
}

TEST(NetworkProxySettings, StatusTexts) {
    EXPECT_EQ(NetworkProxySettings{}.statusText(), "Using macOS Network Settings");
    EXPECT_EQ(NetworkProxySettings{.mode = NetworkProxyMode::direct}.statusText(),
              "Connecting directly");
    EXPECT_EQ(manual("h", 80, "s", 443).statusText(), "HTTPS s:443, HTTP h:80");
    EXPECT_EQ(manual(" ", 80, "", 0).statusText(), "Manual proxy incomplete");
    EXPECT_EQ(title(NetworkProxyMode::system), "Use macOS Network Settings (Default)");
    EXPECT_EQ(title(NetworkProxyMode::manual), "Manual Proxy");
    EXPECT_EQ(title(NetworkProxyMode::direct), "Direct Connection");
}

TEST(NetworkProxySettings, DictionaryPerMode) {
    EXPECT_EQ(NetworkProxySettings{}.connectionProxyDictionary(), std::nullopt);
    ConnectionProxyDictionary off;
    off.httpEnable = 0;
    off.httpsEnable = 0;
    const NetworkProxySettings direct{.mode = NetworkProxyMode::direct};
    EXPECT_EQ(direct.connectionProxyDictionary(), off);
    EXPECT_TRUE(direct.childProcessEnvironment("pw").empty());
    // Invalid manual settings do not fail: the system's settings apply, no environment.
    EXPECT_EQ(manual("h", 0, "", 0).connectionProxyDictionary(), std::nullopt);
    EXPECT_TRUE(manual("h", 0, "", 0).childProcessEnvironment("pw").empty());
}

TEST(NetworkProxySettings, CredentialAndUserInformation) {
    auto settings = manual("proxy.test", 3128, "", 0);
    const URLProtectionSpace proxySpace{"proxy.test", 3128, true};
    const URLProtectionSpace serverSpace{"origin.test", 443, false};

    settings.username = "   ";
    EXPECT_EQ(settings.proxyCredential("pw", proxySpace), std::nullopt);
    EXPECT_EQ(settings.childProcessEnvironment("pw").at("HTTP_PROXY"), "http://proxy.test:3128");

    settings.username = " user@corp ";
    EXPECT_EQ(settings.proxyCredential(" p w ", proxySpace), (URLCredential{"user@corp", " p w "}));
    EXPECT_EQ(settings.proxyCredential("pw", serverSpace), std::nullopt);
    EXPECT_EQ(settings.proxyCredential("", proxySpace), std::nullopt);
    EXPECT_EQ(settings.proxyCredential(std::nullopt, proxySpace), std::nullopt);
    EXPECT_EQ(settings.childProcessEnvironment("").at("http_proxy"),
              "http://user%40corp@proxy.test:3128");
    EXPECT_EQ(settings.childProcessEnvironment("p:w/@").at("HTTP_PROXY"),
              "http://user%40corp:p%3Aw%2F%40@proxy.test:3128");

    NetworkProxySettings system;
    system.username = "user";
    EXPECT_EQ(system.proxyCredential("pw", proxySpace), std::nullopt);
    // A host that would parse as something else gives no variable.
    EXPECT_FALSE(manual("a/b", 80, "", 0).childProcessEnvironment({}).contains("HTTP_PROXY"));
}

TEST(NetworkProxySettings, PasswordInTheSecretStore) {
    FakeKeychainStore keychain;
    EXPECT_EQ(NetworkProxySettings::storedPassword(keychain), std::nullopt);
    EXPECT_TRUE(NetworkProxySettings::savePassword(keychain, std::string()));
    EXPECT_TRUE(NetworkProxySettings::savePassword(keychain, " secret "));
    EXPECT_EQ(NetworkProxySettings::storedPassword(keychain), " secret ");
    EXPECT_TRUE(NetworkProxySettings::savePassword(keychain, "changed"));
    EXPECT_EQ(NetworkProxySettings::storedPassword(keychain), "changed");
    EXPECT_EQ(keychain.itemCount(), 1U);
    EXPECT_TRUE(NetworkProxySettings::savePassword(keychain, std::nullopt));
    EXPECT_EQ(NetworkProxySettings::storedPassword(keychain), std::nullopt);

    // Bytes that are not UTF-8 give no password.
    const auto query = NetworkProxySettings::proxyPasswordKeychainQuery();
    EXPECT_EQ(query.service, "com.zantiva-technologies.veltrane.proxy");
    EXPECT_EQ(query.account, "manual-proxy");
    ASSERT_EQ(keychain.add(query, Data{0xFF, 0xFE}), KeychainStatus::success);
    EXPECT_EQ(NetworkProxySettings::storedPassword(keychain), std::nullopt);

    // Failures are reported by the result only.
    keychain.setForcedStatus(FakeKeychainStore::Operation::remove, KeychainStatus::failure);
    EXPECT_FALSE(NetworkProxySettings::savePassword(keychain, std::nullopt));
    keychain.setForcedStatus(FakeKeychainStore::Operation::update, KeychainStatus::failure);
    EXPECT_FALSE(NetworkProxySettings::savePassword(keychain, "x"));
    keychain.setForcedStatus(FakeKeychainStore::Operation::copyMatching, KeychainStatus::failure);
    EXPECT_EQ(NetworkProxySettings::storedPassword(keychain), std::nullopt);
}

TEST(NetworkProxySettings, EnvironmentReaderFollowsTheSavedSettingsAtEveryCall) {
    auto defaults = UserDefaults::inMemory();
    FakeKeychainStore keychain;
    const auto reader = networkProxyEnvironmentReader(*defaults, keychain);
    EXPECT_TRUE(reader().empty());

    defaults->set(networkProxyModeKey, PropertyListValue(std::string("manual")));
    defaults->set(networkProxyHTTPHostKey, PropertyListValue(std::string("proxy.test")));
    defaults->set(networkProxyHTTPPortKey, PropertyListValue(std::int64_t{3128}));
    defaults->set(networkProxyUsernameKey, PropertyListValue(std::string("me")));
    EXPECT_EQ(reader().at("HTTP_PROXY"), "http://me@proxy.test:3128");
    ASSERT_TRUE(NetworkProxySettings::savePassword(keychain, "pw"));
    EXPECT_EQ(reader().at("http_proxy"), "http://me:pw@proxy.test:3128");
}

} // namespace
} // namespace veltrane
