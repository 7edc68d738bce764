/*
 * Runs the now-playing client and service against a mock media player on a private D-Bus bus, so
 * that no player of the user's session takes part. The player is a Python process; gdbus, started
 * afresh for each call, changes its properties, reads its log of method calls and plays a stranger
 * on the bus. Its signals reach the client through Qt's event loop, so waits for them process
 * events in each poll. The tests follow an item from the player's properties to the service, with
 * artwork from a file or a local HTTP server, and commands the other way.
 */
#include "VisualizerTestSupport.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Visualizer/SystemNowPlayingService.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>

// The now-playing client against a media player on a private session bus (a dbusmock peer).

namespace quillfen::system_now_playing_mpris_test {

using namespace std::chrono_literals;
using testing::Subprocess;

using visualizer_testing::application;

// One line of a method call on the bus at `address`, through gdbus; empty when it fails.
std::string call(const std::string& address, const std::vector<std::string>& arguments)
{
    // The address is given outright, so gdbus talks to the private bus whatever session bus the
    // environment names.
    std::vector<std::string> argv{"/usr/bin/gdbus", "call", "--address", address};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Subprocess gdbus(argv, {}, true);
    // gdbus prints a method's reply on one line, so the first line is the whole answer. The wait
    // for the exit keeps one call from running on into the next.
    const auto line = gdbus.readLine(5s);
    gdbus.waitForExit(5s);
    return line.value_or("");
}

std::string calls(const std::string& address)
{
    // The mock's log of the method calls it received. An empty log still prints as a non-empty
    // reply, so an empty string means that the player did not answer. The tests use that to see
    // whether it is up.
    return call(address,
        {"--dest", "org.mpris.MediaPlayer2.quillfentest", "--object-path", "/org/mpris/MediaPlayer2", "--method",
            "org.freedesktop.DBus.Mock.GetCalls"});
}

TEST(SystemNowPlayingMPRISTest, ShowsThePlayersTrackAndSendsItTheCommands)
{
    application();
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    testing::TemporaryDirectory folder;
    const std::string cover = folder.file("cover.png");
    testing::writeFile(cover, "PNG bytes of the cover");
    // In a raw string the \n stays a backslash and an n, which JSON then reads as a newline. The
    // title so reaches the client with blanks around it, and the album as an empty string.
    const std::string parameters = R"({"title": "  Night Drive\n", "artist": "Aoi", "album": "", "art_url": "file://)"
        + cover + R"(", "status": "Playing"})";
    // The environment puts the player on the private bus; without the variable it would look for
    // the user's session.
    Subprocess player({"/usr/bin/python3", "-m", "dbusmock", "--template",
                          std::string(QUILLFEN_SOURCE_DIR) + "/tests/peers/mpris_player_template.py", "-p", parameters},
        {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    ASSERT_TRUE(testing::waitUntil([&] { return !calls(bus.address()).empty(); }, 20s))
        << "the media player did not come up";

    SystemNowPlayingClient client(bus.address());
    // Commands go to the player that a fetch has picked. The player is up already, so the refusal
    // here comes from the missing fetch.
    EXPECT_FALSE(client.sendCommand(SystemNowPlayingClient::nextTrackCommand)) << "no player picked yet";
    const auto item = QCoro::waitFor(client.fetchItem());
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->title, "Night Drive");
    EXPECT_EQ(item->artist, "Aoi");
    // The player sent an empty album, which counts as none.
    EXPECT_EQ(item->album, std::nullopt);
    EXPECT_EQ(item->isPlaying, true);
    ASSERT_TRUE(item->artworkData.has_value());
    EXPECT_EQ(item->artworkData->toStdString(), "PNG bytes of the cover");

    EXPECT_TRUE(client.sendCommand(SystemNowPlayingClient::togglePlayPauseCommand));
    EXPECT_TRUE(client.sendCommand(SystemNowPlayingClient::nextTrackCommand));
    EXPECT_TRUE(client.sendCommand(SystemNowPlayingClient::previousTrackCommand));
    // A player is picked by now, so the refusal is due to the number, which is none of the
    // client's commands.
    EXPECT_FALSE(client.sendCommand(7));
    std::string log;
    // The commands may still be on their way when sendCommand returns. Previous was sent last, so
    // once it is in the log the two before it should be there as well.
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            log = calls(bus.address());
            return log.find("Previous") != std::string::npos;
        },
        10s));
    // Positions in the printed log stand for the order of arrival. The quotes make the search
    // match a whole method name.
    const auto playPause = log.find("'PlayPause'");
    const auto next = log.find("'Next'");
    const auto previous = log.find("'Previous'");
    ASSERT_NE(playPause, std::string::npos) << log;
    ASSERT_NE(next, std::string::npos) << log;
    EXPECT_LT(playPause, next);
    EXPECT_LT(next, previous);
}

// A player started on `bus` from the template with `parameters` (JSON); false when it did not come up.
std::unique_ptr<Subprocess> startPlayer(const testing::PrivateBus& bus, const std::string& parameters)
{
    // The caller owns the process through the pointer, and letting go of it takes the player off
    // the bus.
    auto player = std::make_unique<Subprocess>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--template",
            std::string(QUILLFEN_SOURCE_DIR) + "/tests/peers/mpris_player_template.py", "-p", parameters},
        std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    // On a timeout the process is dropped and null returned, which the callers assert against.
    if (!testing::waitUntil([&] { return !calls(bus.address()).empty(); }, 20s))
        return nullptr;
    return player;
}

// Calls one of the player's methods, whose changes it tells of with PropertiesChanged.
void callPlayer(const std::string& address, const std::string& method, const std::vector<std::string>& arguments)
{
    // The reply is not looked at, so a call that fails shows up later, as a change that does not
    // arrive.
    std::vector<std::string> argv{"--dest", "org.mpris.MediaPlayer2.quillfentest", "--object-path",
        "/org/mpris/MediaPlayer2", "--method", method};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    call(address, argv);
}

TEST(SystemNowPlayingMPRISTest, FollowsWhatThePlayersTellAndDownloadsTheirArtworkOnce)
{
    application();
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    testing::LoopbackHttpPeer artServer;
    ASSERT_TRUE(artServer.listening());
    // Serves a small cover, one that is a single byte over the client's limit, and 404 for the
    // rest.
    artServer.setHandler([](const testing::RecordedHttpRequest& request) {
        testing::PeerResponse response;
        response.headers = {{"Content-Type", "image/png"}};
        if (request.target == "/cover.png")
            response.body = "PNG bytes of the downloaded cover";
        else if (request.target == "/huge.png")
            response.body = std::string(SystemNowPlayingClient::maximumArtworkBytes + 1, 'x');
        else
            response.status = 404;
        return response;
    });
    // Counts the requests the server has recorded for one target, which tells a new download from
    // artwork that was kept.
    const auto downloads = [&](const std::string& target) {
        return std::count_if(artServer.requests().begin(), artServer.requests().end(),
            [&](const testing::RecordedHttpRequest& request) { return request.target == target; });
    };

    SystemNowPlayingService service(
        std::make_unique<SystemNowPlayingClient>(bus.address(), std::make_shared<NetworkHttpTransport>()),
        std::make_shared<SystemClock>());
    auto monitoring = TaskHandle::start([&](CancellationToken token) { return service.monitor(token); });
    // Changes arrive through the event loop, so each poll processes events before it looks at the
    // item.
    const auto until = [&](const std::function<bool(const std::optional<SystemNowPlayingItem>&)>& holds) {
        return testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return holds(service.item.peek());
            },
            20s);
    };
    // A few turns of the loop let the monitor make its first fetch, which finds a bus without
    // players.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(service.isAvailable());

    // The player's arrival is told by the bus: nothing polls for it.
    auto player = startPlayer(bus,
        R"({"title": "Night Drive", "artist": "Aoi", "art_url": ")" + artServer.baseUrl()
            + R"(/cover.png", "status": "Playing"})");
    ASSERT_NE(player, nullptr) << "the media player did not come up";
    // Waits for the artwork as well as the track, since it needs a download of its own.
    ASSERT_TRUE(until([](const auto& item) { return item && item->artworkData; }))
        << "the player's arrival and its artwork were not seen";
    EXPECT_EQ(service.item.peek()->title, "Night Drive");
    EXPECT_EQ(service.item.peek()->artworkData->toStdString(), "PNG bytes of the downloaded cover");

    // The mock sets the property and sends PropertiesChanged. The values are in GVariant text
    // form, where the angle brackets wrap a variant.
    callPlayer(bus.address(), "org.freedesktop.DBus.Mock.UpdateProperties",
        {"org.mpris.MediaPlayer2.Player", "{'PlaybackStatus': <'Paused'>}"});
    // isPlaying is optional, and an empty optional does not equal false, so an unknown status
    // would not pass as paused.
    ASSERT_TRUE(until([](const auto& item) { return item && item->isPlaying == false; }));
    EXPECT_EQ(service.item.peek()->artworkData->toStdString(), "PNG bytes of the downloaded cover");
    callPlayer(bus.address(), "org.freedesktop.DBus.Mock.UpdateProperties",
        {"org.mpris.MediaPlayer2.Player", "{'PlaybackStatus': <'Playing'>}"});
    ASSERT_TRUE(until([](const auto& item) { return item && item->isPlaying == true; }));
    EXPECT_EQ(service.item.peek()->artworkData->toStdString(), "PNG bytes of the downloaded cover")
        << "the kept artwork is there for every later change";
    EXPECT_EQ(downloads("/cover.png"), 1) << "the same address is not downloaded again";

    // Artwork beyond the bound is left out; the track still shows.
    callPlayer(
        bus.address(), "org.mpris.MediaPlayer2.Player.ChangeTrack", {"Second", artServer.baseUrl() + "/huge.png"});
    // The track must come through although its cover is turned down. The count below shows that
    // the cover was asked for and not merely skipped.
    ASSERT_TRUE(until([](const auto& item) { return item && item->title == "Second"; }));
    EXPECT_EQ(service.item.peek()->artworkData, std::nullopt);
    EXPECT_EQ(downloads("/huge.png"), 1);

    // The player's leaving is told too.
    player.reset();
    EXPECT_TRUE(until([](const auto& item) { return !item.has_value(); })) << "the player's leaving was not seen";
    monitoring.cancel();
    // The monitor works on the service, a local of this test, so it gets a few turns to see the
    // cancellation before the locals go.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(SystemNowPlayingMPRISTest, WithoutPlayersThereIsNoItem)
{
    application();
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    SystemNowPlayingClient client(bus.address());
    EXPECT_EQ(QCoro::waitFor(client.fetchItem()), std::nullopt);
    EXPECT_FALSE(client.sendCommand(SystemNowPlayingClient::togglePlayPauseCommand));

    // Nor without a bus at all.
    testing::TemporaryDirectory nowhere;
    // The folder is new and empty, so there is no socket at this path and the connection fails.
    // The fetch must then answer with no item, as it does on a bus without players.
    SystemNowPlayingClient unreachable("unix:path=" + nowhere.file("no-bus"));
    EXPECT_EQ(QCoro::waitFor(unreachable.fetchItem()), std::nullopt);
}

// Only a player tells of its changes: the same signal from a program that owns no player's name, sent
// to everyone or to each connection alone, wakes nothing; the player's own change, sent after it, does.
TEST(SystemNowPlayingMPRISTest, ChangesAreTakenOnlyFromThePlayers)
{
    application();
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    auto player = startPlayer(bus, R"({"title": "Night Drive", "status": "Playing"})");
    ASSERT_NE(player, nullptr) << "the media player did not come up";
    SystemNowPlayingClient client(bus.address());
    int changes = 0;
    ASSERT_TRUE(client.watchChanges([&] { ++changes; }));
    // Once the client follows the player, its changes are told.
    const auto toldWithin = [&](int count) {
        // Waits until at least this many changes have been told since the counter was last reset.
        return testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return changes >= count;
            },
            20s);
    };
    bool paused = false;
    // The client may not follow the player yet when watchChanges returns, and a change sent too
    // early would be missed. So a change is sent again and again until one is told. The status
    // flips on each try, because setting it to the value it has would be no change.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            paused = !paused;
            callPlayer(bus.address(), "org.freedesktop.DBus.Mock.UpdateProperties",
                {"org.mpris.MediaPlayer2.Player",
                    paused ? "{'PlaybackStatus': <'Paused'>}" : "{'PlaybackStatus': <'Playing'>}"});
            for (int i = 0; i < 20; ++i) {
                QCoreApplication::processEvents();
            }
            return changes > 0;
        },
        20s));
    // Counts from zero again. A change from one of the tries above may still be on its way and be
    // counted after this.
    changes = 0;

    // gdbus, as a program that owns no player's name, to everyone and to each connection on the bus.
    const auto strangerSends = [&](const std::string& destination) {
        std::vector<std::string> argv{"/usr/bin/gdbus", "emit", "--address", bus.address(), "--object-path",
            "/org/mpris/MediaPlayer2", "--signal", "org.freedesktop.DBus.Properties.PropertiesChanged",
            "'org.mpris.MediaPlayer2.Player'", "{'PlaybackStatus': <'Playing'>}", "@as []"};
        // Without a destination the signal is a broadcast; with one it goes to that connection
        // alone.
        if (!destination.empty()) {
            argv.insert(argv.end(), {"--dest", destination});
        }
        Subprocess gdbus(argv);
        // True only for exit code 0. A run that does not end in time gives no code and so counts
        // as failed.
        return gdbus.waitForExit(10s) == std::optional<int>(0);
    };
    const std::string names = call(bus.address(),
        {"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
            "org.freedesktop.DBus.ListNames"});
    std::vector<std::string> connections;
    // Unique connection names begin with a colon, so a quote followed by a colon marks one, and
    // names such as 'org.freedesktop.DBus' are passed over. In [':1.0', ':1.12'] the first match
    // is at 1 and the closing quote at 6, so 6 - 1 - 1 = 4 characters are taken from 2: ":1.0".
    for (std::size_t at = names.find("':"); at != std::string::npos; at = names.find("':", at + 1)) {
        connections.push_back(names.substr(at + 1, names.find('\'', at + 1) - at - 1));
    }
    ASSERT_FALSE(connections.empty()) << names;
    constexpr int strangersRounds = 5;
    // Five rounds, each a broadcast and one signal for each connection. The broadcasts alone, if
    // told one by one, would take the count well past the 2 allowed below.
    for (int round = 0; round < strangersRounds; ++round) {
        ASSERT_TRUE(strangerSends({}));
        for (const std::string& connection : connections) {
            ASSERT_TRUE(strangerSends(connection));
        }
    }
    // The opposite of the status last set, so this is a real change. It is sent after the
    // stranger's last signal, so waiting for it also gives those signals time to arrive.
    callPlayer(bus.address(), "org.freedesktop.DBus.Mock.UpdateProperties",
        {"org.mpris.MediaPlayer2.Player",
            paused ? "{'PlaybackStatus': <'Playing'>}" : "{'PlaybackStatus': <'Paused'>}"});
    ASSERT_TRUE(toldWithin(1));
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    // The player's own change (and at most one of the tries before it, told late).
    EXPECT_LE(changes, 2) << "the stranger's signals are not taken";
    // The callback counts into a local that is destroyed before the client, so the watch ends
    // first.
    client.stopWatching();
}

} // namespace quillfen::system_now_playing_mpris_test
