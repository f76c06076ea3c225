#include <gtest/gtest.h>

#include "Veltrane/Vendors/AdGuard/AdGuardRules.h"
#include "Veltrane/Vendors/Cascadeur/CascadeurRules.h"
#include "Veltrane/Vendors/Microsoft/MicrosoftRules.h"

namespace veltrane {
namespace {

using Status = AppInventoryItem::UpdateStatus;

TEST(VendorReleaseFormsTest, CascadeurYearVersions) {
    EXPECT_TRUE(isCascadeurYearVersion("2024.2"));
    EXPECT_TRUE(isCascadeurYearVersion("2024.2.1"));
    EXPECT_FALSE(isCascadeurYearVersion("1.5"));
    EXPECT_FALSE(isCascadeurYearVersion("2024.2.1.1"));
    EXPECT_FALSE(isCascadeurYearVersion("2024.2\n"));
    EXPECT_FALSE(isCascadeurYearVersion("2024.1.1" + std::string(25, '0')));
}

TEST(VendorReleaseFormsTest, OneDriveBuildForm) {
    EXPECT_EQ(oneDriveBuildForm("24.171.0825.0003", "24170.0820.0002"), "24171.0825.0003");
    EXPECT_EQ(oneDriveBuildForm("24.171.0825", "24170.0820.0002"), std::nullopt);
    EXPECT_EQ(oneDriveBuildForm("24.171.0825.0003", "24170.0820"), std::nullopt);
    EXPECT_EQ(oneDriveBuildForm("24.171.0825.x", "24170.0820.0002"), std::nullopt);
    EXPECT_EQ(oneDriveBuildForm("24..0825.0003", "24170.0820.0002"), std::nullopt);
}

TEST(VendorReleaseFormsTest, AdGuardCaskBuilds) {
    const auto decide = [](std::string installedBuild, std::string offer,
                           std::string bundle = "com.adguard.mac.adguard") {
        return adGuardCaskBuildDecision(bundle, std::string(" AdGuard "), "2.16.1", installedBuild,
                                        offer);
    };
    EXPECT_EQ(decide("1829", "2.16.1.1830"), Status::updateAvailable);
    EXPECT_EQ(decide("1830", "2.16.1.1830"), Status::current);
    EXPECT_EQ(decide("99999", "2.16.1.100000"), Status::updateAvailable);
    EXPECT_EQ(decide("1830", "2.16.2"), std::nullopt);
    EXPECT_EQ(decide("18a", "2.16.1.1830"), std::nullopt);
    EXPECT_EQ(decide("1829", "2.16.1.1830", "com.example.other"), std::nullopt);
}

} // namespace
} // namespace veltrane
