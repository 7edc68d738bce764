/*
 * Checks the service that carries out file actions in an assistant's workspace folder, against a
 * real directory tree. Most tests build a tool call, run it through the service and compare one
 * string, which is either the answer or the description of the failure. They then look at the disk
 * directly, because a correct message does not prove that the right files were changed or left
 * alone. A folder beside the workspace serves as the place that links and paths try to reach.
 * Tables of cases often share one workspace and build on earlier rows, so their order matters.
 */
#include "Quillfen/AIWorkspace/AIWorkspaceService.h"
#include "Quillfen/AIWorkspace/AIChatMessage.h"
#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/resource.h>

using namespace quillfen;

namespace workspace_service_test {

namespace fs = std::filesystem;
using Action = AIWorkspaceToolCall::Action;

// Arguments left out stay absent and are not empty strings. Content comes before the destination,
// so a move has to pass {} in its place.
AIWorkspaceToolCall makeCall(Action action, std::optional<std::string> project = {},
    std::optional<std::string> path = {}, std::optional<std::string> content = {},
    std::optional<std::string> destinationPath = {})
{
    AIWorkspaceToolCall call;
    call.action = action;
    call.project = std::move(project);
    call.path = std::move(path);
    call.content = std::move(content);
    call.destinationPath = std::move(destinationPath);
    return call;
}

// The value of an operation, or "error: " and the description of its failure.
template <typename T> std::string outcome(const Result<T, AIWorkspaceFailure>& result)
{
    if (!result) {
        return "error: " + errorDescription(result.error());
    }
    // Decided at compile time, because other result types, such as attachments, do not convert to
    // a string; for those, success is reported as "ok".
    if constexpr (std::is_same_v<T, std::string>) {
        return result.value();
    } else {
        return "ok";
    }
}

// Uses the same prefix as outcome(), so an expected error can be compared directly with what an
// action returned.
std::string refusal(AIWorkspaceError error)
{
    return "error: " + error.errorDescription();
}

const std::string invalidPath = refusal(AIWorkspaceError::Case::invalidPath);

// Only the 8-byte PNG signature is real and the rest is filler, so this passes a check of the
// leading bytes but is no picture that could be decoded. Sizes below 8 are raised to 8 to keep the
// signature whole.
std::string pngData(std::size_t size = 64)
{
    std::string data("\x89PNG\r\n\x1A\n", 8);
    data.resize(std::max<std::size_t>(size, 8), 'p');
    return data;
}

// Members are initialised in the order they are declared: the paths need `temporary`, and
// `service` needs `root`. Destruction runs the other way, so the service goes before the temporary
// folder. The workspace root is not created here, which lets tests put files or links in place
// before the service prepares its folders.
class AIWorkspaceServiceTest : public ::testing::Test {
protected:
    quillfen::testing::TemporaryDirectory temporary;
    std::string root = temporary.path() + "/data/AI Workspace";
    std::string outside = temporary.path() + "/outside";
    AIWorkspaceService service{root};

    void SetUp() override
    {
        // The outside folder starts with exactly one file of known text, so later checks can
        // detect both a changed file and an added one.
        fs::create_directories(outside);
        quillfen::testing::writeFile(outside + "/secret.md", "outside text");
    }

    std::string perform(const AIWorkspaceToolCall& call) { return outcome(service.perform(call)); }
    // Builds the path by plain joining, past the service's own checks, so that tests can plant
    // links and files the service would refuse to make.
    std::string project(const std::string& name) { return root + "/Projects/" + name; }
    std::string read(const std::string& relative) { return quillfen::testing::readFile(root + "/" + relative); }
};

TEST(AIWorkspaceServiceRoot, DefaultRootIsInTheApplicationDataFolderAndIsNotCreated)
{
    quillfen::testing::TemporaryDirectory data;
    // Points the data folder at an empty directory, so the emptiness check below shows that asking
    // for the default root creates nothing.
    quillfen::testing::ScopedEnvironment xdg("XDG_DATA_HOME", data.path());
    EXPECT_EQ(AIWorkspaceService::defaultRootURL(), data.path() + "/com.quillfen.Halvane/AI Workspace");
    EXPECT_TRUE(fs::is_empty(data.path()));
}

TEST_F(AIWorkspaceServiceTest, FileActionsAnswerWithTheirResultTexts)
{
    const auto tooLarge = refusal(AIWorkspaceError::Case::fileTooLarge);
    // The rows run in order in one workspace. "notes/plan.MD" is written, extended, moved and then
    // carried along with its folder, and the later refusals rely on what is there by then. A
    // missing file in an existing folder gives the system's own message when read, but
    // fileNotFound when moved.
    const struct {
        AIWorkspaceToolCall call;
        std::string expected;
    } steps[]{
        {makeCall(Action::listWorkspace), "Projects/ (empty)"},
        {makeCall(Action::createProject, "  Trip 2026  "), "Created project '  Trip 2026  ' with README.md."},
        {makeCall(Action::listWorkspace), "Projects/Trip 2026/\nProjects/Trip 2026/README.md"},
        {makeCall(Action::writeFile, "Trip 2026", "notes/plan.MD", "hello"),
            "Updated Projects/Trip 2026/notes/plan.MD."},
        {makeCall(Action::appendMarkdown, "Trip 2026", "notes/plan.MD", " world\n"),
            "Appended to Projects/Trip 2026/notes/plan.MD."},
        {makeCall(Action::readMarkdown, "Trip 2026", "notes/plan.MD"), "hello world\n"},
        {makeCall(Action::appendFile, "Trip 2026", "new.txt", "first"), "Appended to Projects/Trip 2026/new.txt."},
        {makeCall(Action::readFile, "Trip 2026", "new.txt"), "first"},
        {makeCall(Action::createFolder, "Trip 2026", "archive"), "Created Projects/Trip 2026/archive/."},
        {makeCall(Action::createFolder, "Trip 2026", "archive"), "Created Projects/Trip 2026/archive/."},
        {makeCall(Action::moveItem, "Trip 2026", "notes/plan.MD", {}, "archive/2026/plan.txt"),
            "Moved Projects/Trip 2026/notes/plan.MD to Projects/Trip 2026/archive/2026/plan.txt."},
        {makeCall(Action::moveItem, "Trip 2026", "new.txt", {}, "archive/2026/plan.txt"),
            refusal(AIWorkspaceError::Case::destinationExists)},
        {makeCall(Action::moveItem, "Trip 2026", "new.txt", {}, "pdfs/new.pdf"),
            refusal(AIWorkspaceError::Case::unsupportedFileType)},
        {makeCall(Action::moveItem, "Trip 2026", "archive", {}, "old/archive"),
            "Moved Projects/Trip 2026/archive to Projects/Trip 2026/old/archive."},
        {makeCall(Action::moveItem, "Trip 2026", "gone.md", {}, "x.md"), refusal(AIWorkspaceError::Case::fileNotFound)},
        {makeCall(Action::moveItem, "Trip 2026", "new.txt"),
            refusal(AIWorkspaceError::missingField("destinationPath"))},
        {makeCall(Action::writeFile, "Trip 2026", "report.pdf", "x"),
            refusal(AIWorkspaceError::Case::unsupportedFileType)},
        {makeCall(Action::writeFile, "Trip 2026", "big.md", std::string(200'001, 'a')), tooLarge},
        {makeCall(Action::writeFile, "Trip 2026", "big.md", std::string(199'995, 'a')),
            "Updated Projects/Trip 2026/big.md."},
        {makeCall(Action::appendFile, "Trip 2026", "big.md", std::string(10, 'b')), tooLarge},
        {makeCall(Action::appendFile, "Trip 2026", "big.md", std::string(5, 'b')),
            "Appended to Projects/Trip 2026/big.md."},
        {makeCall(Action::writeFile, "Trip 2026", "a.md", " \n "), refusal(AIWorkspaceError::missingField("content"))},
        {makeCall(Action::writeFile, {}, "a.md", "x"), refusal(AIWorkspaceError::missingField("project"))},
        {makeCall(Action::writeFile, "Trip 2026", " ", "x"), refusal(AIWorkspaceError::missingField("path"))},
        {makeCall(Action::createProject, " "), refusal(AIWorkspaceError::missingField("project"))},
        {makeCall(Action::readFile, "Nowhere", "a.md"), refusal(AIWorkspaceError::Case::projectNotFound)},
        {makeCall(Action::readFile, "Trip 2026", "missing.md"),
            "error: Reading “Projects/Trip 2026/missing.md” failed: No such file or directory."},
        {makeCall(Action::readFile, "Trip 2026", "notes"), refusal(AIWorkspaceError::Case::unsupportedFileType)},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(perform(step.call), step.expected) << rawValue(step.call.action) << " " << step.call.path.value_or("")
                                                     << " -> " << step.call.destinationPath.value_or("");
    }
    // The heading keeps the name as it was given, with two spaces on each side, while the folder
    // name on disk is trimmed.
    EXPECT_EQ(read("Projects/Trip 2026/README.md"), "#   Trip 2026  \n");
    EXPECT_EQ(read("Projects/Trip 2026/old/archive/2026/plan.txt"), "hello world\n");
    // This file was the source of two refused moves, so it must still be here with its text
    // unchanged.
    EXPECT_EQ(read("Projects/Trip 2026/new.txt"), "first");
    EXPECT_TRUE(fs::is_directory(project("Trip 2026/pdfs"))) << "destination folders stay after a refused move";
    // The limit applies to the file as a whole: 199,995 + 10 is over 200,000 and was refused,
    // while 199,995 + 5 meets it exactly.
    EXPECT_EQ(read("Projects/Trip 2026/big.md").size(), 200'000u);
    // No step asked for this folder; it is made along with the workspace.
    EXPECT_TRUE(fs::is_directory(root + "/Conversations"));
}

TEST_F(AIWorkspaceServiceTest, CreateProjectKeepsAnEditedReadme)
{
    ASSERT_EQ(perform(makeCall(Action::createProject, "Alpha")), "Created project 'Alpha' with README.md.");
    quillfen::testing::writeFile(project("Alpha/README.md"), "# Mine\n");
    // Creating a project that already exists succeeds with the same answer, so the README has to
    // be read to see that it was not replaced.
    EXPECT_EQ(perform(makeCall(Action::createProject, "Alpha")), "Created project 'Alpha' with README.md.");
    EXPECT_EQ(read("Projects/Alpha/README.md"), "# Mine\n");
    // The answer quotes the full name of 100 characters, but the folder name is cut to 80.
    EXPECT_EQ(perform(makeCall(Action::createProject, std::string(100, 'p'))),
        "Created project '" + std::string(100, 'p') + "' with README.md.");
    EXPECT_TRUE(fs::is_directory(project(std::string(80, 'p'))));
}

TEST_F(AIWorkspaceServiceTest, PathsThatLeaveTheProjectAreRefused)
{
    ASSERT_EQ(perform(makeCall(Action::createProject, "Alpha")), "Created project 'Alpha' with README.md.");
    fs::create_directories(project("Alpha/real"));
    // A plain file that later cases use as if it were a folder, and also as a valid source for a
    // move through a link.
    quillfen::testing::writeFile(project("Alpha/plain.md"), "plain");
    fs::create_directory_symlink(outside, project("Alpha/linked"));
    fs::create_symlink(outside + "/secret.md", project("Alpha/secret.md"));
    fs::create_directory_symlink(outside, project("Beta")); // a project folder that is a link
    const auto fileNotFound = refusal(AIWorkspaceError::Case::fileNotFound);

    // Reading "notes/b.md" has to come before the last row, which creates that folder; after it
    // the answer would differ. Dot segments are refused even where the path would end inside the
    // project, as "a/../b.md" would. The path with a zero byte is given its length of 7, since the
    // string would otherwise stop after "a".
    const struct {
        AIWorkspaceToolCall call;
        std::string expected;
    } cases[]{
        {makeCall(Action::readFile, "Alpha", "a//b.md"), invalidPath},
        {makeCall(Action::readFile, "Alpha", "/etc/x.md"), invalidPath},
        {makeCall(Action::readFile, "Alpha", "~/x.md"), invalidPath},
        {makeCall(Action::readFile, "Alpha", "a/../b.md"), invalidPath},
        {makeCall(Action::readFile, "Alpha", "../Alpha/plain.md"), invalidPath},
        {makeCall(Action::readFile, "Alpha", "./plain.md"), invalidPath},
        {makeCall(Action::createFolder, "Alpha", "notes/"), invalidPath},
        {makeCall(Action::createFolder, "Alpha", "/notes"), invalidPath},
        {makeCall(Action::writeFile, "Alpha", std::string("a\0/b.md", 7), "x"), invalidPath},
        {makeCall(Action::writeFile, "Alpha/..", "b.md", "x"), invalidPath},
        {makeCall(Action::writeFile, "..", "b.md", "x"), invalidPath},
        {makeCall(Action::writeFile, "C:", "b.md", "x"), invalidPath},
        {makeCall(Action::readFile, "Alpha", "notes/b.md"), fileNotFound},
        {makeCall(Action::readFile, "Alpha", "real"), refusal(AIWorkspaceError::Case::unsupportedFileType)},
        {makeCall(Action::readFile, "Alpha", "plain.md/x.md"), invalidPath},
        {makeCall(Action::createFolder, "Alpha", "plain.md"), invalidPath},
        // Links inside the project are never followed, in a folder on the way or as the item.
        {makeCall(Action::readFile, "Alpha", "linked/secret.md"), invalidPath},
        {makeCall(Action::writeFile, "Alpha", "linked/new.md", "x"), invalidPath},
        {makeCall(Action::writeFile, "Alpha", "linked/deeper/new.md", "x"), invalidPath},
        {makeCall(Action::readFile, "Alpha", "secret.md"), invalidPath},
        {makeCall(Action::writeFile, "Alpha", "secret.md", "overwritten"), invalidPath},
        {makeCall(Action::appendFile, "Alpha", "secret.md", "more"), invalidPath},
        {makeCall(Action::moveItem, "Alpha", "secret.md", {}, "moved.md"), invalidPath},
        {makeCall(Action::moveItem, "Alpha", "plain.md", {}, "linked/plain.md"), invalidPath},
        {makeCall(Action::createFolder, "Alpha", "linked"), invalidPath},
        {makeCall(Action::readFile, "Beta", "secret.md"), invalidPath},
        {makeCall(Action::writeFile, "Beta", "new.md", "x"), invalidPath},
        {makeCall(Action::createProject, "Beta"), invalidPath},
        // A hidden name is a name like any other.
        {makeCall(Action::writeFile, "Alpha", ".hidden/.notes.md", "x"), "Updated Projects/Alpha/.hidden/.notes.md."},
        {makeCall(Action::writeFile, "Alpha", "notes/b.md", "x"), "Updated Projects/Alpha/notes/b.md."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(perform(c.call), c.expected)
            << rawValue(c.call.action) << " " << c.call.project.value_or("") << " " << c.call.path.value_or("");
    }
    // The write and append through the link to this file were refused; unchanged text proves that
    // nothing went through before the refusal.
    EXPECT_EQ(quillfen::testing::readFile(outside + "/secret.md"), "outside text");
    // Still one entry, so neither "new.md" nor a "deeper" folder was made behind the linked
    // folders.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);

    // The same rules for the resolvers themselves.
    EXPECT_EQ(outcome(service.resolveItemURL("Alpha", "a/../b.md", false)), invalidPath);
    // The parent folder "new" does not exist, and that is reported as a missing file, not as an
    // invalid path.
    EXPECT_EQ(outcome(service.resolveItemURL("Alpha", "new/item", false)), fileNotFound);
    // Spaces around the project name are trimmed before the folder is looked up.
    EXPECT_EQ(outcome(service.resolveItemURL(" Alpha ", "plain.md", false)), project("Alpha/plain.md"));
    EXPECT_EQ(outcome(service.projectFolderURL("  Alpha ")), project("Alpha"));
    // There is no "x.pdf" in the project, yet the answer concerns its type: the extension is
    // judged before the file's existence.
    EXPECT_EQ(outcome(service.editableFileURL(makeCall(Action::readFile, "Alpha", "x.pdf"), false)),
        refusal(AIWorkspaceError::Case::unsupportedFileType));
}

TEST_F(AIWorkspaceServiceTest, ALinkedProjectsFolderRefusesEveryProject)
{
    // The link has to be in place before the first action, because the service creates its own
    // "Projects" folder when it prepares the workspace.
    fs::create_directories(root);
    // A real folder behind the link, so the refusals for "Alpha" cannot come from a missing
    // project.
    fs::create_directories(outside + "/Alpha");
    fs::create_directory_symlink(outside, root + "/Projects");
    EXPECT_EQ(perform(makeCall(Action::createProject, "Gamma")), invalidPath);
    EXPECT_EQ(perform(makeCall(Action::readFile, "Alpha", "secret.md")), invalidPath);
    EXPECT_EQ(perform(makeCall(Action::writeFile, "Alpha", "x.md", "x")), invalidPath);
    EXPECT_FALSE(fs::exists(outside + "/Gamma"));
    EXPECT_FALSE(fs::exists(outside + "/Alpha/x.md"));
    // Listing does not fail here; it shows no projects, and "Alpha" behind the link stays hidden.
    EXPECT_EQ(perform(makeCall(Action::listWorkspace)), "Projects/ (empty)");
}

TEST(AIWorkspaceServiceContainment, EnsureInsideComparesStandardizedPaths)
{
    // Dots are resolved before the comparison, so "/w/root/../root/x" leaves the root, returns and
    // is accepted. "/w/rootless/x" begins with the same characters as the root but is a different
    // folder, so a bare prefix test would not do. The root itself counts as inside.
    const struct {
        std::string url;
        std::string expected;
    } cases[]{
        {"/w/root", "/w/root"},
        {"/w/root/a/./b", "/w/root/a/b"},
        {"/w/root/a/../b", "/w/root/b"},
        {"/w/root/../root/x", "/w/root/x"},
        {"/w/root/..", invalidPath},
        {"/w/rootless/x", invalidPath},
        {"/etc/passwd", invalidPath},
    };
    for (const auto& c : cases) {
        // The root is passed with a trailing slash, which must make no difference to the
        // comparison.
        const auto inside = AIWorkspaceService::ensureInside(c.url, "/w/root/");
        EXPECT_EQ(inside ? inside.value() : refusal(inside.error()), c.expected) << c.url;
    }
}

TEST_F(AIWorkspaceServiceTest, ListingShowsFoldersEditableFilesAndGeneratedImagesInOrder)
{
    ASSERT_EQ(perform(makeCall(Action::createProject, "Alpha")), "Created project 'Alpha' with README.md.");
    EXPECT_EQ(perform(makeCall(Action::listWorkspace)), "Projects/Alpha/\nProjects/Alpha/README.md");

    fs::create_directories(project("Alpha/notes/deep"));
    fs::create_directories(project("Alpha/.cache"));
    fs::create_directories(project("Empty"));
    fs::create_directories(root + "/Generated Images/folder");
    // Three of these seven appear in the listing. "photo.jpg" and "noextension" are not editable
    // types, and the hidden file and the file in the hidden folder are skipped. "Data.CSV" shows
    // that the case of an extension does not matter.
    for (const auto& file : {"Alpha/notes/plan.md", "Alpha/Data.CSV", "Alpha/photo.jpg", "Alpha/.hidden.md",
             "Alpha/.cache/x.md", "Alpha/notes/deep/list.yml", "Alpha/noextension"}) {
        quillfen::testing::writeFile(project(file), "x");
    }
    quillfen::testing::writeFile(root + "/Generated Images/b.webp", "x");
    quillfen::testing::writeFile(root + "/Generated Images/a.png", "x");
    // Has an image extension but a hidden name, so it must not be listed.
    quillfen::testing::writeFile(root + "/Generated Images/.partial.png", "x");
    // Links are left out of the listing, whether they stand among the images or, as below, in a
    // project as a folder or a file.
    fs::create_symlink(outside + "/secret.md", root + "/Generated Images/link.png");
    fs::create_directory_symlink(outside, project("Alpha/linked"));
    fs::create_symlink(outside + "/secret.md", project("Alpha/linked.md"));

    // Names are ordered by character code, so "Data.CSV" and "README.md" come before "notes/". A
    // folder ends in a slash and comes before its contents, and an empty project still gets its
    // line.
    EXPECT_EQ(outcome(service.workspaceListing()),
        "Generated Images/a.png\n"
        "Generated Images/b.webp\n"
        "Projects/Alpha/\n"
        "Projects/Alpha/Data.CSV\n"
        "Projects/Alpha/README.md\n"
        "Projects/Alpha/notes/\n"
        "Projects/Alpha/notes/deep/\n"
        "Projects/Alpha/notes/deep/list.yml\n"
        "Projects/Alpha/notes/plan.md\n"
        "Projects/Empty/");
}

TEST_F(AIWorkspaceServiceTest, ListingStopsAt200ProjectEntriesAnd50GeneratedImages)
{
    fs::create_directories(project("Alpha"));
    fs::create_directories(root + "/Generated Images");
    // Both kinds exceed their limits, 250 files against 200 and 60 images against 50. Starting at
    // 1000 gives the names equal length, so their text order is also their numeric order.
    for (int i = 0; i < 250; ++i) {
        quillfen::testing::writeFile(project("Alpha/" + std::to_string(1000 + i) + ".md"), "");
        if (i < 60) {
            quillfen::testing::writeFile(root + "/Generated Images/" + std::to_string(1000 + i) + ".png", "");
        }
    }
    const std::string listing = outcome(service.workspaceListing());
    std::size_t projectLines = 0;
    std::size_t imageLines = 0;
    std::size_t start = 0;
    while (start < listing.size()) {
        // The last line has no line break, so find returns npos and min turns that into the end of
        // the text. `start` then moves past the size and the loop ends.
        const auto end = std::min(listing.find('\n', start), listing.size());
        const std::string line = listing.substr(start, end - start);
        projectLines += line.starts_with("Projects/") ? 1 : 0;
        imageLines += line.starts_with("Generated Images/") ? 1 : 0;
        start = end + 1;
    }
    // The project folder's own line counts towards the 200, which leaves room for 199 of its
    // files.
    EXPECT_EQ(projectLines, 200u);
    EXPECT_EQ(imageLines, 50u);
    EXPECT_NE(listing.find("Projects/Alpha/\n"), std::string::npos);
}

TEST_F(AIWorkspaceServiceTest, ChatSessionActionsAreRefusedAfterTheFoldersArePrepared)
{
    // These actions belong to the chat session, and the service answers each with an error naming
    // its group. Reading app data and controlling the app share one error, and so do the three
    // memory actions.
    const std::pair<Action, AIWorkspaceError::Case> cases[]{
        {Action::generateImage, AIWorkspaceError::Case::imageGenerationHandledBySession},
        {Action::compactConversation, AIWorkspaceError::Case::compactionHandledBySession},
        {Action::readAppData, AIWorkspaceError::Case::appDataHandledBySession},
        {Action::controlApp, AIWorkspaceError::Case::appDataHandledBySession},
        {Action::appendUserMemory, AIWorkspaceError::Case::userMemoryHandledBySession},
        {Action::listUserMemories, AIWorkspaceError::Case::userMemoryHandledBySession},
        {Action::searchUserMemories, AIWorkspaceError::Case::userMemoryHandledBySession},
    };
    for (const auto& [action, error] : cases) {
        // Project, path and content are filled in, so that a missing field cannot be the cause of
        // the refusal.
        EXPECT_EQ(perform(makeCall(action, "Alpha", "a.md", "x")), refusal(error)) << rawValue(action);
    }
    // The folders exist although every action was refused, so preparation comes before the
    // refusal.
    EXPECT_TRUE(fs::is_directory(root + "/Projects"));
    EXPECT_TRUE(fs::is_directory(root + "/Conversations"));
    // The root is open to its owner only, mode 0700. The mask drops bits outside the ordinary
    // permissions before comparing.
    EXPECT_EQ(fs::status(root).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(AIWorkspaceServiceTest, MoveNeverOverwritesADestinationThatAppearsAfterTheCheck)
{
    ASSERT_EQ(perform(makeCall(Action::createProject, "Alpha")), "Created project 'Alpha' with README.md.");
    ASSERT_EQ(perform(makeCall(Action::writeFile, "Alpha", "mine.md", "mine")), "Updated Projects/Alpha/mine.md.");
    ASSERT_EQ(perform(makeCall(Action::createFolder, "Alpha", "folder")), "Created Projects/Alpha/folder/.");

    // The hook runs once the destination has been found free and before the move itself, so this
    // file appears in between, as if another program had made it.
    service.setBeforeMoveHookForTesting([&] { quillfen::testing::writeFile(project("Alpha/theirs.md"), "theirs"); });
    EXPECT_EQ(perform(makeCall(Action::moveItem, "Alpha", "mine.md", {}, "theirs.md")),
        refusal(AIWorkspaceError::Case::destinationExists));
    // Both files are read, because a refusal must neither replace the new file nor lose the one
    // that was to be moved.
    EXPECT_EQ(read("Projects/Alpha/theirs.md"), "theirs");
    EXPECT_EQ(read("Projects/Alpha/mine.md"), "mine");

    // A folder moved onto an empty folder made at that moment keeps that folder too.
    service.setBeforeMoveHookForTesting([&] { fs::create_directory(project("Alpha/target")); });
    // A plain POSIX rename replaces an empty folder without an error, so a folder needs this check
    // as much as a file does.
    EXPECT_EQ(perform(makeCall(Action::moveItem, "Alpha", "folder", {}, "target")),
        refusal(AIWorkspaceError::Case::destinationExists));
    EXPECT_TRUE(fs::is_directory(project("Alpha/folder")));
}

// Exceeding the file-size limit raises SIGXFSZ, whose default action ends the process. With the
// signal ignored, the write returns an error instead, which the service can report. Limit and
// handler apply to the whole process, so both are put back before the results are checked.
TEST_F(AIWorkspaceServiceTest, AFailedWriteLeavesThePreviousFileWhole)
{
    ASSERT_EQ(perform(makeCall(Action::createProject, "Alpha")), "Created project 'Alpha' with README.md.");
    ASSERT_EQ(perform(makeCall(Action::writeFile, "Alpha", "plan.md", "previous")), "Updated Projects/Alpha/plan.md.");

    // A file-size limit makes the write fail part way, as a full disk does.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previousLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    rlimit small = previousLimit;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 10,000 bytes against a limit of 4096, so the write fails after part of the data has been
    // accepted.
    const std::string failed = perform(makeCall(Action::writeFile, "Alpha", "plan.md", std::string(10'000, 'n')));
    const std::string failedAppend
        = perform(makeCall(Action::appendFile, "Alpha", "plan.md", std::string(10'000, 'n')));
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    std::signal(SIGXFSZ, previousHandler);

    // The message names the file that was asked for, not a temporary one, and ends with the
    // system's text for the error.
    EXPECT_EQ(failed, "error: Writing “Projects/Alpha/plan.md” failed: File too large.");
    // The append reads the old text without trouble and fails on writing, hence the same message
    // as for the overwrite.
    EXPECT_EQ(failedAppend, failed);
    EXPECT_EQ(read("Projects/Alpha/plan.md"), "previous");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(project("Alpha"))) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"README.md", "plan.md"})) << "no temporary file is left behind";
}

TEST_F(AIWorkspaceServiceTest, AppendKeepsAFileThatIsNotUTF8)
{
    ASSERT_EQ(perform(makeCall(Action::createProject, "Alpha")), "Created project 'Alpha' with README.md.");
    // In Latin-1 the byte 0xE9 is an accented e; in UTF-8 it opens a sequence of three bytes, so
    // at the end of a file it is invalid.
    quillfen::testing::writeFile(project("Alpha/latin1.txt"), "caf\xE9");
    // An append reads the existing text first and gives up if it cannot be decoded, so the old
    // bytes are neither converted nor cut.
    EXPECT_EQ(perform(makeCall(Action::appendFile, "Alpha", "latin1.txt", "more")),
        "error: Reading “Projects/Alpha/latin1.txt” failed: the file is not UTF-8 text.");
    EXPECT_EQ(perform(makeCall(Action::readFile, "Alpha", "latin1.txt")),
        "error: Reading “Projects/Alpha/latin1.txt” failed: the file is not UTF-8 text.");
    EXPECT_EQ(read("Projects/Alpha/latin1.txt"), "caf\xE9");
}

TEST_F(AIWorkspaceServiceTest, OperationsFromSeveralThreadsRunOneAtATime)
{
    ASSERT_EQ(perform(makeCall(Action::createProject, "Alpha")), "Created project 'Alpha' with README.md.");
    constexpr int perThread = 20;
    // Each append reads the file and writes it again, so two that overlapped could drop a line.
    // The file does not exist at first, so whichever thread comes first creates it.
    const auto appendLines = [&](const std::string& line) {
        for (int i = 0; i < perThread; ++i) {
            EXPECT_EQ(
                perform(makeCall(Action::appendFile, "Alpha", "log.md", line)), "Appended to Projects/Alpha/log.md.");
        }
    };
    std::thread first(appendLines, "a\n");
    std::thread second(appendLines, "b\n");
    // The test's own thread is the third writer, which is why the expected count is 3 * 20 = 60
    // lines.
    appendLines("c\n");
    first.join();
    second.join();
    const std::string log = read("Projects/Alpha/log.md");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3 * perThread) << "no append was lost";
}

TEST_F(AIWorkspaceServiceTest, GeneratedImagesGetFreeNamesAndAreChecked)
{
    // Gives the path, display name and type in one string, so that each case can check them
    // together.
    const auto save = [&](const std::string& data, std::optional<std::string> hint,
                          std::optional<std::string> type = std::nullopt) -> std::string {
        auto saved = service.saveGeneratedImage(data, hint, type);
        if (!saved) {
            return "error: " + errorDescription(saved.error());
        }
        const AIChatAttachment& a = saved.value();
        EXPECT_EQ(a.kind, AIChatAttachment::Kind::image);
        // A saved image is not marked as input for the model, in contrast to one attached through
        // imageAttachment.
        EXPECT_EQ(a.modelInput, false);
        return a.relativePath + " " + a.displayName + " " + a.mimeType;
    };
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, 'j');
    const auto tooLarge = refusal(AIWorkspaceError::Case::generatedImageTooLarge);
    const auto invalidImage = refusal(AIWorkspaceError::Case::invalidGeneratedImage);
    // The cases share one folder and their order decides the numbers: the second and third
    // "Sunset" get -2 and -3, while the JPEG keeps the bare name because its extension differs. A
    // declared type may vary in case and carry parameters, but it has to agree with the leading
    // bytes. A hint without usable characters falls back to "generated-image", as no hint does.
    // Empty data is reported with the size error.
    const struct {
        std::string data;
        std::optional<std::string> hint;
        std::optional<std::string> type;
        std::string expected;
    } cases[]{
        {pngData(), "Sunset.png", std::nullopt, "Generated Images/Sunset.png Sunset.png image/png"},
        {pngData(), "Sunset.png", "image/png", "Generated Images/Sunset-2.png Sunset-2.png image/png"},
        {pngData(), "Sunset", " IMAGE/PNG ; charset=binary", "Generated Images/Sunset-3.png Sunset-3.png image/png"},
        {jpeg, "Sunset", "image/jpg", "Generated Images/Sunset.jpg Sunset.jpg image/jpeg"},
        {pngData(), "?!*", std::nullopt, "Generated Images/generated-image.png generated-image.png image/png"},
        {pngData(), std::nullopt, std::nullopt,
            "Generated Images/generated-image-2.png generated-image-2.png image/png"},
        {pngData(), "wrong", "image/jpeg", invalidImage},
        {"GIF89a" + std::string(20, 'g'), "anim", std::nullopt, invalidImage},
        {"", "empty", std::nullopt, tooLarge},
        {pngData(26'214'401), "huge", std::nullopt, tooLarge},
        {pngData(26'214'400), "largest", std::nullopt, "Generated Images/largest.png largest.png image/png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(save(c.data, c.hint, c.type), c.expected) << c.hint.value_or("(none)");
    }
    EXPECT_FALSE(fs::exists(root + "/Generated Images/wrong.png"));
    EXPECT_FALSE(fs::exists(root + "/Generated Images/anim.png"));
    // The limit of 25 * 1024 * 1024 = 26,214,400 bytes is itself allowed; one byte more was
    // refused above.
    EXPECT_EQ(fs::file_size(root + "/Generated Images/largest.png"), 26'214'400u);
    EXPECT_EQ(read("Generated Images/Sunset.png"), pngData());
}

TEST_F(AIWorkspaceServiceTest, AGeneratedImagesFolderThatIsNotAFolderRefusesEverySave)
{
    fs::create_directories(root);
    // A plain file takes the folder's name before the service has prepared anything.
    quillfen::testing::writeFile(root + "/Generated Images", "a file");
    EXPECT_EQ(outcome(service.saveGeneratedImage(pngData(), "a", std::nullopt)), invalidPath);
    // The name has to be free before the link can be created in its place.
    fs::remove(root + "/Generated Images");
    fs::create_directory_symlink(outside, root + "/Generated Images");
    EXPECT_EQ(outcome(service.saveGeneratedImage(pngData(), "a", std::nullopt)), invalidPath);
    // The link leads to an existing, writable folder, so without the refusal the image would have
    // landed there.
    EXPECT_FALSE(fs::exists(outside + "/a.png"));
}

TEST_F(AIWorkspaceServiceTest, FileAttachmentsNameTheTouchedTextFile)
{
    ASSERT_EQ(perform(makeCall(Action::createProject, "Alpha")), "Created project 'Alpha' with README.md.");
    // Tells three outcomes apart: an error, success with nothing to attach, and an attachment.
    const auto attach = [&](const AIWorkspaceToolCall& call) -> std::string {
        auto attachment = service.fileAttachment(call);
        if (!attachment) {
            return "error: " + errorDescription(attachment.error());
        }
        if (!attachment.value()) {
            return "none";
        }
        const AIChatAttachment& a = *attachment.value();
        EXPECT_EQ(a.kind, AIChatAttachment::Kind::file);
        EXPECT_EQ(a.modelInput, false);
        return a.relativePath + " " + a.displayName + " " + a.mimeType;
    };
    // The same call is first carried out and then passed on for its attachment, which names the
    // file the call touched.
    const auto write = makeCall(Action::writeMarkdown, "Alpha", "notes/plan.md", "# Plan");
    ASSERT_EQ(perform(write), "Updated Projects/Alpha/notes/plan.md.");
    EXPECT_EQ(attach(write), "Projects/Alpha/notes/plan.md plan.md text/markdown");
    const auto move = makeCall(Action::moveItem, "Alpha", "notes/plan.md", {}, "data.JSON");
    ASSERT_EQ(perform(move), "Moved Projects/Alpha/notes/plan.md to Projects/Alpha/data.JSON.");
    // After a move the attachment describes the destination. Its type follows the new extension,
    // whatever the letter case, so the Markdown file now counts as JSON.
    EXPECT_EQ(attach(move), "Projects/Alpha/data.JSON data.JSON application/json");
    const auto moveFolder = makeCall(Action::moveItem, "Alpha", "notes", {}, "old");
    ASSERT_EQ(perform(moveFolder), "Moved Projects/Alpha/notes to Projects/Alpha/old.");
    // The moved item is a folder, which yields no attachment but is not an error either.
    EXPECT_EQ(attach(moveFolder), "none");
    EXPECT_EQ(attach(makeCall(Action::createProject, "Alpha")), "none");
    EXPECT_EQ(attach(makeCall(Action::listWorkspace)), "none");
    // The call was never carried out and "x.md" does not exist; the required fields are checked
    // even so.
    EXPECT_EQ(attach(makeCall(Action::moveItem, "Alpha", "x.md")),
        refusal(AIWorkspaceError::missingField("destinationPath")));
    EXPECT_EQ(attach(makeCall(Action::appendFile, {}, "x.md")), refusal(AIWorkspaceError::missingField("project")));
    EXPECT_EQ(attach(makeCall(Action::writeFile, "Alpha", "../x.md")), invalidPath);
}

TEST_F(AIWorkspaceServiceTest, ImageAttachmentsArePNGOrJPEGUpTo5MiBInsideTheRoot)
{
    fs::create_directories(root + "/Inspections");
    // Sets the size without writing real data, so the files hold zero bytes. Those that are
    // accepted below show that the type is taken from the extension and not from the content.
    const auto sized = [&](const std::string& name, std::uintmax_t size) {
        quillfen::testing::writeFile(root + "/" + name, "");
        fs::resize_file(root + "/" + name, size);
    };
    sized("Inspections/sheet.jpg", 2'000'000);
    // 5 MiB is 5 * 1024 * 1024 = 5,242,880 bytes: this file is one byte over, and the next one
    // meets the limit exactly.
    sized("Inspections/big.jpg", 5'242'881);
    sized("Inspections/limit.PNG", 5'242'880);
    sized("Inspections/anim.gif", 100);
    // Lies inside the root and only shares its name with the outside folder, so it must be
    // accepted.
    sized("outside.jpg", 100);
    fs::create_directory_symlink(outside, root + "/Linked");
    // Gives the links a real target with an accepted extension, so their refusal cannot come from
    // a missing file or a wrong type.
    fs::copy_file(outside + "/secret.md", outside + "/photo.jpg");
    fs::create_symlink(outside + "/photo.jpg", root + "/Inspections/link.jpg");

    const auto attach = [&](const std::string& path) -> std::string {
        auto attachment = service.imageAttachment(path);
        if (!attachment) {
            return "error: " + errorDescription(attachment.error());
        }
        const AIChatAttachment& a = attachment.value();
        EXPECT_EQ(a.kind, AIChatAttachment::Kind::image);
        EXPECT_EQ(a.modelInput, true);
        return a.relativePath + " " + a.displayName + " " + a.mimeType;
    };
    const auto invalidImage = refusal(AIWorkspaceError::Case::invalidGeneratedImage);
    // A link as the last part of the path is refused as an invalid image, whereas a linked folder
    // on the way, or dots that lead out of the root, make the path itself invalid. A single dot is
    // harmless and is gone from the returned path. The folder "Inspections" exists but is no
    // image.
    const std::pair<std::string, std::string> cases[]{
        {"Inspections/sheet.jpg", "Inspections/sheet.jpg sheet.jpg image/jpeg"},
        {"outside.jpg", "outside.jpg outside.jpg image/jpeg"},
        {"Inspections/./sheet.jpg", "Inspections/sheet.jpg sheet.jpg image/jpeg"},
        {"Inspections/limit.PNG", "Inspections/limit.PNG limit.PNG image/png"},
        {"Inspections/big.jpg", invalidImage},
        {"Inspections/anim.gif", invalidImage},
        {"Inspections", invalidImage},
        {"Inspections/link.jpg", invalidImage},
        {"../outside/photo.jpg", invalidPath},
        {"Inspections/../../outside/photo.jpg", invalidPath},
        {"Linked/photo.jpg", invalidPath},
        {"Inspections/missing.jpg",
            "error: Reading the attributes of “Inspections/missing.jpg” failed: No such file or directory."},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(attach(path), expected) << path;
    }
}

} // namespace workspace_service_test
