#include "Veltrane/Services/FinderMetadataRemoval.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Veltrane/Platform/BundleInfo.h"
#include "Veltrane/Platform/CodeSigningInspector.h"
#include "Veltrane/Services/UpdateInstallationError.h"
#include "Veltrane/Support/FileDescriptor.h"
#include "Veltrane/Support/UUID.h"

namespace veltrane {

namespace {

constexpr std::size_t copyChunkBytes = 1024 * 1024;

[[noreturn]] void throwPOSIXError(int code, const char* call) {
    // Every failure carries a number; one that does not is reported as an input/output error.
    throw std::system_error(code == 0 ? EIO : code, std::generic_category(), call);
}

[[noreturn]] void throwLastPOSIXError(const char* call) {
    throwPOSIXError(errno, call);
}

[[noreturn]] void throwUntrusted() {
    throw UpdateInstallationError(UpdateInstallationError::Kind::untrustedReplacementSignature);
}

struct DirectoryCloser {
    void operator()(DIR* stream) const { ::closedir(stream); }
};

struct Walk {
    const std::vector<std::string>& names;
    const FinderMetadataRemovalOptions& options;
};

std::size_t removeExtendedAttributesRecursively(int descriptor, std::optional<int> parent,
                                                const std::optional<std::string>& name,
                                                const Walk& walk);

// Copies the bytes, extended attributes, mode, owner and times of `source` into `target`, as the
// platform's copy-on-write clone would. Shares the blocks when the file system can (FICLONE);
// otherwise copies them.
void cloneInto(int source, int target, const struct stat& status) {
    if (::ioctl(target, FICLONE, source) != 0) {
        std::vector<char> buffer(copyChunkBytes);
        off_t offset = 0;
        while (true) {
            const ssize_t count = ::pread(source, buffer.data(), buffer.size(), offset);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                throwLastPOSIXError("pread");
            }
            if (count == 0) {
                break;
            }
            ssize_t written = 0;
            while (written < count) {
                const ssize_t step = ::write(target, buffer.data() + written,
                                             static_cast<std::size_t>(count - written));
                if (step < 0 && errno == EINTR) {
                    continue;
                }
                if (step < 0) {
                    throwLastPOSIXError("write");
                }
                written += step;
            }
            offset += count;
        }
    }
    const ssize_t listSize = ::flistxattr(source, nullptr, 0);
    if (listSize < 0 && errno != ENOTSUP) {
        throwLastPOSIXError("flistxattr");
    }
    if (listSize > 0) {
        std::vector<char> list(static_cast<std::size_t>(listSize));
        const ssize_t listed = ::flistxattr(source, list.data(), list.size());
        if (listed < 0) {
            throwLastPOSIXError("flistxattr");
        }
        for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
            const char* attribute = list.data() + at;
            at += std::strlen(attribute) + 1;
            const ssize_t size = ::fgetxattr(source, attribute, nullptr, 0);
            if (size < 0) {
                throwLastPOSIXError("fgetxattr");
            }
            std::vector<char> value(static_cast<std::size_t>(size));
            const ssize_t read = ::fgetxattr(source, attribute, value.data(), value.size());
            if (read < 0) {
                throwLastPOSIXError("fgetxattr");
            }
            if (::fsetxattr(target, attribute, value.data(), static_cast<std::size_t>(read), 0) !=
                0) {
                throwLastPOSIXError("fsetxattr");
            }
        }
    }
    // Ownership carries over only for a privileged process, as with the platform's clone.
    if (::fchown(target, status.st_uid, status.st_gid) != 0 && errno != EPERM) {
        throwLastPOSIXError("fchown");
    }
    if (::fchmod(target, status.st_mode & 07777) != 0) {
        throwLastPOSIXError("fchmod");
    }
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (::futimens(target, times) != 0) {
        throwLastPOSIXError("futimens");
    }
}

std::size_t replaceHardLinkedFileWithCopy(int descriptor, int parent, const std::string& name,
                                          const struct stat& status, const Walk& walk) {
    const std::string temporaryName =
        std::string(finderMetadataTemporaryPrefix) + UUID::random().uuidString();
    bool renamed = false;
    bool created = false;
    FileDescriptor copy;
    const auto removeTemporary = [&] {
        if (created && !renamed) {
            ::unlinkat(parent, temporaryName.c_str(), 0);
        }
    };
    try {
        {
            const FileDescriptor target(
                ::openat(parent, temporaryName.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
            if (target.get() < 0) {
                throwLastPOSIXError("openat");
            }
            created = true;
            cloneInto(descriptor, target.get(), status);
        }
        copy.reset(::openat(parent, temporaryName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (copy.get() < 0) {
            throwLastPOSIXError("openat");
        }
        struct stat copyStatus {};
        if (::fstat(copy.get(), &copyStatus) != 0 || copyStatus.st_nlink != 1 ||
            copyStatus.st_size != status.st_size || copyStatus.st_mode != status.st_mode) {
            throwPOSIXError(EIO, "fstat");
        }
        const std::size_t count =
            removeExtendedAttributesRecursively(copy.get(), std::nullopt, std::nullopt, walk);
        if (walk.options.beforeReplacingHardLink) {
            walk.options.beforeReplacingHardLink(parent, name);
        }
        // The file must still be the one that was copied.
        struct stat current {};
        if (::fstatat(parent, name.c_str(), &current, AT_SYMLINK_NOFOLLOW) != 0 ||
            current.st_dev != status.st_dev || current.st_ino != status.st_ino) {
            throwPOSIXError(ESTALE, "fstatat");
        }
        if (::renameat(parent, temporaryName.c_str(), parent, name.c_str()) != 0) {
            throwLastPOSIXError("renameat");
        }
        renamed = true;
        return count;
    } catch (...) {
        copy.reset();
        removeTemporary();
        throw;
    }
}

std::size_t removeAttributes(int descriptor, const struct stat& status, std::optional<int> parent,
                             const std::optional<std::string>& name, const Walk& walk) {
    std::size_t count = 0;
    for (const std::string& attribute : walk.names) {
        if (::fgetxattr(descriptor, attribute.c_str(), nullptr, 0) < 0) {
            if (errno == ENODATA) {
                continue;
            }
            throwLastPOSIXError("fgetxattr");
        }
        if (S_ISREG(status.st_mode) && status.st_nlink > 1) {
            if (!parent || !name) {
                throwPOSIXError(EMLINK, "fgetxattr");
            }
            return replaceHardLinkedFileWithCopy(descriptor, *parent, *name, status, walk);
        }
        if (::fremovexattr(descriptor, attribute.c_str()) != 0) {
            throwLastPOSIXError("fremovexattr");
        }
        ++count;
    }
    return count;
}

std::size_t removeFromChildren(int folder, const Walk& walk) {
    // The stream closes its own copy; close-on-exec, like every descriptor of ours, so a tool
    // started meanwhile does not inherit it.
    FileDescriptor duplicate(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!duplicate.isValid()) {
        throwLastPOSIXError("fcntl");
    }
    DIR* rawStream = ::fdopendir(duplicate.get());
    if (rawStream == nullptr) {
        throwLastPOSIXError("fdopendir");
    }
    duplicate.release();
    const std::unique_ptr<DIR, DirectoryCloser> stream(rawStream);
    std::size_t count = 0;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (entry == nullptr) {
            if (errno != 0) {
                throwLastPOSIXError("readdir");
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const FileDescriptor child(
            ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (child.get() < 0) {
            if (errno == ELOOP) {
                // A symbolic link: neither followed nor changed.
                continue;
            }
            throwLastPOSIXError("openat");
        }
        count += removeExtendedAttributesRecursively(child.get(), folder, name, walk);
    }
    return count;
}

std::size_t removeExtendedAttributesRecursively(int descriptor, std::optional<int> parent,
                                                const std::optional<std::string>& name,
                                                const Walk& walk) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        throwLastPOSIXError("fstat");
    }
    if (S_ISDIR(status.st_mode)) {
        const std::size_t own = removeAttributes(descriptor, status, parent, name, walk);
        return own + removeFromChildren(descriptor, walk);
    }
    if (S_ISREG(status.st_mode)) {
        if (walk.names.empty()) {
            return 0;
        }
        return removeAttributes(descriptor, status, parent, name, walk);
    }
    return 0;
}

} // namespace

std::string platformExtendedAttributeName(std::string_view name) {
    return "user." + std::string(name);
}

std::size_t clearSignedBundleFinderMetadata(const URL& bundleURL,
                                            std::string_view expectedTeamIdentifier,
                                            bool finderInfoOnly,
                                            const CodeSigningInspector& inspector,
                                            const FinderMetadataRemovalOptions& options) {
    if (expectedTeamIdentifier.empty()) {
        throwUntrusted();
    }
    const std::string standardized = bundleURL.standardized().path();
    if (resolvedStandardizedPath(bundleURL.fileSystemPath()).string() != standardized) {
        throwUntrusted();
    }
    const auto signedByExpectedTeam = [&] {
        return inspector.hasValidAppleAnchoredSignature(bundleURL) ==
               std::optional<std::string>(expectedTeamIdentifier);
    };
    if (!signedByExpectedTeam()) {
        throwUntrusted();
    }
    const FileDescriptor bundle(
        ::open(standardized.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (bundle.get() < 0) {
        throwLastPOSIXError("open");
    }
    std::vector<std::string> names{platformExtendedAttributeName(finderInfoAttributeName)};
    if (!finderInfoOnly) {
        names.push_back(platformExtendedAttributeName(resourceForkAttributeName));
    }
    const std::size_t count = removeExtendedAttributesRecursively(
        bundle.get(), std::nullopt, std::nullopt, Walk{names, options});
    if (!signedByExpectedTeam()) {
        throwUntrusted();
    }
    return count;
}

} // namespace veltrane
