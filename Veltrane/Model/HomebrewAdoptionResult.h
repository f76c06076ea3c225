#pragma once

#include <string>

#include "Veltrane/Support/Date.h"

namespace veltrane {

// The identity of an installed bundle captured before a Homebrew adoption. Two snapshots describe
// the same bundle when all four texts are equal; recovery captures it again and compares.
struct HomebrewAdoptionInstalledApplicationSnapshot {
    std::string path;
    std::string bundleIdentifier;
    std::string teamIdentifier;
    std::string codeDirectoryHash;

    bool operator==(const HomebrewAdoptionInstalledApplicationSnapshot&) const = default;
};

// What a successful adoption leaves.
struct HomebrewAdoptionResult {
    std::string token;            // the adopted cask
    std::string installedVersion; // the version Homebrew recorded, from the receipt check
    Date adoptedAt;               // from the executor's clock
    std::string output;           // the command's standard output; empty when it is not UTF-8

    bool operator==(const HomebrewAdoptionResult&) const = default;
};

} // namespace veltrane
