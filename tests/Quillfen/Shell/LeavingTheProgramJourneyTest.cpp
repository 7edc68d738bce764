// Journeys through the built program (the test build, under the sanitizers) as a user leaves it. The
// program runs on a virtual display with a session bus of its own (an unlocked keyring with the user's
// provider key, the accessibility bus), a sound server with a null sink and a scratch home that holds an
// earlier session's work (a video project of two clips, a recording, settings with a note). In the running
// program the user asks the assistant in the chat card, typing as a user does, for more work (a to-do with
// a reminder, a memory, a podcast subscription, a title over the video), which the loopback provider
// answers with the assistant's commands; then, by clicks and keys, imports a document into the archive,
// records a take in the synthesizer's studio and adds a module to the dashboard through its module search.
// The user then leaves the program one of the ways a user leaves it, starts it again, where what it shows
// of the work is read through the accessibility tree, and ends it again. After each run the work is read
// back, value for value, by the program's own readers. One way out is also taken in another user's world:
// a German locale, a compositing manager, and a tray host that starts only once the main window shows.

#include "ProgramTestSupport.h"
#include "Quillfen/AIChat/AIAPIKeyStore.h"
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/Documents/DocumentArchiveStore.h"
#include "Quillfen/Foundation/SettingsFolders.h"
#include "Quillfen/ImageEditor/ImageEditRecipe.h"
#include "Quillfen/ImageEditor/ImageEditorFolder.h"
#include "Quillfen/Planner/ReminderNotificationService.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "Quillfen/Podcasts/PodcastRecords.h"
#include "Quillfen/Recorder/AudioRecorderService.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/SynthStudio/SynthStudioSession.h"
#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "ShellTestSupport.h"
#include "core/Iso8601.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "platform/Audio/SoundFiles.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/SavedRecording.h"
#include "tests/support/TestKeyring.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QSize>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <locale.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::fileExists;
using testing::findProgram;
using testing::outputOf;
using testing::readFile;
using testing::ScopedEnvironment;
using testing::serveUntil;
using testing::Subprocess;
using testing::TemporaryDirectory;

constexpr const char* providerKey = "sk-journey-4b1d";

// The desktop session the program runs in (see ProgramDesktop), tall enough for the dashboard's columns
// in the larger text, down to the chat card's field on the right and a module added below the documents'
// card on the left; a tray host when a way out goes through the tray, a compositing manager when the
// user's desktop blends its windows.
struct DesktopSession : testing::ProgramDesktop {
    static constexpr QSize screen{1600, 1800};

    DesktopSession()
        : ProgramDesktop(screen)
    {
    }
    ~DesktopSession()
    {
        if (tray) {
            tray->kill(SIGTERM);
            tray->waitForExit(5s);
        }
    }

    // A tray host on the screen's top edge (trayer, a system tray from Debian): before the program starts,
    // or once its main window shows.
    std::unique_ptr<Subprocess> tray;
    void startTray()
    {
        tray
            = std::make_unique<Subprocess>(std::vector<std::string>{findProgram("trayer"), "--edge", "top", "--align",
                                               "right", "--widthtype", "pixel", "--width", "120", "--height", "28",
                                               "--transparent", "false", "--tint", "0x303030", "--SetDockType", "true"},
                display.environment());
        testing::waitUntil(
            [&] {
                return outputOf({findProgram("xwininfo"), "-root", "-tree"}, display.environment())
                           .find("(\"panel\" \"trayer\")")
                    != std::string::npos;
            },
            10s);
    }

    // The place on the screen of a window of the program `width` wide, elsewhere than at `not`.
    std::optional<QRect> programWindow(int width, QPoint notAt) const
    {
        for (const auto& [title, place] : testing::programWindows(*this)) {
            if (place.width() == width && place.height() > 100 && place.topLeft() != notAt) {
                return place;
            }
        }
        return std::nullopt;
    }

    // The place on the screen of the program's icon docked in the tray: the program's small window inside
    // the tray host's panel, as the X server's window tree lists it.
    std::optional<QRect> dockedIcon() const
    {
        for (const auto& [title, place] : testing::programWindows(*this)) {
            if (title == "Zentrova" && place.width() <= 64 && place.height() <= 64) {
                return place;
            }
        }
        return std::nullopt;
    }
};

// The folders of a scratch home, as the program finds them.
struct Home {
    TemporaryDirectory folder;
    std::string config = folder.file("config") + "/com.quillfen.Halvane";
    std::string data = folder.file("data") + "/com.quillfen.Halvane";
    std::string log = folder.file("program.log");

    Home()
    {
        // The program keeps its data only in a folder of the user's own.
        std::filesystem::create_directories(data);
        std::filesystem::permissions(data, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(config);
        std::filesystem::permissions(config, std::filesystem::perms::owner_all);
    }
};

// This process sees the home's folders while it reads or writes the work.
struct InHome {
    explicit InHome(const Home& home)
        : homeFolder("HOME", home.folder.path())
        , dataHome("XDG_DATA_HOME", home.folder.file("data"))
        , configHome("XDG_CONFIG_HOME", home.folder.file("config"))
        , cacheHome("XDG_CACHE_HOME", home.folder.file("cache"))
    {
    }
    ScopedEnvironment homeFolder;
    ScopedEnvironment dataHome;
    ScopedEnvironment configHome;
    ScopedEnvironment cacheHome;
};

Uuid workId(std::uint8_t n)
{
    Uuid::Bytes bytes{};
    bytes[0] = 0x5e;
    bytes[15] = n;
    return Uuid(bytes);
}

// What the user made: in an earlier session (found in the home) and in the session under test.
struct Work {
    // The earlier session's.
    VideoEditorSavedProject project;
    std::string note = "Buy film for the Leica\nCall the framer";
    AppFontSize fontSize = AppFontSize::large;
    DesktopSide weatherSide = DesktopSide::left;
    std::string recordingFolder;
    std::string recordingBytes;
    // Asked of the assistant in the session under test.
    std::string chatLine = "Plan the harbour film for Saturday";
    std::vector<std::string> todos = {"Send the harbour film"};
    Date reminder = *parseIso8601("2031-05-06T07:30:00Z"); // the to-do's
    std::string memory = "The user's cat is called Miso";
    std::string title = "Saturday at the harbour";
    PodcastSubscription subscription{"", "Harbour Radio", "Port Authority", "", std::nullopt};
    // Made by the user in the session under test: a module found by the dashboard's module search (which
    // adds it to the left column), a document, a take in the synthesizer's studio.
    DesktopModule foundModule = DesktopModule::calculator;
    const char* foundModuleSearch = "Calculator";
    // A file of the user's imported into the documents archive through the documents card's file chooser.
    std::string documentName = "harbour-permit.txt";
    std::string documentPath;
    // A picture of the user's opened in the image editor through its file chooser and turned a quarter.
    std::string imageName = "harbour-still.png";
    std::string imagePath;
    // The notes of a take recorded in the synthesizer's studio on its on-screen keyboard.
    int takeNotes = 3;
    std::string documentBytes = "Harbour filming permit\nValid on Saturday 7 November from 06:00 to 09:00\n";
};

// Two clips of one source file (the second trimmed), in a project of its own.
VideoEditorSavedProject videoProject(const std::string& source)
{
    VideoEditorSavedProject project = VideoEditorSavedProject::empty("Harbour", *parseIso8601("2026-11-02T10:00:00Z"));
    project.id = workId(1);
    const Uuid videoTrack = project.tracks->front().id;
    for (int i = 0; i < 2; ++i) {
        VideoEditorSavedClip clip;
        clip.id = workId(static_cast<std::uint8_t>(2 + i));
        clip.sourcePath = source;
        clip.title = i == 0 ? "harbour" : "harbour again";
        clip.sourceDuration = 2;
        clip.trimStart = i == 0 ? 0 : 0.5;
        clip.trackID = videoTrack;
        clip.timelineStart = i * 2.0;
        project.clips.push_back(clip);
    }
    return project;
}

// The earlier session's work, as its files hold it: written by the program's own stores.
Work earlierWork(const Home& home, const std::string& providerAddress)
{
    Work work;
    const InHome inHome(home);
    const std::string source = home.folder.file("harbour.mp4");
    Subprocess ffmpeg({findProgram("ffmpeg"), "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x90:rate=25", "-t",
        "2", "-pix_fmt", "yuv420p", source});
    EXPECT_EQ(ffmpeg.waitForExit(60s), 0) << "ffmpeg made no video";
    work.project = videoProject(source);
    EXPECT_TRUE(VideoEditorProjectStore(*VideoEditorModel::defaultProjectDirectory(home.data))
                    .save(VideoEditorProjectArchive{1, work.project.id, {work.project}}));
    work.subscription.feedURL = providerAddress + "/harbour.xml";
    work.imagePath = home.folder.file(work.imageName);
    Subprocess still({findProgram("ffmpeg"), "-v", "error", "-f", "lavfi", "-i", "testsrc=size=96x64", "-frames:v", "1",
        work.imagePath});
    EXPECT_EQ(still.waitForExit(60s), 0) << "ffmpeg made no picture";
    work.documentPath = home.folder.file(work.documentName);
    testing::writeFile(work.documentPath, work.documentBytes);

    // The recording the user made, as the recorder leaves one.
    const std::string wav = home.folder.file("take.wav");
    testing::writeRecorderWAV(
        wav, 48000, 2, 4800, [](std::size_t frame, int) { return 0.25 * std::sin(frame * 0.05); });
    work.recordingFolder = testing::writeSavedRecording(
        home.data + "/Recordings", {{AudioRecorderSource::systemAudio, wav}}, *parseIso8601("2026-11-02T09:00:00Z"));
    work.recordingBytes = readFile(work.recordingFolder + "/systemAudio-part-001.wav");

    // The settings: a user past the first-run tour, with a note, a larger text, the weather on the left and
    // the media editor's, notepad's, documents' and synthesizer's cards shown in place of the weather's; the
    // assistant through the user's own OpenAI key.
    auto settings = SettingsStore::open(SettingsStore::standardDomain, home.config);
    EXPECT_TRUE(settings.ok());
    SettingsStore& store = *settings.value();
    store.setValue("automaticallyMatchesSystemWallpaperAppearance", false);
    store.setValue("halvaneHasShownWallpaperRecommendation", true);
    store.setValue("desktopNote", work.note);
    store.setValue("appFontSize", std::string(rawValue(work.fontSize)));
    store.setValue(std::string(sideKey(DesktopModule::weather)), std::string(rawValue(work.weatherSide)));
    // The media editor's, the notepad's, the documents' and the synthesizer's cards on the dashboard; the
    // weather's card hidden (it keeps its side).
    store.setValue(std::string(showsModuleKey(DesktopModule::weather)), false);
    store.setValue(std::string(showsModuleKey(DesktopModule::videoEditor)), true);
    store.setValue(std::string(showsModuleKey(DesktopModule::notepad)), true);
    store.setValue(std::string(showsModuleKey(DesktopModule::documents)), true);
    store.setValue(std::string(showsModuleKey(DesktopModule::synthesizer)), true);
    store.setValue(std::string(showsModuleKey(DesktopModule::imageEditor)), true);
    store.setValue(std::string(sideKey(DesktopModule::imageEditor)), std::string(rawValue(DesktopSide::right)));
    store.setValue("aiProvider", std::string(rawValue(AIProvider::openAI)));
    EXPECT_TRUE(store.synchronize());
    return work;
}

// The work as the program's readers find it in the home: the earlier session's, and the session's under
// test when `asked` (the assistant and the user did it).
void expectWork(const Home& home, const Work& work, bool asked)
{
    const InHome inHome(home);
    auto settings = SettingsStore::open(SettingsStore::standardDomain, home.config);
    ASSERT_TRUE(settings.ok());
    AppModelServices services = testing::isolatedModelServices(std::make_shared<SystemClock>(), home.data);
    services.defaults = std::shared_ptr<SettingsStore>(std::move(settings).value());
    services.audioSystem = std::make_shared<FakeAudioSystem>();
    auto model = std::make_unique<AppModel>(std::move(services));

    // The video project, read from its file and as the editor opens it.
    const auto archive = decodeVideoEditorProjectArchive(readFile(model->videoEditor().projectStore()->archivePath()));
    ASSERT_TRUE(archive.ok()) << archive.error();
    EXPECT_EQ(archive.value().activeProjectID, work.project.id);
    ASSERT_EQ(archive.value().projects.size(), 1u);
    const VideoEditorSavedProject& project = archive.value().projects.front();
    EXPECT_EQ(project.name, work.project.name);
    ASSERT_EQ(project.clips.size(), work.project.clips.size());
    for (std::size_t i = 0; i < project.clips.size(); ++i) {
        EXPECT_EQ(project.clips[i].id, work.project.clips[i].id);
        EXPECT_EQ(project.clips[i].sourcePath, work.project.clips[i].sourcePath);
        EXPECT_EQ(project.clips[i].title, work.project.clips[i].title);
        EXPECT_DOUBLE_EQ(project.clips[i].trimStart, work.project.clips[i].trimStart);
        EXPECT_EQ(project.clips[i].timelineStart, work.project.clips[i].timelineStart);
    }
    EXPECT_EQ(model->videoEditor().clips.peek().size(), 2u);

    // The studio's tracks, from the package the synthesizer keeps them in and as it takes them back.
    if (asked) {
        const auto kept = SynthStudioSnapshot::load(home.data + "/Synth Studio.quilloop", SoundFiles::system());
        ASSERT_TRUE(kept.ok()) << kept.error().message;
        ASSERT_FALSE(kept.value().document.tracks.empty());
        EXPECT_EQ(kept.value().document.tracks.front().noteCount, std::optional<std::int64_t>(work.takeNotes));
        const auto firstTrackNotes = [&] {
            const auto& tracks = model->synthesizer().studioStatus.peek().tracks;
            return tracks.empty() ? std::int64_t{0} : tracks.front().noteCount;
        };
        testing::runEventsWhile([&] { return firstTrackNotes() == 0; });
        EXPECT_EQ(firstTrackNotes(), work.takeNotes) << "the synthesizer did not take the kept tracks back";
    }
    if (asked) {
        ASSERT_TRUE(project.textClips.has_value());
        ASSERT_EQ(project.textClips->size(), 1u);
        EXPECT_EQ(project.textClips->front().text, work.title);
        EXPECT_EQ(model->videoEditor().textClips.peek().size(), 1u);
    }

    // The settings, the note and the dashboard's layout.
    EXPECT_EQ(model->desktopNote.peek(), work.note);
    EXPECT_EQ(model->appFontSize.peek(), work.fontSize);
    EXPECT_EQ(model->side(DesktopModule::weather), work.weatherSide);
    EXPECT_TRUE(model->visibilityProperty(DesktopModule::videoEditor).peek());
    EXPECT_TRUE(model->visibilityProperty(DesktopModule::notepad).peek());
    EXPECT_EQ(model->visibilityProperty(work.foundModule).peek(), asked) << "the module the user added";
    if (asked) {
        EXPECT_EQ(model->side(work.foundModule), DesktopSide::left);
    }
    EXPECT_EQ(readFile(work.recordingFolder + "/systemAudio-part-001.wav"), work.recordingBytes);

    if (asked) {
        std::vector<std::string> todos;
        for (const DesktopTodoItem& item : model->todoItems.peek()) {
            todos.push_back(item.text);
        }
        EXPECT_EQ(todos, work.todos);
        // The to-do's reminder, in the to-do and in the list of reminders waiting for their moment.
        if (!model->todoItems.peek().empty()) {
            const DesktopTodoItem& item = model->todoItems.peek().front();
            EXPECT_EQ(item.reminderDate, std::optional<Date>(work.reminder));
            ReminderNotificationService reminders(
                std::make_shared<SystemClock>(), nullptr, ReminderNotificationService::defaultStorePath(home.data));
            reminders.start();
            const std::vector<PendingReminder> pending = reminders.pending();
            ASSERT_EQ(pending.size(), 1u) << "the reminder is not waiting";
            EXPECT_EQ(pending.front().date, work.reminder);
            EXPECT_EQ(pending.front().identifier,
                "halvane.todo." + item.id.toString(QUuid::WithoutBraces).toLower().toStdString());
        }

        auto& chat = dynamic_cast<AIChatSessionModel&>(model->aiChatSession());
        testing::runEventsWhile([&] { return chat.isLoadingHistory.peek(); });
        bool found = false;
        for (const AIChatMessage& message : chat.messages.peek()) {
            found = found || message.text == work.chatLine;
        }
        EXPECT_TRUE(found) << "the conversation lost the user's message";
        const auto memories = chat.userMemoryStore()->recentEntries(12);
        ASSERT_TRUE(memories.ok());
        found = false;
        for (const AIUserMemoryEntry& entry : memories.value()) {
            found = found || entry.content == work.memory;
        }
        EXPECT_TRUE(found) << "the memory is gone";

        const auto& subscriptions = model->podcastCatcher().subscriptions.peek();
        ASSERT_EQ(subscriptions.size(), 1u);
        EXPECT_EQ(subscriptions.front().title, work.subscription.title);
        EXPECT_EQ(subscriptions.front().author, work.subscription.author);
        EXPECT_EQ(subscriptions.front().feedURL, work.subscription.feedURL);
    }
    model.reset();
    TaskHandle::drain(5s);

    // The image editor's session: the opened picture, turned a quarter.
    if (asked) {
        const std::string folder = imageEditorSessionFolder(home.data);
        const auto kept = decodeImageEditorSession(readFile(folder + "/session.json"));
        ASSERT_TRUE(kept.ok()) << kept.error();
        EXPECT_EQ(kept.value().recipe.turns, 1);
        ASSERT_TRUE(kept.value().original.has_value());
        EXPECT_TRUE(kept.value().original->ends_with("/" + work.imageName)) << *kept.value().original;
        EXPECT_EQ(readFile(folder + "/" + kept.value().source), readFile(work.imagePath));
    }

    // The archive's document and its filed copy.
    if (asked) {
        const DocumentArchiveStore documents(home.data + "/Documents", nullptr, nullptr);
        const auto records = documents.records();
        ASSERT_TRUE(records.ok()) << records.error().message;
        ASSERT_EQ(records.value().size(), 1u);
        const DocumentRecord& record = records.value().front();
        EXPECT_EQ(documentDisplayName(record), work.documentName);
        const auto folder = documents.url("Items/" + record.id.toString() + "/" + record.filename);
        ASSERT_TRUE(folder.ok());
        EXPECT_EQ(readFile(folder.value()), work.documentBytes);
    }
}

// The provider's answers: to the user's message and to each command's result the next of the assistant's
// commands, then a closing sentence; the podcast's feed too.
void answerAsTheAssistant(testing::LoopbackHttpPeer& provider, const Work& work, std::vector<std::string>& results)
{
    // The to-do comes last: it brings the to-do card onto the dashboard while the turn runs.
    const std::vector<json> calls = {
        {{"action", "control_app"}, {"module", "videoEditor"}, {"command", "add_text"},
            {"arguments", {{"text", work.title}}}},
        {{"action", "control_app"}, {"module", "podcasts"}, {"command", "add_feed"},
            {"arguments", {{"url", work.subscription.feedURL}}}},
        {{"action", "append_user_memory"}, {"title", "Cat"}, {"content", work.memory}},
        {{"action", "control_app"}, {"module", "todoList"}, {"command", "add"},
            {"arguments", {{"text", work.todos[0]}, {"reminder_at", formatIso8601(work.reminder)}}}},
    };
    provider.setHandler([calls, &results, &work](const testing::RecordedHttpRequest& request) {
        if (request.target == "/harbour.xml") {
            return testing::PeerResponse{200, {{"Content-Type", "application/rss+xml"}},
                "<?xml version=\"1.0\"?><rss version=\"2.0\" "
                "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
                "<channel><title>"
                    + work.subscription.title + "</title><itunes:author>" + work.subscription.author
                    + "</itunes:author><item><guid>harbour-1</guid><title>Tides</title>"
                      "<enclosure url=\"http://127.0.0.1:9/tides.mp3\" type=\"audio/mpeg\" length=\"1000\"/>"
                      "</item></channel></rss>"};
        }
        if (request.target.find("chat/completions") == std::string::npos) {
            return testing::PeerResponse{404, {}, "{}"};
        }
        const std::string last = testing::lastChatMessage(request.body);
        std::string text = "Done.";
        if (last.find(work.chatLine) != std::string::npos) {
            results.clear();
            text = json{{"halvane_tool", calls[0]}}.dump();
        } else if (last.find("tool result") != std::string::npos && results.size() + 1 < calls.size()) {
            results.push_back(last);
            text = json{{"halvane_tool", calls[results.size()]}}.dump();
        } else if (last.find("tool result") != std::string::npos) {
            results.push_back(last);
        }
        return testing::chatReply(text);
    });
}

// How a user leaves the running program (its main window is up).
struct WayOut {
    const char* name;
    std::function<void(Subprocess& program, const DesktopSession& session)> leave;
    // Whether the user makes work in the running program before leaving; else the way is taken as soon as
    // the main window shows.
    bool makesWork = true;
};

// A run of the program in `home`: started, its main window awaited; the run's status and what it wrote
// on its standard error once it ended.
class ProgramRun {
public:
    ProgramRun(const Home& home, const DesktopSession& session, const std::map<std::string, std::string>& extra)
        : m_home(home)
    {
        std::filesystem::remove(home.log);
        m_program = testing::startProgram(home.folder, session, home.log, extra);
    }

    Subprocess& program() { return *m_program; }
    std::string log() const { return readFile(m_home.log); }

    // Whether the main window showed (its Quit is on the screen) while the program ran.
    bool waitForWindow(const DesktopSession& session) { return testing::waitForMainWindow(*m_program, session); }

    std::optional<int> waitForEnd() { return m_program->waitForExit(90s); }

private:
    const Home& m_home;
    std::unique_ptr<Subprocess> m_program;
};

// The user types `message` into the chat card's field and sends it; true once the assistant's answer
// ("Done.") is shown.
bool askTheAssistant(const DesktopSession& session, const std::string& message)
{
    return testing::askTheAssistant(session, message, 90s);
}

// The user finds a module by the dashboard's module search and opens it with Return, which adds it to the
// dashboard.
void addAModuleBySearch(const DesktopSession& session, const Work& work)
{
    const auto search = session.waitForWidget("*", "Search desktop modules", 10s);
    ASSERT_TRUE(search.has_value()) << session.widgetList();
    session.click(*search);
    session.key("ctrl+a");
    session.type(work.foundModuleSearch);
    session.key("Return");
    EXPECT_TRUE(session.waitForWidget("push button", "Close expanded " + std::string(work.foundModuleSearch), 30s))
        << "the found module did not open\n"
        << session.widgetList();
}

// The user presses the button named `button` (of the card `card`), which opens the file chooser, types the
// file's path into it and confirms with Return.
void chooseAFile(
    const DesktopSession& session, const std::string& button, const std::string& card, const std::string& path)
{
    const auto opens = session.waitForWidget("push button", button, 10s);
    ASSERT_TRUE(opens.has_value()) << "the " << card << " does not show\n" << session.widgetList();
    session.click(*opens);
    ASSERT_TRUE(session.waitForWidget("dialog", "*", 30s)) << "no file chooser\n" << session.widgetList();
    ASSERT_TRUE(testing::chooseInFileChooser(session, path));
}

// The user imports a file into the documents archive through the documents card's import.
void importADocument(const DesktopSession& session, const Work& work)
{
    chooseAFile(session, "Import documents", "documents card", work.documentPath);
    EXPECT_TRUE(session.waitForWidget("label", work.documentName, 60s)) << "the document did not show as filed\n"
                                                                        << session.widgetList();
}

// The user opens a picture through the image editor card's Open…, opens the editor large and turns the
// picture a quarter to the left.
void editAnImage(const DesktopSession& session, const Work& work)
{
    chooseAFile(session, "Open…", "image editor's card", work.imagePath);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const auto expand = session.waitForWidget("push button", "Expand Image Editor", 10s);
    ASSERT_TRUE(expand.has_value()) << session.widgetList();
    session.click(*expand);
    const QRect screen(QPoint(0, 0), DesktopSession::screen);
    std::optional<QRect> rotate;
    serveUntil(
        [&] {
            for (const QRect& place : session.widgets("push button", "Rotate ↺")) {
                if (screen.contains(place)) {
                    rotate = place;
                }
            }
            return rotate.has_value();
        },
        60s);
    ASSERT_TRUE(rotate.has_value()) << "the picture did not open in the editor\n" << session.widgetList();
    session.click(*rotate);
}

// The user drags the main window by its title bar to the screen's lower right corner, off the middle of the
// screen where the dashboard's large panels open (over the chat card, which is not needed any more).
void moveTheMainWindowAside(const DesktopSession& session)
{
    const std::vector<QRect> content = session.widgets("filler", "Zentrova");
    ASSERT_FALSE(content.empty()) << session.widgetList();
    const QRect window = content.front();
    const QPoint grip(window.center().x() - 120, window.top() - 8);
    const QPoint to = grip
        + QPoint(
            DesktopSession::screen.width() - 4 - window.right(), DesktopSession::screen.height() - 4 - window.bottom());
    Subprocess drag({findProgram("xdotool"), "mousemove", "--sync", std::to_string(grip.x()), std::to_string(grip.y()),
                        "sleep", "0.2", "mousedown", "1", "sleep", "0.2", "mousemove", "--sync",
                        std::to_string(grip.x() + 20), std::to_string(grip.y() + 20), "sleep", "0.2", "mousemove",
                        "--sync", std::to_string(to.x()), std::to_string(to.y()), "sleep", "0.2", "mouseup", "1"},
        session.environment());
    EXPECT_EQ(drag.waitForExit(15s), 0);
    EXPECT_TRUE(serveUntil(
        [&] {
            const std::vector<QRect> moved = session.widgets("filler", "Zentrova");
            return !moved.empty() && moved.front().topLeft() != window.topLeft();
        },
        10s))
        << "the main window did not move";
}

// The user opens the synthesizer's tracks from its card and records a take on the studio's first track:
// Record, three keys of the on-screen keyboard clicked, Stop.
void recordATakeInTheStudio(const DesktopSession& session, const Work& work, const std::string& picture)
{
    const auto tracks = session.waitForWidget("push button", "Tracks and effects", 10s);
    ASSERT_TRUE(tracks.has_value()) << "the synthesizer's card does not show\n" << session.widgetList();
    session.click(*tracks);
    const auto record = session.waitForWidget("push button", "Record Track 1", 30s);
    ASSERT_TRUE(record.has_value()) << "the studio does not show\n" << session.widgetList();
    session.click(*record);
    const auto stop = session.waitForWidget("push button", "Stop", 10s);
    ASSERT_TRUE(stop.has_value()) << "the studio did not start recording\n" << session.widgetList();
    std::vector<QRect> keyboards = session.widgets("*", "On-screen keyboard");
    ASSERT_FALSE(keyboards.empty()) << session.widgetList();
    // The studio's keyboard is the wider one (the card has one too).
    const QRect keyboard = *std::max_element(
        keyboards.begin(), keyboards.end(), [](const QRect& a, const QRect& b) { return a.width() < b.width(); });
    for (int key = 0; key < work.takeNotes; ++key) {
        const int x = keyboard.left() + keyboard.width() * (3 + 4 * key) / 100;
        session.click(QRect(x - 2, keyboard.bottom() - 14, 4, 4));
    }
    session.keepPicture(picture);
    session.click(*stop);
    EXPECT_TRUE(session.waitForWidget("push button", "Play", 10s)) << "the studio did not stop";
}

void clickQuit(Subprocess&, const DesktopSession& session)
{
    const std::vector<QRect> quit = session.widgets("push button", "Quit");
    ASSERT_EQ(quit.size(), 1u) << session.widgetList();
    session.keepPicture("leaving-the-program-quit-click.png");
    session.click(quit.front());
}

// The tray icon opens its popover, whose Quit is pressed; `picture` is kept while the popover shows.
void clickTrayPopoverQuit(const DesktopSession& session, const std::string& picture)
{
    const std::vector<QRect> before = session.widgets("push button", "Quit");
    std::optional<QRect> icon;
    serveUntil(
        [&] {
            icon = session.dockedIcon();
            return icon.has_value();
        },
        30s);
    ASSERT_TRUE(icon.has_value()) << "the icon did not dock in the tray";
    session.click(*icon);
    // The popover is a pop-up the accessibility tree does not list: its Quit is where the same content
    // shows it in the main window, from the content's lower right corner, in the popover's own window.
    const std::vector<QRect> content = session.widgets("filler", "Zentrova");
    ASSERT_FALSE(content.empty() || before.empty()) << session.widgetList();
    std::optional<QRect> popover;
    serveUntil(
        [&] {
            popover = session.programWindow(content.front().width(), content.front().topLeft());
            return popover.has_value();
        },
        30s);
    ASSERT_TRUE(popover.has_value()) << "the popover did not open";
    // It opens just below the icon (the tray is on the screen's top edge), under it and on the screen.
    EXPECT_GE(popover->top(), icon->bottom()) << "the popover covers the icon";
    EXPECT_LE(popover->top(), icon->bottom() + 40) << "the popover opened away from the icon";
    EXPECT_TRUE(popover->left() <= icon->right() && icon->left() <= popover->right())
        << "the popover is not under the icon";
    EXPECT_TRUE(QRect(QPoint(0, 0), DesktopSession::screen).contains(*popover)) << "the popover leaves the screen";
    const QRect popoverQuit = before.front().translated(popover->bottomRight() - content.front().bottomRight());
    if (session.compositor) {
        EXPECT_TRUE(session.compositorSelectionOwned()) << "the compositing manager went before the picture";
    }
    const std::string kept = session.keepPicture(picture);
    // Its ground is drawn, under a compositing manager too: text on light, not a black window (a few dark
    // pixels are its text and symbols).
    const QImage shown = QImage(QString::fromStdString(kept)).copy(*popover).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    qsizetype dark = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            dark += qGray(shown.pixel(x, y)) < 26 ? 1 : 0;
        }
    }
    EXPECT_LT(dark * 4, qsizetype(shown.width()) * shown.height()) << "the popover shows black";
    session.click(popoverQuit);
}

// The main window's Quit clicked as soon as the accessibility tree shows it, with no picture first.
void clickQuitAtOnce(Subprocess&, const DesktopSession& session)
{
    const std::vector<QRect> quit = session.widgets("push button", "Quit");
    ASSERT_FALSE(quit.empty()) << session.widgetList();
    session.click(quit.front());
}

// The media editor's card opens its full-screen page; the place of the page's application menu ("Zentrova"
// in its menu bar) once it shows.
std::optional<QRect> openTheFullScreenPage(const DesktopSession& session)
{
    const auto open = session.waitForWidget("push button", "Open media editor in Dera Dovodov", 10s);
    if (!open) {
        ADD_FAILURE() << "the media editor's card has no full-screen button\n" << session.widgetList();
        return std::nullopt;
    }
    session.click(*open);
    const auto menu = session.waitForWidget("menu item", "Zentrova", 60s);
    if (!menu) {
        ADD_FAILURE() << "the full-screen page's menu bar did not show\n" << session.widgetList();
    }
    return menu;
}

// The full-screen page's application menu opens on a click, and its "Quit Zentrova" is clicked.
void clickFullScreenQuit(Subprocess&, const DesktopSession& session)
{
    const auto menu = openTheFullScreenPage(session);
    ASSERT_TRUE(menu.has_value());
    session.click(*menu);
    const auto quit = session.waitForWidget("menu item", "Quit Zentrova", 10s);
    ASSERT_TRUE(quit.has_value()) << "the application menu did not open\n" << session.widgetList();
    session.keepPicture("leaving-the-program-full-screen-menu-quit-click.png");
    session.click(*quit);
}

// Ctrl+Q pressed on the full-screen page.
void pressCtrlQOnTheFullScreenPage(Subprocess&, const DesktopSession& session)
{
    ASSERT_TRUE(openTheFullScreenPage(session).has_value());
    session.keepPicture("leaving-the-program-full-screen-ctrl-q.png");
    session.key("ctrl+q");
}

// What the program shows of the work once it has started again: the document, the module the user added,
// and the note (the notepad's editor opened to read it).
void expectShownWork(const DesktopSession& session, const Work& work, bool asked)
{
    if (asked) {
        EXPECT_TRUE(session.waitForWidget("label", work.documentName, 30s)) << "the document does not show";
        // Its card's title, large or not, on the screen.
        const std::string name = work.foundModuleSearch;
        std::vector<QRect> titles = session.widgets("push button", "Close expanded " + name);
        for (const QRect& title : session.widgets("push button", "Expand " + name)) {
            titles.push_back(title);
        }
        const QRect screen(QPoint(0, 0), DesktopSession::screen);
        EXPECT_TRUE(
            std::any_of(titles.begin(), titles.end(), [&](const QRect& title) { return screen.contains(title); }))
            << "the module the user added does not show on the screen\n"
            << session.widgetList();
    }
    const auto edit = session.waitForWidget("push button", "Edit note", 30s);
    ASSERT_TRUE(edit.has_value()) << "the notepad card does not show\n" << session.widgetList();
    session.click(*edit);
    std::vector<std::pair<QRect, std::string>> note;
    serveUntil(
        [&] {
            note = session.shownTexts("text", "Desktop note");
            return !note.empty();
        },
        10s);
    ASSERT_EQ(note.size(), 1u) << session.widgetList();
    EXPECT_EQ(note.front().second, work.note);
}

// The user's world beyond the desktop session: what is set over the program's environment at each start
// (a locale), and what happens on the desktop once the program's main window first shows (a tray host
// that starts late).
struct World {
    std::map<std::string, std::string> environment;
    std::function<void(DesktopSession&)> onceTheWindowShows;
};

// Starts the program on the earlier session's work in `world`, has the assistant and the user make more,
// leaves the program by `way`, checks the work, starts it again, checks what it shows, ends it and checks
// the work again.
void journey(DesktopSession& session, const WayOut& way, const std::string& picture, const World& world = {})
{
    SCOPED_TRACE(way.name);
    const std::string stem = picture.substr(0, picture.size() - 4);
    Home home;
    const Work work = earlierWork(home, session.provider.baseUrl());
    {
        const InHome inHome(home);
        AIAPIKeyStore keys{.keychain = std::make_shared<SecretServiceKeychainItems>(
                               SecretServiceKeychainOptions{std::chrono::seconds(10), std::chrono::seconds(0)})};
        ASSERT_TRUE(keys.saveKey(AIProvider::openAI, providerKey).ok());
    }
    std::vector<std::string> results;
    answerAsTheAssistant(session.provider, work, results);
    const bool asks = way.makesWork;
    {
        QElapsedTimer started;
        started.start();
        ProgramRun run(home, session, world.environment);
        ASSERT_TRUE(run.waitForWindow(session)) << "the main window did not show\n" << run.log();
        if (world.onceTheWindowShows) {
            world.onceTheWindowShows(session);
        }
        if (way.makesWork) {
            EXPECT_TRUE(askTheAssistant(session, work.chatLine))
                << "the assistant's answer did not show; the provider was asked " << session.provider.requests().size()
                << " times; the commands' results:\n"
                << ::testing::PrintToString(results) << "\n"
                << session.widgetList();
            moveTheMainWindowAside(session);
            importADocument(session, work);
            editAnImage(session, work);
            recordATakeInTheStudio(session, work, stem + "-studio-take.png");
            addAModuleBySearch(session, work);
            session.keepPicture(picture);
        }
        way.leave(run.program(), session);
        std::printf("[ leaving  ] %s, %lld ms after the start\n", way.name, static_cast<long long>(started.elapsed()));
        const auto status = run.waitForEnd();
        EXPECT_EQ(status, std::optional<int>(0)) << run.log();
    }
    {
        SCOPED_TRACE("after leaving; the commands' results: " + ::testing::PrintToString(results));
        expectWork(home, work, asks);
    }
    {
        ProgramRun again(home, session, world.environment);
        ASSERT_TRUE(again.waitForWindow(session)) << "the main window did not show again\n" << again.log();
        expectShownWork(session, work, asks);
        session.keepPicture(stem + "-again.png");
        again.program().kill(SIGTERM);
        EXPECT_EQ(again.waitForEnd(), std::optional<int>(0)) << again.log();
    }
    {
        SCOPED_TRACE("after the next start");
        expectWork(home, work, asks);
    }
}

class LeavingTheProgramJourneyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testing::programDesktopToolsPresent(
            {"Xvfb", "openbox", "xdotool", "ffmpeg", "pulseaudio", "import", "xwininfo", "trayer"}));
        REQUIRE_KEYRING_DAEMON();
        testing::ensureShellTestApplication();
        session = std::make_unique<DesktopSession>();
        ASSERT_TRUE(session->ready());
    }
    void TearDown() override { session.reset(); }

    std::unique_ptr<DesktopSession> session;
};

void sendSignal(Subprocess& program, const DesktopSession&, int number)
{
    program.kill(number);
}

TEST_F(LeavingTheProgramJourneyTest, TheMainWindowsQuitKeepsTheWork)
{
    journey(*session, {"the main window's Quit", clickQuit}, "leaving-the-program-main-window.png");
}

// The tray icon's popover's Quit, named `name`; `picture` kept while the popover shows.
WayOut trayPopoverQuit(const char* name, std::string picture)
{
    return {name, [picture](Subprocess&, const DesktopSession& session) { clickTrayPopoverQuit(session, picture); }};
}

TEST_F(LeavingTheProgramJourneyTest, TheTrayPopoversQuitKeepsTheWork)
{
    session->startTray();
    journey(*session, trayPopoverQuit("the tray popover's Quit", "leaving-the-program-tray-popover-quit-click.png"),
        "leaving-the-program-tray.png");
}

// The same way out in another user's world: a German locale (a decimal comma), a compositing manager
// that blends the program's translucent windows, and no tray host until the main window shows, when one
// starts; the next start is in the same world, the tray host already there.
TEST_F(LeavingTheProgramJourneyTest, ALateTraysPopoverQuitKeepsTheWorkInGermanUnderACompositor)
{
    const std::string locale = "de_DE.UTF-8";
    if (const locale_t chosen = ::newlocale(LC_ALL_MASK, locale.c_str(), static_cast<locale_t>(nullptr))) {
        ::freelocale(chosen);
    } else {
        SKIP_WITHOUT_PEER() << locale << " is not generated (tools/install-deps makes it)";
    }
    if (findProgram("xcompmgr").empty()) {
        SKIP_WITHOUT_PEER() << "xcompmgr (tools/install-deps) is the compositing manager of this test";
    }
    ASSERT_TRUE(session->startCompositor()) << "xcompmgr did not take the compositing manager selection";
    const World world{{{"LANG", locale}, {"LC_ALL", locale}}, [](DesktopSession& desktop) { desktop.startTray(); }};
    journey(*session,
        trayPopoverQuit("the tray popover's Quit, the tray host started late",
            "leaving-the-program-late-tray-composited-popover.png"),
        "leaving-the-program-late-tray-composited.png", world);
}

TEST_F(LeavingTheProgramJourneyTest, QuitPressedAsSoonAsTheWindowShowsKeepsTheWork)
{
    journey(*session, {"the main window's Quit clicked as soon as it shows", clickQuitAtOnce, false},
        "leaving-the-program-quit-at-once.png");
}

TEST_F(LeavingTheProgramJourneyTest, TheFullScreenPagesQuitKeepsTheWork)
{
    journey(*session, {"the full-screen page's Quit Zentrova", clickFullScreenQuit},
        "leaving-the-program-full-screen-menu.png");
}

TEST_F(LeavingTheProgramJourneyTest, CtrlQOnTheFullScreenPageKeepsTheWork)
{
    journey(*session, {"Ctrl+Q on the full-screen page", pressCtrlQOnTheFullScreenPage},
        "leaving-the-program-full-screen-ctrl-q-page.png");
}

TEST_F(LeavingTheProgramJourneyTest, SIGTERMKeepsTheWork)
{
    journey(*session, {"SIGTERM", [](Subprocess& p, const DesktopSession& s) { sendSignal(p, s, SIGTERM); }},
        "leaving-the-program-sigterm.png");
}

TEST_F(LeavingTheProgramJourneyTest, SIGINTKeepsTheWork)
{
    journey(*session,
        {"SIGINT (Ctrl+C in its terminal)", [](Subprocess& p, const DesktopSession& s) { sendSignal(p, s, SIGINT); }},
        "leaving-the-program-sigint.png");
}

TEST_F(LeavingTheProgramJourneyTest, TheSessionEndingKeepsTheWork)
{
    // Ending a session, logind stops its scope with SIGTERM followed at once by SIGHUP.
    journey(*session,
        {"the session ending",
            [](Subprocess& program, const DesktopSession&) {
                program.kill(SIGTERM);
                program.kill(SIGHUP);
            }},
        "leaving-the-program-session-end.png");
}

} // namespace
} // namespace quillfen
