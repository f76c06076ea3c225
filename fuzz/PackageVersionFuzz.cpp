// Package version texts (npm, Cargo and Go's semantic versions, Python's PEP 440 versions,
// Composer's release versions): each parsed order is an order on the texts drawn from the input,
// the in-place npm reading agrees with the owned one, and parsing keeps what it promises (three
// core numbers, the raw text, the length limits).
//
// Input: up to three version texts, one per line.

#include "Veltrane/Packages/ComposerVersion.h"
#include "Veltrane/Packages/GoPackageVersion.h"
#include "Veltrane/Packages/NPMVersion.h"
#include "Veltrane/Packages/PythonPackageVersion.h"

#include "fuzz/OrderContracts.h"

namespace {

using veltrane::fuzz::checkOrderLaws;
using veltrane::fuzz::expect;
using veltrane::fuzz::quoted;

constexpr std::string_view harness = "PackageVersion";
constexpr std::size_t maximumTexts = 3;

template <class Value>
struct Parsed {
    std::string_view text;
    Value value;
};

template <class Value>
std::string describe(const Parsed<Value>& parsed) {
    return quoted(parsed.text);
}

template <class Value>
int threeWay(const Parsed<Value>& a, const Parsed<Value>& b) {
    const auto order = a.value <=> b.value;
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto texts = veltrane::fuzz::InputReader(data, size).takeLines(maximumTexts);

    std::vector<Parsed<veltrane::NPMVersion>> npm;
    std::vector<Parsed<veltrane::NPMVersionText>> npmText;
    std::vector<Parsed<veltrane::GoPackageVersion>> go;
    std::vector<Parsed<veltrane::PythonPackageVersion>> python;
    std::vector<Parsed<veltrane::ComposerVersionComponents>> composer;
    for (const auto text : texts) {
        const auto version = veltrane::NPMVersion::parse(text);
        const auto inPlace = veltrane::NPMVersionText::parse(text);
        expect(version.has_value() == inPlace.has_value() &&
                   (!version || inPlace->version() == *version),
               harness,
               [&] { return "NPMVersionText and NPMVersion read " + quoted(text) + " apart"; });
        if (version) {
            expect(version->core.size() == 3 && text.size() <= veltrane::npmVersionMaximumLength,
                   harness, [&] { return "NPMVersion accepted " + quoted(text); });
            npm.push_back({text, *version});
            npmText.push_back({text, *inPlace});
        }
        (void)veltrane::containsCharactersOutsideNPMRangeSet(text);
        if (auto goVersion = veltrane::GoPackageVersion::parse(text)) {
            expect(goVersion->raw == text && text.starts_with("v") &&
                       goVersion->value.core.size() == 3,
                   harness, [&] { return "GoPackageVersion accepted " + quoted(text); });
            go.push_back({text, std::move(*goVersion)});
        }
        if (auto pythonVersion = veltrane::PythonPackageVersion::parse(text)) {
            expect(pythonVersion->raw == text && !pythonVersion->release.empty() &&
                       text.size() <= veltrane::pythonPackageVersionMaximumLength,
                   harness, [&] { return "PythonPackageVersion accepted " + quoted(text); });
            python.push_back({text, std::move(*pythonVersion)});
        }
        if (const auto components = veltrane::parseComposerVersion(text)) {
            expect(text.size() <= veltrane::composerVersionMaximumLength, harness,
                   [&] { return "parseComposerVersion accepted " + quoted(text); });
            composer.push_back({text, *components});
        }
    }

    checkOrderLaws(harness, "NPMVersion", npm, threeWay<veltrane::NPMVersion>,
                   describe<veltrane::NPMVersion>);
    checkOrderLaws(harness, "NPMVersionText", npmText, threeWay<veltrane::NPMVersionText>,
                   describe<veltrane::NPMVersionText>);
    for (std::size_t i = 0; i < npm.size(); ++i) {
        for (std::size_t j = 0; j < npm.size(); ++j) {
            expect(threeWay(npm[i], npm[j]) == threeWay(npmText[i], npmText[j]) &&
                       (npm[i].value == npm[j].value) == (npmText[i].value == npmText[j].value),
                   harness, [&] {
                       return "NPMVersionText orders " + quoted(npm[i].text) + " and " +
                              quoted(npm[j].text) + " unlike NPMVersion";
                   });
        }
    }
    checkOrderLaws(harness, "GoPackageVersion", go, threeWay<veltrane::GoPackageVersion>,
                   describe<veltrane::GoPackageVersion>);
    checkOrderLaws(harness, "PythonPackageVersion", python,
                   threeWay<veltrane::PythonPackageVersion>,
                   describe<veltrane::PythonPackageVersion>);
    for (const auto& a : python) {
        for (const auto& b : python) {
            expect((a.value == b.value) == (threeWay(a, b) == 0), harness, [&] {
                return "PythonPackageVersion == disagrees with <=> for " + quoted(a.text) +
                       " and " + quoted(b.text);
            });
        }
    }
    // Composer exposes "is newer" only: a strict order, whose three-way form must be an order.
    checkOrderLaws(
        harness, "isNewerComposerVersion", composer,
        [](const Parsed<veltrane::ComposerVersionComponents>& a,
           const Parsed<veltrane::ComposerVersionComponents>& b) {
            const bool newer = veltrane::isNewerComposerVersion(a.text, b.text);
            const bool older = veltrane::isNewerComposerVersion(b.text, a.text);
            expect(!(newer && older), harness, [&] {
                return "each of " + quoted(a.text) + " and " + quoted(b.text) +
                       " is newer than the other";
            });
            expect(newer == veltrane::isNewerComposerVersion(a.value, b.value), harness, [&] {
                return "isNewerComposerVersion of texts and of components disagree for " +
                       quoted(a.text) + " and " + quoted(b.text);
            });
            return newer ? 1 : older ? -1 : 0;
        },
        describe<veltrane::ComposerVersionComponents>);
    return 0;
}
