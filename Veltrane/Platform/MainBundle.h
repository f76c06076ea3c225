#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Veltrane/Support/PropertyList.h"

namespace veltrane {

// The name under which the public-suffix list ships as a resource.
inline constexpr std::string_view publicSuffixListResourceName = "public_suffix_list.dat";

// Our own installed application: its information dictionary and its resources.
class MainBundle {
public:
    virtual ~MainBundle() = default;

    [[nodiscard]] virtual const PropertyListValue::Dictionary& infoDictionary() const = 0;
    [[nodiscard]] virtual std::filesystem::path bundlePath() const = 0;
    // The file or folder of the resource with this name (extension included); absent when the
    // bundle has none, or when the name is not a plain file name.
    [[nodiscard]] virtual std::optional<std::filesystem::path>
    resourcePath(std::string_view name) const = 0;

    // Read from the information dictionary; absent when missing or not text.
    [[nodiscard]] std::optional<std::string> bundleIdentifier() const; // CFBundleIdentifier
    [[nodiscard]] std::optional<std::string>
    shortVersionString() const;                                     // CFBundleShortVersionString
    [[nodiscard]] std::optional<std::string> bundleVersion() const; // CFBundleVersion
    [[nodiscard]] const PropertyListValue* objectForInfoDictionaryKey(std::string_view key) const;
};

// Whether `name` names an entry directly inside a folder: not empty, not "." or "..", no
// separator and no NUL.
[[nodiscard]] bool isPlainFileName(std::string_view name);

// The installed application on Linux: a folder holding "Info.plist" (XML or binary) and a
// "Resources" folder. The public-suffix list resolves to the system's copy (Debian's publicsuffix
// package) when the bundle carries none of its own.
class LinuxMainBundle final : public MainBundle {
public:
    static constexpr std::size_t maximumInfoPlistSize = 4 * 1024 * 1024;

    // Throws FileIOError or PropertyListError when Info.plist is missing or unreadable.
    explicit LinuxMainBundle(std::filesystem::path installFolder);
    LinuxMainBundle(std::filesystem::path installFolder,
                    std::filesystem::path systemPublicSuffixList);

    [[nodiscard]] const PropertyListValue::Dictionary& infoDictionary() const override;
    [[nodiscard]] std::filesystem::path bundlePath() const override;
    [[nodiscard]] std::optional<std::filesystem::path>
    resourcePath(std::string_view name) const override;

private:
    std::filesystem::path installFolder_;
    std::filesystem::path systemPublicSuffixList_;
    PropertyListValue::Dictionary info_;
};

// A bundle made of values, for tests.
class FakeMainBundle final : public MainBundle {
public:
    explicit FakeMainBundle(
        PropertyListValue::Dictionary info,
        std::filesystem::path bundlePath = "/Applications/Veltrane.app",
        std::map<std::string, std::filesystem::path, std::less<>> resources = {});

    [[nodiscard]] const PropertyListValue::Dictionary& infoDictionary() const override;
    [[nodiscard]] std::filesystem::path bundlePath() const override;
    [[nodiscard]] std::optional<std::filesystem::path>
    resourcePath(std::string_view name) const override;

private:
    PropertyListValue::Dictionary info_;
    std::filesystem::path bundlePath_;
    std::map<std::string, std::filesystem::path, std::less<>> resources_;
};

} // namespace veltrane
