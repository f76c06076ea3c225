#include "Veltrane/Platform/VolumeEnumerator.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/FileIO.h"

namespace veltrane {

namespace {

// Mount tables of busy machines run to a few hundred kilobytes; this bounds a runaway file.
constexpr std::size_t maximumMountInfoSize = 16 * 1024 * 1024;
constexpr std::size_t maximumSysfsValueSize = 64;

// Kernel and device views that hold no user files.
constexpr std::array<std::string_view, 22> pseudoFileSystemTypes = {
    "autofs",    "binfmt_misc", "bpf",      "cgroup",     "cgroup2",    "configfs",
    "debugfs",   "devpts",      "devtmpfs", "efivarfs",   "fusectl",    "hugetlbfs",
    "mqueue",    "nsfs",        "proc",     "pstore",     "rpc_pipefs", "securityfs",
    "selinuxfs", "sysfs",       "tracefs",  "fuse.portal"};

constexpr std::array<std::string_view, 16> networkFileSystemTypes = {
    "9p",          "afs",         "ceph",       "cifs",      "coda",           "davfs",
    "fuse.davfs2", "fuse.rclone", "fuse.sshfs", "glusterfs", "fuse.glusterfs", "ncpfs",
    "nfs",         "nfs4",        "smb3",       "smbfs"};

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t position = 0;
    while (position < line.size()) {
        const auto start = line.find_first_not_of(" \t", position);
        if (start == std::string_view::npos) {
            break;
        }
        const auto end = line.find_first_of(" \t", start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        position = end == std::string_view::npos ? line.size() : end;
    }
    return fields;
}

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// The kernel writes space, tab, newline and backslash in paths as "\NNN" (octal).
std::string decodedMountPath(std::string_view field) {
    std::string result;
    result.reserve(field.size());
    for (std::size_t index = 0; index < field.size(); ++index) {
        if (field[index] == '\\' && index + 3 < field.size() && isOctalDigit(field[index + 1]) &&
            isOctalDigit(field[index + 2]) && isOctalDigit(field[index + 3])) {
            const int value = (field[index + 1] - '0') * 64 + (field[index + 2] - '0') * 8 +
                              (field[index + 3] - '0');
            result.push_back(static_cast<char>(value));
            index += 3;
        } else {
            result.push_back(field[index]);
        }
    }
    return result;
}

bool isHiddenMountPoint(std::string_view mountPoint) {
    for (const std::string_view hidden : {"/proc", "/sys", "/dev"}) {
        if (mountPoint == hidden ||
            (mountPoint.starts_with(hidden) && mountPoint.size() > hidden.size() &&
             mountPoint[hidden.size()] == '/')) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> readSysfsValue(const std::filesystem::path& path) {
    try {
        auto text = stringFromData(readFileBounded(path, maximumSysfsValueSize));
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.pop_back();
        }
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// "major:minor" of the block device behind a mount: the mount table's own number, or, for file
// systems that report an anonymous number (major 0, as btrfs does), the device named as source.
std::optional<std::string> blockDeviceNumber(const MountInfoEntry& entry) {
    if (!entry.deviceNumber.empty() && !entry.deviceNumber.starts_with("0:")) {
        return entry.deviceNumber;
    }
    if (!entry.source.starts_with("/dev/")) {
        return std::nullopt;
    }
    struct stat status {};
    if (::stat(entry.source.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) {
        return std::nullopt;
    }
    return std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev));
}

std::optional<bool> isOnInternalDisk(const MountInfoEntry& entry,
                                     const std::filesystem::path& sysDevBlock) {
    const auto number = blockDeviceNumber(entry);
    if (!number) {
        // No block device behind it (memory, network, overlay): not an internal disk.
        return false;
    }
    std::error_code error;
    auto device = std::filesystem::canonical(sysDevBlock / *number, error);
    if (error) {
        return std::nullopt;
    }
    // A partition's removable flag sits on its disk, the folder above it.
    if (std::filesystem::exists(device / "partition", error)) {
        device = device.parent_path();
    }
    const auto removable = readSysfsValue(device / "removable");
    if (removable == "0") {
        return true;
    }
    if (removable == "1") {
        return false;
    }
    return std::nullopt;
}

} // namespace

std::vector<MountInfoEntry> parseMountInfo(std::string_view text) {
    std::vector<MountInfoEntry> entries;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const auto fields = splitFields(line);
        // id, parent, major:minor, root, mount point, options, optional fields..., "-", type,
        // source, super options.
        const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 6 || separator == fields.end() || separator - fields.begin() < 6 ||
            fields.end() - separator < 3) {
            continue;
        }
        MountInfoEntry entry;
        entry.deviceNumber = std::string(fields[2]);
        entry.mountPoint = decodedMountPath(fields[4]);
        entry.mountOptions = std::string(fields[5]);
        entry.fileSystemType = std::string(separator[1]);
        entry.source = decodedMountPath(separator[2]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool isPseudoFileSystemType(std::string_view type) {
    return std::find(pseudoFileSystemTypes.begin(), pseudoFileSystemTypes.end(), type) !=
           pseudoFileSystemTypes.end();
}

bool isNetworkFileSystemType(std::string_view type) {
    return std::find(networkFileSystemTypes.begin(), networkFileSystemTypes.end(), type) !=
           networkFileSystemTypes.end();
}

LinuxVolumeEnumerator::LinuxVolumeEnumerator(std::filesystem::path mountInfo,
                                             std::filesystem::path sysDevBlock,
                                             ReadOnlyProbe readOnly)
    : mountInfo_(std::move(mountInfo))
    , sysDevBlock_(std::move(sysDevBlock))
    , readOnly_(std::move(readOnly)) {}

std::optional<std::vector<MountedVolume>> LinuxVolumeEnumerator::mountedVolumes() const {
    std::string text;
    try {
        text = stringFromData(readFileBounded(mountInfo_, maximumMountInfoSize));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::vector<MountedVolume> volumes;
    for (const auto& entry : parseMountInfo(text)) {
        if (!entry.mountPoint.starts_with('/') || isHiddenMountPoint(entry.mountPoint)) {
            continue;
        }
        VolumeResourceValues values;
        values.isLocal = !isNetworkFileSystemType(entry.fileSystemType);
        values.isBrowsable = !isPseudoFileSystemType(entry.fileSystemType);
        values.isReadOnly = readOnly_ ? readOnly_(entry.mountPoint) : std::nullopt;
        values.isInternal = isOnInternalDisk(entry, sysDevBlock_);
        volumes.push_back(MountedVolume{URL::fileURL(entry.mountPoint, true), values});
    }
    return volumes;
}

std::optional<bool> LinuxVolumeEnumerator::statvfsReadOnly(const std::filesystem::path& path) {
    struct statvfs status {};
    if (::statvfs(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return (status.f_flag & ST_RDONLY) != 0;
}

FakeVolumeEnumerator::FakeVolumeEnumerator(std::optional<std::vector<MountedVolume>> volumes)
    : volumes_(std::move(volumes)) {}

std::optional<std::vector<MountedVolume>> FakeVolumeEnumerator::mountedVolumes() const {
    return volumes_;
}

} // namespace veltrane
