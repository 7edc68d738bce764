// Where the assistant's exports go: names cleaned, cut and numbered in the workspace's Exports folder.
#include "Quillfen/AIControl/AIExportDestination.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace quillfen;

namespace {

// Characters outside the allowed set become one "-" each, counted by character and not by byte:
// "é" gives a single dash. In "../../etc/passwd" the six leading characters become six dashes, so
// the name cannot climb out of the folder.
TEST(AIExportDestination, NamesAreCleanedTrimmedAndCut)
{
    struct Case {
        std::string name;
        std::string expected;
    };
    // Outer spaces are trimmed and a name left empty becomes "Export". The cut to 80 characters
    // applies before the extension is added, so ".mp4" survives it.
    const std::vector<Case> cases = {
        {"Take 1: final/cut", "Take 1- final-cut.mp4"},
        {"   ", "Export.mp4"},
        {"", "Export.mp4"},
        {" \t\n ", "--.mp4"}, // tabs and line ends are outside the set, and stay as "-"
        {"  Holiday  ", "Holiday.mp4"},
        {"../../etc/passwd", "------etc-passwd.mp4"},
        {"Café, été", "Caf-- -t-.mp4"},
        {"a\tb", "a-b.mp4"},
        {std::string(120, 'x'), std::string(80, 'x') + ".mp4"},
        {"snake_case-and-dash", "snake_case-and-dash.mp4"},
    };
    // One folder serves all the cases. Two of them give "Export.mp4", and the second gets no
    // number because asking for a path does not create the file.
    quillfen::testing::TemporaryDirectory root;
    for (const auto& c : cases) {
        const auto path = exportDestinationPath(root.path(), c.name, "mp4");
        ASSERT_TRUE(path) << c.name;
        EXPECT_EQ(path.value(), std::filesystem::path(root.path()) / "Exports" / c.expected) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path.value())) << "the file itself is not made";
    }
}

TEST(AIExportDestination, TakenNamesAreNumberedAndDanglingLinksCountAsTaken)
{
    quillfen::testing::TemporaryDirectory root;
    const auto exports = std::filesystem::path(root.path()) / "Exports";
    const auto first = exportDestinationPath(root.path(), "Take 1: final/cut", "mp4");
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::filesystem::is_directory(exports));
    // The name is taken only once a file stands there, so the test writes one.
    std::ofstream(first.value()) << "x";
    const auto second = exportDestinationPath(root.path(), "Take 1: final/cut", "mp4");
    ASSERT_TRUE(second);
    EXPECT_EQ(second.value(), exports / "Take 1- final-cut 2.mp4");
    // The link's target does not exist, so a check that follows links would call the name free and
    // the export would be written through the link. The expected 3 shows that the link itself
    // counts.
    std::filesystem::create_symlink(root.path() + std::string("/nowhere"), second.value());
    const auto third = exportDestinationPath(root.path(), "Take 1: final/cut", "mp4");
    ASSERT_TRUE(third);
    EXPECT_EQ(third.value(), exports / "Take 1- final-cut 3.mp4");
    // Another extension is another name.
    EXPECT_EQ(
        exportDestinationPath(root.path(), "Take 1: final/cut", "wav").value(), exports / "Take 1- final-cut.wav");
}

// An "Exports" that is a link (to a folder outside the workspace, or to nowhere yet) is refused and
// nothing is made through it; a workspace root reached through a link is the workspace as before.
TEST(AIExportDestination, ALinkedExportsFolderIsRefused)
{
    quillfen::testing::TemporaryDirectory root;
    const std::filesystem::path base(root.path());
    std::filesystem::create_directories(base / "workspace");
    std::filesystem::create_directories(base / "outside");
    for (const auto& target : {base / "outside", base / "nowhere"}) {
        SCOPED_TRACE(target.filename().string());
        // Removes only the link of the previous round, not the folder it leads to; in the first
        // round there is nothing to remove.
        std::filesystem::remove(base / "workspace" / "Exports");
        std::filesystem::create_directory_symlink(target, base / "workspace" / "Exports");
        const auto path = exportDestinationPath(base / "workspace", "Mix", "wav");
        ASSERT_FALSE(path);
        EXPECT_EQ(
            path.error(), "The AI Workspace's Exports folder is a symbolic link; nothing is exported through it.");
        // Creating folders through the dangling link would have made its target.
        EXPECT_FALSE(std::filesystem::exists(base / "nowhere"));
    }
    std::filesystem::create_directory_symlink(base / "workspace", base / "linked workspace");
    // The last refused link has to go before a real Exports folder can be made in its place.
    std::filesystem::remove(base / "workspace" / "Exports");
    const auto throughRoot = exportDestinationPath(base / "linked workspace", "Mix", "wav");
    ASSERT_TRUE(throughRoot) << throughRoot.error();
    // Looked up by the direct path, to show that the folder was made in the real workspace.
    EXPECT_TRUE(std::filesystem::is_directory(base / "workspace" / "Exports"));
}

// The parent is a plain file, so creating Exports below it fails. The wording of the error is left
// open; it only has to be there.
TEST(AIExportDestination, AFolderThatCannotBeMadeGivesTheFileSystemsError)
{
    quillfen::testing::TemporaryDirectory root;
    // A file where the workspace's folder would be.
    const auto blocked = std::filesystem::path(root.path()) / "workspace";
    std::ofstream(blocked) << "x";
    const auto path = exportDestinationPath(blocked, "Clip", "wav");
    ASSERT_FALSE(path);
    EXPECT_FALSE(path.error().empty());
}

} // namespace
