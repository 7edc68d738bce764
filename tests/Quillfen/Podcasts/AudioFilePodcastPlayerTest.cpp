// The podcast player over the program's audio player, with a sound system whose output the test pulls.
#include "Quillfen/Podcasts/PodcastPlayer.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>

namespace quillfen::audio_file_podcast_player_test {

using namespace std::chrono_literals;

// One second of a 440 Hz tone, 48,000 Hz stereo, 16-bit PCM.
std::string writeTone(const std::string& path)
{
    // The header's sizes follow from these three values: 48,000 frames of two 2-byte samples make
    // 192,000 bytes of data, so the tone lasts exactly one second.
    const std::uint32_t rate = 48000;
    const std::uint16_t channels = 2;
    const std::uint32_t frames = rate;
    std::string data;
    for (std::uint32_t i = 0; i < frames; ++i) {
        // M_PI makes the whole product a double before the division, so the phase is not
        // truncated. The peak of 8000 fits 16 bits, and each channel gets the same sample.
        const auto sample = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
        for (int c = 0; c < channels; ++c) {
            data.append(reinterpret_cast<const char*>(&sample), 2);
        }
    }
    const auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    std::ofstream out(path, std::ios::binary);
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk and 8 of the
    // data chunk's head make 36, plus 192,000 of samples. The numbers go out in the machine's own
    // byte order, which has to be little-endian for a WAV file.
    out << "RIFF" << u32(36 + static_cast<std::uint32_t>(data.size())) << "WAVE"
        << "fmt " << u32(16) << u16(1) << u16(channels) << u32(rate) << u32(rate * channels * 2) << u16(channels * 2)
        << u16(16) << "data" << u32(static_cast<std::uint32_t>(data.size())) << data;
    // The stream closes as the function returns, so a caller can use the call inside an expression
    // and still open a whole file.
    return path;
}

std::optional<double> loadedDuration(PodcastPlayer& player, const std::shared_ptr<PodcastPlayerItem>& item)
{
    return testing::waitForTask(player.loadDuration(item));
}

TEST(AudioFilePodcastPlayer, PlaysFromARequestedPositionToTheEnd)
{
    testing::ensureCoreApplication();
    // Declared before the player and the item, so the folder outlives both.
    testing::TemporaryDirectory folder;
    auto audio = std::make_shared<FakeAudioSystem>();
    auto player = makeAudioFilePodcastPlayer(audio);
    auto item = player->makeItem("file://" + writeTone(folder.file("tone.wav")));
    player->replaceCurrentItem(item);
    player->seek(0.5);
    player->play();
    EXPECT_EQ(player->currentTime(), 0.5) << "the position reads a seek asked for while the item opens";
    EXPECT_GT(player->rate(), 0);
    const auto duration = loadedDuration(*player, item);
    ASSERT_TRUE(duration);
    EXPECT_NEAR(*duration, 1.0, 0.01);
    // Each poll pulls a little more sound. 0.6 lies past the requested 0.5 but well before the
    // end, so the rate can still be checked as running.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            audio->pull(480, 480);
            return player->currentTime() > 0.6;
        },
        10s));
    EXPECT_GT(player->rate(), 0);
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            audio->pull(4800, 480);
            return player->rate() == 0;
        },
        10s))
        << "the end stops the rate";
    EXPECT_NEAR(player->currentTime(), 1.0, 0.01);
    player->replaceCurrentItem(nullptr);
    EXPECT_EQ(player->currentTime(), 0);
}

TEST(AudioFilePodcastPlayer, AnItemThatCannotBeOpenedOrPlayedDoesNotPlay)
{
    testing::ensureCoreApplication();
    auto audio = std::make_shared<FakeAudioSystem>();
    auto player = makeAudioFilePodcastPlayer(audio);
    auto missing = player->makeItem("file:///nonexistent/quillfen-test/episode.wav");
    player->replaceCurrentItem(missing);
    player->play();
    // The rate can be above zero while an item is still opening, so it is read only after the
    // duration task has ended.
    EXPECT_FALSE(loadedDuration(*player, missing));
    EXPECT_EQ(player->rate(), 0);

    // Without a sound system nothing is fetched and nothing plays.
    auto silent = makeAudioFilePodcastPlayer(nullptr);
    auto item = silent->makeItem("https://unreachable.invalid/episode.mp3");
    silent->replaceCurrentItem(item);
    silent->play();
    EXPECT_FALSE(loadedDuration(*silent, item));
    EXPECT_EQ(silent->rate(), 0);
}

} // namespace quillfen::audio_file_podcast_player_test
