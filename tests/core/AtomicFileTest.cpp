// Replacing a file in one step: a new file, a replaced one with the asked mode, and a failure that
// leaves the old file and no temporary behind.

#include "core/AtomicFile.h"
#include "core/UniqueFd.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillfen {
namespace {

using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

mode_t modeOf(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

std::size_t entryCount(const std::string& folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(AtomicFile, WritesAndReplacesWithTheAskedMode)
{
    const TemporaryDirectory folder;
    const std::string path = folder.file("state");
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    EXPECT_EQ(readFile(path), "first");
    EXPECT_EQ(modeOf(path), 0600u) << "the program's files are the user's alone unless asked";

    ASSERT_TRUE(writeFileAtomically(path, std::string(100'000, 'x'), 0644));
    EXPECT_EQ(readFile(path), std::string(100'000, 'x'));
    EXPECT_EQ(modeOf(path), 0644u);
    EXPECT_EQ(entryCount(folder.path()), 1u) << "no temporary stays beside the file";
}

TEST(AtomicFile, AFailureKeepsTheOldFileAndLeavesNoTemporary)
{
    const TemporaryDirectory folder;
    EXPECT_FALSE(writeFileAtomically(folder.file("missing/state"), "text")) << "the folder does not exist";

    // A folder in the file's place: the rename fails after the temporary was written.
    std::filesystem::create_directories(folder.file("taken"));
    writeFile(folder.file("taken/inside"), "kept");
    EXPECT_FALSE(writeFileAtomically(folder.file("taken"), "text"));
    EXPECT_EQ(readFile(folder.file("taken/inside")), "kept");
    EXPECT_EQ(entryCount(folder.path()), 1u) << "the temporary is removed";
}

// The write-like system calls this process has made so far (/proc/self/io), or -1.
long long writeCalls()
{
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);) {
        if (line.rfind("syscw: ", 0) == 0) {
            return std::stoll(line.substr(7));
        }
    }
    return -1;
}

// A file given in many pieces is written whole, in order, with a few calls for all of them (not one
// for each piece), and the status the save gives is the file's in place. Where the file cannot grow
// as far (a bound on the file's size stops a call part way), the save fails and the old file stays.
TEST(AtomicFile, ManyPiecesAreWrittenWholeInAFewCalls)
{
    const TemporaryDirectory folder;
    const std::string path = folder.file("settings.json");
    std::vector<std::string> texts;
    for (int i = 0; i < 300'000; ++i) {
        texts.push_back(i % 7 == 0 ? std::string() : "piece " + std::to_string(i) + ",\n");
    }
    texts.push_back(std::string(3'000'000, 'z'));
    const std::vector<std::string_view> pieces(texts.begin(), texts.end());
    std::string whole;
    for (const std::string& text : texts) {
        whole += text;
    }
    const long long before = writeCalls();
    struct stat written { };
    ASSERT_TRUE(saveFileAtomically(path, pieces, 0600, &written).ok());
    const long long calls = writeCalls() - before;
    EXPECT_TRUE(readFile(path) == whole) << "the pieces in order";
    if (before >= 0) {
        EXPECT_LT(calls, 1000) << "written with " << calls << " calls";
    }
    struct stat now { };
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_EQ(written.st_ino, now.st_ino);
    EXPECT_EQ(written.st_size, now.st_size);
    EXPECT_EQ(written.st_mtim.tv_nsec, now.st_mtim.tv_nsec);

    // A child whose files cannot pass 1 MB: its first call writes part of the pieces, the next fails.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1'000'000, 1'000'000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto saved = saveFileAtomically(path, pieces);
        ::_exit(!saved.ok() && saved.error().code == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the cut-short save did not fail as such";
    EXPECT_TRUE(readFile(path) == whole) << "the old file stays";
    EXPECT_EQ(entryCount(folder.path()), 1u) << "no temporary stays";
}

// A file the program keeps of its own accord is never written through a link, even to a file of the
// user's: a planted link would otherwise overwrite a document or a dotfile.
TEST(AtomicFile, AKeptFileIsNeverWrittenThroughALink)
{
    const TemporaryDirectory folder;
    const auto targets = testing::hostileLinkTargets(folder.file("elsewhere"));
    for (const auto& target : targets) {
        SCOPED_TRACE(target.what);
        const std::string path = folder.file("state");
        testing::makeLink(target.path, path);
        const auto saved = saveFileAtomically(path, "text");
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().code, ELOOP);
        EXPECT_NE(saved.error().message.find(path), std::string::npos) << saved.error().message;
        EXPECT_NE(saved.error().message.find("is a link"), std::string::npos) << saved.error().message;
        EXPECT_TRUE(testing::linksTo(path, target.path));
        EXPECT_TRUE(target.untouched());
        EXPECT_FALSE(writeFileAtomically(path, "text"));
        EXPECT_TRUE(target.untouched());
    }
    EXPECT_EQ(entryCount(folder.path()), 2u) << "no temporary stays";
}

// A destination the user chose that the user linked to a file of theirs stays linked, and the file it
// leads to is saved; a link to anything else is refused and left alone.
TEST(AtomicFile, AChosenFileIsWrittenThroughALinkOnlyToTheUsersOwnFile)
{
    const TemporaryDirectory folder;
    std::filesystem::create_directories(folder.file("dotfiles"));
    writeFile(folder.file("dotfiles/state"), "old");
    ::chmod(folder.file("dotfiles/state").c_str(), 0640);
    testing::makeLink("dotfiles/state", folder.file("state"));
    ASSERT_TRUE(saveChosenFileAtomically(folder.file("state"), "new").ok());
    EXPECT_TRUE(testing::linksTo(folder.file("state"), "dotfiles/state"));
    EXPECT_EQ(readFile(folder.file("dotfiles/state")), "new");
    EXPECT_EQ(modeOf(folder.file("dotfiles/state")), 0640u) << "the user's file keeps its mode";

    for (const auto& target : testing::hostileLinkTargets(folder.file("elsewhere"))) {
        if (target.what == "a file of yours") {
            continue;
        }
        SCOPED_TRACE(target.what);
        const std::string path = folder.file("chosen");
        testing::makeLink(target.path, path);
        const auto saved = saveChosenFileAtomically(path, "text");
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().code, ELOOP);
        EXPECT_NE(saved.error().message.find("not a file of yours"), std::string::npos) << saved.error().message;
        EXPECT_TRUE(testing::linksTo(path, target.path));
        EXPECT_TRUE(target.untouched());
    }
}

// The same in an open folder: the file is made owner-only in its folder, a link in its place is
// replaced (never written through), and without replacing nothing that is there is touched.
TEST(AtomicFile, SavesInAnOpenFolderStayInItAndNeverFollowALink)
{
    const TemporaryDirectory folder;
    writeFile(folder.file("outside"), "kept");
    testing::makeLink(folder.file("outside"), folder.file("inside/state"));
    const UniqueFd inside(::open(folder.file("inside").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(inside.valid());
    EXPECT_EQ(saveFileAtomicallyAt(inside.get(), "state", "new", 0600, /*replace=*/false), EEXIST);
    EXPECT_TRUE(testing::linksTo(folder.file("inside/state"), folder.file("outside")));
    ASSERT_EQ(saveFileAtomicallyAt(inside.get(), "state", "new", 0600, /*replace=*/true), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(folder.file("inside/state")));
    EXPECT_EQ(readFile(folder.file("inside/state")), "new");
    EXPECT_EQ(modeOf(folder.file("inside/state")), 0600u);
    EXPECT_EQ(readFile(folder.file("outside")), "kept");
    EXPECT_EQ(entryCount(folder.file("inside")), 1u) << "no temporary stays";
}

TEST(AtomicFile, AFailedWriteSaysWhyAndKeepsTheOldFileWhole)
{
    testing::SmallFileSystem disk;
    if (!disk.ok()) {
        SKIP_MACHINE_LACKS() << "a small file system of its own needs root";
    }
    const std::string path = disk.file("state");
    ASSERT_TRUE(writeFileAtomically(path, "kept"));
    disk.fill();
    const auto full = saveFileAtomically(path, std::string(64 * 1024, 'x'));
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error().code, ENOSPC);
    EXPECT_NE(full.error().message.find("could not be saved: No space left on device"), std::string::npos)
        << full.error().message;
    EXPECT_EQ(readFile(path), "kept");
    disk.release();
    EXPECT_EQ(entryCount(disk.path()), 1u) << "no temporary stays";
    EXPECT_TRUE(writeFileAtomically(path, "new"));
    EXPECT_EQ(readFile(path), "new");
}

TEST(AtomicFile, SaveTemporariesAreKnownByTheirName)
{
    EXPECT_TRUE(isSaveTemporaryOf("History.md.a1B2c3", "History.md"));
    EXPECT_FALSE(isSaveTemporaryOf("History.md.a1B2c", "History.md"));
    EXPECT_FALSE(isSaveTemporaryOf("History.md.a1B2c-", "History.md"));
    EXPECT_FALSE(isSaveTemporaryOf("History.mdXa1B2c3", "History.md"));
    EXPECT_FALSE(isSaveTemporaryOf("Other.md.a1B2c3", "History.md"));
}

TEST(AtomicFile, TemporariesOfSavesCutOffByAKillAreRemovedAndNothingElse)
{
    const TemporaryDirectory folder;
    std::filesystem::create_directories(folder.file("AI Workspace/Conversations"));
    const std::vector<std::string> left{
        "History.md.Ab12Cd", "AI Workspace/Conversations/summaries.json.x9Y8z7", "Synth Studio.quilloop.QQQQQQ"};
    const std::vector<std::string> kept{"History.md", "photo.backup", "notes.txt.abcdef", "History.md.ab12c",
        "report.json.ab-12c", "AI Workspace/Conversations/summaries.json"};
    for (const auto& name : left) {
        writeFile(folder.file(name), "half");
    }
    for (const auto& name : kept) {
        writeFile(folder.file(name), "whole");
    }
    std::filesystem::create_symlink(folder.file("History.md"), folder.file("link.md.AAAAAA"));
    EXPECT_EQ(removeInterruptedSaves(folder.path()), left.size());
    for (const auto& name : left) {
        EXPECT_FALSE(testing::fileExists(folder.file(name))) << name;
    }
    for (const auto& name : kept) {
        EXPECT_EQ(readFile(folder.file(name)), "whole") << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("link.md.AAAAAA")));
}

} // namespace
} // namespace quillfen
