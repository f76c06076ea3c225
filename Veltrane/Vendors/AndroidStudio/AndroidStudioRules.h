#pragma once

#include <string_view>

#include "Veltrane/Model/AppInventoryItemFwd.h"

namespace veltrane {

// Android Studio and its component rows.

// Answers as for an item of another publisher until the Android Studio rules are built.
[[nodiscard]] bool isAndroidStudioApplicationItem(const AppInventoryItem& item);

// Answers as for a row that is no Android Studio component until the Android Studio rules are
// built.
[[nodiscard]] bool isReviewedAndroidComponentItem(const AppInventoryItem& item);

// How an offered Android Studio build ("AI-241.18034.62") stands to the installed one.
enum class AndroidStudioBuildComparison { newer, notNewer, notComparable };

// Comparable only when both builds are "AI-" followed by at least two dot-separated runs of
// digits; then the offered build is `newer` when the version-and-build comparison (or, when that
// cannot decide, the numeric comparison) orders it after the installed build.
[[nodiscard]] AndroidStudioBuildComparison
compareAndroidStudioBuilds(std::string_view installedBuild, std::string_view offeredBuild);

} // namespace veltrane
