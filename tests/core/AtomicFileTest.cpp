// Replacing a file in one step: a new file, a replaced one with the asked mode, and a failure that
// leaves the old file and no temporary behind.

#include "core/AtomicFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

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
    EXPECT_EQ(modeOf(path), 0644u);

    ASSERT_TRUE(writeFileAtomically(path, std::string(100'000, 'x'), 0600));
    EXPECT_EQ(readFile(path), std::string(100'000, 'x'));
    EXPECT_EQ(modeOf(path), 0600u);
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

} // namespace
} // namespace quillfen
