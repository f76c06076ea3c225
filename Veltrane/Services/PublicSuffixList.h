#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "Veltrane/Platform/MainBundle.h"

namespace veltrane {

// The rules of the public-suffix list, as sets of normalised host texts.
struct PublicSuffixRules {
    // "x.y" lines.
    std::unordered_set<std::string> exact;
    // "*.x" lines, stored as "x": any one label followed by x.
    std::unordered_set<std::string> wildcard;
    // "!w.x" lines, stored as "w.x".
    std::unordered_set<std::string> exception;

    bool operator==(const PublicSuffixRules&) const = default;

    // A complete list must contain this line.
    static constexpr std::string_view endOfPrivateDomainsMarker = "// ===END PRIVATE DOMAINS===";
    // A list with fewer exact rules is taken to be truncated.
    static constexpr std::size_t minimumExactRuleCount = 1001;

    // The rules of the bundle's list, or none when it is missing, unreadable or fails the checks
    // (marker line, rule count, three well-known entries).
    [[nodiscard]] static std::optional<PublicSuffixRules> load(const MainBundle& bundle);
    // The same checks on a list text.
    [[nodiscard]] static std::optional<PublicSuffixRules> fromListText(std::string_view text);
    [[nodiscard]] static PublicSuffixRules parse(std::string_view text);
    // Lower-cased, without one trailing ".", made only of valid labels; none otherwise.
    [[nodiscard]] static std::optional<std::string> normalizedHost(std::string_view host);
    // The public suffix plus one label; none when the host is itself a suffix or matches no rule.
    [[nodiscard]] static std::optional<std::string>
    registrableDomain(std::string_view host, const PublicSuffixRules& rules);
    // 1 to 63 bytes of "a"-"z", "0"-"9" and "-", without "-" at either end.
    [[nodiscard]] static bool isValidLabel(std::string_view label);
    // Whether the text holds a character other than a digit or ".".
    [[nodiscard]] static bool hasNonNumericCharacter(std::string_view host);
};

// The rules loaded once, on first use, for the life of the owner; a failed load is remembered and
// not retried. The application keeps one for the process.
class SharedPublicSuffixRules {
public:
    explicit SharedPublicSuffixRules(const MainBundle& bundle)
        : bundle_(bundle) {}
    SharedPublicSuffixRules(const SharedPublicSuffixRules&) = delete;
    SharedPublicSuffixRules& operator=(const SharedPublicSuffixRules&) = delete;

    // Null when the list could not be loaded.
    [[nodiscard]] const PublicSuffixRules* rules();

private:
    const MainBundle& bundle_;
    std::once_flag once_;
    std::optional<PublicSuffixRules> rules_;
};

} // namespace veltrane
