#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Model/InventoryRuleEnvironment.h"
#include "Veltrane/Support/Hashing.h"
#include "Veltrane/Support/RawValue.h"

namespace veltrane {

// What the application advises about one item's pending update: the advice, the words that
// explain it, the badges behind the verdict and who owns the update path. The scheduled run
// installs unattended only items whose badges include `safeToAutoInstall`; the list asks for the
// recommendation alone. Computed from the item and two facts the caller knows; fixed once built.
struct UpdateJudgement {
    enum class Recommendation {
        safeToUpdate,
        reviewFirst,
        vendorHandoff,
        manualUpdate,
        wait,
        noAction
    };

    // Declaration order is the order of `allUpdateJudgementBadges`.
    enum class Badge {
        securityUpdate,
        safeToAutoInstall,
        reviewFirst,
        vendorHandoff,
        manualUpdate,
        requiresQuit,
        sameVendorTeam,
        changelogAvailable,
        noChangelog,
        sourceProvenance,
        notAppleNotarized,
        snoozed,
    };

    Recommendation recommendation = Recommendation::noAction;
    std::string title;
    std::string summary;
    std::vector<Badge> badges{}; // each at most once, in the order they were earned
    bool isSecurityRelated = false;
    bool requiresQuit = false;
    bool hasChangelog = false;
    std::string sourceLabel;

    bool operator==(const UpdateJudgement&) const = default;

    // The judgement of `item`. `isSnoozed`: an active snooze covers the item's offer;
    // `adobeRemoteUpdateManagerIsInstalled`: Adobe's command-line updater is on this Mac.
    [[nodiscard]] static UpdateJudgement forItem(const AppInventoryItem& item, bool isSnoozed,
                                                 bool adobeRemoteUpdateManagerIsInstalled,
                                                 const InventoryRuleEnvironment& environment);

    // The recommendation alone (first rule that decides).
    [[nodiscard]] static Recommendation
    recommendationFor(const AppInventoryItem& item, bool isSnoozed,
                      bool adobeRemoteUpdateManagerIsInstalled,
                      const InventoryRuleEnvironment& environment);

    // Who owns the item's update path, as a plain (not translated) name.
    [[nodiscard]] static std::string sourceLabelFor(const AppInventoryItem& item,
                                                    bool adobeRemoteUpdateManagerIsInstalled);

    // The sentence explaining `recommendation` when no compatibility message applies.
    [[nodiscard]] static std::string summaryFor(Recommendation recommendation,
                                                const AppInventoryItem& item,
                                                std::string_view sourceLabel,
                                                const InventoryRuleEnvironment& environment);

    // Whether the release notes summary or link mention a security fix.
    [[nodiscard]] static bool releaseNotesMentionSecurity(const AppInventoryItem& item);

    // Appends `badge` unless `badges` already holds it.
    static void appendBadge(std::vector<Badge>& badges, Badge badge);
};

// "Safe to Update", "Review First", "Vendor Handoff", "Manual Update", "Wait", "No Action"
// (localized).
[[nodiscard]] std::string title(UpdateJudgement::Recommendation recommendation);

inline constexpr auto updateJudgementRecommendationRawValues =
    makeRawValueTable<UpdateJudgement::Recommendation>({
        {UpdateJudgement::Recommendation::safeToUpdate, "safeToUpdate"},
        {UpdateJudgement::Recommendation::reviewFirst, "reviewFirst"},
        {UpdateJudgement::Recommendation::vendorHandoff, "vendorHandoff"},
        {UpdateJudgement::Recommendation::manualUpdate, "manualUpdate"},
        {UpdateJudgement::Recommendation::wait, "wait"},
        {UpdateJudgement::Recommendation::noAction, "noAction"},
    });
[[nodiscard]] inline std::string_view toRawValue(UpdateJudgement::Recommendation value) {
    return updateJudgementRecommendationRawValues.toRaw(value);
}
[[nodiscard]] inline std::optional<UpdateJudgement::Recommendation>
fromRawValue(std::string_view raw, std::type_identity<UpdateJudgement::Recommendation>) {
    return updateJudgementRecommendationRawValues.fromRaw(raw);
}

inline constexpr auto updateJudgementBadgeRawValues = makeRawValueTable<UpdateJudgement::Badge>({
    {UpdateJudgement::Badge::securityUpdate, "securityUpdate"},
    {UpdateJudgement::Badge::safeToAutoInstall, "safeToAutoInstall"},
    {UpdateJudgement::Badge::reviewFirst, "reviewFirst"},
    {UpdateJudgement::Badge::vendorHandoff, "vendorHandoff"},
    {UpdateJudgement::Badge::manualUpdate, "manualUpdate"},
    {UpdateJudgement::Badge::requiresQuit, "requiresQuit"},
    {UpdateJudgement::Badge::sameVendorTeam, "sameVendorTeam"},
    {UpdateJudgement::Badge::changelogAvailable, "changelogAvailable"},
    {UpdateJudgement::Badge::noChangelog, "noChangelog"},
    {UpdateJudgement::Badge::sourceProvenance, "sourceProvenance"},
    {UpdateJudgement::Badge::notAppleNotarized, "notAppleNotarized"},
    {UpdateJudgement::Badge::snoozed, "snoozed"},
});
[[nodiscard]] inline std::string_view toRawValue(UpdateJudgement::Badge value) {
    return updateJudgementBadgeRawValues.toRaw(value);
}
[[nodiscard]] inline std::optional<UpdateJudgement::Badge>
fromRawValue(std::string_view raw, std::type_identity<UpdateJudgement::Badge>) {
    return updateJudgementBadgeRawValues.fromRaw(raw);
}

inline constexpr std::array<UpdateJudgement::Badge, 12> allUpdateJudgementBadges{
    UpdateJudgement::Badge::securityUpdate,    UpdateJudgement::Badge::safeToAutoInstall,
    UpdateJudgement::Badge::reviewFirst,       UpdateJudgement::Badge::vendorHandoff,
    UpdateJudgement::Badge::manualUpdate,      UpdateJudgement::Badge::requiresQuit,
    UpdateJudgement::Badge::sameVendorTeam,    UpdateJudgement::Badge::changelogAvailable,
    UpdateJudgement::Badge::noChangelog,       UpdateJudgement::Badge::sourceProvenance,
    UpdateJudgement::Badge::notAppleNotarized, UpdateJudgement::Badge::snoozed};

} // namespace veltrane

template <>
struct std::hash<veltrane::UpdateJudgement> {
    std::size_t operator()(const veltrane::UpdateJudgement& j) const {
        return veltrane::hashFields(j.recommendation, j.title, j.summary, j.badges,
                                    j.isSecurityRelated, j.requiresQuit, j.hasChangelog,
                                    j.sourceLabel);
    }
};
