#include "Veltrane/Model/UpdateArtifact.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/RecordChecks.h"

namespace veltrane {
namespace {

using Arch = UpdateArtifactArchitecture;
using Host = VeltraneArchitecture;
using Evidence = UpdateArtifactEvidence;
using Disposition = UpdateArtifactDisposition;
using testing::expectEveryFieldCounts;
using testing::expectJSONText;
using testing::expectRequiredKeys;

const std::string digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string upperDigest = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

URL url(std::string_view text) {
    return *URL::fromString(text);
}

UpdateArtifact fullArtifact() {
    return UpdateArtifact{
        .architecture = Arch::universalArm64,
        .downloadURL = url("https://example.com/App-2.1.dmg"),
        .expectedSHA256 = digest,
        .publisherChecksum = "md5:abc",
        .sparkleArchiveSignature = "ed-sig",
        .sparkleArchiveDSASignature = "dsa-sig",
        .sparkleArchiveLength = 4096,
        .vendorArchiveSignature = "vendor-sig",
        .version = "2.1",
        .build = "210",
        .requiresAssistedInstall = true,
        .notarizationStatus = ArtifactNotarizationStatus::notNotarized,
        .isGitHubReleaseSource = true,
        .disposition = Disposition::reviewFirst,
        .evidence = {Evidence::sparkleArchiveSignature, Evidence::githubPublishedDigest},
    };
}

// One change per field, in field order; shared by the equality, hash and identifier checks.
std::vector<std::function<void(UpdateArtifact&)>> artifactFieldChanges() {
    return {
        [](auto& a) { a.architecture = Arch::universal; },
        [](auto& a) { a.downloadURL = url("https://example.com/App-2.2.dmg"); },
        [](auto& a) { a.expectedSHA256 = upperDigest; },
        [](auto& a) { a.publisherChecksum.reset(); },
        [](auto& a) { a.sparkleArchiveSignature = "other"; },
        [](auto& a) { a.sparkleArchiveDSASignature.reset(); },
        [](auto& a) { a.sparkleArchiveLength = 4097; },
        [](auto& a) { a.vendorArchiveSignature.reset(); },
        [](auto& a) { a.version = "2.2"; },
        [](auto& a) { a.build.reset(); },
        [](auto& a) { a.requiresAssistedInstall = false; },
        [](auto& a) { a.notarizationStatus = ArtifactNotarizationStatus::notarized; },
        [](auto& a) { a.isGitHubReleaseSource = false; },
        [](auto& a) { a.disposition = Disposition::automatic; },
        [](auto& a) { a.evidence.insert(Evidence::reviewedCatalog); },
    };
}

TEST(UpdateArtifact, EncodesExactJSONAndDecodesIt) {
    expectJSONText(
        fullArtifact(),
        R"({"architecture":"universal_arm64","downloadURL":"https:\/\/example.com\/App-2.1.dmg",)"
        R"("expectedSHA256":")" +
            digest +
            R"(","publisherChecksum":"md5:abc","sparkleArchiveSignature":"ed-sig",)"
            R"("sparkleArchiveDSASignature":"dsa-sig","sparkleArchiveLength":4096,)"
            R"("vendorArchiveSignature":"vendor-sig","version":"2.1","build":"210",)"
            R"("requiresAssistedInstall":true,"notarizationStatus":"not_notarized",)"
            R"("isGitHubReleaseSource":true,"disposition":"reviewFirst",)"
            R"("evidence":["githubPublishedDigest","sparkleArchiveSignature"]})");
    expectJSONText(UpdateArtifact{.architecture = Arch::unspecified,
                                  .disposition = Disposition::vendorManaged},
                   R"({"architecture":"unspecified","requiresAssistedInstall":false,)"
                   R"("isGitHubReleaseSource":false,"disposition":"vendorManaged","evidence":[]})");
}

TEST(UpdateArtifact, DecodingRequiresItsKeysTakesNullAsAbsentAndDoesNotClean) {
    const std::string minimal = R"({"architecture":"x86_64","requiresAssistedInstall":false,)"
                                R"("isGitHubReleaseSource":false,"disposition":"automatic",)"
                                R"("evidence":["vendorArchiveSignature","reviewedCatalog"]})";
    expectRequiredKeys<UpdateArtifact>(minimal,
                                       {"architecture", "requiresAssistedInstall",
                                        "isGitHubReleaseSource", "disposition", "evidence"});

    const auto decoded = decodeFromString<UpdateArtifact>(
        R"({"architecture":"arm64","downloadURL":null,"expectedSHA256":" not a digest ",)"
        R"("version":"","sparkleArchiveLength":null,"notarizationStatus":null,)"
        R"("requiresAssistedInstall":false,"isGitHubReleaseSource":false,)"
        R"("disposition":"automatic","evidence":["reviewedCatalog","reviewedCatalog"]})");
    EXPECT_EQ(decoded.downloadURL, std::nullopt);
    EXPECT_EQ(decoded.expectedSHA256, " not a digest ");
    EXPECT_EQ(decoded.version, "");
    EXPECT_EQ(decoded.evidence, std::set<Evidence>{Evidence::reviewedCatalog});
}

TEST(UpdateArtifact, UnknownRawValuesFailTheWholeValue) {
    const JSON base = parseJSON(R"({"architecture":"x86_64","requiresAssistedInstall":false,)"
                                R"("isGitHubReleaseSource":false,"disposition":"automatic",)"
                                R"("evidence":[]})");
    const std::vector<std::pair<std::string, JSON>> badValues = {
        {"architecture", "universalArm64"},
        {"architecture", "ARM64"},
        {"disposition", "vendor_managed"},
        {"disposition", "ReviewFirst"},
        {"evidence", JSON::array({"reviewedCatalog", "signedByVendor"})},
        {"notarizationStatus", "notNotarized"},
        {"requiresAssistedInstall", "true"},
        {"sparkleArchiveLength", 1.5},
    };
    for (const auto& [key, value] : badValues) {
        SCOPED_TRACE(key + " = " + value.dump());
        JSON json = base;
        json[key] = value;
        EXPECT_TRUE(testing::decodingError<UpdateArtifact>(json).has_value());
    }
}

TEST(UpdateArtifact, EveryFieldTakesPartInEqualityHashAndIdentifier) {
    const UpdateArtifact base = fullArtifact();
    const auto changes = artifactFieldChanges();
    expectEveryFieldCounts(base, changes);
    for (std::size_t index = 0; index < changes.size(); ++index) {
        UpdateArtifact changed = base;
        changes[index](changed);
        EXPECT_NE(changed.id(), base.id()) << "change " << index;
    }
}

TEST(UpdateArtifact, IdentifierJoinsEveryFieldInOrder) {
    EXPECT_EQ(fullArtifact().id(),
              "https://example.com/App-2.1.dmg|universal_arm64|" + digest +
                  "|md5:abc|ed-sig|dsa-sig|4096|vendor-sig|2.1|210|assisted|not_notarized|github|"
                  "reviewFirst|githubPublishedDigest,sparkleArchiveSignature");

    const UpdateArtifact listedOnly{.architecture = Arch::x86_64,
                                    .disposition = Disposition::informational};
    EXPECT_EQ(listedOnly.id(), "vendor-managed|x86_64|||||||||automatic||publisher|informational|");

    // Evidence is sorted by its text, not by declaration order (which puts reviewedCatalog first).
    UpdateArtifact many = listedOnly;
    many.evidence = {Evidence::reviewedCatalog, Evidence::notarizationAssessment,
                     Evidence::embeddedPublisherMetadata};
    EXPECT_EQ(many.id(), "vendor-managed|x86_64|||||||||automatic||publisher|informational|"
                         "embeddedPublisherMetadata,notarizationAssessment,reviewedCatalog");

    // The same evidence listed in another order in stored JSON gives the same identifier.
    const auto a = decodeFromString<UpdateArtifact>(
        R"({"architecture":"arm64","requiresAssistedInstall":false,"isGitHubReleaseSource":false,)"
        R"("disposition":"automatic","evidence":["reviewedCatalog","githubPublishedDigest"]})");
    const auto b = decodeFromString<UpdateArtifact>(
        R"({"architecture":"arm64","requiresAssistedInstall":false,"isGitHubReleaseSource":false,)"
        R"("disposition":"automatic","evidence":["githubPublishedDigest","reviewedCatalog"]})");
    EXPECT_EQ(a.id(), b.id());
    EXPECT_EQ(a, b);
}

TEST(UpdateArtifact, MakeInfersAMissingArchitectureFromTheFileName) {
    struct Case {
        std::optional<Arch> given;
        std::optional<std::string> downloadURL;
        Arch expected;
    };
    const Case cases[] = {
        {std::nullopt, "https://example.com/App-universal.dmg", Arch::universal},
        {std::nullopt, "https://example.com/App-arm64-x86_64-universal2.zip", Arch::universal},
        {std::nullopt, "https://example.com/App-arm64-x86_64.zip", Arch::unspecified},
        {std::nullopt, "https://example.com/App-aarch64.dmg", Arch::arm64},
        {std::nullopt, "https://example.com/App_x64.dmg", Arch::x86_64},
        {std::nullopt, "https://example.com/App-arm64e.dmg", Arch::unspecified},
        {std::nullopt, "https://example.com/App.dmg", Arch::unspecified},
        {std::nullopt, std::nullopt, Arch::unspecified},
        // A stated architecture wins over the name.
        {Arch::x86_64, "https://example.com/App-arm64.dmg", Arch::x86_64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.downloadURL.value_or("<no URL>"));
        std::optional<URL> downloadURL;
        if (c.downloadURL) {
            downloadURL = url(*c.downloadURL);
        }
        const auto artifact =
            UpdateArtifact::make({.architecture = c.given, .downloadURL = downloadURL});
        EXPECT_EQ(artifact.architecture, c.expected);
        EXPECT_EQ(artifact.downloadURL, downloadURL);
    }
}

TEST(UpdateArtifact, MakeKeepsOnlyRealDigestsAndTrimsTexts) {
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> kept;
    };
    const Case digestCases[] = {
        {"SHA256:" + upperDigest + "\n", "SHA256:" + upperDigest},
        {"  " + digest + "\t", digest},
        {digest.substr(1), std::nullopt},
        {"sha512:" + digest, std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : digestCases) {
        EXPECT_EQ(UpdateArtifact::make({.expectedSHA256 = c.given}).expectedSHA256, c.kept)
            << c.given.value_or("<none>");
    }

    const auto artifact = UpdateArtifact::make({
        .architecture = Arch::arm64,
        .publisherChecksum = " \n",
        .sparkleArchiveSignature = " sig== \n",
        .sparkleArchiveDSASignature = "",
        .sparkleArchiveLength = 0,
        .vendorArchiveSignature = "\tvendor\t",
        .version = " 2.0 ",
        .build = "\u00A0",
        .requiresAssistedInstall = true,
        .notarizationStatus = ArtifactNotarizationStatus::failed,
        .isGitHubReleaseSource = true,
        .disposition = Disposition::informational,
        .evidence = {Evidence::reviewedCatalog},
    });
    EXPECT_EQ(artifact, (UpdateArtifact{
                            .architecture = Arch::arm64,
                            .sparkleArchiveSignature = "sig==",
                            .sparkleArchiveLength = 0,
                            .vendorArchiveSignature = "vendor",
                            .version = "2.0",
                            .requiresAssistedInstall = true,
                            .notarizationStatus = ArtifactNotarizationStatus::failed,
                            .isGitHubReleaseSource = true,
                            .disposition = Disposition::informational,
                            .evidence = {Evidence::reviewedCatalog},
                        }));
}

TEST(UpdateArtifact, IsAvailableNeedsADownloadAndAnUsableDisposition) {
    struct Case {
        bool hasURL;
        Disposition disposition;
        bool hasDigest;
        bool expected;
    };
    const Case cases[] = {
        {true, Disposition::automatic, false, true},
        {true, Disposition::reviewFirst, false, false},
        {true, Disposition::reviewFirst, true, true},
        {true, Disposition::vendorManaged, true, false},
        {true, Disposition::informational, true, false},
        {false, Disposition::automatic, true, false},
        {false, Disposition::reviewFirst, true, false},
    };
    for (const auto& c : cases) {
        UpdateArtifact artifact{.disposition = c.disposition};
        if (c.hasURL) {
            artifact.downloadURL = url("https://example.com/App.dmg");
        }
        if (c.hasDigest) {
            artifact.expectedSHA256 = digest;
        }
        EXPECT_EQ(artifact.isAvailable(), c.expected)
            << toRawValue(c.disposition) << " url=" << c.hasURL << " digest=" << c.hasDigest;
    }
}

TEST(UpdateArtifactArchitecture, RawValuesAreExact) {
    const std::vector<std::string> raw = {"arm64",           "x86_64",           "universal",
                                          "universal_arm64", "universal_x86_64", "unspecified"};
    for (std::size_t index = 0; index < allUpdateArtifactArchitectures.size(); ++index) {
        EXPECT_EQ(toRawValue(allUpdateArtifactArchitectures[index]), raw[index]);
        EXPECT_EQ(enumFromRawValue<Arch>(std::string_view(raw[index])),
                  allUpdateArtifactArchitectures[index]);
    }
    EXPECT_EQ(enumFromRawValue<Arch>(std::string_view("universalArm64")), std::nullopt);
}

TEST(UpdateArtifactArchitecture, HostPredicates) {
    struct Case {
        Arch architecture;
        // Hosts in the order arm64, x86_64, unknown.
        std::array<bool, 3> runsNatively;
        std::array<bool, 3> matchesHost;
    };
    const Case cases[] = {
        {Arch::arm64, {true, false, false}, {true, false, false}},
        {Arch::x86_64, {false, true, false}, {false, true, false}},
        {Arch::universal, {true, true, false}, {true, true, false}},
        {Arch::universalArm64, {true, false, false}, {true, false, false}},
        {Arch::universalX86_64, {false, true, false}, {false, true, false}},
        {Arch::unspecified, {true, true, false}, {false, false, false}},
    };
    for (const auto& c : cases) {
        for (std::size_t host = 0; host < allVeltraneArchitectures.size(); ++host) {
            SCOPED_TRACE(std::string(toRawValue(c.architecture)) + " on " +
                         std::string(toRawValue(allVeltraneArchitectures[host])));
            EXPECT_EQ(runsNatively(c.architecture, allVeltraneArchitectures[host]),
                      c.runsNatively[host]);
            EXPECT_EQ(matchesHost(c.architecture, allVeltraneArchitectures[host]),
                      c.matchesHost[host]);
        }
    }
}

TEST(UpdateArtifactArchitecture, SatisfiesAndFamily) {
    // For each required architecture, which artifact architectures (in case order) are accepted.
    const std::array<std::array<bool, 6>, 6> accepted = {{
        {true, false, true, true, true, false},  // arm64
        {false, true, true, true, true, false},  // x86_64
        {false, false, true, true, true, false}, // universal
        {false, false, true, true, true, false}, // universalArm64
        {false, false, true, true, true, false}, // universalX86_64
        {true, true, true, true, true, false},   // unspecified
    }};
    for (std::size_t required = 0; required < 6; ++required) {
        for (std::size_t offered = 0; offered < 6; ++offered) {
            EXPECT_EQ(satisfies(allUpdateArtifactArchitectures[offered],
                                allUpdateArtifactArchitectures[required]),
                      accepted[required][offered])
                << toRawValue(allUpdateArtifactArchitectures[offered]) << " for "
                << toRawValue(allUpdateArtifactArchitectures[required]);
        }
    }

    const std::array<Arch, 6> families = {Arch::arm64,     Arch::x86_64,    Arch::universal,
                                          Arch::universal, Arch::universal, Arch::unspecified};
    for (std::size_t index = 0; index < 6; ++index) {
        EXPECT_EQ(family(allUpdateArtifactArchitectures[index]), families[index]);
    }
}

TEST(UpdateArtifactArchitecture, ChoiceTitles) {
    struct Case {
        Arch architecture;
        Host host;
        std::string title;
    };
    const Case cases[] = {
        {Arch::arm64, Host::arm64, "Native (Recommended)"},
        {Arch::arm64, Host::x86_64, "Apple Silicon"},
        {Arch::arm64, Host::unknown, "Apple Silicon"},
        {Arch::x86_64, Host::x86_64, "Native (Recommended)"},
        {Arch::x86_64, Host::arm64, "Intel"},
        {Arch::x86_64, Host::unknown, "Intel"},
        {Arch::universal, Host::arm64, "Universal"},
        {Arch::universalArm64, Host::x86_64, "Universal"},
        {Arch::universalX86_64, Host::unknown, "Universal"},
        {Arch::unspecified, Host::arm64, "Publisher Default"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choiceTitle(c.architecture, c.host), c.title)
            << toRawValue(c.architecture) << " on " << toRawValue(c.host);
    }
}

UpdateArtifact downloadable(Arch architecture, std::string_view location) {
    return UpdateArtifact{.architecture = architecture, .downloadURL = url(location)};
}

std::vector<Arch> architecturesOf(const std::vector<UpdateArtifact>& artifacts) {
    std::vector<Arch> result;
    for (const auto& artifact : artifacts) {
        result.push_back(artifact.architecture);
    }
    return result;
}

const std::vector<std::string> universalCopy = {"Apple Silicon", "Intel 64-bit"};
const std::vector<std::string> appleSiliconCopy = {"arm64"};
const std::vector<std::string> intelCopy = {"x86_64"};

TEST(UpdateArtifactMakeArtifacts, RanksByInstalledCopyAndHost) {
    const std::vector<UpdateArtifact> offer = {
        downloadable(Arch::unspecified, "https://example.com/App.dmg"),
        downloadable(Arch::x86_64, "https://example.com/App-x86_64.dmg"),
        downloadable(Arch::universal, "https://example.com/App-universal.dmg"),
        downloadable(Arch::universalX86_64, "https://example.com/App-ux.dmg"),
        downloadable(Arch::arm64, "https://example.com/App-arm64.dmg"),
        downloadable(Arch::universalArm64, "https://example.com/App-ua.dmg"),
    };
    struct Case {
        std::string name;
        Host host;
        std::vector<std::string> installed;
        bool allowsIntel;
        std::vector<Arch> expected;
    };
    const std::vector<Case> cases = {
        {"Apple silicon, universal copy",
         Host::arm64,
         universalCopy,
         false,
         {Arch::universal, Arch::universalArm64, Arch::arm64, Arch::unspecified}},
        {"Apple silicon, Apple-silicon copy",
         Host::arm64,
         appleSiliconCopy,
         false,
         {Arch::arm64, Arch::universalArm64, Arch::universal, Arch::unspecified}},
        {"Apple silicon, Intel allowed: the Intel file comes last",
         Host::arm64,
         appleSiliconCopy,
         true,
         {Arch::arm64, Arch::universalArm64, Arch::universal, Arch::unspecified, Arch::x86_64}},
        {"Apple silicon, no names known",
         Host::arm64,
         {},
         false,
         {Arch::arm64, Arch::universalArm64, Arch::universal, Arch::unspecified}},
        {"Intel, universal copy",
         Host::x86_64,
         universalCopy,
         false,
         {Arch::universal, Arch::universalX86_64, Arch::x86_64, Arch::unspecified}},
        {"Intel, Intel copy",
         Host::x86_64,
         intelCopy,
         true,
         {Arch::x86_64, Arch::universalX86_64, Arch::universal, Arch::unspecified}},
        {"unknown host", Host::unknown, universalCopy, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(architecturesOf(
                      UpdateArtifact::makeArtifacts(offer, c.host, c.installed, c.allowsIntel)),
                  c.expected);
    }
}

TEST(UpdateArtifactMakeArtifacts, KeepsOnlyFilesThatMayBeUsed) {
    UpdateArtifact reviewed = downloadable(Arch::universal, "https://example.com/reviewed.dmg");
    reviewed.disposition = Disposition::reviewFirst;
    reviewed.expectedSHA256 = digest;
    UpdateArtifact reviewedWithoutDigest = reviewed;
    reviewedWithoutDigest.expectedSHA256.reset();
    UpdateArtifact vendorManaged = downloadable(Arch::universal, "https://example.com/v.dmg");
    vendorManaged.disposition = Disposition::vendorManaged;
    UpdateArtifact informational = downloadable(Arch::universal, "https://example.com/i.dmg");
    informational.disposition = Disposition::informational;
    const UpdateArtifact listedOnly{.architecture = Arch::universal};

    const std::vector<UpdateArtifact> offer = {
        reviewedWithoutDigest,
        vendorManaged,
        informational,
        listedOnly,
        downloadable(Arch::unspecified, "http://example.com/plain.dmg"),
        downloadable(Arch::unspecified, "HTTPS://example.com/secure.dmg"),
        downloadable(Arch::universalX86_64, "https://example.com/ux.dmg"),
        reviewed,
    };
    const auto kept = UpdateArtifact::makeArtifacts(offer, Host::arm64, appleSiliconCopy, true);
    ASSERT_EQ(kept.size(), 2U);
    EXPECT_EQ(kept[0], reviewed);
    EXPECT_EQ(kept[1].downloadURL, url("HTTPS://example.com/secure.dmg"));
}

TEST(UpdateArtifactMakeArtifacts, EqualRanksKeepTheirInputOrder) {
    const std::vector<UpdateArtifact> offer = {
        downloadable(Arch::universal, "https://example.com/first.dmg"),
        downloadable(Arch::arm64, "https://example.com/a1.dmg"),
        downloadable(Arch::universal, "https://example.com/second.dmg"),
        downloadable(Arch::arm64, "https://example.com/a2.dmg"),
    };
    const auto ranked = UpdateArtifact::makeArtifacts(offer, Host::arm64, universalCopy, false);
    ASSERT_EQ(ranked.size(), 4U);
    EXPECT_EQ(ranked[0], offer[0]);
    EXPECT_EQ(ranked[1], offer[2]);
    EXPECT_EQ(ranked[2], offer[1]);
    EXPECT_EQ(ranked[3], offer[3]);
}

UpdateArtifactFingerprint fullFingerprint() {
    return UpdateArtifactFingerprint{
        .selectedArtifactID = "artifact-id",
        .downloadURL = url("https://example.com/App.zip"),
        .expectedSHA256 = digest,
        .publisherChecksum = "sum",
        .sparkleArchiveSignature = "ed",
        .sparkleArchiveDSASignature = "dsa",
        .sparkleArchiveLength = -1,
        .architecture = Arch::universalX86_64,
        .version = "3.0",
        .build = "300",
        .requiresAssistedInstall = true,
        .notarizationStatus = ArtifactNotarizationStatus::unverified,
        .updateChannel = "Sparkle",
    };
}

TEST(UpdateArtifactFingerprint, JSONForm) {
    expectJSONText(fullFingerprint(),
                   R"({"selectedArtifactID":"artifact-id",)"
                   R"("downloadURL":"https:\/\/example.com\/App.zip","expectedSHA256":")" +
                       digest +
                       R"(","publisherChecksum":"sum","sparkleArchiveSignature":"ed",)"
                       R"("sparkleArchiveDSASignature":"dsa","sparkleArchiveLength":-1,)"
                       R"("architecture":"universal_x86_64","version":"3.0","build":"300",)"
                       R"("requiresAssistedInstall":true,"notarizationStatus":"unverified",)"
                       R"("updateChannel":"Sparkle"})");
    const std::string minimal = R"({"requiresAssistedInstall":false,"updateChannel":""})";
    expectJSONText(UpdateArtifactFingerprint{}, minimal);
    expectRequiredKeys<UpdateArtifactFingerprint>(minimal,
                                                  {"requiresAssistedInstall", "updateChannel"});
    EXPECT_EQ(decodeFromString<UpdateArtifactFingerprint>(
                  R"({"architecture":null,"selectedArtifactID":null,)"
                  R"("requiresAssistedInstall":false,"updateChannel":""})"),
              UpdateArtifactFingerprint{});
    EXPECT_TRUE(testing::decodingError<UpdateArtifactFingerprint>(
                    parseJSON(R"({"architecture":"Universal","requiresAssistedInstall":false,)"
                              R"("updateChannel":""})"))
                    .has_value());
}

TEST(UpdateArtifactFingerprint, EveryFieldTakesPartInEqualityAndHash) {
    expectEveryFieldCounts<UpdateArtifactFingerprint>(
        fullFingerprint(), {
                               [](auto& f) { f.selectedArtifactID.reset(); },
                               [](auto& f) { f.downloadURL = url("https://example.com/B.zip"); },
                               [](auto& f) { f.expectedSHA256.reset(); },
                               [](auto& f) { f.publisherChecksum = "other"; },
                               [](auto& f) { f.sparkleArchiveSignature.reset(); },
                               [](auto& f) { f.sparkleArchiveDSASignature = "x"; },
                               [](auto& f) { f.sparkleArchiveLength = 1; },
                               [](auto& f) { f.architecture = Arch::universal; },
                               [](auto& f) { f.version = "3.1"; },
                               [](auto& f) { f.build.reset(); },
                               [](auto& f) { f.requiresAssistedInstall = false; },
                               [](auto& f) { f.notarizationStatus.reset(); },
                               [](auto& f) { f.updateChannel = "Homebrew"; },
                           });
}

TEST(UpdateArtifactFingerprint, MatchesARecordWithoutIdentifierOnlyWhenTheRestAgrees) {
    const UpdateArtifactFingerprint current = fullFingerprint();
    UpdateArtifactFingerprint recordedBefore = current;
    recordedBefore.selectedArtifactID.reset();

    EXPECT_TRUE(current.matches(current));
    EXPECT_TRUE(current.matches(recordedBefore));

    UpdateArtifactFingerprint otherArtifact = current;
    otherArtifact.selectedArtifactID = "another-id";
    EXPECT_FALSE(current.matches(otherArtifact));

    UpdateArtifactFingerprint otherOffer = recordedBefore;
    otherOffer.version = "3.0.1";
    EXPECT_FALSE(current.matches(otherOffer));

    // Only a missing identifier on the recorded side is forgiven.
    EXPECT_FALSE(recordedBefore.matches(current));
}

TEST(UpdateArtifactSelectionError, CarriesItsKindAndMessage) {
    using Kind = UpdateArtifactSelectionError::Kind;
    const std::vector<std::pair<Kind, std::string>> cases = {
        {Kind::unknownArtifact,
         "That installer is no longer available. Refresh the application and try again."},
        {Kind::unavailableArtifact,
         "That installer does not have enough verification evidence to be selected."},
        {Kind::unverifiableArtifactArchitecture,
         "That installer cannot be downloaded securely for an install-time compatibility check."},
        {Kind::incompatibleArtifact, "That installer is not compatible with this Mac."},
    };
    for (const auto& [kind, message] : cases) {
        const UpdateArtifactSelectionError error(kind);
        EXPECT_EQ(error.kind(), kind);
        EXPECT_EQ(std::string(error.what()), message);
    }
}

} // namespace
} // namespace veltrane
