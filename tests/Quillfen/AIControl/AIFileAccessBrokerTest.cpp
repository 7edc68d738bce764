// The file-access broker over scripted answers: the question, the open panel, the remembered folder
// and the single-use grants.
#include "Quillfen/AIControl/AIFileAccessBroker.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "tests/support/FakeAIMediaAccessPrompter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace quillfen;

namespace file_access_broker_test {

namespace fs = std::filesystem;

// Gives each test its own temporary folder, empty in-memory settings and a prompter that replays
// scripted answers: choices feed the question, files feed the open panel, while reasons and panels
// record what was asked. A test scripts the answers first, then calls the broker and reads the
// records.
class FileAccessBroker : public ::testing::Test {
protected:
    FileAccessBroker()
    {
        broker.setDownloadsDirectory(std::filesystem::path(folder.path()) / "Downloads");
        std::filesystem::create_directories(std::filesystem::path(folder.path()) / "Movies");
    }

    // Only the path; the file does not exist until a test writes it, and its Movies folder is made
    // by the constructor.
    std::filesystem::path movie() const { return std::filesystem::path(folder.path()) / "Movies" / "trip.mov"; }
    // Reads the setting directly, so it shows what is stored and not what a broker holds in
    // memory. Takes the folded key, such as "mymedia", not the name the caller gave.
    std::optional<std::string> remembered(const std::string& key) const
    {
        return defaults->stringValue(std::string(AIFileAccessBroker::folderBookmarkKeyPrefix) + key);
    }

    quillfen::testing::TemporaryDirectory folder;
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::shared_ptr<quillfen::testing::FakeAIMediaAccessPrompter> prompter
        = std::make_shared<quillfen::testing::FakeAIMediaAccessPrompter>();
    // Uses the settings through a plain pointer, so defaults must be declared before it and
    // outlive it.
    AIFileAccessBroker broker{defaults.get(), prompter};
};

// A folder name is lowercased and stripped of spaces and punctuation, so "My Media!" and "my
// media" share one remembered folder. If nothing is left the key is "media", and longer keys are
// cut to 40 characters. Accented letters count as letters and stay.
TEST(FileAccessBrokerText, FolderKeys)
{
    EXPECT_EQ(AIFileAccessBroker::folderKey("My Media!"), "mymedia");
    EXPECT_EQ(AIFileAccessBroker::folderKey(" - -- "), "media");
    EXPECT_EQ(AIFileAccessBroker::folderKey(""), "media");
    EXPECT_EQ(AIFileAccessBroker::folderKey(std::string(60, 'a')), std::string(40, 'a'));
    EXPECT_EQ(AIFileAccessBroker::folderKey("Téléchargements 2"), "téléchargements2");
}

TEST_F(FileAccessBroker, AllowOnceGrantsThePickedFileOnlyAndRemembersNothing)
{
    prompter->choices = {AIMediaAccessChoice::allowOnce};
    prompter->files = {movie()};
    const auto reply
        = broker.authorizeMediaImport({{"reason", AIJSONValue::string("import the video from my downloads")},
                                          {"folder", AIJSONValue::string("downloads")}},
            "videoEditor");
    ASSERT_TRUE(reply.ok()) << reply.error();
    ASSERT_EQ(broker.grants().size(), 1u);
    // Copied, because the token is needed again after redeem has spent the grant.
    const AIAuthorizedMediaFile grant = broker.grants().begin()->second;
    EXPECT_EQ(reply.value(),
        "Media access authorized. Token: " + grant.token.toString()
            + ". File: trip.mov. Access: this selected file only. Use videoEditor import_authorized with this "
              "token.");
    EXPECT_FALSE(grant.remembersAccess);
    EXPECT_EQ(prompter->reasons, std::vector<std::string>{"import the video from my downloads"});
    ASSERT_EQ(prompter->panels.size(), 1u);
    EXPECT_EQ(prompter->panels[0].title, "Choose Media for Zentrova AI");
    EXPECT_EQ(prompter->panels[0].prompt, "Use File");
    // The folder name "downloads" leads to the directory given to setDownloadsDirectory, although
    // no folder has been remembered.
    EXPECT_EQ(prompter->panels[0].startDirectory, std::filesystem::path(folder.path()) / "Downloads");
    // Allowing once leaves no setting behind, so the next request has to ask again.
    EXPECT_FALSE(remembered("downloads"));

    // The token is good exactly once.
    const auto first = broker.redeem(grant.token, "videoEditor");
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value().url, movie());
    const auto second = broker.redeem(grant.token, "videoEditor");
    // Spent and unknown tokens give the same message, so the caller does not learn which it was.
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().errorDescription(),
        "Invalid app action: the media permission token is missing, expired, or already used");
}

TEST_F(FileAccessBroker, RefusalsAndCancelledPanelsGrantNothing)
{
    struct Case {
        const char* name;
        // No value means the user closed the question without an answer, which counts as a
        // refusal.
        std::optional<AIMediaAccessChoice> choice;
        std::optional<std::filesystem::path> file;
        std::string error;
        // A refusal ends the request before the panel opens, hence 0; the cancelled cases do open
        // it once.
        std::size_t panels;
    };
    const std::vector<Case> cases{
        {"don't allow", AIMediaAccessChoice::deny, std::nullopt, "Media-file access was not allowed.", 0},
        {"question closed", std::nullopt, std::nullopt, "Media-file access was not allowed.", 0},
        {"panel cancelled after always", AIMediaAccessChoice::alwaysAllowFolder, std::nullopt,
            "No media file was selected.", 1},
        {"panel cancelled after once", AIMediaAccessChoice::allowOnce, std::nullopt, "No media file was selected.", 1},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // One prompter and one broker serve all the cases, so the panels and answers of the
        // previous case are cleared. The reasons are left to pile up; the check after the loop
        // needs only the last.
        prompter->panels.clear();
        prompter->choices.clear();
        // For the closed question the list of choices simply stays empty.
        if (entry.choice) {
            prompter->choices.push_back(*entry.choice);
        }
        // A file without a value scripts a cancelled panel.
        prompter->files = {entry.file};
        const auto reply = broker.authorizeMediaImport({}, "videoEditor");
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.error(), entry.error);
        EXPECT_EQ(prompter->panels.size(), entry.panels);
        EXPECT_TRUE(broker.grants().empty());
        // An import that names no folder uses the key "media". Even "always allow" stores nothing
        // there unless a file was really picked, since the folder comes from that file.
        EXPECT_FALSE(remembered("media"));
    }
    // The defaults of an import without arguments.
    EXPECT_EQ(prompter->reasons.back(), "AI Chat requested a media import.");
}

TEST_F(FileAccessBroker, AlwaysAllowFolderSkipsTheQuestionNextTime)
{
    prompter->choices = {AIMediaAccessChoice::alwaysAllowFolder};
    prompter->files = {movie(), movie()};
    const auto first = broker.authorizeMediaFile("first", "My Media", false, "videoEditor");
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(first.value().remembersAccess);
    // What is remembered is the folder of the picked file, under the folded form of "My Media".
    EXPECT_EQ(remembered("mymedia"), movie().parent_path().string());

    // A broker of the next run finds the folder: no question, the panel opens there.
    auto nextPrompter = std::make_shared<quillfen::testing::FakeAIMediaAccessPrompter>();
    // No choice is scripted for this prompter: the question should not come up at all.
    nextPrompter->files = {movie()};
    // Shares only the settings with the first broker, as a later run of the program would.
    AIFileAccessBroker next(defaults.get(), nextPrompter);
    // Spelled differently from the first request, but folded to the same key.
    const auto second = next.authorizeMediaFile("second", "my media", false, "videoEditor");
    ASSERT_TRUE(second.ok());
    // A grant from a remembered folder is marked the same way as the one that first remembered it.
    EXPECT_TRUE(second.value().remembersAccess);
    EXPECT_TRUE(nextPrompter->reasons.empty());
    ASSERT_EQ(nextPrompter->panels.size(), 1u);
    EXPECT_EQ(nextPrompter->panels[0].startDirectory, movie().parent_path());
    // A token of the earlier run means nothing here.
    EXPECT_FALSE(next.redeem(first.value().token, "videoEditor").ok());
}

// A remembered folder that a link has taken the place of (the folder itself, or one above it) leads
// elsewhere now: it is forgotten, also within the run that remembered it, and the user is asked again.
TEST_F(FileAccessBroker, ARememberedFolderReplacedByALinkIsForgotten)
{
    // Resolved first, so that the only link in these paths is the one the test puts in place, and
    // the stored folder can be compared as text.
    const fs::path root = fs::canonical(folder.path());
    fs::create_directories(root / "Outside");
    std::ofstream(root / "Outside" / "trip.mov") << "outside";
    std::ofstream(movie()) << "movie";
    for (const bool sameRun : {true, false}) {
        SCOPED_TRACE(sameRun ? "same run" : "next run");
        fs::remove_all(root / "Movies.old");
        // The first round leaves Movies as a link. symlink_status looks at the link itself, where
        // status would follow it to Outside.
        if (fs::is_symlink(fs::symlink_status(root / "Movies"))) {
            fs::remove(root / "Movies");
        }
        fs::create_directories(root / "Movies");
        std::ofstream(root / "Movies" / "trip.mov") << "movie";
        AIFileAccessBroker first(defaults.get(), prompter);
        prompter->choices = {AIMediaAccessChoice::alwaysAllowFolder};
        prompter->files = {root / "Movies" / "trip.mov"};
        ASSERT_TRUE(first.authorizeMediaFile("first", "media", false, "videoEditor").ok());
        // Makes sure there is something to forget; otherwise the last check would pass without
        // proving anything.
        ASSERT_EQ(remembered("media"), (root / "Movies").string());

        // The real folder moves aside and a link takes over its path. The stored path therefore
        // still leads to an existing folder, and checking for existence alone would accept it.
        fs::rename(root / "Movies", root / "Movies.old");
        fs::create_directory_symlink(root / "Outside", root / "Movies");
        prompter->reasons.clear();
        prompter->panels.clear();
        // Only once this time, so the second request does not store a folder itself and hide
        // whether the old one was forgotten.
        prompter->choices = {AIMediaAccessChoice::allowOnce};
        prompter->files = {root / "Outside" / "trip.mov"};
        AIFileAccessBroker next(defaults.get(), prompter);
        // The first broker remembered the folder in this very run, while next knows it only from
        // the settings. Both must notice the link.
        AIFileAccessBroker& asked = sameRun ? first : next;
        const auto again = asked.authorizeMediaFile("second", "media", false, "videoEditor");
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(prompter->reasons, std::vector<std::string>{"second"});
        ASSERT_EQ(prompter->panels.size(), 1u);
        // The panel must not open in the folder the link now leads to under the old name.
        EXPECT_NE(prompter->panels[0].startDirectory, root / "Movies");
        EXPECT_FALSE(remembered("media"));
    }
}

// Every grant names its module: a token the synthesizer asked for is unknown to the other media
// modules, and stays the synthesizer's.
TEST_F(FileAccessBroker, AGrantIsSpentOnlyByTheModuleItWasIssuedTo)
{
    // Written before the pick because fs::canonical fails on a path that does not exist.
    std::ofstream(movie()) << "score";
    prompter->choices = {AIMediaAccessChoice::allowOnce};
    prompter->files = {fs::canonical(movie())};
    const auto granted = broker.authorizeMediaFile("a score", "scores", true, "synthesizer");
    ASSERT_TRUE(granted.ok());
    // The token travels as text in the tool call's arguments, and redeemAuthorizedMedia reads it
    // from there.
    const AIJSONValue::Object arguments{{"token", AIJSONValue::string(granted.value().token.toString())}};
    for (const std::string other : {"videoEditor", "audioClipEditor", "djDeck"}) {
        SCOPED_TRACE(other);
        // The refusal reads the same as for an unknown token, so it does not reveal that the token
        // belongs to another module.
        const auto refused = redeemAuthorizedMedia(&broker, arguments, other);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().errorDescription(),
            "Invalid app action: the media permission token is missing, expired, or already used");
    }
    // Three refused attempts have not used up the grant; its own module can still redeem it.
    EXPECT_TRUE(broker.redeem(granted.value().token, "synthesizer").ok());
}

TEST_F(FileAccessBroker, AFolderThatIsGoneIsForgottenAndTheUserAskedAgain)
{
    // Written straight into the settings, as if an earlier run had remembered a folder that has
    // since been deleted.
    defaults->setValue(std::string(AIFileAccessBroker::folderBookmarkKeyPrefix) + "media",
        (std::filesystem::path(folder.path()) / "Gone").string());
    prompter->choices = {AIMediaAccessChoice::allowOnce};
    prompter->files = {movie()};
    const auto granted = broker.authorizeMediaFile("again", "media", false, "videoEditor");
    ASSERT_TRUE(granted.ok());
    // The stale entry does not count as remembered access: the user was asked and allowed this one
    // file.
    EXPECT_FALSE(granted.value().remembersAccess);
    EXPECT_EQ(prompter->reasons.size(), 1u);
    // The entry is removed, not merely skipped, and allowing once puts nothing in its place.
    EXPECT_FALSE(remembered("media"));
}

TEST_F(FileAccessBroker, TheSynthesizerAsksForAMidiScore)
{
    prompter->choices = {AIMediaAccessChoice::allowOnce};
    prompter->files = {std::filesystem::path(folder.path()) / "prelude.mid"};
    const auto reply
        = broker.authorizeMediaImport({{"reason", AIJSONValue::string("load the midi score file")}}, "synthesizer");
    ASSERT_TRUE(reply.ok());
    ASSERT_EQ(prompter->panels.size(), 1u);
    EXPECT_TRUE(prompter->panels[0].midiScore);
    EXPECT_EQ(prompter->panels[0].title, "Choose MIDI Score for Zentrova AI");
    // No folder was named and none is remembered, so the panel gets no start directory.
    EXPECT_FALSE(prompter->panels[0].startDirectory);
}

// Each case picks a file, changes the disk between the pick and the use, and then opens the grant.
// A path that still reads the same is not enough: the file opened must be the one the pick led to
// at that time.
TEST_F(FileAccessBroker, AGrantOpensOnlyTheVeryFileThePickLedTo)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::canonical(folder.path());
    const auto write = [](const fs::path& file, const std::string& contents) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
    };
    // Named like the picked file, so that swapping the whole folder for a link to Outside still
    // finds a take.mid at the old path.
    write(root / "Outside" / "take.mid", "outside");
    write(root / "Outside" / "secret.mid", "secret");
    struct Case {
        const char* name;
        // Makes the case's folder and gives the path the user picks.
        std::function<fs::path(const fs::path& place)> pick;
        // What happens between the pick and the use.
        std::function<void(const fs::path& place)> afterwards;
        std::optional<std::string> opens; // the contents read, or none when refused
    };
    const auto picked = [&write](const fs::path& place) {
        write(place / "take.mid", "score");
        return place / "take.mid";
    };
    const auto nothing = [](const fs::path&) {};
    const std::vector<Case> cases{
        {"the picked file", picked, nothing, "score"},
        {"a pick through ..",
            [&](const fs::path& place) {
                // Called for the file it makes; the path it returns is not used, as this case
                // picks the same file by way of "..".
                picked(place);
                fs::create_directories(place / "sub");
                return place / "sub" / ".." / "take.mid";
            },
            nothing, "score"},
        {"a pick through a link: the file it leads to",
            [&](const fs::path& place) {
                fs::create_directories(place);
                // The link is already there when the user picks it, so the grant is for secret.mid
                // and reading "secret" is right. In the later cases the link appears only after
                // the pick and is refused.
                fs::create_symlink(root / "Outside" / "secret.mid", place / "link.mid");
                return place / "link.mid";
            },
            nothing, "secret"},
        {"a file put in its place", picked,
            [&](const fs::path& place) {
                write(place / "other.mid", "other");
                // Renaming over the old file keeps the path and the name but puts a different file
                // there, so comparing paths would not notice the change.
                fs::rename(place / "other.mid", place / "take.mid");
            },
            std::nullopt},
        {"a link leading out put in its place", picked,
            [&](const fs::path& place) {
                fs::remove(place / "take.mid");
                fs::create_symlink(root / "Outside" / "secret.mid", place / "take.mid");
            },
            std::nullopt},
        {"its folder swapped for a link leading out", picked,
            [&](const fs::path& place) {
                // The file itself is untouched here; a folder above it changes, and the old path
                // now leads to the take.mid in Outside.
                fs::rename(place, place.string() + ".old");
                fs::create_symlink(root / "Outside", place);
            },
            std::nullopt},
        {"a pipe",
            [](const fs::path& place) {
                fs::create_directories(place);
                // Nothing writes to the pipe, so an ordinary blocking open for reading would wait
                // forever. The case must be refused without waiting.
                EXPECT_EQ(::mkfifo((place / "pipe.mid").c_str(), 0600), 0);
                return place / "pipe.mid";
            },
            nothing, std::nullopt},
        {"a removed file", picked, [](const fs::path& place) { fs::remove(place / "take.mid"); }, std::nullopt},
        {"a file that was never there", [](const fs::path& place) { return place / "none.mid"; }, nothing,
            std::nullopt},
    };
    int number = 0;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A new folder for each case, so the links and renamed folders of one do not reach the
        // next.
        const fs::path place = root / ("case" + std::to_string(++number));
        prompter->choices = {AIMediaAccessChoice::allowOnce};
        prompter->files = {entry.pick(place)};
        const auto granted = broker.authorizeMediaFile("use it", "scores", true, "synthesizer");
        // A grant is given even for the pipe and the file that was never there; those are refused
        // only on opening.
        ASSERT_TRUE(granted.ok());
        entry.afterwards(place);
        const auto redeemed = broker.redeem(granted.value().token, "synthesizer");
        // Redeeming succeeds in every case because it only spends the token. The file on disk is
        // judged by openAuthorizedFile.
        ASSERT_TRUE(redeemed.ok());
        const auto opened = AIFileAccessBroker::openAuthorizedFile(redeemed.value());
        if (!entry.opens) {
            ASSERT_FALSE(opened.ok());
            EXPECT_EQ(opened.error().errorDescription(), "Media-file access was not allowed.");
            continue;
        }
        ASSERT_TRUE(opened.ok()) << opened.error().errorDescription();
        char buffer[64] = {};
        // Reads through the opened descriptor, not by the path again, so the contents are those of
        // the file that was checked. The 64 bytes are more than any of the test's contents.
        const ssize_t got = ::read(opened.value().get(), buffer, sizeof buffer);
        // read gives -1 on failure; without the clamp to 0 that would turn into a huge length for
        // the string.
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0))), *entry.opens);
    }
}

// A broker built without a prompter has nobody to ask, so it answers as if the user had refused.
TEST(FileAccessBrokerWithoutDialogs, RefusesEveryRequest)
{
    auto defaults = SettingsStore::inMemory();
    AIFileAccessBroker broker(defaults.get());
    const auto granted = broker.authorizeMediaFile("import the video", "media", false, "videoEditor");
    ASSERT_FALSE(granted.ok());
    EXPECT_EQ(description(granted.error()), "Media-file access was not allowed.");
}

} // namespace file_access_broker_test
