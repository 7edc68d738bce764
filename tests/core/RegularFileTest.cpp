/*
 * Checks that openRegularFile and its relatives open regular files and turn down every other kind
 * tried here with an error instead of blocking, and that whole-file reads keep to a byte limit.
 * Each test lays out its files in a temporary folder of its own.
 */
#include "core/RegularFile.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillfen {
namespace {

using testing::TemporaryDirectory;

// Binds a socket of the local domain at `path` for as long as it lives.
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path)
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        EXPECT_LT(path.size(), sizeof address.sun_path);
        // std::string::copy writes no terminator; the zeroed address supplies it, which is why the
        // last byte is left out of the count.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        // Binding is what creates the socket's entry in the folder; nothing ever listens on it.
        EXPECT_EQ(::bind(m_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }

private:
    UniqueFd m_fd;
};

TEST(RegularFileTest, OnlyARegularFileIsOpenedAndNothingElseBlocksTheOpen)
{
    TemporaryDirectory folder;
    testing::writeFile(folder.file("file"), "contents");
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.file("folder"));
    std::filesystem::create_symlink(folder.file("file"), folder.file("link"));
    const BoundSocket socket(folder.file("socket"));

    struct Case {
        std::string path;
        int flags;
        int error; // 0: opened
    };
    // Expected errors fall into two groups: EINVAL and EISDIR for things that exist but are not
    // regular files, ELOOP and ENOENT for paths the open itself turns down. A link is followed to
    // its file unless O_NOFOLLOW is given.
    const Case cases[] = {
        {folder.file("file"), O_RDONLY, 0},
        {folder.file("file"), O_WRONLY | O_APPEND, 0},
        {folder.file("link"), O_RDONLY, 0},
        {folder.file("link"), O_RDONLY | O_NOFOLLOW, ELOOP},
        {folder.file("missing"), O_RDONLY, ENOENT},
        {folder.file("fifo"), O_RDONLY, EINVAL}, // no writer: an ordinary open would wait for one
        {folder.file("fifo"), O_WRONLY | O_APPEND, EINVAL}, // no reader: the same
        {folder.file("fifo"), O_RDWR, EINVAL},
        {folder.file("folder"), O_RDONLY, EISDIR},
        {folder.file("folder"), O_WRONLY, EISDIR},
        {folder.file("socket"), O_RDONLY, EINVAL},
        {"/dev/zero", O_RDONLY, EINVAL},
        {"/dev/null", O_WRONLY, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " with flags " + std::to_string(c.flags));
        const auto file = openRegularFile(c.path, c.flags);
        if (c.error == 0) {
            ASSERT_TRUE(file);
            EXPECT_TRUE(S_ISREG(file.value().status.st_mode));
            // The flags in the table leave out O_CLOEXEC, so the function must add it; otherwise
            // child processes would inherit the descriptor.
            EXPECT_EQ(::fcntl(file.value().fd.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        } else {
            ASSERT_FALSE(file);
            EXPECT_EQ(file.error(), c.error);
            // ELOOP and ENOENT must not count as "not a regular file", so callers can tell a wrong
            // kind of file from a missing one.
            EXPECT_EQ(isNotRegularFileError(file.error()), c.error == EINVAL || c.error == EISDIR);
        }
    }

    const UniqueFd directory(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The name is resolved against the directory descriptor, not the working directory, under the
    // same rules as a full path.
    EXPECT_TRUE(openRegularFileAt(directory.get(), "file", O_RDONLY));
    const auto fifo = openRegularFileAt(directory.get(), "fifo", O_RDONLY);
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error(), EINVAL);
}

TEST(RegularFileTest, ReadsAWholeFileUpToItsLimit)
{
    TemporaryDirectory folder;
    testing::writeFile(folder.file("file"), "contents");
    // "contents" is 8 bytes long: a limit of 8 still fits and 7 gives EFBIG, so the limit is
    // inclusive.
    EXPECT_EQ(readWholeRegularFile(folder.file("file"), 8).value(), "contents");
    EXPECT_EQ(readWholeRegularFile(folder.file("file"), 7).error(), EFBIG);
    testing::writeFile(folder.file("empty"), "");
    // A limit of 0 is valid and is met by an empty file.
    EXPECT_EQ(readWholeRegularFile(folder.file("empty"), 0).value(), "");
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(readWholeRegularFile(folder.file("fifo"), 8).error(), EINVAL);

    // A file that grows past the limit while it is read.
    auto opened = openRegularFile(folder.file("file"), O_RDONLY);
    ASSERT_TRUE(opened);
    // The file was 8 bytes when opened and is now 17. A check of the size recorded at the open
    // would pass the limit of 8, so the excess has to be noticed while reading.
    testing::writeFile(folder.file("file"), "contents and more");
    EXPECT_EQ(readRemainingContents(opened.value(), 8).error(), EFBIG);
}

} // namespace
} // namespace quillfen
