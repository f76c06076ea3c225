// Application bundles from outside: an Info.plist of fuzzed bytes in one of the bundle layouts,
// beside a main executable of fuzzed bytes, and links that lead out of the bundle. Reading the
// Info dictionary gives what the property list holds; the main executable found is inside the
// bundle once resolved; nothing is read from the executable outside the bundle; versions read
// from the bundle have their documented forms.
//
// Input: one layout byte, two bytes (little-endian) giving the Info.plist's length, the
// Info.plist, then the executable's bytes.

#include <algorithm>

#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Platform/CodeSigningInspector.h"
#include "Veltrane/Scanning/BundleExecutable.h"
#include "Veltrane/Services/MachOArchitectures.h"
#include "Veltrane/Vendors/ApplicationBundleReadings.h"

#include "fuzz/FuzzSupport.h"

namespace {

using veltrane::PropertyListValue;
using veltrane::URL;
using veltrane::fuzz::expect;
namespace fs = std::filesystem;

constexpr std::string_view harness = "BundleInfo";
constexpr std::string_view teamIdentifier = "ABCDE12345";

enum class Layout {
    contents,      // Contents/Info.plist, Contents/MacOS/<executable>
    wrapper,       // Wrapper/Inner.app/Info.plist beside the executable
    wrappedBundle, // WrappedBundle/Info.plist beside the executable
    linkedOutside, // Contents/Info.plist is a link to a property list beside the bundle
};

// An x86_64 Mach-O header: only the file outside the bundle carries this label.
constexpr std::string_view outsideExecutable{"\xCF\xFA\xED\xFE\x07\x00\x00\x01\x03\x00\x00\x00",
                                             12};

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// "N.N.N" with ASCII digits.
bool isDottedTriple(std::string_view text) {
    int numbers = 0;
    bool inNumber = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            numbers += inNumber ? 0 : 1;
            inNumber = true;
        } else if (c == '.' && inNumber) {
            inNumber = false;
        } else {
            return false;
        }
    }
    return inNumber && numbers == 3;
}

void link(const fs::path& target, const fs::path& at) {
    fs::create_symlink(target, at);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veltrane::fuzz::InputReader input(data, size);
    const auto layout = static_cast<Layout>(input.takeByte() % 4);
    const std::size_t plistLength = input.takeByte() | std::size_t{input.takeByte()} << 8;
    const std::string_view rest = input.rest();
    const std::string_view plist = rest.substr(0, plistLength);
    const std::string_view executable = rest.substr(plist.size());

    const veltrane::fuzz::ScratchFolder folder;
    const fs::path bundle = folder.path() / "Sample.app";
    veltrane::fuzz::writeFile(folder.path() / "outside-executable", outsideExecutable);
    fs::path executableFolder = bundle / "Contents" / "MacOS";
    fs::create_directories(executableFolder);
    switch (layout) {
    case Layout::contents:
        veltrane::fuzz::writeFile(bundle / "Contents" / "Info.plist", plist);
        break;
    case Layout::wrapper:
        executableFolder = bundle / "Wrapper" / "Inner.app";
        fs::create_directories(executableFolder);
        veltrane::fuzz::writeFile(executableFolder / "Info.plist", plist);
        break;
    case Layout::wrappedBundle:
        executableFolder = bundle / "WrappedBundle";
        fs::create_directories(executableFolder);
        veltrane::fuzz::writeFile(executableFolder / "Info.plist", plist);
        break;
    case Layout::linkedOutside:
        veltrane::fuzz::writeFile(folder.path() / "outside.plist", plist);
        link("../../outside.plist", bundle / "Contents" / "Info.plist");
        break;
    }
    // Every name an Info.plist of the seeds uses, plus links out of the bundle and a loop.
    for (const char* name : {"Sample", "PageEdit", "R"}) {
        veltrane::fuzz::writeFile(executableFolder / name, executable);
    }
    link(fs::relative(folder.path() / "outside-executable", executableFolder),
         executableFolder / "Escape");
    link(folder.path() / "outside-executable", executableFolder / "AbsoluteEscape");
    link("Loop", executableFolder / "Loop");

    const URL bundleURL = URL::fileURL(bundle, true);
    const auto info = veltrane::readInfoDictionary(bundleURL);
    if (layout == Layout::linkedOutside) {
        expect(!info.has_value(), harness,
               [] { return std::string("an Info.plist outside the bundle was read"); });
        return 0;
    }
    std::optional<PropertyListValue::Dictionary> expected;
    try {
        expected = PropertyListValue::parseDictionary(bytesOf(plist));
    } catch (const veltrane::PropertyListError&) {
    }
    expect(info == expected, harness, [&] {
        return "the bundle's Info dictionary " +
               (info ? PropertyListValue(*info).description() : std::string("(none)")) +
               " differs from its Info.plist's " +
               (expected ? PropertyListValue(*expected).description() : std::string("(none)"));
    });
    (void)veltrane::platformBundleExecutableURL(bundleURL);
    if (!info) {
        return 0;
    }

    const auto inspector = veltrane::CodeSigningInspector::onThisSystem();
    const auto executableURL = veltrane::resolveBundleExecutableURL(bundleURL, *info, inspector);
    if (executableURL) {
        const fs::path resolved =
            veltrane::fuzz::resolvedAsFarAsExists(executableURL->fileSystemPath());
        expect(veltrane::fuzz::isInsideOrSame(resolved, bundle) && resolved != bundle, harness,
               [&] {
                   return "the main executable " + executableURL->absoluteString() +
                          " resolves to " + resolved.string() + ", outside the bundle";
               });
        // Every file inside holds the executable's or the Info.plist's bytes.
        const auto labels =
            veltrane::readBundleArchitectureLabels(*executableURL, bundleURL, *info);
        auto inside = veltrane::architectureLabelsFromHeader(bytesOf(executable));
        const auto plistLabels = veltrane::architectureLabelsFromHeader(bytesOf(plist));
        inside.insert(inside.end(), plistLabels.begin(), plistLabels.end());
        for (const auto& label : labels) {
            expect(std::find(inside.begin(), inside.end(), label) != inside.end(), harness,
                   [&] { return "architecture \"" + label + "\" read from outside the bundle"; });
        }
    }

    const veltrane::PageEditRecognition recognition{std::string(teamIdentifier), "org.example.pag"};
    if (const auto version = veltrane::readPageEditVersion(
            bundleURL, *info, std::string(teamIdentifier), recognition)) {
        expect(isDottedTriple(*version) && executable.find(recognition.versionMarker() +
                                                           *version) != std::string_view::npos,
               harness, [&] { return "page editor version \"" + *version + "\""; });
    }
    if (const auto version = veltrane::readRGuiVersion(*info)) {
        const auto* shortVersion = info->at("CFBundleShortVersionString").asText();
        expect(!version->empty() && shortVersion != nullptr &&
                   shortVersion->find(*version) != std::string::npos,
               harness, [&] { return "R GUI version \"" + *version + "\""; });
    }
    return 0;
}
