// Homebrew cask documents, as the cask JSON API serves them: decoding fails only with
// JSONDecodingError; a catalog read as a bare array reads the same under "casks"; what decoding
// keeps obeys its rules (every macOS constraint names a version, every process identifier passed
// the identifier filter); and every fact derived from a decoded cask can be asked without failing.
//
// Input: one byte choosing the variation tag (none, "arm64_sonoma", "sequoia") and the document
// form (catalog or single cask), then the JSON text.

#include <array>
#include <optional>
#include <string>

#include "Veltrane/Homebrew/HomebrewCaskVersion.h"
#include "Veltrane/Homebrew/HomebrewCatalogCask.h"
#include "Veltrane/Support/JSON.h"

#include "fuzz/FuzzSupport.h"

namespace {

using veltrane::HomebrewCatalogCask;
using veltrane::fuzz::expect;

constexpr std::string_view harness = "HomebrewCask";

const std::array<std::optional<std::string>, 3> variationTags = {
    std::nullopt, std::string("arm64_sonoma"), std::string("sequoia")};

bool isAcceptedIdentifier(std::string_view identifier) {
    if (identifier.starts_with("com.apple.") || identifier.find('.') == identifier.npos ||
        identifier.front() == '.' || identifier.back() == '.' ||
        identifier.find("..") != identifier.npos) {
        return false;
    }
    return identifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                        "0123456789.-_") == identifier.npos;
}

void checkCask(const HomebrewCatalogCask& cask) {
    if (const auto& macOS = cask.dependencies.macOSRequirements) {
        for (const auto& constraint : macOS->constraints) {
            expect(!constraint.versions.empty(), harness,
                   [&] { return "macOS constraint without versions: " + constraint.comparison; });
        }
    }
    for (const auto& artifact : cask.artifacts) {
        for (const auto* records : {&artifact.uninstallRecords, &artifact.zapRecords}) {
            for (const auto& record : *records) {
                for (const std::string& identifier : record.processIdentifiers) {
                    expect(isAcceptedIdentifier(identifier), harness,
                           [&] { return "identifier passed the filter: " + identifier; });
                }
            }
        }
    }
    for (const auto architecture : veltrane::allVeltraneArchitectures) {
        (void)cask.supportsHost(architecture, {14, 5, 0});
        if (const auto download = cask.download(architecture)) {
            expect(download->url.absoluteString() == cask.url, harness,
                   [&] { return "download URL differs from the cask URL: " + *cask.url; });
        }
    }
    (void)cask.tokenPreferenceRank();
    (void)cask.quitProcessIdentifiers();
    const auto latest = cask.latestVersion(std::nullopt);
    expect(latest != "latest", harness, [] { return "offered the word latest"; });
    (void)cask.latestBuild(std::string("1.2.3-4"));
    (void)cask.versionMetadata(std::nullopt);
    (void)veltrane::homebrewCaskVersionDisplayPolicy(cask);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veltrane::fuzz::InputReader input(data, size);
    const std::uint8_t choice = input.takeByte();
    const std::optional<std::string>& tag = variationTags[choice % variationTags.size()];
    const std::string_view text = input.rest();
    try {
        if ((choice / 4) % 2 == 0) {
            const veltrane::HomebrewCatalog catalog = veltrane::decodeHomebrewCatalog(text, tag);
            for (const HomebrewCatalogCask& cask : catalog.casks) {
                checkCask(cask);
            }
            const auto document = veltrane::parseJSON(text);
            if (document.is_array()) {
                const std::string wrapped =
                    R"({"casks":)" + veltrane::serializeJSON(document) + "}";
                expect(veltrane::decodeHomebrewCatalog(wrapped, tag) == catalog, harness,
                       [] { return "the two catalog forms decode apart"; });
            }
        } else {
            checkCask(veltrane::decodeHomebrewCatalogCask(text, tag));
        }
    } catch (const veltrane::JSONDecodingError&) {
        // Refusing the document is the decoder's answer to malformed input.
    }
    return 0;
}
