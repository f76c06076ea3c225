#include "Veltrane/Services/UpdateArchiveExtraction.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "Veltrane/Support/Text.h"

namespace veltrane {

UpdateArchiveExtractionError::UpdateArchiveExtractionError(std::string message)
    : Error(std::move(message)) {}

std::optional<std::int64_t>
UpdateArchiveExtractionEnvironment::volumeFreeSpace(const std::filesystem::path& path) {
    struct statvfs status {};
    if (::statvfs(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(status.f_bavail) * static_cast<std::int64_t>(status.f_frsize);
}

namespace {

namespace message = archive_extraction_message;
using Limits = UpdateArchiveExtractionLimits;

struct ReaderFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

// Names in archives are UTF-8 (7-Zip keeps UTF-16 and libarchive converts to the thread's
// character set), so the run uses a UTF-8 character set whatever the process locale is.
class ScopedUTF8Locale {
public:
    ScopedUTF8Locale()
        : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
        if (locale_ != static_cast<locale_t>(nullptr)) {
            previous_ = ::uselocale(locale_);
        }
    }
    ~ScopedUTF8Locale() {
        if (locale_ != static_cast<locale_t>(nullptr)) {
            ::uselocale(previous_);
            ::freelocale(locale_);
        }
    }
    ScopedUTF8Locale(const ScopedUTF8Locale&) = delete;
    ScopedUTF8Locale& operator=(const ScopedUTF8Locale&) = delete;

private:
    locale_t locale_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

// The code points of valid UTF-8 text; absent when the text is not valid UTF-8.
std::optional<std::vector<UChar32>> codePoints(std::string_view text) {
    if (!text::isValidUTF8(text)) {
        return std::nullopt;
    }
    std::vector<UChar32> result;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        result.push_back(c);
    }
    return result;
}

std::size_t utf16Length(const std::vector<UChar32>& points) {
    std::size_t length = 0;
    for (const UChar32 c : points) {
        length += c > 0xFFFF ? 2 : 1;
    }
    return length;
}

bool holdsControlOrFormatCharacter(const std::vector<UChar32>& points) {
    for (const UChar32 c : points) {
        const auto type = u_charType(c);
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> result;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const std::size_t slash = path.find('/', begin);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > begin) {
            result.emplace_back(path.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    return result;
}

bool isSafeEntryPath(std::string_view path) {
    const auto points = codePoints(path);
    if (path.empty() || !points || utf16Length(*points) > Limits::maximumPathLength) {
        return false;
    }
    if (path.front() == '/' || path.front() == '~' || path.find('\\') != std::string_view::npos) {
        return false;
    }
    for (const auto& component : components(path)) {
        if (component == "..") {
            return false;
        }
    }
    return !holdsControlOrFormatCharacter(*points);
}

// Resolves a link target against the folder of the link, by components and without touching
// the disk; false when it is empty, too long, absolute, escapes, names the root itself or holds a
// control or format character.
bool isContainedLinkTarget(std::string_view target, std::vector<std::string> folder) {
    const auto points = codePoints(target);
    if (target.empty() || !points || utf16Length(*points) > Limits::maximumPathLength ||
        target.front() == '/' || holdsControlOrFormatCharacter(*points)) {
        return false;
    }
    for (const auto& component : components(target)) {
        if (component == "..") {
            if (folder.empty()) {
                return false;
            }
            folder.pop_back();
        } else if (component != ".") {
            folder.push_back(component);
        }
    }
    return !folder.empty();
}

// A link may be followed through at most this many further links, as the system allows.
constexpr int maximumLinksFollowed = 40;

// Where a link target leads when followed from its folder in the staging folder as it stands,
// through the links extracted so far, so that a target that reads as inside but passes through
// an earlier link ("s/../../x" with "s" a link elsewhere) is judged by where it arrives. Folders
// of the link's own path are real (the disk writer refuses to write through links and creates
// missing ones as folders). Once the walk reaches a name that does not exist yet, that name may
// still become a link pointing anywhere inside, so the rest of the target may not climb with
// "..": a later link would otherwise change where an accepted one leads.
class StagedLinkResolution {
public:
    explicit StagedLinkResolution(std::string rootPrefix)
        : rootPrefix_(std::move(rootPrefix)) {}

    // True when `target`, followed from `folder`, stays inside the root and is not the root.
    bool staysInside(std::vector<std::string> folder, std::string_view target) {
        steps_.clear();
        for (auto& name : folder) {
            steps_.push_back({std::move(name), true});
        }
        linksFollowed_ = 0;
        return follow(target) && !steps_.empty();
    }

private:
    struct Step {
        std::string name;
        bool isFolder; // a folder on disk (or one the writer will create), never a link
    };

    bool follow(std::string_view target) {
        if (target.starts_with('/')) {
            return false;
        }
        for (auto& name : components(target)) {
            if (name == ".") {
                continue;
            }
            if (name == "..") {
                if (steps_.empty() || !steps_.back().isFolder) {
                    return false;
                }
                steps_.pop_back();
                continue;
            }
            if (!steps_.empty() && !steps_.back().isFolder) {
                steps_.push_back({std::move(name), false});
                continue;
            }
            const std::string path = currentPath() + name;
            struct stat status {};
            if (::lstat(path.c_str(), &status) != 0) {
                steps_.push_back({std::move(name), false});
                continue;
            }
            if (S_ISLNK(status.st_mode)) {
                std::error_code error;
                const auto linked = std::filesystem::read_symlink(path, error);
                if (error || ++linksFollowed_ > maximumLinksFollowed || !follow(linked.native())) {
                    return false;
                }
                continue;
            }
            steps_.push_back({std::move(name), S_ISDIR(status.st_mode)});
        }
        return true;
    }

    std::string currentPath() const {
        std::string path = rootPrefix_;
        for (const auto& step : steps_) {
            path += step.name;
            path += '/';
        }
        return path;
    }

    std::string rootPrefix_;
    std::vector<Step> steps_;
    int linksFollowed_ = 0;
};

// The destination in canonically composed form and lower case, so names that differ only in
// letter case or in Unicode composition count as one.
std::string destinationKey(const std::string& destination) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    std::string composed;
    if (U_SUCCESS(status)) {
        nfc->normalize(icu::UnicodeString::fromUTF8(destination), status).toUTF8String(composed);
    }
    return text::lowercased(U_SUCCESS(status) ? composed : destination);
}

std::string entryText(const char* utf8, const char* raw) {
    if (utf8 != nullptr) {
        return utf8;
    }
    return raw != nullptr ? std::string(raw) : std::string();
}

class ExtractionRun {
public:
    ExtractionRun(archive* reader, archive* writer, std::string rootPrefix,
                  const ArchiveCancellationQuery& isCancelled,
                  const UpdateArchiveExtractionEnvironment& environment)
        : reader_(reader)
        , writer_(writer)
        , rootPrefix_(std::move(rootPrefix))
        , isCancelled_(isCancelled)
        , environment_(environment)
        , deadline_(saturatingAdd(
              environment.clock->monotonicNow(),
              std::chrono::duration_cast<std::chrono::microseconds>(Limits::maximumRunTime))) {}

    // The first refusal, or none when every entry was extracted.
    std::optional<std::string> run() {
        while (true) {
            archive_entry* entry = nullptr;
            const int status = archive_read_next_header(reader_, &entry);
            if (status == ARCHIVE_EOF) {
                if (count_ == 0) {
                    return std::string(message::damagedOrEmpty);
                }
                return std::nullopt;
            }
            if (status != ARCHIVE_OK) {
                return std::string(message::damagedOrEmpty);
            }
            ++count_;
            if (auto refusal = extract(entry)) {
                return refusal;
            }
        }
    }

private:
    bool pastLimits() const {
        return (isCancelled_ && isCancelled_()) || environment_.clock->monotonicNow() > deadline_;
    }

    std::optional<std::string> extract(archive_entry* entry) {
        if (archive_entry_is_encrypted(entry) != 0) {
            return std::string(message::passwordProtected);
        }
        if ((isCancelled_ && isCancelled_()) || count_ > Limits::maximumEntries ||
            environment_.clock->monotonicNow() > deadline_) {
            return std::string(message::exceedsLimit);
        }

        const char* utf8Path = archive_entry_pathname_utf8(entry);
        const char* rawPath = archive_entry_pathname(entry);
        if (utf8Path == nullptr && rawPath == nullptr) {
            return std::string(message::unsafePath);
        }
        const std::string path = entryText(utf8Path, rawPath);
        if (!isSafeEntryPath(path)) {
            return std::string(message::unsafePath);
        }
        std::vector<std::string> parts;
        for (auto& component : components(path)) {
            if (component != ".") {
                parts.push_back(std::move(component));
            }
        }
        const auto type = archive_entry_filetype(entry);
        if (parts.empty()) {
            if (type == AE_IFDIR) {
                return std::nullopt; // the root folder itself: nothing to write
            }
            return std::string(message::emptyPath);
        }
        std::string relative;
        for (const auto& part : parts) {
            relative += relative.empty() ? part : "/" + part;
        }
        const std::string destination = rootPrefix_ + relative;
        const std::string key = destinationKey(destination);
        if (!destination.starts_with(rootPrefix_) || usedKeys_.contains(key) ||
            archive_entry_hardlink(entry) != nullptr) {
            return std::string(message::conflictingPaths);
        }
        usedKeys_.insert(key);

        if (type != AE_IFDIR && type != AE_IFREG && type != AE_IFLNK) {
            return std::string(message::unsupportedFileType);
        }
        if (type == AE_IFLNK) {
            const std::string target =
                entryText(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry));
            std::vector<std::string> folder(parts.begin(), parts.end() - 1);
            if (!isContainedLinkTarget(target, folder) ||
                !linkResolution_.staysInside(std::move(folder), target)) {
                return std::string(message::linkOutside);
            }
        }

        const std::int64_t size = archive_entry_size(entry);
        if (size < 0 || size > Limits::maximumTotalSize - declaredTotal_) {
            return std::string(message::tooLarge);
        }
        declaredTotal_ += size;

        if (count_ == 1 || count_ % Limits::freeSpaceCheckInterval == 0) {
            const auto free = environment_.freeSpace(rootPrefix_);
            if (free && *free < size + Limits::freeSpaceReserve) {
                return std::string(message::notEnoughSpace);
            }
        }

        archive_entry_copy_pathname(entry, destination.c_str());
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        if (archive_write_header(writer_, entry) != ARCHIVE_OK) {
            const char* text = archive_error_string(writer_);
            return std::string(message::unsafeEntryPrefix) +
                   (text != nullptr ? text : "unknown error");
        }
        return copyData(size);
    }

    std::optional<std::string> copyData(std::int64_t declaredSize) {
        while (true) {
            const void* block = nullptr;
            std::size_t length = 0;
            la_int64_t offset = 0;
            const int status = archive_read_data_block(reader_, &block, &length, &offset);
            if (status == ARCHIVE_EOF) {
                break;
            }
            if (status != ARCHIVE_OK) {
                return std::string(message::damagedOrIncomplete);
            }
            const auto blockLength = static_cast<std::int64_t>(length);
            if (offset < 0 || offset > declaredSize || blockLength > declaredSize - offset ||
                blockLength > Limits::maximumTotalSize - writtenTotal_ || pastLimits()) {
                return std::string(message::exceedsLimit);
            }
            if (archive_write_data_block(writer_, block, length, offset) != ARCHIVE_OK) {
                return std::string(message::couldNotWrite);
            }
            writtenTotal_ += blockLength;
        }
        if (archive_write_finish_entry(writer_) != ARCHIVE_OK) {
            return std::string(message::damagedOrIncomplete);
        }
        return std::nullopt;
    }

    archive* reader_;
    archive* writer_;
    std::string rootPrefix_;
    const ArchiveCancellationQuery& isCancelled_;
    const UpdateArchiveExtractionEnvironment& environment_;
    MonotonicTime deadline_;
    std::uint64_t count_ = 0;
    std::set<std::string> usedKeys_;
    std::int64_t declaredTotal_ = 0;
    std::int64_t writtenTotal_ = 0;
    StagedLinkResolution linkResolution_{rootPrefix_};
};

bool finish(std::optional<std::string> refusal,
            std::optional<UpdateArchiveExtractionError>* error) {
    if (!refusal) {
        return true;
    }
    if (error != nullptr) {
        error->emplace(std::move(*refusal));
    }
    return false;
}

std::optional<std::string> realPath(const std::filesystem::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

} // namespace

bool extractUpdateArchive(int descriptor, const std::filesystem::path& destination, bool sevenZip,
                          const ArchiveCancellationQuery& isCancelled,
                          std::optional<UpdateArchiveExtractionError>* error,
                          const UpdateArchiveExtractionEnvironment& environment) {
    const ScopedUTF8Locale utf8Locale;
    std::unique_ptr<archive, ReaderFree> reader(archive_read_new());
    archive* writer = archive_write_disk_new();
    const auto root = realPath(destination);
    if (!reader || writer == nullptr || !root) {
        if (writer != nullptr) {
            archive_write_free(writer);
        }
        return finish(std::string(message::couldNotOpen), error);
    }

    bool opened = true;
    if (sevenZip) {
        opened = archive_read_support_format_7zip(reader.get()) == ARCHIVE_OK;
    } else {
        opened = archive_read_support_filter_gzip(reader.get()) == ARCHIVE_OK &&
                 archive_read_support_filter_xz(reader.get()) == ARCHIVE_OK &&
                 archive_read_support_filter_bzip2(reader.get()) == ARCHIVE_OK &&
                 archive_read_support_format_tar(reader.get()) == ARCHIVE_OK;
    }
    opened = opened &&
             archive_write_disk_set_options(writer,
                                            ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT) == ARCHIVE_OK &&
             archive_read_open_fd(reader.get(), descriptor, Limits::readBlockSize) == ARCHIVE_OK;

    std::optional<std::string> refusal;
    if (!opened) {
        refusal = std::string(message::unsupported);
    } else {
        const std::string rootPrefix = *root == "/" ? std::string("/") : *root + "/";
        refusal = ExtractionRun(reader.get(), writer, rootPrefix, isCancelled, environment).run();
    }
    reader.reset();
    if (archive_write_free(writer) != ARCHIVE_OK && !refusal) {
        refusal = std::string(message::couldNotFinalize);
    }
    return finish(std::move(refusal), error);
}

bool extractTarUpdateArchive(int descriptor, const std::filesystem::path& destination,
                             std::optional<UpdateArchiveExtractionError>* error) {
    return extractUpdateArchive(
        descriptor, destination, false, [] { return false; }, error);
}

bool extractTarUpdateArchiveCancellable(int descriptor, const std::filesystem::path& destination,
                                        const ArchiveCancellationQuery& isCancelled,
                                        std::optional<UpdateArchiveExtractionError>* error) {
    return extractUpdateArchive(descriptor, destination, false, isCancelled, error);
}

bool extract7ZipUpdateArchiveCancellable(int descriptor, const std::filesystem::path& destination,
                                         const ArchiveCancellationQuery& isCancelled,
                                         std::optional<UpdateArchiveExtractionError>* error) {
    return extractUpdateArchive(descriptor, destination, true, isCancelled, error);
}

} // namespace veltrane
