#include "Veltrane/Services/APIBaseURL.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

PropertyListValue::Dictionary info(std::optional<std::string> override,
                                   std::string identifier = "com.zantiva-technologies.veltrane") {
    PropertyListValue::Dictionary dictionary;
    dictionary["CFBundleIdentifier"] = PropertyListValue(identifier);
    if (override) {
        dictionary[std::string(apiBaseURLInfoKey)] = PropertyListValue(*override);
    }
    return dictionary;
}

TEST(APIBaseURL, AcceptedOverridesAreReducedToSchemeAndHost) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://API.Example.TEST:443/", "https://api.example.test"},
        {"HTTPS://api.example.test", "https://api.example.test"},
        {"  https://api.example.test/ \n", "https://api.example.test"},
    };
    for (const auto& [override, expected] : cases) {
        const auto dictionary = info(override);
        EXPECT_EQ(resolveAPIBaseURL(&dictionary).absoluteString(), expected) << override;
    }
}

TEST(APIBaseURL, UnusableOverridesFallBackToTheDefault) {
    const auto& production = productionAPIBaseURL();
    for (const std::string override :
         {"https://api.example.test/v2", "https://api.example.test/?q=1",
          "https://api.example.test/#f", "https://user@api.example.test",
          "https://u:p@api.example.test", "https://api.example.test:8443",
          "http://api.example.test", "not a url", "https://", ""}) {
        const auto dictionary = info(override);
        EXPECT_EQ(resolveAPIBaseURL(&dictionary), production) << override;
    }
    auto notText = info(std::nullopt);
    notText[std::string(apiBaseURLInfoKey)] = PropertyListValue(std::int64_t{1});
    EXPECT_EQ(resolveAPIBaseURL(&notText), production);
    EXPECT_EQ(resolveAPIBaseURL(nullptr), production);
    const PropertyListValue::Dictionary empty;
    EXPECT_EQ(resolveAPIBaseURL(&empty), production);
}

TEST(APIBaseURL, StagingBuildsNeverReachTheProductionHost) {
    const auto staging = std::string(stagingAPIBundleIdentifier);
    const auto placeholder = *URL::fromString(stagingAPIPlaceholderURL);
    const auto withoutOverride = info(std::nullopt, staging);
    EXPECT_EQ(resolveAPIBaseURL(&withoutOverride), placeholder);
    const auto otherHost = info("https://api.example.test", staging);
    EXPECT_EQ(resolveAPIBaseURL(&otherHost), placeholder);
    EXPECT_TRUE(placeholder.host()->ends_with(".invalid"));
    // The identifier is compared exactly.
    const auto lowerCase =
        info("https://api.example.test", "com.zantiva-technologies.veltrane.staging");
    EXPECT_EQ(resolveAPIBaseURL(&lowerCase).absoluteString(), "https://api.example.test");
}

TEST(APIBaseURL, ResolvedHostOfTheMainBundle) {
    FakeMainBundle bundle(info("https://API.example.test"));
    EXPECT_EQ(resolvedAPIHost(bundle), "api.example.test");
    FakeMainBundle plain(info(std::nullopt));
    EXPECT_EQ(resolvedAPIHost(plain), productionAPIBaseURL().host().value_or(""));
}

} // namespace
} // namespace veltrane
