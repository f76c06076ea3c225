#pragma once

// The inventory sources of a full scan that read Homebrew and the publishers' own update
// services. Each decides whether it applies, reports what it checks, calls its scanner, logs the
// outcome in "scan-provider" and returns a result; none throws. They live here until the failure
// record they report moves below the scanning layer.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Catalog/ScanProviderFailure.h"
#include "Veltrane/Model/AppInventoryItem.h"
#include "Veltrane/Scanning/ApplicationInspection.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Sources/InventorySource.h"
#include "Veltrane/Updates/UpdateScanCategories.h"
#include "Veltrane/Vendors/Adobe/AdobeCreativeCloudDesktopUpdateScanner.h"
#include "Veltrane/Vendors/Adobe/AdobeCreativeCloudUpdateScanner.h"
#include "Veltrane/Vendors/Hermes/HermesAgentUpdateScanner.h"
#include "Veltrane/Vendors/Logitech/LogitechOptionsUpdateScanner.h"

namespace veltrane {

class HomebrewFormulaScanner;
class HomebrewNonAppCaskScanner;

// Receives the failures of a provider for the scan's network banner; the task waits for it to
// return before it returns itself.
using ScanProviderFailureHandler = ScanProviderFailuresHandler;
inline constexpr std::string_view homebrewFormulaProviderName = "Homebrew Formula";
inline constexpr std::string_view homebrewNonAppCaskProviderName = "Homebrew Non-App Cask";
inline constexpr std::string_view logitechOptionsBundleIdentifier = "com.logi.optionsplus";

using AdobeCreativeCloudDesktopUpdateResults =
    std::map<std::string, AdobeCreativeCloudDesktopUpdateResult>;
using LogitechOptionsUpdateResults = std::map<std::string, LogitechOptionsUpdateResult>;
using HermesAgentUpdateResults = std::map<std::string, HermesAgentUpdateResult>;

// Whether the application is Adobe's: its team identifier equals `adobeTeamIdentifier` (never
// when that is not configured) or its lower-cased bundle identifier begins with "com.adobe.".
[[nodiscard]] bool isAdobeApplication(const AppInventoryItem& item,
                                      std::string_view adobeTeamIdentifier);

// ---- Homebrew (not governed by the categories; failures reported) ----

class HomebrewFormulaSource final : public InventorySource {
public:
    static constexpr std::string_view sourceName = "homebrewFormulae";

    // Never null.
    explicit HomebrewFormulaSource(std::shared_ptr<const HomebrewFormulaScanner> scanner);

    [[nodiscard]] std::string_view name() const override { return sourceName; }
    [[nodiscard]] InventorySourceTiming timing() const override {
        return InventorySourceTiming::beforeMerge;
    }
    [[nodiscard]] InventorySourceResult run(const InventorySourceInputs& inputs,
                                            std::stop_token stop) const override;

    [[nodiscard]] const HomebrewFormulaScanner& scanner() const { return *scanner_; }

private:
    std::shared_ptr<const HomebrewFormulaScanner> scanner_;
};

// The casks without an application; the scanner receives the applications of the scan.
class HomebrewNonAppCaskSource final : public InventorySource {
public:
    static constexpr std::string_view sourceName = "homebrewNonAppCasks";

    // Never null.
    explicit HomebrewNonAppCaskSource(std::shared_ptr<const HomebrewNonAppCaskScanner> scanner);

    [[nodiscard]] std::string_view name() const override { return sourceName; }
    [[nodiscard]] InventorySourceTiming timing() const override {
        return InventorySourceTiming::beforeMerge;
    }
    [[nodiscard]] InventorySourceResult run(const InventorySourceInputs& inputs,
                                            std::stop_token stop) const override;

    [[nodiscard]] const HomebrewNonAppCaskScanner& scanner() const { return *scanner_; }

private:
    std::shared_ptr<const HomebrewNonAppCaskScanner> scanner_;
};

// ---- Publisher services ----
// Their results change no row yet: the vendor rules that apply them to rows are not part of this
// build, so `run` answers no row rules (rows unchanged), never offers. `check` gives the results.

// Creative Cloud Desktop: results by item id; not logged.
class AdobeCreativeCloudDesktopSource final : public InventorySource {
public:
    static constexpr std::string_view sourceName = "adobeCreativeCloudDesktop";

    // Never null.
    explicit AdobeCreativeCloudDesktopSource(
        std::shared_ptr<const AdobeCreativeCloudDesktopUpdateScanner> scanner);

    [[nodiscard]] std::string_view name() const override { return sourceName; }
    [[nodiscard]] InventorySourceTiming timing() const override {
        return InventorySourceTiming::beforeMerge;
    }
    [[nodiscard]] InventorySourceResult run(const InventorySourceInputs& inputs,
                                            std::stop_token stop) const override;
    [[nodiscard]] AdobeCreativeCloudDesktopUpdateResults check(const InventorySourceInputs& inputs,
                                                               std::stop_token stop) const;

private:
    std::shared_ptr<const AdobeCreativeCloudDesktopUpdateScanner> scanner_;
};

// Adobe Creative Cloud, when an Adobe application is installed: application results for every
// row, and the component rows the scan's categories include.
class AdobeCreativeCloudSource final : public InventorySource {
public:
    static constexpr std::string_view sourceName = "adobeCreativeCloud";

    // Never null. An empty team identifier recognises Adobe's applications by bundle identifier
    // alone.
    AdobeCreativeCloudSource(std::shared_ptr<const AdobeCreativeCloudUpdateScanner> scanner,
                             std::string adobeTeamIdentifier);

    [[nodiscard]] std::string_view name() const override { return sourceName; }
    [[nodiscard]] InventorySourceTiming timing() const override {
        return InventorySourceTiming::beforeMerge;
    }
    [[nodiscard]] InventorySourceResult run(const InventorySourceInputs& inputs,
                                            std::stop_token stop) const override;
    // A failed check gives empty results carrying the error's text in `failureMessage`.
    [[nodiscard]] AdobeCreativeCloudScanResults check(const InventorySourceInputs& inputs,
                                                      std::stop_token stop) const;

private:
    std::shared_ptr<const AdobeCreativeCloudUpdateScanner> scanner_;
    std::string adobeTeamIdentifier_;
};

// Logitech Options+, when its application is installed.
class LogitechOptionsSource final : public InventorySource {
public:
    static constexpr std::string_view sourceName = "logitechOptions";

    // Never null.
    explicit LogitechOptionsSource(std::shared_ptr<const LogitechOptionsUpdateScanner> scanner);

    [[nodiscard]] std::string_view name() const override { return sourceName; }
    [[nodiscard]] InventorySourceTiming timing() const override {
        return InventorySourceTiming::beforeMerge;
    }
    [[nodiscard]] InventorySourceResult run(const InventorySourceInputs& inputs,
                                            std::stop_token stop) const override;
    [[nodiscard]] LogitechOptionsUpdateResults check(const InventorySourceInputs& inputs,
                                                     std::stop_token stop) const;

private:
    std::shared_ptr<const LogitechOptionsUpdateScanner> scanner_;
};

// Hermes Agent, when `discoverInstallation` finds an installation among the applications.
class HermesAgentSource final : public InventorySource {
public:
    static constexpr std::string_view sourceName = "hermesAgent";
    using Discovery = std::function<std::optional<HermesAgentInstallationFacts>(
        const URL& applicationURL, std::string_view bundleIdentifier)>;

    // `scanner` never null; an empty discovery finds no installation.
    HermesAgentSource(std::shared_ptr<const HermesAgentUpdateScanner> scanner,
                      Discovery discoverInstallation);

    [[nodiscard]] std::string_view name() const override { return sourceName; }
    [[nodiscard]] InventorySourceTiming timing() const override {
        return InventorySourceTiming::beforeMerge;
    }
    [[nodiscard]] InventorySourceResult run(const InventorySourceInputs& inputs,
                                            std::stop_token stop) const override;
    [[nodiscard]] HermesAgentUpdateResults check(const InventorySourceInputs& inputs,
                                                 std::stop_token stop) const;

private:
    std::shared_ptr<const HermesAgentUpdateScanner> scanner_;
    Discovery discoverInstallation_;
};

} // namespace veltrane
