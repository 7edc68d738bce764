// Journeys through the built program (the test build, under the sanitizers) as the user's session ends
// under it: the system shuts down (the login manager's PrepareForShutdown on the system bus, here
// python-dbusmock's logind on a private bus) or the user logs out through the X session manager (XSMP: a
// session manager in this test that asks the program to save itself for a shutdown and then to die).
// The program runs on a virtual display in a scratch home that holds an earlier session's work (a video
// project of two clips, a note, a larger text); after each run the work is read back, value for value,
// by the program's own readers, and once more after the program was started again and ended.

#include "ProgramTestSupport.h"
#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/SettingsFolders.h"
#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "ShellTestSupport.h"
#include "core/Iso8601.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestMediaFiles.h"

#include <gtest/gtest.h>

// The session manager's library, whose headers define Bool, Status, True and False (this file is a unit
// of its own).
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <QImage>

#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace quillfen {
namespace session_ending_journey {
namespace {

using namespace std::chrono_literals;
using testing::findProgram;
using testing::readFile;
using testing::ScopedEnvironment;
using testing::Subprocess;
using testing::TemporaryDirectory;

// A command line's word, quoted for the shell.
std::string quoted(const std::string& word)
{
    std::string text = "'";
    for (const char c : word) {
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text + "'";
}

// What the command `arguments` prints on its standard output, once it ended.
std::string outputOf(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& word : arguments) {
        line += quoted(word) + " ";
    }
    return testing::run(line).second;
}

// A scratch home and the earlier session's work in it, written by the program's own stores.
struct HomeWithWork {
    TemporaryDirectory folder;
    std::string config = folder.file("config") + "/com.quillfen.Halvane";
    std::string data = folder.file("data") + "/com.quillfen.Halvane";
    std::string log = folder.file("program.log");
    VideoEditorSavedProject project;
    std::string note = "Bring the tide tables\nReturn the lens";

    HomeWithWork()
    {
        for (const std::string& own : {data, config}) {
            std::filesystem::create_directories(own);
            std::filesystem::permissions(own, std::filesystem::perms::owner_all);
        }
        const ScopedEnvironment home("HOME", folder.path());
        const ScopedEnvironment dataHome("XDG_DATA_HOME", folder.file("data"));
        const ScopedEnvironment configHome("XDG_CONFIG_HOME", folder.file("config"));
        const std::string source = folder.file("pier.mp4");
        Subprocess ffmpeg({findProgram("ffmpeg"), "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x90:rate=25",
            "-t", "2", "-pix_fmt", "yuv420p", source});
        EXPECT_EQ(ffmpeg.waitForExit(60s), 0) << "ffmpeg made no video";
        project = VideoEditorSavedProject::empty("Pier", *parseIso8601("2026-11-03T08:00:00Z"));
        Uuid::Bytes id{};
        id[0] = 0x7a;
        project.id = Uuid(id);
        for (int i = 0; i < 2; ++i) {
            VideoEditorSavedClip clip;
            id[15] = static_cast<std::uint8_t>(1 + i);
            clip.id = Uuid(id);
            clip.sourcePath = source;
            clip.title = i == 0 ? "pier" : "pier, later";
            clip.sourceDuration = 2;
            clip.trimStart = i == 0 ? 0 : 0.75;
            clip.trackID = project.tracks->front().id;
            clip.timelineStart = i * 2.0;
            project.clips.push_back(clip);
        }
        EXPECT_TRUE(VideoEditorProjectStore(*VideoEditorModel::defaultProjectDirectory(data))
                        .save(VideoEditorProjectArchive{1, project.id, {project}}));
        auto settings = SettingsStore::open(SettingsStore::standardDomain, config);
        EXPECT_TRUE(settings.ok());
        SettingsStore& store = *settings.value();
        store.setValue("automaticallyMatchesSystemWallpaperAppearance", false);
        store.setValue("halvaneHasShownWallpaperRecommendation", true);
        store.setValue("desktopNote", note);
        store.setValue("appFontSize", std::string(rawValue(AppFontSize::large)));
        EXPECT_TRUE(store.synchronize());
    }

    // The work as the program's readers find it.
    void expectWork() const
    {
        const ScopedEnvironment home("HOME", folder.path());
        const ScopedEnvironment dataHome("XDG_DATA_HOME", folder.file("data"));
        const ScopedEnvironment configHome("XDG_CONFIG_HOME", folder.file("config"));
        const ScopedEnvironment cacheHome("XDG_CACHE_HOME", folder.file("cache"));
        auto settings = SettingsStore::open(SettingsStore::standardDomain, config);
        ASSERT_TRUE(settings.ok());
        AppModelServices services = testing::isolatedModelServices(std::make_shared<SystemClock>(), data);
        services.defaults = std::shared_ptr<SettingsStore>(std::move(settings).value());
        services.audioSystem = std::make_shared<FakeAudioSystem>();
        auto model = std::make_unique<AppModel>(std::move(services));
        auto& chat = dynamic_cast<AIChatSessionModel&>(model->aiChatSession());
        testing::runEventsWhile([&] { return chat.isLoadingHistory.peek(); });
        const auto archive
            = decodeVideoEditorProjectArchive(readFile(model->videoEditor().projectStore()->archivePath()));
        ASSERT_TRUE(archive.ok()) << archive.error();
        EXPECT_EQ(archive.value().activeProjectID, project.id);
        ASSERT_EQ(archive.value().projects.size(), 1u);
        const VideoEditorSavedProject& saved = archive.value().projects.front();
        EXPECT_EQ(saved.name, project.name);
        ASSERT_EQ(saved.clips.size(), project.clips.size());
        for (std::size_t i = 0; i < saved.clips.size(); ++i) {
            EXPECT_EQ(saved.clips[i].id, project.clips[i].id);
            EXPECT_EQ(saved.clips[i].sourcePath, project.clips[i].sourcePath);
            EXPECT_EQ(saved.clips[i].title, project.clips[i].title);
            EXPECT_DOUBLE_EQ(saved.clips[i].trimStart, project.clips[i].trimStart);
            EXPECT_EQ(saved.clips[i].timelineStart, project.clips[i].timelineStart);
        }
        EXPECT_EQ(model->videoEditor().clips.peek().size(), 2u);
        EXPECT_EQ(model->desktopNote.peek(), note);
        EXPECT_EQ(model->appFontSize.peek(), AppFontSize::large);
        model.reset();
        TaskHandle::drain(5s);
    }
};

// A run of the program in `home` on `display`, with `extra` in its environment.
class ProgramRun {
public:
    ProgramRun(const HomeWithWork& home, const testing::VirtualDisplay& display,
        const std::map<std::string, std::string>& extra)
        : m_home(home)
        , m_display(display)
    {
        auto environment = testing::isolatedProgramEnvironment(home.folder);
        environment["DISPLAY"] = display.name();
        environment["QT_QPA_PLATFORM"] = "xcb";
        for (const auto& [name, value] : extra) {
            environment[name] = value;
        }
        std::filesystem::remove(home.log);
        m_program = std::make_unique<Subprocess>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", testing::quillfenProgram, home.log},
            environment);
    }

    Subprocess& program() { return *m_program; }
    std::string log() const { return testing::fileExists(m_home.log) ? readFile(m_home.log) : std::string(); }

    // Whether the program's main window is on the screen and drawn: its dashboard's cards, not the black
    // of a window mapped before its first frame. The screen is kept in `picture`.
    bool windowShows(const std::string& picture) const
    {
        if (!windowMapped() || !testing::captureWindow(m_display, findProgram("import"), "root", picture)) {
            return false;
        }
        const QImage screen(QString::fromStdString(picture));
        std::set<QRgb> colours;
        for (int y = 0; y < screen.height(); y += 16) {
            for (int x = 0; x < screen.width(); x += 16) {
                colours.insert(screen.pixel(x, y));
            }
        }
        return colours.size() > 24;
    }

    bool windowMapped() const
    {
        return outputOf({"env", "DISPLAY=" + m_display.name(), findProgram("xwininfo"), "-root", "-tree"})
                   .find("(\"quillfen\"")
            != std::string::npos;
    }

private:
    const HomeWithWork& m_home;
    const testing::VirtualDisplay& m_display;
    std::unique_ptr<Subprocess> m_program;
};

// Starts the program again on the same home and ends it with SIGTERM: the work is still there after it.
void startAgainAndEnd(const HomeWithWork& home, const testing::VirtualDisplay& display)
{
    ProgramRun again(home, display, {});
    EXPECT_TRUE(testing::waitUntil(
        [&] { return !again.program().running() || again.windowShows(home.folder.file("screen.png")); }, 120s));
    ASSERT_TRUE(again.program().running()) << again.log();
    again.program().kill(SIGTERM);
    EXPECT_EQ(again.program().waitForExit(90s), std::optional<int>(0)) << again.log();
    SCOPED_TRACE("after the next start");
    home.expectWork();
}

// --- the login manager ---

// The login manager's answer to `method` of its Manager (gdbus's text), on the bus at `address`.
std::string callLogind(const std::string& address, const std::vector<std::string>& method)
{
    std::vector<std::string> arguments{findProgram("gdbus"), "call", "--address", address, "--dest",
        "org.freedesktop.login1", "--object-path", "/org/freedesktop/login1", "--method"};
    arguments.insert(arguments.end(), method.begin(), method.end());
    return outputOf(arguments);
}

bool holdsShutdownDelay(const std::string& address)
{
    return callLogind(address, {"org.freedesktop.login1.Manager.ListInhibitors"})
               .find("('shutdown', 'Zentrova', 'Keeping the open work', 'delay'")
        != std::string::npos;
}

// --- the X session manager ---

// A session manager of one session (XSMP over ICE, on a local socket only): it takes the clients that
// register and asks them, on the test's word, to save themselves and to die.
class SessionManager {
public:
    SessionManager()
    {
        // A client that goes away is an error on its connection, which the library's own handler answers by
        // ending this process.
        m_previousIOErrorHandler = IceSetIOErrorHandler([](IceConn) {});
        char error[256] = {};
        if (!SmsInitialize("quillfen-test", "1.0", newClient, this, acceptLocal, sizeof(error), error)) {
            ADD_FAILURE() << "no session manager: " << error;
            return;
        }
        if (!IceListenForConnections(&m_listenerCount, &m_listeners, sizeof(error), error)) {
            ADD_FAILURE() << "the session manager cannot listen: " << error;
            return;
        }
        for (int i = 0; i < m_listenerCount; ++i) {
            IceSetHostBasedAuthProc(m_listeners[i], acceptLocal);
            char* address = IceGetListenConnectionString(m_listeners[i]);
            // Only the local socket is given to the program: nothing comes over the network.
            if (address != nullptr && std::strncmp(address, "local/", 6) == 0 && m_address.empty()) {
                m_address = address;
            }
            std::free(address);
        }
    }
    ~SessionManager()
    {
        for (IceConn connection : m_connections) {
            IceSetShutdownNegotiation(connection, False);
            IceCloseConnection(connection);
        }
        if (m_listeners != nullptr) {
            IceFreeListenObjs(m_listenerCount, m_listeners);
        }
        IceSetIOErrorHandler(m_previousIOErrorHandler);
    }

    // SESSION_MANAGER for the program.
    const std::string& address() const { return m_address; }
    bool clientRegistered() const { return m_client != nullptr; }
    bool saveDone() const { return m_saveDone; }
    bool saveSucceeded() const { return m_saveSucceeded; }
    bool clientClosed() const { return m_closed; }

    // Handles what has come from the clients and the new connections, for up to `wait`.
    void serve(std::chrono::milliseconds wait)
    {
        std::vector<pollfd> fds;
        for (int i = 0; i < m_listenerCount; ++i) {
            fds.push_back({IceGetListenConnectionNumber(m_listeners[i]), POLLIN, 0});
        }
        for (IceConn connection : m_connections) {
            fds.push_back({IceConnectionNumber(connection), POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), static_cast<int>(wait.count())) <= 0) {
            return;
        }
        const std::vector<IceConn> connections = m_connections;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) {
                continue;
            }
            if (i < static_cast<std::size_t>(m_listenerCount)) {
                IceAcceptStatus status;
                if (IceConn connection = IceAcceptConnection(m_listeners[i], &status)) {
                    m_connections.push_back(connection);
                }
                continue;
            }
            IceConn connection = connections[i - m_listenerCount];
            if (IceConnectionStatus(connection) == IceConnectPending) {
                IceProcessMessages(connection, nullptr, nullptr);
                continue;
            }
            if (IceProcessMessages(connection, nullptr, nullptr) == IceProcessMessagesIOError) {
                IceSetShutdownNegotiation(connection, False);
                IceCloseConnection(connection);
                std::erase(m_connections, connection);
                m_closed = true;
            }
        }
    }

    bool serveUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            serve(50ms);
        }
        return true;
    }

    // The logout: the client is asked to save its work and state for the session's end, letting it ask
    // the user (a program with nothing to ask does not).
    void saveYourselfForShutdown()
    {
        m_saveDone = false;
        SmsSaveYourself(m_client, SmSaveBoth, True, SmInteractStyleAny, False);
    }
    void die() { SmsDie(m_client); }

private:
    static Bool acceptLocal(char* hostName) { return hostName != nullptr && std::strncmp(hostName, "local/", 6) == 0; }

    static Status newClient(SmsConn, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks, char**)
    {
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
            | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
            | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
            | SmsGetPropertiesProcMask;
        callbacks->register_client = {registerClient, data};
        callbacks->interact_request = {[](SmsConn c, SmPointer, int) { SmsInteract(c); }, data};
        callbacks->interact_done = {[](SmsConn, SmPointer, Bool) {}, data};
        callbacks->save_yourself_request = {[](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}, data};
        callbacks->save_yourself_phase2_request = {[](SmsConn c, SmPointer) { SmsSaveYourselfPhase2(c); }, data};
        callbacks->save_yourself_done = {[](SmsConn, SmPointer state, Bool success) {
                                             auto* self = static_cast<SessionManager*>(state);
                                             self->m_saveDone = true;
                                             self->m_saveSucceeded = success;
                                         },
            data};
        callbacks->close_connection = {[](SmsConn c, SmPointer state, int count, char** reasons) {
                                           SmFreeReasons(count, reasons);
                                           auto* self = static_cast<SessionManager*>(state);
                                           if (c == self->m_client) {
                                               self->m_client = nullptr;
                                           }
                                           self->m_closed = true;
                                           SmsCleanUp(c);
                                       },
            data};
        callbacks->set_properties = {[](SmsConn, SmPointer, int count, SmProp** properties) {
                                         for (int i = 0; i < count; ++i) {
                                             SmFreeProperty(properties[i]);
                                         }
                                         std::free(properties);
                                     },
            data};
        callbacks->delete_properties = {[](SmsConn, SmPointer, int count, char** names) {
                                            for (int i = 0; i < count; ++i) {
                                                std::free(names[i]);
                                            }
                                            std::free(names);
                                        },
            data};
        callbacks->get_properties = {[](SmsConn c, SmPointer) { SmsReturnProperties(c, 0, nullptr); }, data};
        return 1;
    }

    static Status registerClient(SmsConn connection, SmPointer data, char* previousID)
    {
        auto* manager = static_cast<SessionManager*>(data);
        std::free(previousID);
        char* id = SmsGenerateClientID(connection);
        if (id == nullptr) {
            id = static_cast<char*>(std::malloc(32));
            std::strcpy(id, "1quillfen-test-client");
        }
        SmsRegisterClientReply(connection, id); // the reply copies the ID
        std::free(id);
        manager->m_client = connection;
        return 1;
    }

    IceIOErrorHandler m_previousIOErrorHandler = nullptr;
    int m_listenerCount = 0;
    IceListenObj* m_listeners = nullptr;
    std::vector<IceConn> m_connections;
    std::string m_address;
    SmsConn m_client = nullptr;
    bool m_saveDone = false;
    bool m_saveSucceeded = false;
    bool m_closed = false;
};

class SessionEndingJourneyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(artifacts);
        ASSERT_TRUE(testing::fileExists(testing::quillfenProgram)) << "build the quillfen target first";
        for (const char* tool : {"Xvfb", "openbox", "ffmpeg", "xwininfo", "gdbus", "import"}) {
            ASSERT_FALSE(findProgram(tool).empty()) << tool << " is missing; tools/install-deps installs it";
        }
        // The program's readers run on this process's event loop.
        testing::ensureShellTestApplication();
        display = std::make_unique<testing::VirtualDisplay>();
        ASSERT_TRUE(display->ready());
    }

    std::unique_ptr<testing::VirtualDisplay> display;
    const std::string artifacts = QUILLFEN_BINARY_DIR + "/test-artifacts";
};

TEST_F(SessionEndingJourneyTest, TheSystemShuttingDownEndsTheProgramWithTheWorkKept)
{
    testing::PrivateBus systemBus;
    ASSERT_TRUE(systemBus.ok());
    Subprocess logind({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"},
        {{"DBUS_SYSTEM_BUS_ADDRESS", systemBus.address()}});
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            return callLogind(systemBus.address(), {"org.freedesktop.login1.Manager.ListInhibitors"}).find('[')
                != std::string::npos;
        },
        20s))
        << "the login manager did not come up";

    HomeWithWork home;
    {
        ProgramRun run(home, *display, {{"DBUS_SYSTEM_BUS_ADDRESS", systemBus.address()}});
        // The screen as the shutdown finds it.
        const std::string picture = artifacts + "/session-ending-before-shutdown.png";
        // The program holds its delay lock on the shutdown once it runs.
        EXPECT_TRUE(testing::waitUntil(
            [&] {
                return !run.program().running()
                    || (run.windowShows(picture) && holdsShutdownDelay(systemBus.address()));
            },
            120s))
            << run.log();
        ASSERT_TRUE(run.program().running()) << run.log();

        const std::string emitted = callLogind(systemBus.address(),
            {"org.freedesktop.DBus.Mock.EmitSignal", "org.freedesktop.login1.Manager", "PrepareForShutdown", "b",
                "[<true>]"});
        EXPECT_EQ(emitted, "()\n");
        EXPECT_EQ(run.program().waitForExit(90s), std::optional<int>(0)) << run.log();
        EXPECT_NE(run.log().find("The system is shutting down"), std::string::npos) << run.log();
        EXPECT_FALSE(holdsShutdownDelay(systemBus.address())) << "the lock went with the program";
    }
    {
        SCOPED_TRACE("after the shutdown");
        home.expectWork();
    }
    startAgainAndEnd(home, *display);
}

TEST_F(SessionEndingJourneyTest, LoggingOutThroughTheSessionManagerEndsTheProgramWithTheWorkKept)
{
    SessionManager manager;
    ASSERT_FALSE(manager.address().empty()) << "the session manager has no local socket";

    HomeWithWork home;
    {
        ProgramRun run(home, *display, {{"SESSION_MANAGER", manager.address()}});
        const std::string picture = artifacts + "/session-ending-before-logout.png";
        EXPECT_TRUE(manager.serveUntil(
            [&] { return !run.program().running() || (manager.clientRegistered() && run.windowShows(picture)); }, 120s))
            << run.log();
        ASSERT_TRUE(run.program().running()) << run.log();
        ASSERT_TRUE(manager.clientRegistered()) << "the program did not register with the session manager";

        manager.saveYourselfForShutdown();
        EXPECT_TRUE(manager.serveUntil([&] { return manager.saveDone() || !run.program().running(); }, 60s))
            << run.log();
        EXPECT_TRUE(manager.saveSucceeded());
        ASSERT_TRUE(run.program().running()) << "the program ended before it was told to\n" << run.log();
        manager.die();
        EXPECT_TRUE(manager.serveUntil([&] { return !run.program().running(); }, 90s)) << run.log();
        EXPECT_EQ(run.program().waitForExit(10s), std::optional<int>(0)) << run.log();
    }
    {
        SCOPED_TRACE("after the logout");
        home.expectWork();
    }
    startAgainAndEnd(home, *display);
}

} // namespace
} // namespace session_ending_journey
} // namespace quillfen
