// Update archives (tar with any of its compressions, or 7-Zip) extracted into a staging folder:
// whatever the archive holds and whether or not extraction succeeds, nothing appears or changes
// outside the staging folder, and nothing inside it resolves outside it: every entry, and the
// target of every link, resolved on disk as it stands after the run, stays within staging.
//
// Input: one byte choosing the form, then the archive. Forms 0 and 1 are raw tar and 7-Zip bytes.
// Forms 2 (tar) and 3 (7-Zip) describe the entries instead, one a line, and the harness writes
// the archive, so the fuzzer explores paths and links rather than archive headers:
//   d PATH          a folder
//   f PATH TEXT     a regular file holding TEXT
//   l PATH TARGET   a symbolic link
//   h PATH TARGET   a hard link

#include <memory>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "Veltrane/Services/UpdateArchiveExtraction.h"

#include "fuzz/FuzzSupport.h"

namespace {

using veltrane::fuzz::expect;
namespace fs = std::filesystem;

constexpr std::string_view harness = "ArchiveExtraction";
constexpr std::string_view sentinelText = "outside staging";
// Polls of the cancellation query before the harness stops a run, so that an archive that
// expands to gigabytes cannot fill the disk of the machine that fuzzes (each poll precedes at
// most one 64 KiB block).
constexpr int maximumPolls = 512;

class MemoryFile {
public:
    explicit MemoryFile(std::string_view bytes)
        : descriptor_(::memfd_create("archive", MFD_CLOEXEC)) {
        if (descriptor_ < 0 ||
            ::write(descriptor_, bytes.data(), bytes.size()) !=
                static_cast<ssize_t>(bytes.size()) ||
            ::lseek(descriptor_, 0, SEEK_SET) != 0) {
            veltrane::fuzz::contractBroken(harness, "cannot hold the archive in memory");
        }
    }
    ~MemoryFile() { ::close(descriptor_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    [[nodiscard]] int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

// The archive that `script` describes (see above), as far as it can be written.
std::string archiveFromScript(std::string_view script, bool sevenZip) {
    constexpr std::size_t capacity = 1 << 20;
    std::string bytes(capacity, '\0');
    std::size_t used = 0;
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                   &archive_write_free);
    if (!writer ||
        (sevenZip ? archive_write_set_format_7zip(writer.get())
                  : archive_write_set_format_pax_restricted(writer.get())) != ARCHIVE_OK ||
        archive_write_open_memory(writer.get(), bytes.data(), bytes.size(), &used) != ARCHIVE_OK) {
        veltrane::fuzz::contractBroken(harness, "cannot write an archive");
    }
    veltrane::fuzz::InputReader lines(reinterpret_cast<const std::uint8_t*>(script.data()),
                                      script.size());
    while (!lines.empty()) {
        std::string_view line = lines.takeUntil('\n');
        if (line.size() < 3 || line[1] != ' ') {
            continue;
        }
        const char kind = line[0];
        line.remove_prefix(2);
        const std::size_t space = line.find(' ');
        const std::string path(line.substr(0, space));
        const std::string rest(space == std::string_view::npos ? std::string_view()
                                                               : line.substr(space + 1));
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            &archive_entry_free);
        archive_entry_set_pathname(entry.get(), path.c_str());
        archive_entry_set_mtime(entry.get(), 1'700'000'000, 0);
        switch (kind) {
        case 'd':
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
            break;
        case 'l':
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_perm(entry.get(), 0777);
            archive_entry_set_symlink(entry.get(), rest.c_str());
            break;
        case 'h':
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_hardlink(entry.get(), rest.c_str());
            break;
        default:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(rest.size()));
            break;
        }
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) {
            break;
        }
        if (kind == 'f' && !rest.empty() &&
            archive_write_data(writer.get(), rest.data(), rest.size()) < 0) {
            break;
        }
    }
    archive_write_close(writer.get());
    bytes.resize(used);
    return bytes;
}

std::string readAll(const fs::path& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        std::size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, count);
        }
        std::fclose(file);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veltrane::fuzz::InputReader input(data, size);
    const std::uint8_t form = input.takeByte() % 4;
    const bool sevenZip = (form & 1) != 0;
    const MemoryFile archive(form < 2 ? std::string(input.rest())
                                      : archiveFromScript(input.rest(), sevenZip));

    // outer/ holds the staging folder and a sentinel file beside it, which links in the archive
    // may aim at ("../sentinel.txt").
    const veltrane::fuzz::ScratchFolder outer;
    const fs::path staging = outer.path() / "staging";
    fs::create_directory(staging);
    const fs::path sentinel = outer.path() / "sentinel.txt";
    veltrane::fuzz::writeFile(sentinel, sentinelText);

    int polls = 0;
    const veltrane::ArchiveCancellationQuery isCancelled = [&polls] {
        return ++polls > maximumPolls;
    };
    const veltrane::UpdateArchiveExtractionEnvironment environment{
        .freeSpace = [](const fs::path&) -> std::optional<std::int64_t> { return std::nullopt; }};
    std::optional<veltrane::UpdateArchiveExtractionError> error;
    const bool extracted = veltrane::extractUpdateArchive(archive.descriptor(), staging, sevenZip,
                                                          isCancelled, &error, environment);
    expect(extracted != error.has_value(), harness,
           [] { return std::string("the result and the error disagree"); });

    // Nothing new or changed beside the staging folder.
    std::error_code failure;
    for (const auto& entry : fs::directory_iterator(outer.path(), failure)) {
        const auto name = entry.path().filename();
        expect(name == "staging" || name == "sentinel.txt", harness,
               [&] { return "extraction created " + entry.path().string() + " outside staging"; });
    }
    expect(fs::is_directory(fs::symlink_status(staging)) && !fs::is_symlink(sentinel) &&
               readAll(sentinel) == sentinelText,
           harness, [] { return std::string("extraction changed what lies beside staging"); });

    // Every entry and every link target resolves inside staging.
    for (auto it = fs::recursive_directory_iterator(
             staging, fs::directory_options::skip_permission_denied, failure);
         !failure && it != fs::recursive_directory_iterator(); it.increment(failure)) {
        const fs::path resolved = veltrane::fuzz::resolvedAsFarAsExists(it->path());
        expect(veltrane::fuzz::isInsideOrSame(resolved, staging), harness, [&] {
            std::error_code ignored;
            const auto target = fs::read_symlink(it->path(), ignored);
            return "the entry " + it->path().lexically_relative(staging).string() +
                   (target.empty() ? std::string() : " (a link to " + target.string() + ")") +
                   " resolves to " + resolved.string() + ", outside staging";
        });
    }
    return 0;
}
