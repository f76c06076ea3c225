#pragma once

// The stored vocabulary of operation history and update statistics. The store keeps each case as
// its raw text; parsing is exact (same letters, same case, no trimming), and a text no case
// matches parses as absent.

#include <optional>
#include <string_view>
#include <type_traits>

#include "Veltrane/Support/RawValue.h"

namespace veltrane {

enum class ApplicationOperationKind {
    scan,
    updateCheck,
    observedUpdate,
    download,
    install,
    backup,
    restore,
};

inline constexpr auto applicationOperationKindRawValues =
    makeRawValueTable<ApplicationOperationKind>({
        {ApplicationOperationKind::scan, "Scan"},
        {ApplicationOperationKind::updateCheck, "Update Check"},
        {ApplicationOperationKind::observedUpdate, "Observed Update"},
        {ApplicationOperationKind::download, "Download"},
        {ApplicationOperationKind::install, "Install"},
        {ApplicationOperationKind::backup, "Backup"},
        {ApplicationOperationKind::restore, "Restore"},
    });
[[nodiscard]] inline std::string_view toRawValue(ApplicationOperationKind kind) {
    return applicationOperationKindRawValues.toRaw(kind);
}
[[nodiscard]] inline std::optional<ApplicationOperationKind>
fromRawValue(std::string_view raw, std::type_identity<ApplicationOperationKind>) {
    return applicationOperationKindRawValues.fromRaw(raw);
}

enum class ApplicationOperationStatus {
    succeeded,
    failed,
    pending,
    skipped,
};

inline constexpr auto applicationOperationStatusRawValues =
    makeRawValueTable<ApplicationOperationStatus>({
        {ApplicationOperationStatus::succeeded, "Succeeded"},
        {ApplicationOperationStatus::failed, "Failed"},
        {ApplicationOperationStatus::pending, "Pending"},
        {ApplicationOperationStatus::skipped, "Skipped"},
    });
[[nodiscard]] inline std::string_view toRawValue(ApplicationOperationStatus status) {
    return applicationOperationStatusRawValues.toRaw(status);
}
[[nodiscard]] inline std::optional<ApplicationOperationStatus>
fromRawValue(std::string_view raw, std::type_identity<ApplicationOperationStatus>) {
    return applicationOperationStatusRawValues.fromRaw(raw);
}

// Unlike the two above, these texts are the case names themselves.
enum class ApplicationUpdateStatisticsCompletionKind {
    downloaded,
    verifiedInstall,
    observedExternalUpdate,
    observedHomebrewUpdate,
    installerHandoff,
    noVerifiedChange,
    failed,
    pending,
};

inline constexpr auto applicationUpdateStatisticsCompletionKindRawValues =
    makeRawValueTable<ApplicationUpdateStatisticsCompletionKind>({
        {ApplicationUpdateStatisticsCompletionKind::downloaded, "downloaded"},
        {ApplicationUpdateStatisticsCompletionKind::verifiedInstall, "verifiedInstall"},
        {ApplicationUpdateStatisticsCompletionKind::observedExternalUpdate,
         "observedExternalUpdate"},
        {ApplicationUpdateStatisticsCompletionKind::observedHomebrewUpdate,
         "observedHomebrewUpdate"},
        {ApplicationUpdateStatisticsCompletionKind::installerHandoff, "installerHandoff"},
        {ApplicationUpdateStatisticsCompletionKind::noVerifiedChange, "noVerifiedChange"},
        {ApplicationUpdateStatisticsCompletionKind::failed, "failed"},
        {ApplicationUpdateStatisticsCompletionKind::pending, "pending"},
    });
[[nodiscard]] inline std::string_view toRawValue(ApplicationUpdateStatisticsCompletionKind kind) {
    return applicationUpdateStatisticsCompletionKindRawValues.toRaw(kind);
}
[[nodiscard]] inline std::optional<ApplicationUpdateStatisticsCompletionKind>
fromRawValue(std::string_view raw, std::type_identity<ApplicationUpdateStatisticsCompletionKind>) {
    return applicationUpdateStatisticsCompletionKindRawValues.fromRaw(raw);
}

} // namespace veltrane
