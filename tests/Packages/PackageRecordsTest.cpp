#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "Veltrane/Model/CargoPackageRowState.h"
#include "Veltrane/Model/GoPackageState.h"
#include "Veltrane/Model/PythonPackageRowState.h"
#include "Veltrane/Model/PythonRuntimeRelease.h"
#include "Veltrane/Support/JSON.h"

namespace veltrane {
namespace {

URL url(std::string_view text) {
    return *URL::fromString(text);
}

UUID uuid(std::string_view text) {
    return *UUID::fromString(text);
}

// Encoding then decoding gives the value back, equal and with an equal hash.
template <class T>
void expectRoundTrip(const T& value) {
    const std::string text = encodeToString(value);
    SCOPED_TRACE(text);
    const T decoded = decodeFromString<T>(text);
    EXPECT_EQ(decoded, value);
    EXPECT_EQ(std::hash<T>{}(decoded), std::hash<T>{}(value));
}

// Decoding the value with one member of `path` replaced (or removed when `replacement` is
// absent) fails with the given kind.
template <class T>
void expectDecodingFails(const JSON& json, const JSON::json_pointer& path,
                         const std::optional<JSON>& replacement, JSONDecodingError::Kind kind) {
    JSON changed = json;
    if (replacement) {
        changed[path] = *replacement;
    } else {
        changed[path.parent_pointer()].erase(path.back());
    }
    SCOPED_TRACE(serializeJSON(changed));
    try {
        (void)decodeFromJSON<T>(changed);
        ADD_FAILURE() << "decoded";
    } catch (const JSONDecodingError& error) {
        EXPECT_EQ(error.kind(), kind) << error.what();
    }
}

using Kind = JSONDecodingError::Kind;
using Pointer = JSON::json_pointer;

// MARK: Cargo

const std::string cratesIO = "registry+https://github.com/rust-lang/crates.io-index";

CargoPackageRowState cargoState() {
    return {
        .installed =
            {
                .root = url("file:///Users/someone/.cargo/"),
                .key = "ripgrep 14.1.0 (" + cratesIO + ")",
                .name = "ripgrep",
                .version = "14.1.0",
                .source = cratesIO,
                .info = {.version_req = "^14",
                         .bins = {"rg"},
                         .features = {"pcre2"},
                         .all_features = false,
                         .no_default_features = true,
                         .profile = "release",
                         .target = "aarch64-apple-darwin",
                         .rustc = "rustc 1.79.0"},
                .fingerprint = std::string(64, 'a'),
            },
        .candidateChecksum = std::string(64, 'b'),
        .minimumRust = "1.72",
        .recoveryID = uuid("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"),
    };
}

TEST(CargoPackageRowState, JSONForm) {
    const CargoPackageRowState state = cargoState();
    expectRoundTrip(state);

    const JSON json = encodeToJSON(state);
    EXPECT_EQ(json["recoveryID"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(json["installed"]["root"], "file:///Users/someone/.cargo/");
    EXPECT_EQ(json["installed"]["info"]["no_default_features"], true);

    CargoPackageRowState minimal = state;
    minimal.candidateChecksum.reset();
    minimal.minimumRust.reset();
    minimal.recoveryID.reset();
    minimal.installed.info.version_req.reset();
    minimal.installed.info.target.reset();
    minimal.installed.info.rustc.reset();
    expectRoundTrip(minimal);
    EXPECT_EQ(serializeJSON(encodeToJSON(minimal.installed.info)),
              R"({"bins":["rg"],"features":["pcre2"],"all_features":false,)"
              R"("no_default_features":true,"profile":"release"})");
    EXPECT_FALSE(encodeToJSON(minimal).contains("recoveryID"));
}

TEST(CargoPackageRowState, StrictDecoding) {
    const JSON json = encodeToJSON(cargoState());
    expectDecodingFails<CargoPackageRowState>(json, Pointer("/installed"), {}, Kind::keyNotFound);
    expectDecodingFails<CargoPackageRowState>(json, Pointer("/installed/fingerprint"), {},
                                              Kind::keyNotFound);
    expectDecodingFails<CargoPackageRowState>(json, Pointer("/installed/info/profile"), {},
                                              Kind::keyNotFound);
    expectDecodingFails<CargoPackageRowState>(json, Pointer("/installed/info/bins"), {},
                                              Kind::keyNotFound);
    expectDecodingFails<CargoPackageRowState>(json, Pointer("/installed/info/all_features"),
                                              JSON("yes"), Kind::typeMismatch);
    expectDecodingFails<CargoPackageRowState>(json, Pointer("/recoveryID"), JSON("not-a-uuid"),
                                              Kind::dataCorrupted);
}

TEST(CargoPackageRowState, EqualityCoversEveryField) {
    const CargoPackageRowState state = cargoState();
    CargoPackageRowState otherFingerprint = state;
    otherFingerprint.installed.fingerprint = std::string(64, 'c');
    CargoPackageRowState otherProfile = state;
    otherProfile.installed.info.profile = "dev";
    CargoPackageRowState noRecovery = state;
    noRecovery.recoveryID.reset();
    for (const auto& other : {otherFingerprint, otherProfile, noRecovery}) {
        EXPECT_NE(other, state);
    }
    const std::unordered_set<CargoPackageRowState> set = {state, otherFingerprint, otherProfile,
                                                          noRecovery, state};
    EXPECT_EQ(set.size(), 4u);
}

// MARK: Go

GoToolInstallation::Slice goSlice(const std::string& architecture) {
    return {.architecture = architecture,
            .build = {.goVersion = "go1.22.4",
                      .command = "golang.org/x/tools/gopls",
                      .module = {.path = "golang.org/x/tools/gopls",
                                 .version = "v0.16.1",
                                 .sum = "h1:" + std::string(43, 'A') + "="},
                      .settings = {{"GOARCH", architecture}, {"GOOS", "darwin"}},
                      .dependencyCount = 12,
                      .hasReplacement = false,
                      .customBuild = false,
                      .fingerprint = std::string(64, 'f')}};
}

GoPackageState goState() {
    return {
        .installed = {.id = "go-tool:" + std::string(64, '0'),
                      .root = "/Users/someone/go/bin",
                      .executable = "gopls",
                      .classification = "versioned_tool_candidate",
                      .canUpdate = false,
                      .evidence = {.sha256 = std::string(64, 'e'),
                                   .size = 31457280,
                                   .slices = {goSlice("arm64"), goSlice("amd64")}}},
        .minimumGo = "1.22",
        .sourceQualified = true,
        .backupID = uuid("11111111-2222-3333-4444-555555555555"),
        .recoveryID = uuid("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"),
    };
}

TEST(GoPackageState, JSONForm) {
    const GoPackageState state = goState();
    expectRoundTrip(state);
    const JSON json = encodeToJSON(state);
    EXPECT_EQ(json["recoveryID"], "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    EXPECT_EQ(json["installed"]["evidence"]["slices"][0]["build"]["settings"]["GOARCH"], "arm64");

    GoPackageState minimal = state;
    minimal.minimumGo.reset();
    minimal.backupID.reset();
    minimal.recoveryID.reset();
    minimal.installed.evidence.slices = {goSlice("arm64")};
    minimal.installed.evidence.slices[0].build.module.sum.reset();
    expectRoundTrip(minimal);
    const JSON minimalJSON = encodeToJSON(minimal);
    for (const char* key : {"minimumGo", "backupID", "recoveryID"}) {
        EXPECT_FALSE(minimalJSON.contains(key)) << key;
    }
    EXPECT_EQ(serializeJSON(minimalJSON["installed"]["evidence"]["slices"][0]["build"]["module"]),
              R"({"path":"golang.org\/x\/tools\/gopls","version":"v0.16.1"})");
}

TEST(GoPackageState, StrictDecoding) {
    const JSON json = encodeToJSON(goState());
    const std::string build = "/installed/evidence/slices/1/build";
    expectDecodingFails<GoPackageState>(json, Pointer("/sourceQualified"), {}, Kind::keyNotFound);
    expectDecodingFails<GoPackageState>(json, Pointer("/installed/canUpdate"), {},
                                        Kind::keyNotFound);
    expectDecodingFails<GoPackageState>(json, Pointer(build + "/settings"), JSON(nullptr),
                                        Kind::valueNotFound);
    expectDecodingFails<GoPackageState>(json, Pointer("/installed/evidence/slices"), JSON(nullptr),
                                        Kind::valueNotFound);
    expectDecodingFails<GoPackageState>(json, Pointer(build + "/settings/GOOS"), JSON(1),
                                        Kind::typeMismatch);
    expectDecodingFails<GoPackageState>(json, Pointer(build + "/dependencyCount"), JSON(1.5),
                                        Kind::dataCorrupted);
    expectDecodingFails<GoPackageState>(json, Pointer(build + "/module/path"), {},
                                        Kind::keyNotFound);
}

TEST(GoPackageState, EqualityCoversNestedFields) {
    const GoPackageState state = goState();
    GoPackageState otherSetting = state;
    otherSetting.installed.evidence.slices[1].build.settings["CGO_ENABLED"] = "1";
    GoPackageState noSum = state;
    noSum.installed.evidence.slices[0].build.module.sum.reset();
    GoPackageState swappedSlices = state;
    std::swap(swappedSlices.installed.evidence.slices[0],
              swappedSlices.installed.evidence.slices[1]);
    for (const auto& other : {otherSetting, noSum, swappedSlices}) {
        EXPECT_NE(other, state);
    }
    const std::unordered_set<GoPackageState> set = {state, otherSetting, noSum, swappedSlices};
    EXPECT_EQ(set.size(), 4u);
}

// MARK: Python package rows

PythonPackageRowState pythonState() {
    return {
        .candidate = {.root = url("file:///Users/someone/project/.venv/"),
                      .interpreter = url("file:///Users/someone/project/.venv/bin/python3"),
                      .ownerHint = PythonPackageManagerAdapter::uvProject},
        .name = "requests",
        .metadataDirectory = url("file:///Users/someone/project/.venv/lib/python3.12/"
                                 "site-packages/requests-2.32.3.dist-info/"),
        .pythonVersion = "3.12.4",
        .owner = PythonPackageManagerAdapter::uvProject,
        .environmentFingerprint = std::string(64, '1'),
        .sourceAuthorized = true,
        .nativeManagerFingerprint = std::string(64, '2'),
        .stagedReceiptID = uuid("00000000-0000-0000-0000-000000000001"),
        .recoveryReceiptID = uuid("00000000-0000-0000-0000-000000000002"),
        .recoveryPhase = PythonPackageOperationPhase::recoveryRequired,
        .backupReceiptID = uuid("00000000-0000-0000-0000-000000000003"),
        .backupVersion = "2.31.0",
        .optionalFeatureOptions = {{{"requests", {"socks", "use-chardet-on-py3"}}}},
        .optionalFeatures = PythonOptionalFeatures{.options = {{"requests", {"socks"}}},
                                                   .selected = {{"requests", {}}}},
        .uvProjectOptions =
            PythonUVProjectOptions{
                .root = url("file:///Users/someone/project/"),
                .members =
                    {{.name = "app", .path = ".", .manifest = "[project]\n", .packaged = true},
                     {.name = "lib", .path = "packages/lib", .manifest = "", .packaged = {}}},
                .patterns = {"packages/*"},
                .exclusions = {},
                .groups = {"dev"},
                .extras = {"cli"},
                .defaults = {.packages = {"app"}, .groups = {}, .extras = {}}},
        .uvProjectSelection =
            PythonUVProjectSelection{.packages = {"app", "lib"}, .groups = {"dev"}, .extras = {}},
    };
}

PythonPackageRowState minimalPythonState() {
    PythonPackageRowState state = pythonState();
    state.candidate.ownerHint.reset();
    state.owner.reset();
    state.nativeManagerFingerprint.reset();
    state.stagedReceiptID.reset();
    state.recoveryReceiptID.reset();
    state.recoveryPhase.reset();
    state.backupReceiptID.reset();
    state.backupVersion.reset();
    state.optionalFeatureOptions.reset();
    state.optionalFeatures.reset();
    state.uvProjectOptions.reset();
    state.uvProjectSelection.reset();
    return state;
}

TEST(PythonPackageRowState, JSONForm) {
    expectRoundTrip(pythonState());
    const JSON json = encodeToJSON(pythonState());
    EXPECT_EQ(json["owner"], "uvProject");
    EXPECT_EQ(json["recoveryPhase"], "recoveryRequired");
    EXPECT_EQ(json["candidate"]["ownerHint"], "uvProject");
    EXPECT_EQ(json["stagedReceiptID"], "00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(json["uvProjectOptions"]["members"][0]["packaged"], true);
    EXPECT_FALSE(json["uvProjectOptions"]["members"][1].contains("packaged"));

    expectRoundTrip(minimalPythonState());
    EXPECT_EQ(serializeJSON(encodeToJSON(minimalPythonState()), {.withoutEscapingSlashes = true}),
              R"({"candidate":{"root":"file:///Users/someone/project/.venv/",)"
              R"("interpreter":"file:///Users/someone/project/.venv/bin/python3"},)"
              R"("name":"requests","metadataDirectory":"file:///Users/someone/project/.venv/lib/)"
              R"(python3.12/site-packages/requests-2.32.3.dist-info/","pythonVersion":"3.12.4",)"
              R"("environmentFingerprint":")" +
                  std::string(64, '1') + R"(","sourceAuthorized":true})");
}

TEST(PythonPackageRowState, EveryPhaseKeepsItsRawText) {
    const std::pair<PythonPackageOperationPhase, const char*> phases[] = {
        {PythonPackageOperationPhase::staged, "staged"},
        {PythonPackageOperationPhase::backingUp, "backingUp"},
        {PythonPackageOperationPhase::preparingRestore, "preparingRestore"},
        {PythonPackageOperationPhase::mutating, "mutating"},
        {PythonPackageOperationPhase::verified, "verified"},
        {PythonPackageOperationPhase::restored, "restored"},
        {PythonPackageOperationPhase::recoveryRequired, "recoveryRequired"},
        {PythonPackageOperationPhase::committed, "committed"},
    };
    int code = 0;
    for (const auto& [phase, raw] : phases) {
        EXPECT_EQ(static_cast<int>(phase), code++);
        EXPECT_EQ(toRawValue(phase), raw);
        EXPECT_EQ(enumFromRawValue<PythonPackageOperationPhase>(std::string_view(raw)), phase);
    }
}

TEST(PythonPackageRowState, StrictAndLenientDecoding) {
    const JSON json = encodeToJSON(pythonState());
    for (const char* key : {"/candidate", "/name", "/metadataDirectory", "/pythonVersion",
                            "/environmentFingerprint", "/sourceAuthorized"}) {
        expectDecodingFails<PythonPackageRowState>(json, Pointer(key), {}, Kind::keyNotFound);
    }
    expectDecodingFails<PythonPackageRowState>(json, Pointer("/recoveryPhase"), JSON("Staged"),
                                               Kind::dataCorrupted);
    expectDecodingFails<PythonPackageRowState>(json, Pointer("/owner"), JSON("pip"),
                                               Kind::dataCorrupted);
    expectDecodingFails<PythonPackageRowState>(json, Pointer("/candidate/ownerHint"), JSON("hatch"),
                                               Kind::dataCorrupted);
    expectDecodingFails<PythonPackageRowState>(json, Pointer("/backupReceiptID"), JSON("1234"),
                                               Kind::dataCorrupted);
    expectDecodingFails<PythonPackageRowState>(json, Pointer("/optionalFeatures/selected"), {},
                                               Kind::keyNotFound);
    expectDecodingFails<PythonPackageRowState>(json, Pointer("/uvProjectOptions/defaults"), {},
                                               Kind::keyNotFound);
    expectDecodingFails<PythonPackageRowState>(json, Pointer("/uvProjectSelection/extras"), {},
                                               Kind::keyNotFound);

    // Optional members that are missing or null read as absent; unknown keys are ignored.
    JSON sparse = json;
    sparse.erase("uvProjectSelection");
    sparse.erase("optionalFeatures");
    sparse["backupVersion"] = nullptr;
    sparse["futureField"] = 1;
    const auto decoded = decodeFromJSON<PythonPackageRowState>(sparse);
    EXPECT_FALSE(decoded.uvProjectSelection.has_value());
    EXPECT_FALSE(decoded.optionalFeatures.has_value());
    EXPECT_FALSE(decoded.backupVersion.has_value());
    EXPECT_EQ(decoded.uvProjectOptions, pythonState().uvProjectOptions);
}

TEST(PythonPackageRowState, EqualityOfMapsAndLists) {
    // Maps compare by content: key order in the stored form does not matter.
    JSON reordered = encodeToJSON(pythonState());
    reordered["optionalFeatureOptions"] =
        parseJSON(R"({"zeta":["a"],"requests":["socks","use-chardet-on-py3"]})");
    JSON ordered = reordered;
    ordered["optionalFeatureOptions"] =
        parseJSON(R"({"requests":["socks","use-chardet-on-py3"],"zeta":["a"]})");
    const auto a = decodeFromJSON<PythonPackageRowState>(reordered);
    const auto b = decodeFromJSON<PythonPackageRowState>(ordered);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<PythonPackageRowState>{}(a), std::hash<PythonPackageRowState>{}(b));

    // Lists compare in order.
    PythonPackageRowState swapped = pythonState();
    swapped.uvProjectSelection->packages = {"lib", "app"};
    EXPECT_NE(swapped, pythonState());
    PythonPackageRowState otherHint = pythonState();
    otherHint.candidate.ownerHint = PythonPackageManagerAdapter::poetry;
    EXPECT_NE(otherHint, pythonState());
    PythonPackageRowState unpackaged = pythonState();
    unpackaged.uvProjectOptions->members[0].packaged.reset();
    EXPECT_NE(unpackaged, pythonState());
}

// MARK: Python.org runtime releases

TEST(PythonRuntimeRelease, JSONForm) {
    const PythonRuntimeRelease installer{
        .version = "3.12.4",
        .installedPath = "/Library/Frameworks/Python.framework/Versions/3.12",
        .availability = PythonRuntimeRelease::Availability::installer,
        .installerURL = url("https://www.python.example/ftp/python/3.12.4/"
                            "python-3.12.4-macos11.pkg"),
        .sha256 = std::string(64, 'd'),
        .publisherTeamIdentifier = "ABCDE12345",
    };
    expectRoundTrip(installer);

    const PythonRuntimeRelease sourceOnly{
        .version = "3.13.9",
        .installedPath = "/Library/Frameworks/Python.framework/Versions/3.13",
        .availability = PythonRuntimeRelease::Availability::sourceOnly,
        .installerURL = std::nullopt,
        .sha256 = std::nullopt,
        .publisherTeamIdentifier = std::nullopt,
    };
    expectRoundTrip(sourceOnly);
    EXPECT_EQ(encodeToString(sourceOnly, {.withoutEscapingSlashes = true}),
              R"({"version":"3.13.9","installedPath":"/Library/Frameworks/Python.framework/)"
              R"(Versions/3.13","availability":"sourceOnly"})");
    EXPECT_EQ(encodeToJSON(installer)["availability"], "installer");
    EXPECT_NE(installer, sourceOnly);
}

TEST(PythonRuntimeRelease, StrictDecoding) {
    const JSON json =
        parseJSON(R"({"version":"3.13.9","installedPath":"/x","availability":"unverified"})");
    EXPECT_EQ(decodeFromJSON<PythonRuntimeRelease>(json).availability,
              PythonRuntimeRelease::Availability::unverified);
    expectDecodingFails<PythonRuntimeRelease>(json, Pointer("/availability"), JSON("SourceOnly"),
                                              Kind::dataCorrupted);
    expectDecodingFails<PythonRuntimeRelease>(json, Pointer("/availability"), {},
                                              Kind::keyNotFound);
    expectDecodingFails<PythonRuntimeRelease>(json, Pointer("/version"), {}, Kind::keyNotFound);
    expectDecodingFails<PythonRuntimeRelease>(json, Pointer("/installedPath"), JSON(3),
                                              Kind::typeMismatch);
    expectDecodingFails<PythonRuntimeRelease>(json, Pointer("/installerURL"), JSON("not a url"),
                                              Kind::dataCorrupted);
}

} // namespace
} // namespace veltrane
