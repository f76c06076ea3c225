#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Veltrane/Platform/UserDefaults.h"
#include "Veltrane/Support/FileIO.h"

namespace veltrane {
namespace {

using Identity = FileUserDefaultsStore::FileIdentity;

Identity identityOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return Identity{};
    }
    return Identity{
        true,
        S_ISREG(info.st_mode),
        static_cast<std::uint64_t>(info.st_dev),
        static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::uint64_t>(info.st_size),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
    };
}

// Holds an exclusive flock on the domain's side lock file for as long as it lives. Closing the
// descriptor releases the lock, also when the process dies.
class DomainLock {
public:
    explicit DomainLock(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (fd_ < 0) {
            throw FileIOError(FileIOError::Kind::cannotWrite, path, std::strerror(errno));
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                ::close(fd_);
                throw FileIOError(FileIOError::Kind::cannotWrite, path, std::strerror(error));
            }
        }
    }
    ~DomainLock() { ::close(fd_); }
    DomainLock(const DomainLock&) = delete;
    DomainLock& operator=(const DomainLock&) = delete;

private:
    int fd_;
};

void report(LogSink* log, LogLevel level, const std::string& message) {
    if (log != nullptr) {
        log->write(LogEntry{"UserDefaults", level, message});
    } else {
        std::fprintf(stderr, "UserDefaults: %s\n", message.c_str());
    }
}

} // namespace

FileUserDefaultsStore::FileUserDefaultsStore(std::filesystem::path preferencesFolder,
                                             std::string domain, LogSink* log)
    : folder_(std::move(preferencesFolder))
    , domain_(std::move(domain))
    , log_(log) {
    validateDefaultsDomainName(domain_);
}

std::filesystem::path FileUserDefaultsStore::pathFor(std::string_view domain) const {
    return folder_ / (std::string(domain) + ".plist");
}

std::filesystem::path FileUserDefaultsStore::filePath() const {
    return pathFor(domain_);
}

std::filesystem::path FileUserDefaultsStore::corruptCopyPath() const {
    return folder_ / (domain_ + ".plist.corrupt");
}

UserDefaultsStore::Snapshot FileUserDefaultsStore::load(bool reload) {
    const auto path = filePath();
    const auto identity = identityOf(path);
    if (!reload && snapshot_ && identity_ == identity) {
        return snapshot_;
    }
    PropertyListValue::Dictionary values;
    bool settled = true;
    if (identity.exists) {
        try {
            if (!identity.regular) {
                throw FileIOError(FileIOError::Kind::cannotRead, path, "not a regular file");
            }
            values = PropertyListValue::parseDictionary(readFileBounded(path, maximumFileSize));
        } catch (const Error& error) {
            // A damaged file stays damaged until it changes; any other failure may pass, so
            // the file is read again next time.
            const auto* fileError = dynamic_cast<const FileIOError*>(&error);
            settled = !identity.regular || fileError == nullptr ||
                      fileError->kind() == FileIOError::Kind::tooLarge;
            if (reportedUnreadable_ != identity) {
                reportedUnreadable_ = identity;
                report(log_, LogLevel::error,
                       fmt::format(
                           "The defaults file “{}” cannot be read and counts as empty; the next "
                           "change keeps it as “{}”: {}",
                           path.string(), corruptCopyPath().filename().string(),
                           error.debugDescription()));
            }
        }
    }
    snapshot_ = std::make_shared<const PropertyListValue::Dictionary>(std::move(values));
    identity_ = settled ? std::optional(identity) : std::nullopt;
    return snapshot_;
}

UserDefaultsStore::Snapshot FileUserDefaultsStore::write(const Changes& changes) {
    if (!std::filesystem::is_directory(folder_)) {
        std::filesystem::create_directories(folder_);
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    }
    const DomainLock lock(folder_ / (domain_ + ".plist.lock"));

    // Start from the file as it is now, not as we last saw it: another process may have
    // written since.
    const auto path = filePath();
    const auto identity = identityOf(path);
    PropertyListValue::Dictionary values;
    if (identity.exists) {
        std::optional<std::string> unreadable;
        if (!identity.regular) {
            unreadable = "not a regular file";
        } else {
            try {
                values = PropertyListValue::parseDictionary(readFileBounded(path, maximumFileSize));
            } catch (const PropertyListError& error) {
                unreadable = error.debugDescription();
            } catch (const FileIOError& error) {
                if (error.kind() != FileIOError::Kind::tooLarge) {
                    throw; // perhaps passing; never replace a file we could not look at
                }
                unreadable = error.debugDescription();
            }
        }
        if (unreadable) {
            const auto keep = corruptCopyPath();
            if (::rename(path.c_str(), keep.c_str()) != 0) {
                throw FileIOError(FileIOError::Kind::cannotWrite, keep, std::strerror(errno));
            }
            report(log_, LogLevel::warning,
                   fmt::format("The unreadable defaults file “{}” was kept as “{}” ({}).",
                               path.string(), keep.filename().string(), *unreadable));
        }
    }

    for (const auto& [key, change] : changes) {
        if (change) {
            values.insert_or_assign(key, *change);
        } else {
            values.erase(key);
        }
    }
    writeFileAtomically(path, PropertyListValue::serialize(values, PropertyListFormat::binary),
                        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    snapshot_ = std::make_shared<const PropertyListValue::Dictionary>(std::move(values));
    identity_ = identityOf(path);
    return snapshot_;
}

std::optional<PropertyListValue::Dictionary>
FileUserDefaultsStore::readDomain(std::string_view name) {
    validateDefaultsDomainName(name);
    const auto path = pathFor(name);
    const auto identity = identityOf(path);
    if (!identity.exists) {
        return std::nullopt;
    }
    try {
        if (!identity.regular) {
            throw FileIOError(FileIOError::Kind::cannotRead, path, "not a regular file");
        }
        return PropertyListValue::parseDictionary(readFileBounded(path, maximumFileSize));
    } catch (const Error& error) {
        report(log_, LogLevel::error,
               fmt::format("The defaults file “{}” cannot be read: {}", path.string(),
                           error.debugDescription()));
    }
    return std::nullopt;
}

} // namespace veltrane
