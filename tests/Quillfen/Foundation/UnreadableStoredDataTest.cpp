// Setting aside what does not read: into the program's own "Unreadable" folder only, never through a
// link or over another item, and with a sentence for the user when it cannot be done.
#include "Quillfen/Foundation/UnreadableStoredData.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace quillfen::unreadablestoreddatatest {

namespace fs = std::filesystem;
using testing::fileExists;
using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

// The error_code overloads keep this from throwing: a folder that cannot be opened gives an empty
// list, the same as an empty folder, so a caller has to create the folder first for emptiness to
// mean anything.
std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

// lstat does not follow a link, so a link reports its own mode and not its target's. The mask
// drops the file type bits, and 0 stands for a path that cannot be examined.
mode_t modeOf(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// A fixed moment makes the stamped names predictable: 820,000,000 s is 9,490 days and 64,000 s,
// and 64,000 s into a day is 17:46:40, the time in the names expected below.
const Date now = Date::fromReference(820'000'000);

TEST(UnreadableStoredData, ItemsAndValuesAreSetAsideInAnOwnerOnlyFolderNeverOverAnother)
{
    const TemporaryDirectory profile;
    const std::string folder = profile.file("Conversations");
    fs::create_directories(folder);
    std::vector<std::string> kept;
    // Both rounds use the same file name and the same time, so the second stamped name collides
    // with the first and has to take the " 2" suffix.
    for (int i = 0; i < 2; ++i) {
        writeFile(folder + "/BROKEN.json", "copy " + std::to_string(i));
        const auto setAside = setAsideUnreadableItem(folder + "/BROKEN.json", folder, now);
        ASSERT_TRUE(setAside) << setAside.error();
        kept.push_back(setAside.value());
    }
    EXPECT_EQ(modeOf(folder + "/Unreadable"), 0700u);
    EXPECT_EQ(fs::path(kept[0]).filename(), "BROKEN 20261226T174640Z.json");
    EXPECT_EQ(fs::path(kept[1]).filename(), "BROKEN 20261226T174640Z 2.json") << "the first is not replaced";
    EXPECT_EQ(readFile(kept[0]), "copy 0");
    EXPECT_EQ(readFile(kept[1]), "copy 1");

    // Key and time are equal and just the text differs, so neither can keep the two results apart;
    // the paths must still differ.
    const auto first = keepUnreadableStoredData(folder, "todoItems", "[1,", now);
    const auto second = keepUnreadableStoredData(folder, "todoItems", "[2,", now);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(readFile(*first), "[1,");
    EXPECT_EQ(readFile(*second), "[2,");
    EXPECT_EQ(modeOf(*second), 0600u);
}

// "Unreadable" that is not the program's own folder: the item stays where it was, nothing reaches the
// outside folder, and the sentence says why.
TEST(UnreadableStoredData, NothingLeavesTheProfileThroughAnUnreadableThatIsNotTheProgramsFolder)
{
    const TemporaryDirectory scratch;
    const struct {
        const char* what;
        std::function<void(const std::string& unreadable, const std::string& outside)> make;
        const char* said;
    } cases[] = {
        {"a link to a folder outside",
            [](const std::string& unreadable, const std::string& outside) { fs::create_symlink(outside, unreadable); },
            "is a link, not a folder of the program's own."},
        {"a regular file", [](const std::string& unreadable, const std::string&) { writeFile(unreadable, "x"); },
            "is not a folder."},
        {"a folder others can change",
            [](const std::string& unreadable, const std::string&) {
                // The mode given at creation is narrowed by the process's umask, while chmod is
                // not, so the write permission for others needs the separate call.
                fs::create_directory(unreadable);
                ::chmod(unreadable.c_str(), 0777);
            },
            "can be changed by other users."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch.file(std::string("profile ") + c.what + "/Recordings");
        const std::string outside = scratch.file(std::string("outside ") + c.what);
        fs::create_directories(folder);
        fs::create_directories(outside);
        // The folder around "Unreadable" exists by now but the name itself is still free, as
        // creating the link or the folder requires.
        c.make(folder + "/Unreadable", outside);
        const std::string item = folder + "/Recording 10.30";
        fs::create_directories(item);
        writeFile(item + "/manifest.json", "{");
        writeFile(item + "/system.wav", "RIFF");

        const auto setAside = setAsideUnreadableItem(item, folder, now);
        ASSERT_FALSE(setAside);
        EXPECT_EQ(setAside.error(), "“" + folder + "/Unreadable” " + c.said);
        EXPECT_EQ(readFile(item + "/manifest.json"), "{") << "the item stays where it was";
        EXPECT_EQ(readFile(item + "/system.wav"), "RIFF");
        // The route for single values must refuse the same three obstacles as the route for whole
        // items.
        EXPECT_FALSE(keepUnreadableStoredData(folder, "subscriptions", "[{", now));
        EXPECT_TRUE(entriesOf(outside).empty()) << "nothing left the profile";
    }
}

} // namespace quillfen::unreadablestoreddatatest
