#include "Veltrane/Support/RegularFile.h"

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/NamedPipe.h"
#include "tests/support/Sandbox.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

std::string textOf(const Data& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

void append(const fs::path& path, const std::string& text) {
    const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_TRUE(file.isValid());
    ASSERT_EQ(::write(file.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(RegularFile, RefusesEverythingButARegularFileWithoutWaiting) {
    const Sandbox sandbox;
    const auto pipe = testing::makeNamedPipe(sandbox / "pipe");
    struct Case {
        fs::path path;
        fs::file_type type;
        std::errc code;
    };
    const std::vector<Case> cases = {
        {pipe, fs::file_type::fifo, std::errc::invalid_argument},
        {sandbox.makeDirectory("folder"), fs::file_type::directory, std::errc::is_a_directory},
        {"/dev/null", fs::file_type::character, std::errc::invalid_argument},
    };
    for (const auto& c : cases) {
        for (const auto links : {SymbolicLinks::follow, SymbolicLinks::refuse}) {
            const bool returned = testing::returnsWithoutWaitingOnPipes({pipe}, [&] {
                try {
                    (void)openRegularFileForReading(c.path, links);
                    ADD_FAILURE() << c.path << " opened";
                } catch (const NotRegularFileError& error) {
                    EXPECT_EQ(error.type(), c.type) << c.path;
                    EXPECT_EQ(error.code(), c.code) << c.path;
                    EXPECT_NE(std::string(error.what()).find("not a regular file"),
                              std::string::npos);
                }
            });
            EXPECT_TRUE(returned) << c.path;
        }
    }
}

TEST(RegularFile, OpensBlockingAndCloseOnExecFollowingLinksOnlyWhenAsked) {
    const Sandbox sandbox;
    const auto file = sandbox.writeFile("file", "contents");
    const auto link = sandbox / "link";
    fs::create_symlink(file, link);

    const auto opened = openRegularFileForReading(link);
    EXPECT_EQ(opened.size, 8U);
    EXPECT_EQ(::fcntl(opened.descriptor.get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(opened.descriptor.get(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(textOf(*readWholeRegularFile(opened, 100)), "contents");

    EXPECT_EQ(openRegularFileForReading(file, SymbolicLinks::refuse).size, 8U);
    const std::vector<std::pair<fs::path, std::errc>> failures = {
        {link, std::errc::too_many_symbolic_link_levels},
        {sandbox / "missing", std::errc::no_such_file_or_directory},
    };
    for (const auto& [path, code] : failures) {
        try {
            (void)openRegularFileForReading(path, SymbolicLinks::refuse);
            ADD_FAILURE() << path << " opened";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), code) << path;
        }
    }
}

TEST(RegularFile, WholeFileIsReadIntoABufferOfItsOwnSize) {
    const Sandbox sandbox;
    constexpr std::size_t limit = 1 << 20;
    const std::string atLimit(limit, 'x');
    const auto file = sandbox.writeFile("file", atLimit);
    const auto read = readWholeRegularFile(openRegularFileForReading(file), limit);
    ASSERT_TRUE(read);
    EXPECT_EQ(textOf(*read), atLimit);
    EXPECT_LE(read->capacity(), limit + 1);
    EXPECT_FALSE(readWholeRegularFile(openRegularFileForReading(file), limit - 1));
    EXPECT_EQ(readWholeRegularFile(openRegularFileForReading(sandbox.writeFile("empty", "")), 0),
              Data());
}

TEST(RegularFile, FilesThatChangeUnderTheReaderAreReadAsTheyAreNow) {
    const Sandbox sandbox;
    constexpr std::size_t limit = 1 << 20;
    const auto file = sandbox.writeFile("file", "start");

    // Grown after it was opened: read whole, still in a buffer of its size.
    auto opened = openRegularFileForReading(file);
    const std::string grown(300'000, 'g');
    append(file, grown);
    auto read = readWholeRegularFile(opened, limit);
    ASSERT_TRUE(read);
    EXPECT_EQ(textOf(*read), "start" + grown);
    EXPECT_LE(read->capacity(), read->size() + 1);

    // Grown past the limit after it was opened.
    append(file, std::string(limit, 'h'));
    EXPECT_FALSE(readWholeRegularFile(opened, limit));

    // Cut short after it was opened.
    fs::resize_file(file, 5);
    opened = openRegularFileForReading(file);
    fs::resize_file(file, 3);
    EXPECT_EQ(readWholeRegularFile(opened, limit).value_or(Data()), (Data{'s', 't', 'a'}));

    // A file that reports no size, as those of /proc do.
    const auto status = openRegularFileForReading("/proc/self/status");
    EXPECT_EQ(status.size, 0U);
    read = readWholeRegularFile(status, limit);
    ASSERT_TRUE(read);
    EXPECT_NE(textOf(*read).find("Pid:"), std::string::npos);
    EXPECT_LE(read->capacity(), read->size() + 1);
}

TEST(FileDescriptor, MovingHandsOnOwnershipAndEveryOwnerClosesOnce) {
    const auto isOpen = [](int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; };
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    {
        FileDescriptor owner(first);
        FileDescriptor moved(std::move(owner));
        EXPECT_FALSE(owner.isValid());
        EXPECT_EQ(moved.get(), first);
        FileDescriptor other(second);
        other = std::move(moved); // closes `second`
        EXPECT_FALSE(isOpen(second));
        EXPECT_TRUE(isOpen(first));
        other.reset();
        EXPECT_FALSE(isOpen(first));
        EXPECT_FALSE(other.isValid());
    }
}

} // namespace
} // namespace veltrane
