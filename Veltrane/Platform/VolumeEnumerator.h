#pragma once

// The mounted volumes of the machine, with the resource values the scan-root rules read.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Support/URL.h"

namespace veltrane {

// What the system reports of one volume. Each value is absent when the system cannot tell.
struct VolumeResourceValues {
    std::optional<bool> isInternal;
    std::optional<bool> isLocal;
    std::optional<bool> isReadOnly;
    std::optional<bool> isBrowsable;

    bool operator==(const VolumeResourceValues&) const = default;
};

struct MountedVolume {
    // The mount point as a directory file URL.
    URL url;
    // Absent when the volume's resource values could not be read at all.
    std::optional<VolumeResourceValues> resourceValues;

    bool operator==(const MountedVolume&) const = default;
};

class VolumeEnumerator {
public:
    virtual ~VolumeEnumerator() = default;

    // The mounted volumes that are not hidden, in the system's order; absent when the system
    // answers no volume list.
    [[nodiscard]] virtual std::optional<std::vector<MountedVolume>> mountedVolumes() const = 0;
};

// One line of /proc/self/mountinfo, with the escapes of its paths ("\040" and the like) decoded.
struct MountInfoEntry {
    std::string deviceNumber; // "major:minor"
    std::string mountPoint;
    std::string fileSystemType;
    std::string source;
    std::string mountOptions;

    bool operator==(const MountInfoEntry&) const = default;
};

// The entries of a mountinfo text in order; malformed lines are skipped.
[[nodiscard]] std::vector<MountInfoEntry> parseMountInfo(std::string_view text);

// File-system types that hold no user files (kernel and device views): not browsable.
[[nodiscard]] bool isPseudoFileSystemType(std::string_view type);
// File-system types reached over a network: not local.
[[nodiscard]] bool isNetworkFileSystemType(std::string_view type);

// The volumes of Linux, from the kernel's mount table:
//   local       the file-system type is not a network type
//   browsable   the file-system type is not a pseudo type
//   read-only   statvfs reports ST_RDONLY (absent when statvfs fails)
//   internal    the volume lies on a block device whose disk is not removable, as
//               /sys/dev/block/<major:minor> (or its parent disk) reports; false for volumes with
//               no block device behind them
// Mount points at or below /proc, /sys and /dev count as hidden and are left out. A mount table
// that cannot be read gives no volume list. The paths are parameters so tests can give their own
// tables and device folders.
class LinuxVolumeEnumerator final : public VolumeEnumerator {
public:
    using ReadOnlyProbe = std::function<std::optional<bool>(const std::filesystem::path&)>;

    explicit LinuxVolumeEnumerator(std::filesystem::path mountInfo = "/proc/self/mountinfo",
                                   std::filesystem::path sysDevBlock = "/sys/dev/block",
                                   ReadOnlyProbe readOnly = statvfsReadOnly);

    [[nodiscard]] std::optional<std::vector<MountedVolume>> mountedVolumes() const override;

    // statvfs's ST_RDONLY flag of the mounted file system; absent when statvfs fails.
    [[nodiscard]] static std::optional<bool> statvfsReadOnly(const std::filesystem::path& path);

private:
    std::filesystem::path mountInfo_;
    std::filesystem::path sysDevBlock_;
    ReadOnlyProbe readOnly_;
};

// Volumes given by the test; absent means "no volume list".
class FakeVolumeEnumerator final : public VolumeEnumerator {
public:
    explicit FakeVolumeEnumerator(std::optional<std::vector<MountedVolume>> volumes);

    [[nodiscard]] std::optional<std::vector<MountedVolume>> mountedVolumes() const override;

private:
    std::optional<std::vector<MountedVolume>> volumes_;
};

} // namespace veltrane
