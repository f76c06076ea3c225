#include "Veltrane/Packages/ComposerVersion.h"

#include <algorithm>
#include <limits>

namespace veltrane {

std::optional<ComposerVersionComponents> parseComposerVersion(std::string_view text) {
    if (text.size() > composerVersionMaximumLength) {
        return std::nullopt;
    }
    std::size_t position = 0;
    if (position < text.size() && text[position] == 'v') {
        ++position;
    }
    ComposerVersionComponents components{};
    std::size_t count = 0;
    while (true) {
        if (count == composerVersionComponentCount) {
            return std::nullopt;
        }
        const std::size_t start = position;
        std::int64_t value = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            const int digit = text[position] - '0';
            if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
                return std::nullopt;
            }
            value = value * 10 + digit;
            ++position;
        }
        if (position == start) {
            return std::nullopt;
        }
        components[count++] = value;
        if (position == text.size()) {
            return components;
        }
        if (text[position] != '.') {
            return std::nullopt;
        }
        ++position;
    }
}

bool isNewerComposerVersion(std::span<const std::int64_t> candidate,
                            std::span<const std::int64_t> installed) {
    const std::size_t shared = std::min(candidate.size(), installed.size());
    for (std::size_t index = 0; index < shared; ++index) {
        if (candidate[index] != installed[index]) {
            return candidate[index] > installed[index];
        }
    }
    return candidate.size() > installed.size();
}

bool isNewerComposerVersion(std::string_view candidate, std::string_view installed) {
    const auto candidateComponents = parseComposerVersion(candidate);
    if (!candidateComponents) {
        return false;
    }
    const auto installedComponents = parseComposerVersion(installed);
    return installedComponents &&
           isNewerComposerVersion(*candidateComponents, *installedComponents);
}

} // namespace veltrane
