#include "Veltrane/Platform/VolumeEnumerator.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

using std::filesystem::path;

TEST(MountInfo, ReadsFieldsAroundOptionalFieldsAndDecodesEscapes) {
    const std::string text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 8:17 / /media/My\\040Disk rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw\n"
        "31 22 0:5 / /proc rw - proc proc rw\n"
        "broken line without separator\n"
        "32 22 0:6 / /short rw -\n"
        "\n"
        "40 22 0:50 / /mnt/share rw - nfs4 server:/export\\040x rw";
    const std::vector<MountInfoEntry> expected = {
        {"8:1", "/", "ext4", "/dev/sda1", "rw,relatime"},
        {"8:17", "/media/My Disk", "vfat", "/dev/sdb1", "rw,nosuid"},
        {"0:5", "/proc", "proc", "proc", "rw"},
        {"0:50", "/mnt/share", "nfs4", "server:/export x", "rw"},
    };
    EXPECT_EQ(parseMountInfo(text), expected);
}

// A /sys/dev/block stand-in: "8:1" is partition 1 of fixed disk sda, "8:17" partition 1 of
// removable disk sdb, "253:0" a whole device-mapper disk.
path makeDeviceFolders(const testing::Sandbox& sandbox) {
    sandbox.writeFile("devices/sda/removable", "0\n");
    sandbox.writeFile("devices/sda/sda1/partition", "1\n");
    sandbox.writeFile("devices/sdb/removable", "1\n");
    sandbox.writeFile("devices/sdb/sdb1/partition", "1\n");
    sandbox.writeFile("devices/dm-0/removable", "0\n");
    const auto block = sandbox.makeDirectory("dev-block");
    std::filesystem::create_directory_symlink("../devices/sda/sda1", block / "8:1");
    std::filesystem::create_directory_symlink("../devices/sdb/sdb1", block / "8:17");
    std::filesystem::create_directory_symlink("../devices/dm-0", block / "253:0");
    return block;
}

TEST(LinuxVolumeEnumerator, DescribesVolumesFromTheMountTable) {
    testing::Sandbox sandbox;
    const auto block = makeDeviceFolders(sandbox);
    const auto table =
        sandbox.writeFile("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                       "23 22 0:5 / /proc rw - proc proc rw\n"
                                       "24 22 0:6 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                                       "25 22 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
                                       "26 22 253:0 / /srv/data ro - xfs /dev/mapper/data ro\n"
                                       "27 22 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
                                       "28 22 0:51 / /run/portal rw - fuse.portal portal rw\n"
                                       "29 22 9:9 / /mnt/unknown rw - ext4 /dev/md9 rw\n");
    const std::map<std::string, std::optional<bool>> readOnly = {
        {"/", false},          {"/media/usb", false},         {"/srv/data", true},
        {"/mnt/share", false}, {"/run/portal", std::nullopt}, {"/mnt/unknown", false}};
    const LinuxVolumeEnumerator enumerator(
        table, block, [&](const path& mountPoint) { return readOnly.at(mountPoint.string()); });

    const std::vector<MountedVolume> expected = {
        {URL::fileURL("/", true), VolumeResourceValues{true, true, false, true}},
        {URL::fileURL("/media/usb", true), VolumeResourceValues{false, true, false, true}},
        {URL::fileURL("/srv/data", true), VolumeResourceValues{true, true, true, true}},
        {URL::fileURL("/mnt/share", true), VolumeResourceValues{false, false, false, true}},
        {URL::fileURL("/run/portal", true), VolumeResourceValues{false, true, std::nullopt, false}},
        {URL::fileURL("/mnt/unknown", true), VolumeResourceValues{std::nullopt, true, false, true}},
    };
    EXPECT_EQ(enumerator.mountedVolumes(), expected);

    EXPECT_EQ(LinuxVolumeEnumerator(sandbox / "no-such-table", block).mountedVolumes(),
              std::nullopt);
}

TEST(LinuxVolumeEnumerator, ListsTheRootOfThisMachine) {
    const auto volumes = LinuxVolumeEnumerator().mountedVolumes();
    ASSERT_TRUE(volumes.has_value());
    const auto root = std::find_if(volumes->begin(), volumes->end(), [](const auto& volume) {
        return volume.url == URL::fileURL("/", true);
    });
    ASSERT_NE(root, volumes->end());
    ASSERT_TRUE(root->resourceValues.has_value());
    EXPECT_TRUE(root->resourceValues->isReadOnly.has_value());
    for (const auto& volume : *volumes) {
        EXPECT_FALSE(volume.url.path().starts_with("/proc")) << volume.url.path();
    }
}

} // namespace
} // namespace veltrane
