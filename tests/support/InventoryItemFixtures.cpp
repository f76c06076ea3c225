#include "tests/support/InventoryItemFixtures.h"

#include <chrono>
#include <stdexcept>

namespace veltrane::testing {

namespace {

using Item = AppInventoryItem;

// A SHA-256 digest in lowercase hexadecimal, as a package key or an expected download digest.
constexpr std::string_view exampleDigest =
    "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

} // namespace

URL testURL(std::string_view text) {
    auto url = URL::fromString(text);
    if (!url) {
        throw std::invalid_argument("not a URL in a test fixture: " + std::string(text));
    }
    return *url;
}

AppInventoryItem makeTestItem() {
    Item item;
    item.id = "/Applications/Example.app";
    item.name = "Example";
    item.bundleIdentifier = "com.example.app";
    item.version = "1.0";
    item.build = "100";
    item.source = Item::Source::direct;
    item.path = "/Applications/Example.app";
    item.minimumSystemVersion = "13.0";
    item.architectures = {"arm64", "x86_64"};
    item.signingStatus = Item::SigningStatus::valid;
    item.teamIdentifier = "ABCDE12345";
    item.updateChannel = Item::UpdateChannel::direct;
    item.updateStatus = Item::UpdateStatus::current;
    item.homepageURL = testURL("https://example.com/");
    return item;
}

AppInventoryItem makeTestItem(const std::function<void(AppInventoryItem&)>& adjust) {
    auto item = makeTestItem();
    if (adjust) {
        adjust(item);
    }
    return item;
}

AppInventoryItem makeTestItemOfferingUpdate(std::string_view latestVersion) {
    auto item = makeTestItem();
    item.updateStatus = Item::UpdateStatus::updateAvailable;
    item.latestVersion = std::string(latestVersion);
    item.updateDownloadURL =
        testURL("https://example.com/downloads/Example-" + std::string(latestVersion) + ".zip");
    item.expectedUpdateSHA256 = std::string(exampleDigest);
    item.updateCheckedAt = Date{std::chrono::sys_days{std::chrono::year{2024} / 1 / 1}};
    return item;
}

AppInventoryItem makeTestPackageRow(TestPackageKind kind, std::string_view name) {
    Item item;
    const std::string packageName(name);
    std::string key;
    switch (kind) {
    case TestPackageKind::go:
        key = std::string(identity_key::goToolPathPrefix) + std::string(exampleDigest);
        item.bundleIdentifier =
            std::string(identity_key::goToolBundleIdentifierPrefix) + packageName;
        item.updateChannel = Item::UpdateChannel::go;
        break;
    case TestPackageKind::composer:
        key = "composer-global:/home/user/.composer/vendor/" + packageName;
        item.bundleIdentifier =
            std::string(identity_key::composerGlobalBundleIdentifierPrefix) + packageName;
        item.updateChannel = Item::UpdateChannel::composer;
        break;
    case TestPackageKind::cargo:
        key = std::string(identity_key::cargoPackagePathPrefix) + std::string(exampleDigest);
        item.bundleIdentifier =
            std::string(identity_key::cargoPackageBundleIdentifierPrefix) + packageName;
        item.updateChannel = Item::UpdateChannel::cargo;
        break;
    case TestPackageKind::npm:
        key = "npm-global:/usr/local/lib/node_modules/" + packageName;
        item.bundleIdentifier =
            std::string(identity_key::npmGlobalBundleIdentifierPrefix) + packageName;
        item.updateChannel = Item::UpdateChannel::npm;
        break;
    case TestPackageKind::python:
        key = std::string(identity_key::pythonPackagePathPrefix) + std::string(exampleDigest);
        item.bundleIdentifier =
            std::string(identity_key::pythonPackageBundleIdentifierPrefix) + packageName;
        item.updateChannel = Item::UpdateChannel::python;
        break;
    }
    item.id = key;
    item.path = key;
    item.name = packageName;
    item.version = "1.0.0";
    item.source = Item::Source::direct;
    item.signingStatus = Item::SigningStatus::unknown;
    item.updateStatus = Item::UpdateStatus::current;
    return item;
}

} // namespace veltrane::testing
