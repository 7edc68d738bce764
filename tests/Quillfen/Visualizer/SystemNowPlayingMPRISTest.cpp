#include "VisualizerTestSupport.h"

#include "Quillfen/Visualizer/SystemNowPlayingService.h"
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
    std::vector<std::string> argv{"/usr/bin/gdbus", "call", "--address", address};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Subprocess gdbus(argv, {}, true);
    const auto line = gdbus.readLine(5s);
    gdbus.waitForExit(5s);
    return line.value_or("");
}

std::string calls(const std::string& address)
{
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
    const std::string parameters = R"({"title": "  Night Drive\n", "artist": "Aoi", "album": "", "art_url": "file://)"
        + cover + R"(", "status": "Playing"})";
    Subprocess player({"/usr/bin/python3", "-m", "dbusmock", "--template",
                          std::string(QUILLFEN_SOURCE_DIR) + "/tests/peers/mpris_player_template.py", "-p", parameters},
        {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    ASSERT_TRUE(testing::waitUntil([&] { return !calls(bus.address()).empty(); }, 20s))
        << "the media player did not come up";

    SystemNowPlayingClient client(bus.address());
    EXPECT_FALSE(client.sendCommand(SystemNowPlayingClient::nextTrackCommand)) << "no player picked yet";
    const auto item = QCoro::waitFor(client.fetchItem());
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->title, "Night Drive");
    EXPECT_EQ(item->artist, "Aoi");
    EXPECT_EQ(item->album, std::nullopt);
    EXPECT_EQ(item->isPlaying, true);
    ASSERT_TRUE(item->artworkData.has_value());
    EXPECT_EQ(item->artworkData->toStdString(), "PNG bytes of the cover");

    EXPECT_TRUE(client.sendCommand(SystemNowPlayingClient::togglePlayPauseCommand));
    EXPECT_TRUE(client.sendCommand(SystemNowPlayingClient::nextTrackCommand));
    EXPECT_TRUE(client.sendCommand(SystemNowPlayingClient::previousTrackCommand));
    EXPECT_FALSE(client.sendCommand(7));
    std::string log;
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            log = calls(bus.address());
            return log.find("Previous") != std::string::npos;
        },
        10s));
    const auto playPause = log.find("'PlayPause'");
    const auto next = log.find("'Next'");
    const auto previous = log.find("'Previous'");
    ASSERT_NE(playPause, std::string::npos) << log;
    ASSERT_NE(next, std::string::npos) << log;
    EXPECT_LT(playPause, next);
    EXPECT_LT(next, previous);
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
    SystemNowPlayingClient unreachable("unix:path=" + nowhere.file("no-bus"));
    EXPECT_EQ(QCoro::waitFor(unreachable.fetchItem()), std::nullopt);
}

} // namespace quillfen::system_now_playing_mpris_test
