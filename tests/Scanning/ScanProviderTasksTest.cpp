#include <atomic>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Veltrane/Homebrew/HomebrewFormulaScanner.h"
#include "Veltrane/Homebrew/HomebrewNonAppCaskScanner.h"
#include "Veltrane/Packages/CargoPackageSource.h"
#include "Veltrane/Packages/ComposerGlobalPackageSource.h"
#include "Veltrane/Packages/GoPackageSource.h"
#include "Veltrane/Packages/NPMGlobalPackageSource.h"
#include "Veltrane/Packages/PythonPackageSource.h"
#include "Veltrane/Scanning/ScanProviderTasks.h"
#include "Veltrane/Scanning/UpdateSourcePassTasks.h"
#include "Veltrane/Services/HTTPTypes.h"
#include "Veltrane/Support/Error.h"

#include "tests/Scanning/ProviderTaskTestSupport.h"
#include "tests/support/InventoryItemFixtures.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;
using testing::makeTestItem;
using testing::ProviderTaskHarness;
using testing::RecordedLine;

AppInventoryItem itemWithID(const std::string& id) {
    return makeTestItem([&](AppInventoryItem& item) {
        item.id = id;
        item.path = id;
    });
}

std::vector<AppInventoryItem> itemsNamed(const std::string& prefix, int count) {
    std::vector<AppInventoryItem> items;
    for (int index = 0; index < count; ++index) {
        items.push_back(itemWithID(prefix + std::to_string(index)));
    }
    return items;
}

UpdateScanCategories allOff() {
    return {false, false, false, false, false, false, false, false};
}

// ---- Fakes: each counts its calls, keeps what it was given and may take simulated time ----

struct PackageCall {
    std::optional<std::string> itemID;
    bool includesBetaUpdates = false;
    std::optional<std::string> environmentRootPath;
    std::vector<AppInventoryItem> existingItems;
};

class FakePackageScanners final : public GoPackageScanner,
                                  public CargoPackageScanner,
                                  public PythonPackageScanner,
                                  public ComposerGlobalPackageScanner,
                                  public NPMGlobalPackageScanner {
public:
    std::vector<AppInventoryItem> scan(const std::optional<std::string>& itemID, bool beta,
                                       const std::vector<AppInventoryItem>& existing,
                                       std::stop_token) const override {
        return record({itemID, beta, std::nullopt, existing});
    }
    std::vector<AppInventoryItem> scan(const std::optional<std::string>& itemID, bool beta,
                                       const std::optional<std::string>& environment,
                                       const std::vector<AppInventoryItem>& existing,
                                       std::stop_token) const override {
        return record({itemID, beta, environment, existing});
    }
    std::vector<AppInventoryItem> scan(const std::optional<std::string>& itemID,
                                       const std::vector<AppInventoryItem>& existing,
                                       std::stop_token) const override {
        return record({itemID, false, std::nullopt, existing});
    }
    std::vector<AppInventoryItem> scan(const std::optional<std::string>& itemID, bool beta,
                                       std::stop_token) const override {
        return record({itemID, beta, std::nullopt, {}});
    }

    std::vector<AppInventoryItem> result;
    TestClock* clock = nullptr;
    std::chrono::microseconds takes{0};
    mutable std::vector<PackageCall> calls;

private:
    std::vector<AppInventoryItem> record(PackageCall call) const {
        calls.push_back(std::move(call));
        if (clock != nullptr) {
            clock->advance(takes);
        }
        return result;
    }
};

class FakeFormulaScanner final : public HomebrewFormulaScanner {
public:
    HomebrewFormulaScanResult scan(const std::set<std::string>& names,
                                   std::stop_token) const override {
        requestedNames = names;
        ++calls;
        if (error) {
            std::rethrow_exception(error);
        }
        return result;
    }
    HomebrewFormulaScanResult result;
    std::exception_ptr error;
    mutable std::set<std::string> requestedNames{"unset"};
    mutable int calls = 0;
};

class FakeCaskScanner final : public HomebrewNonAppCaskScanner {
public:
    std::vector<AppInventoryItem> scan(const std::vector<AppInventoryItem>& applications,
                                       std::stop_token) const override {
        received = applications;
        if (error) {
            std::rethrow_exception(error);
        }
        return result;
    }
    std::vector<AppInventoryItem> result;
    std::exception_ptr error;
    mutable std::vector<AppInventoryItem> received;
};

template <typename Interface, typename Result>
class FakeServiceScanner final : public Interface {
public:
    Result scan(const std::vector<AppInventoryItem>& applications, std::stop_token) const override {
        ++calls;
        received = applications;
        if (clock != nullptr) {
            clock->advance(takes);
        }
        if (error) {
            std::rethrow_exception(error);
        }
        return result;
    }
    Result result{};
    std::exception_ptr error;
    TestClock* clock = nullptr;
    std::chrono::microseconds takes{0};
    mutable int calls = 0;
    mutable std::vector<AppInventoryItem> received;
};

using FakeAdobeScanner =
    FakeServiceScanner<AdobeCreativeCloudUpdateScanner, AdobeCreativeCloudScanResults>;
using FakeAdobeDesktopScanner = FakeServiceScanner<AdobeCreativeCloudDesktopUpdateScanner,
                                                   AdobeCreativeCloudDesktopUpdateResults>;
using FakeLogitechScanner =
    FakeServiceScanner<LogitechOptionsUpdateScanner, LogitechOptionsUpdateResults>;
using FakeHermesScanner = FakeServiceScanner<HermesAgentUpdateScanner, HermesAgentUpdateResults>;

std::exception_ptr offlineError() {
    return std::make_exception_ptr(URLError(URLError::Code::notConnectedToInternet));
}

class ScanProviderTasksTest : public ::testing::Test {
protected:
    ProviderTaskHarness harness;
    ApplicationScanner& scanner = harness.scanner;
    std::vector<ApplicationScanProgress> progressReports;
    std::vector<ScanProviderFailure> failures;

    ApplicationScanProgressHandler progress() {
        return [this](const ApplicationScanProgress& report) {
            harness.note("progress: " + report.title);
            progressReports.push_back(report);
        };
    }
    ScanProviderFailureHandler failureHandler() {
        return [this](const std::vector<ScanProviderFailure>& reported) {
            for (const auto& failure : reported) {
                harness.note("failure: " + failure.providerName);
                failures.push_back(failure);
            }
        };
    }

    // The rows `source` gives with the harness scanner's clock, log and beta answer.
    std::vector<AppInventoryItem> rowsOf(const InventorySource& source,
                                         const UpdateScanCategories& categories,
                                         const std::vector<AppInventoryItem>& existing = {},
                                         const ApplicationScanProgressHandler& onProgress = {},
                                         const ScanProviderFailureHandler& onFailures = {},
                                         const std::vector<AppInventoryItem>& applications = {}) {
        return source
            .run(scannerSourceInputs(scanner, applications, existing, categories, onProgress,
                                     onFailures),
                 {})
            .rows;
    }

    // What the publisher service's `check` gives over `applications`.
    template <typename Source>
    auto checkOf(const Source& source, const std::vector<AppInventoryItem>& applications,
                 const ApplicationScanProgressHandler& onProgress = {}) {
        const UpdateScanCategories categories = UpdateScanCategories::all();
        return source.check(scannerSourceInputs(scanner, applications, {}, categories, onProgress),
                            {});
    }
};

TEST_F(ScanProviderTasksTest, DurationsHaveThreeDecimals) {
    EXPECT_EQ(formatScanDurationSeconds(0.0004), "0.000");
    EXPECT_EQ(formatScanDurationSeconds(1.23456), "1.235");
    EXPECT_EQ(formatScanDurationSeconds(2.0), "2.000");
}

TEST_F(ScanProviderTasksTest, CategoriesGateThePackageTasksSilently) {
    auto packages = std::make_shared<FakePackageScanners>();
    packages->result = itemsNamed("package-", 2);
    auto formulae = std::make_shared<FakeFormulaScanner>();
    formulae->result.items = itemsNamed("homebrew-formula:", 1);
    const std::vector<AppInventoryItem> existing = itemsNamed("known-", 1);

    EXPECT_TRUE(rowsOf(GoPackageSource(packages), allOff(), existing).empty());
    EXPECT_TRUE(rowsOf(CargoPackageSource(packages), allOff(), existing).empty());
    EXPECT_TRUE(rowsOf(PythonPackageSource(packages), allOff(), existing).empty());
    EXPECT_TRUE(rowsOf(ComposerGlobalPackageSource(packages), allOff(), existing).empty());
    EXPECT_TRUE(rowsOf(NPMGlobalPackageSource(packages), allOff()).empty());
    EXPECT_TRUE(packages->calls.empty());
    EXPECT_TRUE(harness.lines().empty());

    // The Homebrew tasks are not governed by the categories.
    EXPECT_EQ(rowsOf(HomebrewFormulaSource(formulae), allOff()).size(), 1U);
    EXPECT_EQ(formulae->requestedNames, std::set<std::string>{});
}

TEST_F(ScanProviderTasksTest, PackageTasksPassTheirInputsAndReturnTheListUnchanged) {
    auto packages = std::make_shared<FakePackageScanners>();
    packages->result = itemsNamed("package-", 3);
    const std::vector<AppInventoryItem> existing = itemsNamed("known-", 2);
    const UpdateScanCategories categories = UpdateScanCategories::all();

    // Without their scanner, these sources are not built: the scan then has no such source.
    EXPECT_THROW(GoPackageSource(nullptr), std::invalid_argument);
    EXPECT_THROW(ComposerGlobalPackageSource(nullptr), std::invalid_argument);

    EXPECT_EQ(rowsOf(GoPackageSource(packages), categories, existing), packages->result);
    EXPECT_EQ(rowsOf(CargoPackageSource(packages), categories, existing), packages->result);
    EXPECT_EQ(rowsOf(PythonPackageSource(packages), categories, existing), packages->result);
    EXPECT_EQ(rowsOf(ComposerGlobalPackageSource(packages), categories, existing),
              packages->result);
    ASSERT_EQ(packages->calls.size(), 4U);
    for (const auto& call : packages->calls) {
        EXPECT_EQ(call.itemID, std::nullopt);
        EXPECT_EQ(call.environmentRootPath, std::nullopt);
        EXPECT_EQ(call.existingItems, existing);
    }
    // The beta answer goes to the three that take it.
    EXPECT_TRUE(packages->calls[0].includesBetaUpdates);
    EXPECT_TRUE(packages->calls[2].includesBetaUpdates);
    EXPECT_TRUE(harness.lines().empty());
}

TEST_F(ScanProviderTasksTest, NPMTaskLogsItsCompletionEvenWithoutAScanner) {
    UpdateScanCategories categories = allOff();
    categories.npm = true;
    EXPECT_TRUE(rowsOf(NPMGlobalPackageSource(nullptr), categories).empty());
    ASSERT_EQ(harness.lines().size(), 1U);
    EXPECT_EQ(
        harness.lines()[0],
        (RecordedLine{VeltraneDebugLogLevel::info, "scan-provider",
                      "Provider completed; provider=npm; matches=0; durationSeconds=0.000."}));

    auto packages = std::make_shared<FakePackageScanners>();
    packages->result = itemsNamed("npm-global:/", 4);
    packages->clock = &harness.clock;
    packages->takes = 1500ms;
    EXPECT_EQ(rowsOf(NPMGlobalPackageSource(packages), categories).size(), 4U);
    EXPECT_EQ(harness.lines().back().message,
              "Provider completed; provider=npm; matches=4; durationSeconds=1.500.");
}

TEST_F(ScanProviderTasksTest, FormulaScanFailingOfflineIsLoggedReportedAndEmpty) {
    auto formulae = std::make_shared<FakeFormulaScanner>();
    formulae->error = offlineError();

    EXPECT_TRUE(rowsOf(HomebrewFormulaSource(formulae), allOff(), {}, progress(), failureHandler())
                    .empty());

    ASSERT_EQ(harness.lines().size(), 1U);
    const RecordedLine line = harness.lines()[0];
    EXPECT_EQ(line.level, VeltraneDebugLogLevel::error);
    EXPECT_EQ(line.message,
              "Provider failed; provider=Homebrew Formula; error=" +
                  std::string(URLError(URLError::Code::notConnectedToInternet).what()) + ".");
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(failures[0].providerName, "Homebrew Formula");
    EXPECT_TRUE(failures[0].isLocalConnectivityFailure);
    EXPECT_TRUE(failures[0].isNetworkTransportError);
    ASSERT_EQ(progressReports.size(), 1U);
    EXPECT_EQ(progressReports[0],
              (ApplicationScanProgress{ApplicationScanPhase::loadingCatalog, "Checking Homebrew",
                                       "Reading installed command-line tools from Homebrew.",
                                       "terminal", std::nullopt, std::nullopt}));
}

TEST_F(ScanProviderTasksTest, PartialFormulaFailureIsReportedBeforeTheCompletion) {
    auto formulae = std::make_shared<FakeFormulaScanner>();
    formulae->result.items = itemsNamed("homebrew-formula:", 12);
    formulae->result.partialFailure =
        ScanProviderFailure{"Homebrew Formula Updates", "Outdated list unreadable.", false, false};
    const auto items = rowsOf(HomebrewFormulaSource(formulae), allOff(), {}, {}, failureHandler());

    EXPECT_EQ(items, formulae->result.items);
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(failures[0], *formulae->result.partialFailure);
    EXPECT_EQ(harness.events(),
              (std::vector<std::string>{"failure: Homebrew Formula Updates",
                                        "log: Provider completed; provider=Homebrew Formula; "
                                        "matches=12; durationSeconds=0.000."}));
}

TEST_F(ScanProviderTasksTest, NonAppCaskTaskPassesApplicationsAndNamesItsFailure) {
    auto casks = std::make_shared<FakeCaskScanner>();
    const HomebrewNonAppCaskSource source(casks);
    const std::vector<AppInventoryItem> applications = itemsNamed("/Applications/A", 2);
    casks->result = itemsNamed("homebrew-cask:", 3);

    EXPECT_EQ(rowsOf(source, allOff(), {}, progress(), failureHandler(), applications),
              casks->result);
    EXPECT_EQ(casks->received, applications);
    EXPECT_EQ(harness.lines().back().message,
              "Provider completed; provider=Homebrew Non-App Cask; matches=3; "
              "durationSeconds=0.000.");
    EXPECT_EQ(progressReports.at(0).detail,
              "Reading installed command-line and non-app casks from Homebrew.");

    casks->error = std::make_exception_ptr(std::runtime_error("brew is broken"));
    EXPECT_TRUE(rowsOf(source, allOff(), {}, {}, failureHandler(), applications).empty());
    EXPECT_EQ(harness.lines().back().message,
              "Provider failed; provider=Homebrew Non-App Cask; error=brew is broken.");
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(failures[0],
              (ScanProviderFailure{"Homebrew Non-App Cask", "brew is broken", false, false}));
}

TEST_F(ScanProviderTasksTest, CancelledHomebrewScanIsNoProviderFailure) {
    auto formulae = std::make_shared<FakeFormulaScanner>();
    formulae->error = std::make_exception_ptr(CancellationError());
    EXPECT_TRUE(
        rowsOf(HomebrewFormulaSource(formulae), allOff(), {}, {}, failureHandler()).empty());
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(harness.lines().empty());
}

TEST_F(ScanProviderTasksTest, AdobeTaskRecognisesAdobeApplications) {
    auto adobe = std::make_shared<FakeAdobeScanner>();
    adobe->result.components = itemsNamed("adobe-component:", 2);
    adobe->result.applicationUpdates["x"] = AdobeCreativeCloudUpdateResult{};
    const AdobeCreativeCloudSource source(adobe, "");

    // Neither the team identifier (not configured) nor the bundle identifier matches.
    EXPECT_EQ(checkOf(source, {makeTestItem()}, progress()), AdobeCreativeCloudScanResults{});
    EXPECT_TRUE(checkOf(source, {}, progress()).components.empty());
    EXPECT_EQ(adobe->calls, 0);
    EXPECT_TRUE(progressReports.empty());

    const AppInventoryItem capitals =
        makeTestItem([](AppInventoryItem& item) { item.bundleIdentifier = "COM.ADOBE.Photoshop"; });
    EXPECT_EQ(checkOf(source, {makeTestItem(), capitals}, progress()), adobe->result);
    EXPECT_EQ(harness.lines().back().message,
              "Provider completed; provider=Adobe Creative Cloud; appMatches=1; components=2; "
              "durationSeconds=0.000.");
    EXPECT_EQ(progressReports.at(0).title, "Checking Adobe Creative Cloud");
    EXPECT_EQ(progressReports.at(0).systemImage, "cloud");

    const AppInventoryItem byTeam =
        makeTestItem([](AppInventoryItem& item) { item.teamIdentifier = "ADOBETEAM1"; });
    EXPECT_EQ(checkOf(AdobeCreativeCloudSource(adobe, "ADOBETEAM1"), {byTeam}), adobe->result);
    EXPECT_TRUE(isAdobeApplication(byTeam, "ADOBETEAM1"));
    EXPECT_FALSE(isAdobeApplication(byTeam, ""));
    EXPECT_FALSE(isAdobeApplication(makeTestItem(), "ADOBETEAM1"));
}

TEST_F(ScanProviderTasksTest, FailedAdobeCheckKeepsTheErrorTextAndLogsTheDurationFirst) {
    auto adobe = std::make_shared<FakeAdobeScanner>();
    adobe->result.components = itemsNamed("adobe-component:", 2);
    adobe->error = std::make_exception_ptr(std::runtime_error("Catalog unavailable"));
    adobe->clock = &harness.clock;
    adobe->takes = 250ms;
    const AppInventoryItem adobeApp =
        makeTestItem([](AppInventoryItem& item) { item.bundleIdentifier = "com.adobe.Lightroom"; });

    const AdobeCreativeCloudScanResults results =
        checkOf(AdobeCreativeCloudSource(adobe, ""), {adobeApp});

    EXPECT_TRUE(results.applicationUpdates.empty());
    EXPECT_TRUE(results.components.empty());
    EXPECT_EQ(results.failureMessage, "Catalog unavailable");
    ASSERT_EQ(harness.lines().size(), 1U);
    EXPECT_EQ(harness.lines()[0],
              (RecordedLine{VeltraneDebugLogLevel::error, "scan-provider",
                            "Provider failed; provider=Adobe Creative Cloud; "
                            "durationSeconds=0.250; error=Catalog unavailable."}));
}

TEST_F(ScanProviderTasksTest, LogitechTaskRunsOnlyForItsApplication) {
    auto logitech = std::make_shared<FakeLogitechScanner>();
    logitech->result["logi"] = LogitechOptionsUpdateResult{"logi", "1.2", "77", Date{}};
    const LogitechOptionsSource source(logitech);

    EXPECT_TRUE(checkOf(source, {makeTestItem()}, progress()).empty());
    EXPECT_EQ(logitech->calls, 0);
    EXPECT_TRUE(progressReports.empty());
    EXPECT_TRUE(harness.lines().empty());

    const AppInventoryItem capitals = makeTestItem(
        [](AppInventoryItem& item) { item.bundleIdentifier = "COM.LOGI.OPTIONSPLUS"; });
    EXPECT_EQ(checkOf(source, {capitals}, progress()), logitech->result);
    EXPECT_EQ(harness.lines().back().message,
              "Provider completed; provider=Logitech Options+; matches=1; durationSeconds=0.000.");
    EXPECT_EQ(
        progressReports.at(0),
        (ApplicationScanProgress{ApplicationScanPhase::loadingCatalog, "Checking Publisher Feeds",
                                 "Reading available updates from installed publisher "
                                 "services.",
                                 "computermouse", std::nullopt, std::nullopt}));

    logitech->error = std::make_exception_ptr(std::runtime_error("metadata missing"));
    EXPECT_TRUE(checkOf(source, {capitals}).empty());
    EXPECT_EQ(harness.lines().back().message, "Provider failed; provider=Logitech Options+; "
                                              "durationSeconds=0.000; error=metadata missing.");
}

TEST_F(ScanProviderTasksTest, ProgressTimeIsNotPartOfTheDuration) {
    auto logitech = std::make_shared<FakeLogitechScanner>();
    logitech->clock = &harness.clock;
    logitech->takes = 400us;
    const AppInventoryItem application = makeTestItem([](AppInventoryItem& item) {
        item.bundleIdentifier = std::string(logitechOptionsBundleIdentifier);
    });

    const auto slowProgress = [&](const ApplicationScanProgress&) { harness.clock.advance(2s); };
    (void)checkOf(LogitechOptionsSource(logitech), {application}, slowProgress);

    EXPECT_EQ(harness.lines().back().message,
              "Provider completed; provider=Logitech Options+; matches=0; durationSeconds=0.000.");
}

TEST_F(ScanProviderTasksTest, HermesTaskNeedsADiscoveredInstallation) {
    auto hermes = std::make_shared<FakeHermesScanner>();
    HermesAgentUpdateResult result;
    result.applicationID = "/Applications/Hermes.app";
    hermes->result[result.applicationID] = result;
    const AppInventoryItem hermesApp = itemWithID("/Applications/Hermes.app");

    // Without a discovery rule no application has an installation.
    EXPECT_TRUE(checkOf(HermesAgentSource(hermes, {}), {hermesApp}, progress()).empty());

    std::vector<std::string> looked;
    const HermesAgentSource::Discovery discover =
        [&](const URL& url, std::string_view) -> std::optional<HermesAgentInstallationFacts> {
        looked.push_back(url.path());
        if (url.path().starts_with("/Applications/Hermes.app")) {
            return HermesAgentInstallationFacts{"1.0", "abc"};
        }
        return std::nullopt;
    };
    EXPECT_EQ(checkOf(HermesAgentSource(hermes, discover), {makeTestItem(), hermesApp, hermesApp},
                      progress()),
              hermes->result);
    // The search stops at the first match.
    EXPECT_EQ(looked.size(), 2U);
    EXPECT_EQ(progressReports.at(0).systemImage, "bolt.horizontal.circle");
    EXPECT_EQ(progressReports.at(0).detail,
              "Checking official release revisions for installed applications.");
    EXPECT_EQ(harness.lines().back().message,
              "Provider completed; provider=Hermes Agent; matches=1; durationSeconds=0.000.");
}

TEST_F(ScanProviderTasksTest, CreativeCloudDesktopTaskIsAbsentWithoutItsScanner) {
    EXPECT_THROW(AdobeCreativeCloudDesktopSource(nullptr), std::invalid_argument);

    auto desktop = std::make_shared<FakeAdobeDesktopScanner>();
    desktop->result["cc"] = AdobeCreativeCloudDesktopUpdateResult{"5.0.0", "6.0.0", Date{}, {}};
    const AdobeCreativeCloudDesktopSource source(desktop);
    EXPECT_EQ(checkOf(source, {makeTestItem()}), desktop->result);
    EXPECT_EQ(desktop->received, std::vector<AppInventoryItem>{makeTestItem()});
    EXPECT_TRUE(harness.lines().empty());
}

} // namespace
} // namespace veltrane
