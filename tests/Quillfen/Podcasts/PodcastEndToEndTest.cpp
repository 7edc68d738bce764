// Search, subscription, feed and playback end to end: a loopback peer plays the directory, the
// publisher's feed and its audio (spoken by espeak-ng at test time, served with byte ranges), and the
// episode plays through a private PulseAudio server with a null sink.
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Podcasts/PodcastCatcherModel.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TestSkips.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quillfen::podcast_end_to_end_test {

using namespace std::chrono_literals;

// Runs the event loop until `condition` holds or `timeout` passes.
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero timeout. The limit is checked between rounds of events, so one slow handler can carry
    // the wait past it.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Starts a coroutine task from plain test code and drives the event loop until it ends. The task's
// result is dropped, so tests read the outcome from the model. It returns void because ASSERT_TRUE
// leaves through a bare return.
template <typename T> void run(QCoro::Task<T> task)
{
    bool done = false;
    // The lambda takes the task and the flag as parameters and captures nothing: parameters are
    // kept in the coroutine's frame, while captures would die with the temporary lambda at the end
    // of this statement.
    auto waiter = [](QCoro::Task<T> inner, bool* flag) -> QCoro::Task<> {
        co_await inner;
        *flag = true;
    }(std::move(task), &done);
    ASSERT_TRUE(spinUntil([&] { return done; }, 30s));
}

// Points libpulse at a server for the life of the object.
class ServerAddress {
public:
    explicit ServerAddress(const std::string& address)
    {
        // The old value is copied into a string because the pointer from getenv may no longer hold
        // once setenv changes the variable.
        if (const char* old = std::getenv("PULSE_SERVER")) {
            m_previous = old;
        }
        ::setenv("PULSE_SERVER", address.c_str(), 1);
    }
    // A variable that was not set before is removed again, since setting it to an empty string
    // would leave it present in the environment.
    ~ServerAddress()
    {
        if (m_previous) {
            ::setenv("PULSE_SERVER", m_previous->c_str(), 1);
        } else {
            ::unsetenv("PULSE_SERVER");
        }
    }

private:
    // Empty when the variable was not set at construction, which is not the same as set to an
    // empty string.
    std::optional<std::string> m_previous;
};

// The audio, or an answer for one byte range of it.
testing::PeerResponse audioResponse(const std::string& audio, const testing::RecordedHttpRequest& request)
{
    const auto range = request.header("Range");
    if (!range || range->rfind("bytes=", 0) != 0) {
        return {200, {{"Content-Type", "audio/wav"}, {"Accept-Ranges", "bytes"}}, audio};
    }
    // Parsing stops at the dash, so "bytes=400-" gives 400. An end position is not read: the
    // answer runs to the end of the audio, and Content-Range says so.
    const std::size_t start = std::stoull(range->substr(6));
    // A start equal to the size is already past the last byte. Empty audio also ends here, which
    // keeps the size() - 1 below from wrapping around.
    if (start >= audio.size()) {
        return {416, {{"Content-Range", "bytes */" + std::to_string(audio.size())}}, ""};
    }
    // The last position in Content-Range is inclusive: 1000 bytes asked for from 400 give "bytes
    // 400-999/1000" and a body of 600 bytes.
    return {206,
        {{"Content-Type", "audio/wav"}, {"Accept-Ranges", "bytes"},
            {"Content-Range",
                "bytes " + std::to_string(start) + "-" + std::to_string(audio.size() - 1) + "/"
                    + std::to_string(audio.size())}},
        audio.substr(start)};
}

TEST(PodcastEndToEndTest, SearchSubscribeAndPlayThroughTheSoundServer)
{
    const std::string espeak = testing::findProgram("espeak-ng");
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (espeak.empty() || pulseaudio.empty()) {
        SKIP_WITHOUT_PEER() << "espeak-ng and pulseaudio are needed to make and play the episode";
    }
    testing::ensureCoreApplication();
    testing::TemporaryDirectory scratch;
    const std::string wav = scratch.file("episode.wav");
    testing::Subprocess speaker({espeak, "-s", "150", "-w", wav,
        "Welcome to the loopback show. This episode was spoken by a machine for a test. It talks for a while so that "
        "the player has something to play, to seek in and to finish. Thank you for listening to the end."});
    ASSERT_EQ(speaker.waitForExit(60s), 0);
    std::ifstream file(wav, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string audio((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // At the 44100 bytes a second used for the length below, this is a little over 2.2 s of sound,
    // enough to play past one second and to seek to 1.5 s before the end.
    ASSERT_GT(audio.size(), 100000u);

    testing::LoopbackHttpPeer peer;
    ASSERT_TRUE(peer.listening());
    const std::string base = peer.baseUrl();
    peer.setHandler([&](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
        if (request.target.rfind("/search?", 0) == 0) {
            return {200, {},
                R"({"resultCount":1,"results":[{"collectionId":77,"collectionName":"Loopback Show","artistName":"Tests",)"
                R"("feedUrl":")"
                    + base + R"(/feed.xml","artworkUrl100":")" + base + R"(/cover.png"}]})"};
        }
        if (request.target == "/feed.xml") {
            // The feed's title differs from the directory's "Loopback Show", so the checks after
            // subscribing can tell which of the two was kept.
            return {200, {{"Content-Type", "application/rss+xml"}},
                "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Loopback Show (feed)</title>"
                "<item><title>Spoken episode</title><guid>spoken-1</guid><pubDate>Mon, 01 Jan 2024 10:00:00 "
                "GMT</pubDate>"
                "<enclosure url=\""
                    + base + "/episode.wav\" type=\"audio/wav\"/></item></channel></rss>"};
        }
        if (request.target == "/episode.wav") {
            return audioResponse(audio, request);
        }
        return {404, {}, "{}"};
    });

    testing::PrivateSoundServer server(pulseaudio, {false, true});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    // Set before the sound system is built, so that its connection goes to the private server and
    // not to the desktop's.
    ServerAddress address(server.address());
    auto sound = std::make_shared<PulseAudioSystem>();
    ASSERT_TRUE(testing::waitUntil([&] { return !sound->devices(AudioDeviceDirection::output).empty(); }, 10s));

    auto defaults = SettingsStore::inMemory();
    auto client = std::make_shared<PodcastClient>(std::make_shared<NetworkHttpTransport>(), base);
    auto model = std::make_unique<PodcastCatcherModel>(defaults.get(), client, makeAudioFilePodcastPlayer(sound));

    run(model->search("loopback"));
    ASSERT_EQ(model->searchResults.peek().size(), 1u) << model->errorMessage.peek().value_or("");
    const PodcastSearchResult result = model->searchResults.peek()[0];
    // The country depends on the machine's locale, so the expected address is built with the
    // client's own helper.
    EXPECT_EQ(peer.requests().front().target,
        "/search?term=loopback&media=podcast&entity=podcast&country=" + PodcastClient::regionCode(QLocale::system())
            + "&limit=8");
    // The counter is raised first and its new value handed to subscribe, so the call carries the
    // model's current generation.
    const auto generation = ++model->feedOperationGeneration;
    run(model->subscribe(result.feedURL, result.title, result.author, result.artworkURL, generation));
    ASSERT_EQ(model->episodes.peek().size(), 1u) << model->errorMessage.peek().value_or("");
    EXPECT_EQ(model->subscriptions.peek()[0].title, "Loopback Show");
    const auto stored = defaults->readData("podcastSubscriptions");
    ASSERT_TRUE(stored.found());
    EXPECT_EQ(settingsDataString(*stored.value),
        R"([{"id":")" + base + R"(/feed.xml","title":"Loopback Show","author":"Tests","feedURL":")" + base
            + R"(/feed.xml","artworkURL":")" + base + R"(/cover.png"}])");

    model->play(model->episodes.peek()[0]);
    ASSERT_TRUE(spinUntil([&] { return model->duration.peek() > 0; }, 20s)) << "the length of the stream is loaded";
    const double length = model->duration.peek();
    // For example, 441044 bytes less 44 leave 441000, which at 44100 bytes a second make 10 s.
    EXPECT_NEAR(length, static_cast<double>(audio.size() - 44) / (22050 * 2), 0.5);
    ASSERT_TRUE(spinUntil([&] { return model->currentTime.peek() >= 1.0; }, 20s))
        << "the position advances as the sink plays";
    EXPECT_TRUE(model->isPlaying.peek());

    // Pause holds the position; a seek asks the publisher for a byte range; the end stops playback.
    model->togglePlayback();
    const double held = model->currentTime.peek();
    QElapsedTimer pause;
    pause.start();
    // Time itself is the condition. Events keep running meanwhile, so a late position update would
    // show up in the exact comparison that follows.
    spinUntil([&] { return pause.elapsed() > 700; }, 2s);
    EXPECT_EQ(model->currentTime.peek(), held);
    // Only the last 1.5 s remain to play, so the end comes well within the wait below.
    model->seek(length - 1.5);
    EXPECT_TRUE(std::any_of(peer.requests().begin(), peer.requests().end(),
        [](const testing::RecordedHttpRequest& request) { return request.header("Range").has_value(); }));
    model->togglePlayback();
    ASSERT_TRUE(spinUntil([&] { return !model->isPlaying.peek(); }, 20s)) << "the episode ends";
    EXPECT_NEAR(model->currentTime.peek(), length, 0.6);
    EXPECT_TRUE(model->currentEpisode.peek()) << "the episode stays current at its end";

    // A relaunch resumes where playback stood.
    model->seek(2);
    model->togglePlayback();
    // Taken while playback runs, so the state records both the position and that it was playing.
    const PodcastRestartState state = model->restartState();
    EXPECT_TRUE(state.wasPlaying);
    model.reset();
    // The second model gets the same settings store and a new player, so its one subscription can
    // only come from what the first model stored.
    model = std::make_unique<PodcastCatcherModel>(defaults.get(), client, makeAudioFilePodcastPlayer(sound));
    EXPECT_EQ(model->subscriptions.peek().size(), 1u);
    model->restore(state);
    // Half a second beyond the saved position shows that playback moves on by itself after
    // restore, without another toggle.
    ASSERT_TRUE(spinUntil([&] { return model->currentTime.peek() >= state.currentTime + 0.5; }, 20s));
    EXPECT_TRUE(model->isPlaying.peek());
    model->stop();
    model.reset();
}

} // namespace quillfen::podcast_end_to_end_test
