// Journeys through the built program (the test build, under the sanitizers) as a user leaves it: a home
// holding work in every module that keeps it, the program started on a virtual display with its own
// session bus, an unlocked keyring and a sound server with a null sink, left each way a user leaves it,
// started again and left again; after each run the work is read back, value for value, by the program's
// own readers.

#include "ProgramTestSupport.h"
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/SettingsFolders.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "Quillfen/Podcasts/PodcastRecords.h"
#include "Quillfen/Recorder/AudioRecorderService.h"
#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "ShellTestSupport.h"
#include "core/Iso8601.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/SavedRecording.h"
#include "tests/support/TestKeyring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::fileExists;
using testing::findProgram;
using testing::readFile;
using testing::ScopedEnvironment;
using testing::Subprocess;
using testing::TemporaryDirectory;
using testing::waitUntil;

// The folders of a scratch home, as the program finds them.
struct Home {
    TemporaryDirectory folder;
    std::map<std::string, std::string> environment = testing::isolatedProgramEnvironment(folder);
    std::string config = folder.file("config") + "/com.quillfen.Halvane";
    std::string data = folder.file("data") + "/com.quillfen.Halvane";
    std::string log = folder.file("program.log");

    Home()
    {
        // The program keeps its data only in a folder of the user's own.
        std::filesystem::create_directories(data);
        std::filesystem::permissions(data, std::filesystem::perms::owner_all);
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

// An application model on the home's settings and data, as the program makes it at start.
std::unique_ptr<AppModel> modelInHome(const Home& home)
{
    auto settings = SettingsStore::open(SettingsStore::standardDomain, home.config);
    EXPECT_TRUE(settings.ok());
    AppModelServices services = testing::isolatedModelServices(std::make_shared<SystemClock>(), home.data);
    services.defaults = std::shared_ptr<SettingsStore>(std::move(settings).value());
    services.audioSystem = std::make_shared<FakeAudioSystem>();
    return std::make_unique<AppModel>(std::move(services));
}

AIChatSessionModel& chatOf(AppModel& model)
{
    auto& session = dynamic_cast<AIChatSessionModel&>(model.aiChatSession());
    testing::runEventsWhile([&] { return session.isLoadingHistory.peek(); });
    return session;
}

Uuid workId(std::uint8_t n)
{
    Uuid::Bytes bytes{};
    bytes[0] = 0x5e;
    bytes[15] = n;
    return Uuid(bytes);
}

// What the user made in the earlier session.
struct Work {
    VideoEditorSavedProject project;
    std::vector<DesktopTodoItem> todos;
    std::string note = "Buy film for the Leica\nCall the framer";
    std::string chatLine = "Plan the edit of the harbour film for Saturday";
    std::string memory = "The user's cat is called Miso";
    std::vector<PodcastSubscription> subscriptions;
    AppFontSize fontSize = AppFontSize::large;
    DesktopSide notepadSide = DesktopSide::left;
    std::string recordingFolder;
    std::string recordingBytes;
};

// Two clips of one source file (the second trimmed) and a title over them, in a project of its own.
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
    VideoEditorTextClip title;
    title.id = workId(4);
    title.text = "Saturday at the harbour";
    title.timelineStart = 0.5;
    title.duration = 2.5;
    project.textClips = std::vector<VideoEditorTextClip>{title};
    return project;
}

Work makeWork(const Home& home)
{
    Work work;
    const InHome inHome(home);
    const std::string source = home.folder.file("harbour.mp4");
    Subprocess ffmpeg({findProgram("ffmpeg"), "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x90:rate=25", "-t",
        "2", "-pix_fmt", "yuv420p", source});
    EXPECT_EQ(ffmpeg.waitForExit(60s), 0) << "ffmpeg made no video";
    work.project = videoProject(source);
    work.todos = {DesktopTodoItem{QUuid::createUuid(), "Send the harbour film", false, std::nullopt},
        DesktopTodoItem{QUuid::createUuid(), "Return the tripod", true, std::nullopt},
        DesktopTodoItem{QUuid::createUuid(), "Dentist", false, Date::now() + 3 * 24 * 3600.0}};
    work.subscriptions = {PodcastSubscription{
        "sub-1", "Harbour Radio", "Port Authority", "http://127.0.0.1:9/harbour.xml", std::nullopt}};

    // The recording the user made, as the recorder leaves one.
    const std::string wav = home.folder.file("take.wav");
    testing::writeRecorderWAV(
        wav, 48000, 2, 4800, [](std::size_t frame, int) { return 0.25 * std::sin(frame * 0.05); });
    work.recordingFolder = testing::writeSavedRecording(
        home.data + "/Recordings", {{AudioRecorderSource::systemAudio, wav}}, *parseIso8601("2026-11-02T09:00:00Z"));
    work.recordingBytes = readFile(work.recordingFolder + "/systemAudio-part-001.wav");

    auto model = modelInHome(home);
    model->todoItems = work.todos;
    model->desktopNote = work.note;
    model->appFontSize = work.fontSize;
    model->setSide(work.notepadSide, DesktopModule::notepad);
    auto& chat = chatOf(*model);
    chat.appendVoiceTranscript(AIChatMessage::Role::user, work.chatLine);
    EXPECT_TRUE(chat.persistActiveConversation().ok());
    EXPECT_TRUE(chat.userMemoryStore()->append(work.memory, std::string("Cat"), Date::now()).ok());
    model->defaults().setValue(
        "podcastSubscriptions", SettingsValue(settingsData(encodePodcastSubscriptions(work.subscriptions))));
    const std::string projects
        = std::filesystem::path(model->videoEditor().projectStore()->archivePath()).parent_path();
    model.reset();
    TaskHandle::drain(5s);
    EXPECT_TRUE(VideoEditorProjectStore(projects).save(VideoEditorProjectArchive{1, work.project.id, {work.project}}));
    return work;
}

// The work as the program's readers find it in the home.
void expectWork(const Home& home, const Work& work)
{
    const InHome inHome(home);
    auto model = modelInHome(home);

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
    }
    ASSERT_TRUE(project.textClips.has_value());
    ASSERT_EQ(project.textClips->size(), 1u);
    EXPECT_EQ(project.textClips->front().text, work.project.textClips->front().text);
    EXPECT_DOUBLE_EQ(project.textClips->front().duration, work.project.textClips->front().duration);
    EXPECT_EQ(model->videoEditor().clips.peek().size(), 2u);
    EXPECT_EQ(model->videoEditor().textClips.peek().size(), 1u);

    // To-dos (with the reminder's date), the note, the settings and the dashboard's layout.
    EXPECT_EQ(model->todoItems.peek(), work.todos);
    EXPECT_EQ(model->desktopNote.peek(), work.note);
    EXPECT_EQ(model->appFontSize.peek(), work.fontSize);
    EXPECT_EQ(model->side(DesktopModule::notepad), work.notepadSide);

    // The conversation and the memory.
    auto& chat = chatOf(*model);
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

    EXPECT_EQ(model->podcastCatcher().subscriptions.peek(), work.subscriptions);
    EXPECT_EQ(readFile(work.recordingFolder + "/systemAudio-part-001.wav"), work.recordingBytes);
    model.reset();
    TaskHandle::drain(5s);
}

// The X window id of the program's main window, once it is shown.
std::string mainWindow(const testing::VirtualDisplay& display)
{
    Subprocess search(
        {findProgram("xdotool"), "search", "--onlyvisible", "--name", "^Zentrova$"}, display.environment(), true);
    const auto line = search.readLine(10s);
    search.waitForExit(10s);
    return line.value_or("");
}

// The window's width and height.
std::pair<int, int> windowSize(const testing::VirtualDisplay& display, const std::string& window)
{
    Subprocess geometry({findProgram("xdotool"), "getwindowgeometry", "--shell", window}, display.environment(), true);
    int width = 0;
    int height = 0;
    while (const auto line = geometry.readLine(10s)) {
        if (line->rfind("WIDTH=", 0) == 0)
            width = std::stoi(line->substr(6));
        if (line->rfind("HEIGHT=", 0) == 0)
            height = std::stoi(line->substr(7));
    }
    return {width, height};
}

// How a user leaves the program: what is done to the running program (its window is up).
struct WayOut {
    const char* name;
    std::function<void(Subprocess& program, const testing::VirtualDisplay& display, const std::string& window)> leave;
    std::map<std::string, std::string> environment; // added to the program's for this way
    bool endsByItself = false; // the program may end before its window is seen
};

void clickQuit(Subprocess&, const testing::VirtualDisplay& display, const std::string& window)
{
    // The footer's Quit button is the last in its row, at the window's lower right corner.
    const auto [width, height] = windowSize(display, window);
    Subprocess click({findProgram("xdotool"), "mousemove", "--window", window, std::to_string(width - 28),
                         std::to_string(height - 16), "click", "1"},
        display.environment());
    EXPECT_EQ(click.waitForExit(10s), 0);
}

// Runs the program until the window is up, leaves it, and waits for it to end; its status and what it
// wrote on its standard error.
std::pair<std::optional<int>, std::string> runAndLeave(const Home& home, const testing::VirtualDisplay& display,
    const std::map<std::string, std::string>& session, const WayOut& way)
{
    auto environment = home.environment;
    for (const auto& entries : {display.environment(), session, way.environment}) {
        for (const auto& [name, value] : entries) {
            environment[name] = value;
        }
    }
    environment["QT_QPA_PLATFORM"] = "xcb";
    std::filesystem::remove(home.log);
    Subprocess program({"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", testing::quillfenProgram, home.log}, environment);
    std::string window;
    const bool shown = waitUntil(
        [&] {
            window = mainWindow(display);
            return !window.empty() || !program.running();
        },
        90s);
    if (way.endsByItself && !program.running()) {
        return {program.waitForExit(10s), readFile(home.log)};
    }
    if (!shown || window.empty()) {
        ADD_FAILURE() << "the main window did not show";
        program.kill(SIGKILL);
        return {program.waitForExit(10s), readFile(home.log)};
    }
    // The window is there for a moment, as a user would see it before leaving.
    std::this_thread::sleep_for(1500ms);
    way.leave(program, display, window);
    return {program.waitForExit(60s), readFile(home.log)};
}

TEST(LeavingTheProgramJourneyTest, EveryWayOutKeepsTheWorkOfEveryModule)
{
    ASSERT_TRUE(fileExists(testing::quillfenProgram)) << "build the quillfen target first";
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "ffmpeg", "pulseaudio"}) {
        ASSERT_FALSE(findProgram(tool).empty()) << tool << " is missing; tools/install-deps installs it";
    }
    REQUIRE_KEYRING_DAEMON();
    testing::ensureShellTestApplication();
    testing::TestKeyring keyring; // its bus is this test's session bus
    ASSERT_TRUE(keyring.ready());
    testing::PrivateSoundServer sound(findProgram("pulseaudio"), {false, true});
    ASSERT_TRUE(sound.ready());
    const std::map<std::string, std::string> session{
        {"DBUS_SESSION_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS")}, {"PULSE_SERVER", sound.address()}};
    testing::VirtualDisplay display;
    ASSERT_TRUE(display.ready());

    const auto signal = [](int number) {
        return
            [number](Subprocess& program, const testing::VirtualDisplay&, const std::string&) { program.kill(number); };
    };
    const std::vector<WayOut> ways = {
        {"the main window's Quit", clickQuit, {}},
        {"the main window's Quit pressed as soon as it shows", [](auto&, auto&, auto&) {},
            {{"QUILLFEN_UI_TEST_PRESS", "quit"}}, true},
        {"SIGTERM", signal(SIGTERM), {}},
        {"SIGINT (Ctrl+C in its terminal)", signal(SIGINT), {}},
        // Ending a session, logind stops its scope with SIGTERM followed at once by SIGHUP.
        {"the session ending",
            [](Subprocess& program, const testing::VirtualDisplay&, const std::string&) {
                program.kill(SIGTERM);
                program.kill(SIGHUP);
            },
            {}},
    };
    const WayOut again{"started again and ended", signal(SIGTERM), {}};
    for (const WayOut& way : ways) {
        SCOPED_TRACE(way.name);
        Home home;
        const Work work = makeWork(home);
        const auto [status, log] = runAndLeave(home, display, session, way);
        EXPECT_EQ(status, std::optional<int>(0)) << log;
        {
            SCOPED_TRACE("after leaving");
            expectWork(home, work);
        }
        const auto [againStatus, againLog] = runAndLeave(home, display, session, again);
        EXPECT_EQ(againStatus, std::optional<int>(0)) << againLog;
        {
            SCOPED_TRACE("after the next start");
            expectWork(home, work);
        }
    }
}

} // namespace
} // namespace quillfen
