// Version texts as publishers write them: the full and the basic comparison are reflexive and
// antisymmetric, the numeric-component comparison also transitive in its strict chains, on the
// texts drawn from the input (see OrderContracts.h for what the rules leave out), `isNewer` agrees
// with `compare`, and a private parse cache gives the same answers as the shared one.
//
// Input: up to three version texts, one per line.

#include "Veltrane/Sources/AppVersionComparator.h"

#include "fuzz/OrderContracts.h"

namespace {

using veltrane::AppVersionComparator;
using veltrane::ComparisonResult;
using veltrane::fuzz::expect;
using veltrane::fuzz::quoted;

constexpr std::string_view harness = "AppVersion";
constexpr std::size_t maximumTexts = 3;

int raw(ComparisonResult result) {
    return veltrane::toRawValue(result);
}

std::string describe(std::string_view text) {
    return quoted(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto texts = veltrane::fuzz::InputReader(data, size).takeLines(maximumTexts);

    veltrane::fuzz::checkOrderLaws(
        harness, "compare", texts,
        [](std::string_view a, std::string_view b) {
            return raw(AppVersionComparator::compare(a, b));
        },
        describe, veltrane::fuzz::Transitivity::none);
    veltrane::fuzz::checkOrderLaws(
        harness, "basicCompare", texts,
        [](std::string_view a, std::string_view b) {
            return raw(AppVersionComparator::basicCompare(a, b));
        },
        describe, veltrane::fuzz::Transitivity::none);
    veltrane::fuzz::checkOrderLaws(
        harness, "compareNumericComponents", texts,
        [](std::string_view a, std::string_view b) {
            return raw(AppVersionComparator::compareNumericComponents(a, b));
        },
        describe, veltrane::fuzz::Transitivity::strictChains);

    veltrane::SemanticAppVersionParseCache cache;
    std::vector<std::pair<std::string_view, veltrane::SemanticAppVersion>> semantic;
    for (const auto a : texts) {
        for (const auto b : texts) {
            const auto shared = AppVersionComparator::compare(a, b);
            expect(AppVersionComparator::compare(a, b, cache) == shared, harness, [&] {
                return "a private parse cache changes compare(" + quoted(a) + ", " + quoted(b) +
                       ")";
            });
            const bool newer =
                !a.empty() && !b.empty() && shared == ComparisonResult::orderedDescending;
            expect(AppVersionComparator::isNewer(a, b) == newer, harness, [&] {
                return "isNewer(" + quoted(a) + ", " + quoted(b) + ") disagrees with compare";
            });
            (void)AppVersionComparator::compareVersionAndBuildParts(a, b);
            (void)AppVersionComparator::isNewerOffer(a, b, b);
        }
        const auto parsed = veltrane::SemanticAppVersion::parse(a);
        expect(parsed == veltrane::detail::parseSemanticVersionRunningEveryStep(a), harness, [&] {
            return "the shortcuts of SemanticAppVersion::parse change the result for " + quoted(a);
        });
        if (parsed) {
            expect(parsed->core.size() == 3, harness,
                   [&] { return "a semantic version without three core numbers: " + quoted(a); });
            expect(veltrane::SemanticAppVersion::compare(*parsed, *parsed) ==
                       ComparisonResult::orderedSame,
                   harness, [&] { return "a semantic version differs from itself: " + quoted(a); });
            semantic.emplace_back(a, *parsed);
        }
    }
    using Parsed = std::pair<std::string_view, veltrane::SemanticAppVersion>;
    veltrane::fuzz::checkOrderLaws(
        harness, "SemanticAppVersion::compare", semantic,
        [](const Parsed& a, const Parsed& b) {
            return raw(veltrane::SemanticAppVersion::compare(a.second, b.second));
        },
        [](const Parsed& a) { return quoted(a.first); });
    return 0;
}
