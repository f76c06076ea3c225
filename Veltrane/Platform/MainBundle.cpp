#include "Veltrane/Platform/MainBundle.h"

#include <utility>

#include "Veltrane/Support/FileIO.h"

namespace veltrane {
namespace {

std::optional<std::string> textValue(const MainBundle& bundle, std::string_view key) {
    if (const auto* value = bundle.objectForInfoDictionaryKey(key)) {
        if (const auto* text = value->asText()) {
            return *text;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> MainBundle::bundleIdentifier() const {
    return textValue(*this, "CFBundleIdentifier");
}

std::optional<std::string> MainBundle::shortVersionString() const {
    return textValue(*this, "CFBundleShortVersionString");
}

std::optional<std::string> MainBundle::bundleVersion() const {
    return textValue(*this, "CFBundleVersion");
}

const PropertyListValue* MainBundle::objectForInfoDictionaryKey(std::string_view key) const {
    const auto& info = infoDictionary();
    const auto found = info.find(key);
    return found == info.end() ? nullptr : &found->second;
}

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

LinuxMainBundle::LinuxMainBundle(std::filesystem::path installFolder)
    : LinuxMainBundle(std::move(installFolder), VELTRANE_PUBLIC_SUFFIX_LIST) {}

LinuxMainBundle::LinuxMainBundle(std::filesystem::path installFolder,
                                 std::filesystem::path systemPublicSuffixList)
    : installFolder_(std::move(installFolder))
    , systemPublicSuffixList_(std::move(systemPublicSuffixList))
    , info_(PropertyListValue::parseDictionary(
          readFileBounded(installFolder_ / "Info.plist", maximumInfoPlistSize))) {}

const PropertyListValue::Dictionary& LinuxMainBundle::infoDictionary() const {
    return info_;
}

std::filesystem::path LinuxMainBundle::bundlePath() const {
    return installFolder_;
}

std::optional<std::filesystem::path> LinuxMainBundle::resourcePath(std::string_view name) const {
    if (!isPlainFileName(name)) {
        return std::nullopt;
    }
    std::error_code error;
    auto own = installFolder_ / "Resources" / name;
    if (std::filesystem::exists(own, error)) {
        return own;
    }
    if (name == publicSuffixListResourceName &&
        std::filesystem::is_regular_file(systemPublicSuffixList_, error)) {
        return systemPublicSuffixList_;
    }
    return std::nullopt;
}

FakeMainBundle::FakeMainBundle(PropertyListValue::Dictionary info, std::filesystem::path bundlePath,
                               std::map<std::string, std::filesystem::path, std::less<>> resources)
    : info_(std::move(info))
    , bundlePath_(std::move(bundlePath))
    , resources_(std::move(resources)) {}

const PropertyListValue::Dictionary& FakeMainBundle::infoDictionary() const {
    return info_;
}

std::filesystem::path FakeMainBundle::bundlePath() const {
    return bundlePath_;
}

std::optional<std::filesystem::path> FakeMainBundle::resourcePath(std::string_view name) const {
    const auto found = resources_.find(name);
    if (found == resources_.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace veltrane
