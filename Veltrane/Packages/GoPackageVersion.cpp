#include "Veltrane/Packages/GoPackageVersion.h"

namespace veltrane {
namespace {

// The one build-metadata form a Go module version may carry.
constexpr std::string_view incompatibleBuild = "incompatible";

} // namespace

std::optional<GoPackageVersion> GoPackageVersion::parse(std::string_view text) {
    if (text.size() > goPackageVersionMaximumLength || text.empty() || text.front() != 'v') {
        return std::nullopt;
    }
    const auto scanned = NPMVersionText::parse(text.substr(1));
    if (!scanned || (!scanned->buildText().empty() && scanned->buildText() != incompatibleBuild)) {
        return std::nullopt;
    }
    return GoPackageVersion{std::string(text), scanned->version()};
}

} // namespace veltrane
