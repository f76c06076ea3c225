#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Veltrane/Catalog/CatalogProvider.h"
#include "Veltrane/Homebrew/HomebrewAPIMetadataRefresher.h"
#include "Veltrane/Homebrew/HomebrewFormulaScanner.h"
#include "Veltrane/Homebrew/HomebrewNonAppCaskScanner.h"
#include "Veltrane/Model/PythonPackageRowState.h"
#include "Veltrane/Packages/CargoPackageScanner.h"
#include "Veltrane/Packages/CargoPackageSource.h"
#include "Veltrane/Packages/ComposerGlobalPackageScanner.h"
#include "Veltrane/Packages/ComposerGlobalPackageSource.h"
#include "Veltrane/Packages/GoPackageScanner.h"
#include "Veltrane/Packages/GoPackageSource.h"
#include "Veltrane/Packages/NPMGlobalPackageScanner.h"
#include "Veltrane/Packages/NPMGlobalPackageSource.h"
#include "Veltrane/Packages/PythonPackageScanner.h"
#include "Veltrane/Packages/PythonPackageSource.h"
#include "Veltrane/Scanning/ApplicationScanner.h"
#include "Veltrane/Scanning/PackageItemRechecks.h"
#include "Veltrane/Scanning/ScanMetadataSession.h"
#include "Veltrane/Scanning/ScanProviderTasks.h"
#include "Veltrane/Support/Clock.h"
#include "Veltrane/Support/TaskContext.h"
#include "Veltrane/Updates/UpdateRunTimingRecorder.h"

#include "tests/support/InventoryItemFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using testing::makeTestPackageRow;
using testing::TestPackageKind;
using Items = std::vector<AppInventoryItem>;

// What one package scanner was asked.
struct PackageScanCall {
    std::optional<std::string> itemID;
    std::optional<bool> includesBetaUpdates;
    std::optional<std::string> environmentRootPath;
    Items existingItems;
};

// One fake for all five package ecosystems: records each call and answers `rows`.
class RecordingPackageScanners final : public PythonPackageScanner,
                                       public GoPackageScanner,
                                       public CargoPackageScanner,
                                       public ComposerGlobalPackageScanner,
                                       public NPMGlobalPackageScanner {
public:
    explicit RecordingPackageScanners(Items answer)
        : rows(std::move(answer)) {}

    Items scan(const std::optional<std::string>& itemID, bool beta,
               const std::optional<std::string>& environmentRootPath, const Items& existingItems,
               std::stop_token) const override {
        return record({itemID, beta, environmentRootPath, existingItems});
    }
    Items scan(const std::optional<std::string>& itemID, bool beta, const Items& existingItems,
               std::stop_token) const override {
        return record({itemID, beta, std::nullopt, existingItems});
    }
    Items scan(const std::optional<std::string>& itemID, const Items& existingItems,
               std::stop_token) const override {
        return record({itemID, std::nullopt, std::nullopt, existingItems});
    }
    Items scan(const std::optional<std::string>& itemID, bool beta,
               std::stop_token) const override {
        return record({itemID, beta, std::nullopt, {}});
    }

    Items rows;
    mutable std::vector<PackageScanCall> calls;

private:
    Items record(PackageScanCall call) const {
        calls.push_back(std::move(call));
        return rows;
    }
};

AppInventoryItem rowNamed(TestPackageKind kind, std::string_view name) {
    return makeTestPackageRow(kind, name);
}

class PackageRecheckTest : public ::testing::Test {
protected:
    PackageRecheckTest() {
        scanner.includesBetaUpdates = [] { return true; };
        scanner.inspector.clock = &clock;
        scanner.context.log = &log;
    }

    void installPackageScanners(const std::shared_ptr<RecordingPackageScanners>& fake) {
        scanner.inventorySources = {std::make_shared<const NPMGlobalPackageSource>(fake),
                                    std::make_shared<const ComposerGlobalPackageSource>(fake),
                                    std::make_shared<const PythonPackageSource>(fake),
                                    std::make_shared<const CargoPackageSource>(fake),
                                    std::make_shared<const GoPackageSource>(fake)};
    }

    TestClock clock;
    testing::LogCapture log;
    ApplicationScanner scanner;
};

using Recheck = std::optional<AppInventoryItem> (*)(const ApplicationScanner&,
                                                    const AppInventoryItem&, std::stop_token);

struct RecheckCase {
    TestPackageKind kind;
    Recheck recheck;
    // What the ecosystem's scanner is given besides the id.
    bool passesBeta;
    bool passesExistingItem;
};

TEST_F(PackageRecheckTest, EachEcosystemScansForTheRowAndReturnsTheFirstResult) {
    const RecheckCase cases[] = {
        {TestPackageKind::python, recheckPythonPackage, true, false},
        {TestPackageKind::go, recheckGoTool, true, true},
        {TestPackageKind::cargo, recheckCargoCrate, true, true},
        {TestPackageKind::composer, recheckComposerPackage, false, true},
        {TestPackageKind::npm, recheckNPMPackage, true, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(static_cast<int>(entry.kind));
        const AppInventoryItem row = rowNamed(entry.kind, "tool");
        const AppInventoryItem first = rowNamed(entry.kind, "first");
        auto fake = std::make_shared<RecordingPackageScanners>(Items{first, row});
        installPackageScanners(fake);

        const auto result = entry.recheck(scanner, row, {});

        ASSERT_TRUE(result);
        // The first returned row, not compared with the input.
        EXPECT_EQ(result->id, first.id);
        ASSERT_EQ(fake->calls.size(), 1u);
        const PackageScanCall& call = fake->calls.front();
        EXPECT_EQ(call.itemID, row.id);
        EXPECT_EQ(call.includesBetaUpdates,
                  entry.passesBeta ? std::optional<bool>(true) : std::nullopt);
        EXPECT_EQ(call.existingItems, entry.passesExistingItem ? Items{row} : Items{});
        EXPECT_EQ(call.environmentRootPath, std::nullopt);

        fake->rows.clear();
        EXPECT_EQ(entry.recheck(scanner, row, {}), std::nullopt);
    }
}

TEST_F(PackageRecheckTest, RowWithoutBothPrefixesOrWithoutScannerIsNotScanned) {
    const std::pair<TestPackageKind, Recheck> rechecks[] = {
        {TestPackageKind::python, recheckPythonPackage},
        {TestPackageKind::go, recheckGoTool},
        {TestPackageKind::cargo, recheckCargoCrate},
        {TestPackageKind::composer, recheckComposerPackage},
        {TestPackageKind::npm, recheckNPMPackage},
    };
    for (const auto& [kind, recheck] : rechecks) {
        SCOPED_TRACE(static_cast<int>(kind));
        auto fake = std::make_shared<RecordingPackageScanners>(Items{rowNamed(kind, "x")});
        installPackageScanners(fake);

        AppInventoryItem foreignIdentifier = rowNamed(kind, "tool");
        foreignIdentifier.bundleIdentifier = "com.example.tool";
        AppInventoryItem foreignPath = rowNamed(kind, "tool");
        foreignPath.path = "/usr/local/bin/tool";
        AppInventoryItem upperCasePath = rowNamed(kind, "tool");
        upperCasePath.path[0] = static_cast<char>(std::toupper(upperCasePath.path[0]));

        EXPECT_EQ(recheck(scanner, foreignIdentifier, {}), std::nullopt);
        EXPECT_EQ(recheck(scanner, foreignPath, {}), std::nullopt);
        EXPECT_EQ(recheck(scanner, upperCasePath, {}), std::nullopt);
        EXPECT_TRUE(fake->calls.empty());

        // No source of the ecosystem registered.
        scanner.inventorySources.clear();
        EXPECT_EQ(recheck(scanner, rowNamed(kind, "tool"), {}), std::nullopt);
    }
    // A Go row of another ecosystem's scanner is never handed to the Go scanner.
    auto fake =
        std::make_shared<RecordingPackageScanners>(Items{rowNamed(TestPackageKind::go, "x")});
    installPackageScanners(fake);
    EXPECT_EQ(recheckGoTool(scanner, rowNamed(TestPackageKind::cargo, "tool"), {}), std::nullopt);
    EXPECT_TRUE(fake->calls.empty());
}

TEST_F(PackageRecheckTest, PythonEnvironmentScansTheResolvedRootOrNothing) {
    testing::Sandbox sandbox;
    sandbox.makeDirectory("real/venv");
    std::filesystem::create_directory_symlink(sandbox / "real", sandbox / "link");
    auto fake = std::make_shared<RecordingPackageScanners>(
        Items{rowNamed(TestPackageKind::python, "a"), rowNamed(TestPackageKind::python, "b")});
    installPackageScanners(fake);

    AppInventoryItem bare = rowNamed(TestPackageKind::python, "requests");
    bare.installedVersionMetadata = std::nullopt;
    EXPECT_TRUE(recheckPythonEnvironment(scanner, bare, {}).empty());
    EXPECT_TRUE(fake->calls.empty());

    AppInventoryItem row = bare;
    row.installedVersionMetadata.emplace();
    const URL root = URL::fileURL(sandbox / "link" / "venv", true);
    // Only the environment's root matters here; the other fields keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
    row.installedVersionMetadata->pythonPackage = PythonPackageRowState{
        .candidate = {.root = root, .interpreter = root.appendingPathComponent("bin/python")},
        .name = "requests",
        .metadataDirectory = root};
#pragma GCC diagnostic pop

    EXPECT_EQ(recheckPythonEnvironment(scanner, row, {}).size(), 2u);
    ASSERT_EQ(fake->calls.size(), 1u);
    EXPECT_EQ(fake->calls[0].itemID, std::nullopt);
    EXPECT_EQ(fake->calls[0].environmentRootPath,
              std::filesystem::canonical(sandbox / "real" / "venv").string());
    EXPECT_TRUE(fake->calls[0].existingItems.empty());
}

TEST(RealpathResolvedURL, ResolvesLinksAndKeepsAMissingTail) {
    testing::Sandbox sandbox;
    sandbox.makeDirectory("real");
    std::filesystem::create_directory_symlink(sandbox / "real", sandbox / "link");
    const std::string real = std::filesystem::canonical(sandbox / "real").string();

    const URL folder = realpathResolvedURL(URL::fileURL(sandbox / "link", true));
    EXPECT_EQ(folder.path(), real);
    EXPECT_TRUE(folder.hasDirectoryPath());
    EXPECT_EQ(realpathResolvedURL(URL::fileURL(sandbox / "link" / "gone" / "deeper", false)).path(),
              real + "/gone/deeper");
}

// Formula and cask scanners that record what they were asked and can be told to fail.
class FakeHomebrewScanners final : public HomebrewFormulaScanner, public HomebrewNonAppCaskScanner {
public:
    HomebrewFormulaScanResult scan(const std::set<std::string>& names,
                                   std::stop_token) const override {
        formulaNames.push_back(names);
        observe();
        if (fails) {
            throw std::runtime_error("brew could not be read");
        }
        return formulaResult;
    }
    Items scan(const Items& applications, std::stop_token) const override {
        caskApplicationCounts.push_back(applications.size());
        observe();
        if (fails) {
            throw std::runtime_error("brew could not be read");
        }
        return casks;
    }

    void observe() const {
        if (clock != nullptr) {
            clock->advance(std::chrono::milliseconds(250));
        }
        sawSkipFlag = homebrewSkipsTappedRepositoryRefresh();
        sawSession = ScanMetadataSession::current();
    }

    HomebrewFormulaScanResult formulaResult;
    Items casks;
    bool fails = false;
    TestClock* clock = nullptr;
    mutable std::vector<std::set<std::string>> formulaNames;
    mutable std::vector<std::size_t> caskApplicationCounts;
    mutable bool sawSkipFlag = false;
    mutable std::shared_ptr<ScanMetadataSession> sawSession;
};

AppInventoryItem homebrewRow(std::string id, AppInventoryItem::UpdateChannel channel,
                             std::optional<std::string> token) {
    AppInventoryItem item = testing::makeTestItem();
    item.id = std::move(id);
    item.path = item.id;
    item.updateChannel = channel;
    item.homebrewCaskToken = std::move(token);
    return item;
}

// Runs `body` as part of an update run whose timing `recorder` collects.
template <typename Body>
void insideUpdateRun(const std::shared_ptr<UpdateRunTimingRecorder>& recorder, Body&& body) {
    TaskContext context = TaskContext::current();
    context.setValue(std::string(UpdateRunTimingRecorder::currentContextKey), recorder);
    const TaskContext::Scope scope(std::move(context));
    body();
}

class HomebrewCheckTest : public PackageRecheckTest {
protected:
    HomebrewCheckTest() {
        fake->clock = &clock;
        scanner.inventorySources = {std::make_shared<const HomebrewFormulaSource>(fake),
                                    std::make_shared<const HomebrewNonAppCaskSource>(fake)};
    }

    std::shared_ptr<FakeHomebrewScanners> fake = std::make_shared<FakeHomebrewScanners>();
    std::shared_ptr<UpdateRunTimingRecorder> recorder = std::make_shared<UpdateRunTimingRecorder>();
};

TEST_F(HomebrewCheckTest, FormulaIsFoundByIdOrByName) {
    using Channel = AppInventoryItem::UpdateChannel;
    const auto wanted = homebrewRow("homebrew-formula:wget", Channel::homebrewFormula, "wget");
    fake->formulaResult.items = {
        homebrewRow("homebrew-formula:curl", Channel::homebrewFormula, "curl"),
        homebrewRow("homebrew-formula:renamed", Channel::homebrewFormula, "wget")};

    // Named: only that formula is scanned, and it is matched by name.
    auto byName = checkHomebrewFormulaItem(scanner, wanted, {});
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->id, "homebrew-formula:renamed");
    EXPECT_EQ(fake->formulaNames.back(), (std::set<std::string>{"wget"}));

    // Without a name every formula is scanned and the row is found by its id.
    const auto unnamed =
        homebrewRow("homebrew-formula:curl", Channel::homebrewFormula, std::nullopt);
    auto byID = checkHomebrewFormulaItem(scanner, unnamed, {});
    ASSERT_TRUE(byID);
    EXPECT_EQ(byID->homebrewCaskToken, "curl");
    EXPECT_TRUE(fake->formulaNames.back().empty());

    // No longer installed.
    const auto gone = homebrewRow("homebrew-formula:gone", Channel::homebrewFormula, "gone");
    EXPECT_EQ(checkHomebrewFormulaItem(scanner, gone, {}), std::nullopt);
}

TEST_F(HomebrewCheckTest, PartialFormulaFailureThrowsCommandFailedEvenWithTheFormulaRead) {
    using Channel = AppInventoryItem::UpdateChannel;
    const auto row = homebrewRow("homebrew-formula:wget", Channel::homebrewFormula, "wget");
    fake->formulaResult.items = {row};
    fake->formulaResult.partialFailure =
        ScanProviderFailure{"Homebrew Formulae", "Some formulae could not be read.", false, false};

    insideUpdateRun(recorder, [&] {
        try {
            (void)checkHomebrewFormulaItem(scanner, row, {});
            ADD_FAILURE() << "expected commandFailed";
        } catch (const CatalogProviderError& error) {
            EXPECT_EQ(error.kind(), CatalogProviderError::Kind::commandFailed);
            EXPECT_EQ(error.message(), "Some formulae could not be read.");
        }
    });
    const auto measurements = recorder->measurements();
    ASSERT_TRUE(measurements.contains("inventoryObservation"));
    EXPECT_EQ(measurements.at("inventoryObservation").count, 1);
    EXPECT_DOUBLE_EQ(measurements.at("inventoryObservation").totalSeconds, 0.25);
}

TEST_F(HomebrewCheckTest, WrongKindOrMissingScannerThrowsMissingExecutableAfterTiming) {
    using Channel = AppInventoryItem::UpdateChannel;
    // A cask row whose channel says formula, and the reverse.
    const auto caskAsFormula = homebrewRow("homebrew-cask:font-x", Channel::homebrewFormula, "x");
    const auto formulaAsCask = homebrewRow("homebrew-formula:x", Channel::homebrewCask, "x");
    const auto expectMissing = [](auto&& check) {
        try {
            (void)check();
            ADD_FAILURE() << "expected missingHomebrewExecutable";
        } catch (const CatalogProviderError& error) {
            EXPECT_EQ(error.kind(), CatalogProviderError::Kind::missingHomebrewExecutable);
        }
    };
    insideUpdateRun(recorder, [&] {
        expectMissing([&] { return checkHomebrewFormulaItem(scanner, caskAsFormula, {}); });
        expectMissing([&] { return checkHomebrewNonAppCaskItem(scanner, formulaAsCask, {}); });
        // No formula source registered.
        scanner.inventorySources = {std::make_shared<const HomebrewNonAppCaskSource>(fake)};
        expectMissing([&] {
            return checkHomebrewFormulaItem(
                scanner, homebrewRow("homebrew-formula:x", Channel::homebrewFormula, "x"), {});
        });
    });
    EXPECT_TRUE(fake->formulaNames.empty());
    EXPECT_TRUE(fake->caskApplicationCounts.empty());
    EXPECT_EQ(recorder->measurements().at("inventoryObservation").count, 3);

    // Outside an update run nothing is recorded and the check still works.
    fake->casks = {homebrewRow("homebrew-cask:font-x", Channel::homebrewCask, "font-x")};
    const auto cask = homebrewRow("homebrew-cask:font-x", Channel::homebrewCask, std::nullopt);
    EXPECT_TRUE(checkHomebrewNonAppCaskItem(scanner, cask, {}));
    EXPECT_EQ(fake->caskApplicationCounts, (std::vector<std::size_t>{0}));
    EXPECT_EQ(recorder->measurements().at("inventoryObservation").count, 3);
}

TEST_F(HomebrewCheckTest, ScannerErrorIsRethrownAfterTiming) {
    fake->fails = true;
    const auto cask = homebrewRow("homebrew-cask:font-x",
                                  AppInventoryItem::UpdateChannel::homebrewCask, "font-x");
    insideUpdateRun(recorder, [&] {
        EXPECT_THROW((void)checkHomebrewNonAppCaskItem(scanner, cask, {}), std::runtime_error);
    });
    EXPECT_EQ(recorder->measurements().at("inventoryObservation").count, 1);
}

TEST_F(HomebrewCheckTest, FreshMetadataChecksRunWithTheirOwnSessionAndRestoreTheCaller) {
    using Channel = AppInventoryItem::UpdateChannel;
    const auto scanSession = std::make_shared<ScanMetadataSession>();
    const ScanMetadataSessionScope scope(scanSession);
    const auto row = homebrewRow("homebrew-formula:wget", Channel::homebrewFormula, "wget");
    fake->formulaResult.items = {row};

    EXPECT_TRUE(checkHomebrewFormulaItemWithFreshMetadata(scanner, row, {}));
    EXPECT_TRUE(fake->sawSkipFlag);
    ASSERT_NE(fake->sawSession, nullptr);
    EXPECT_NE(fake->sawSession, scanSession);
    const auto firstSession = fake->sawSession;

    // A failing check restores the caller's values too, and a later check gets a new session.
    fake->fails = true;
    const auto cask = homebrewRow("homebrew-cask:x", Channel::homebrewCask, "x");
    EXPECT_THROW((void)checkHomebrewNonAppCaskItemWithFreshMetadata(scanner, cask, {}),
                 std::runtime_error);
    EXPECT_TRUE(fake->sawSkipFlag);
    EXPECT_NE(fake->sawSession, firstSession);
    EXPECT_NE(fake->sawSession, scanSession);

    EXPECT_FALSE(homebrewSkipsTappedRepositoryRefresh());
    EXPECT_EQ(ScanMetadataSession::current(), scanSession);

    // The plain check does not set the flag.
    fake->fails = false;
    (void)checkHomebrewFormulaItem(scanner, row, {});
    EXPECT_FALSE(fake->sawSkipFlag);
}

class FakeRefresher final : public HomebrewAPIMetadataRefresher {
public:
    void refreshTaps(const URL& brewExecutable, std::stop_token) override {
        executables.push_back(brewExecutable);
        sawSession = ScanMetadataSession::current();
        if (fails) {
            throw std::runtime_error("git fetch failed");
        }
    }
    bool fails = false;
    std::vector<URL> executables;
    std::shared_ptr<ScanMetadataSession> sawSession;
};

TEST_F(PackageRecheckTest, TapPrefetchLogsItsOutcomeAndNeverFails) {
    auto refresher = std::make_shared<FakeRefresher>();
    scanner.homebrewMetadataRefresher = refresher;
    const auto session = std::make_shared<ScanMetadataSession>();
    const URL brew = URL::fileURL("/opt/homebrew/bin/brew", false);

    prefetchHomebrewTaps(scanner, session, brew, {});
    EXPECT_EQ(refresher->executables, std::vector<URL>{brew});
    EXPECT_EQ(refresher->sawSession, session);
    EXPECT_EQ(log.messages("scan-homebrew"),
              std::vector<std::string>{"Homebrew tap prefetch completed."});
    EXPECT_EQ(ScanMetadataSession::current(), nullptr);

    refresher->fails = true;
    EXPECT_NO_THROW(prefetchHomebrewTaps(scanner, session, brew, {}));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.back().category, "scan-homebrew");
    EXPECT_EQ(entries.back().level, LogLevel::warning);
    EXPECT_EQ(entries.back().message,
              "Homebrew tap prefetch failed; fresh Homebrew evidence remains required.");
}

TEST(UpdateRunTimingRecorder, AddsValidDurationsWhileRunning) {
    UpdateRunTimingRecorder recorder;
    recorder.record("inventoryObservation", 0.5);
    recorder.record("inventoryObservation", 1.5);
    recorder.record("inventoryObservation", -1);
    recorder.record("inventoryObservation", std::numeric_limits<double>::infinity());
    recorder.finish();
    recorder.record("inventoryObservation", 9);
    const auto measurement = recorder.measurements().at("inventoryObservation");
    EXPECT_EQ(measurement, (UpdateRunTimingRecorder::Measurement{2, 2.0, 1.5}));
    EXPECT_EQ(UpdateRunTimingRecorder::current(), nullptr);
}

} // namespace
} // namespace veltrane
