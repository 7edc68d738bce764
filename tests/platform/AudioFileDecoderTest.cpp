/*
 * Decodes and plays WAV tones that the tests write themselves, so that length, pitch and frame
 * counts can be worked out beforehand. One helper writes a tone and another drains a decoder and
 * returns the number of frames it gave. The player tests pull sound from a fake audio system
 * inside their polling loops, and so set the pace of playback themselves. The network test writes
 * a playlist that names a listening socket on the loopback address, opens it in several ways, and
 * then counts the connections that arrived.
 */
#include "platform/Audio/AudioFileDecoder.h"
#include "platform/Audio/AudioFileFormat.h"
#include "platform/Audio/AudioFilePlayer.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "platform/Video/VideoMedia.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillfen::audio_file_decoder_test {

// A 16-bit PCM WAV file of a sine tone, written by the test.
std::string writeTone(const std::string& path, int rate, int channels, double seconds, double frequency)
{
    const auto frames = static_cast<std::uint32_t>(std::lround(rate * seconds));
    std::string data;
    for (std::uint32_t f = 0; f < frames; ++f) {
        // The peak of 16000 is about half the 16-bit range, so rounding cannot overflow the
        // sample.
        const auto value = static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * M_PI * frequency * f / rate)));
        for (int c = 0; c < channels; ++c)
            data.append(reinterpret_cast<const char*>(&value), 2);
    }
    // The bytes go out in the machine's own order, which matches the little-endian RIFF format on
    // a little-endian machine.
    const auto put32 = [](std::string& s, std::uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [](std::string& s, std::uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
    std::string header = "RIFF";
    // The RIFF size leaves out its own eight bytes, so the 44-byte header counts as 36. Half a
    // second of stereo at 8000 Hz is 4000 frames or 16000 bytes, giving 16036.
    put32(header, static_cast<std::uint32_t>(36 + data.size()));
    header += "WAVEfmt ";
    put32(header, 16);
    // Format 1 is uncompressed PCM.
    put16(header, 1);
    put16(header, static_cast<std::uint16_t>(channels));
    put32(header, static_cast<std::uint32_t>(rate));
    // Bytes per second: 48000 Hz with two channels of two bytes gives 192000.
    put32(header, static_cast<std::uint32_t>(rate * channels * 2));
    put16(header, static_cast<std::uint16_t>(channels * 2));
    put16(header, 16);
    header += "data";
    put32(header, static_cast<std::uint32_t>(data.size()));
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the path is returned.
    std::ofstream(path, std::ios::binary) << header << data;
    return path;
}

// Reads to the end in steps of up to 1000 frames and returns the count in frames, not samples.
// With `kept`, the samples are appended to it interleaved.
std::size_t readAll(AudioFileDecoder& decoder, std::vector<float>* kept = nullptr)
{
    std::vector<float> buffer(1000 * static_cast<std::size_t>(decoder.channels()));
    std::size_t total = 0;
    for (;;) {
        const auto read = decoder.read(buffer.data(), 1000);
        EXPECT_TRUE(read.ok());
        // Zero frames mark the end. A failed read also leaves the loop, after the expectation
        // above has recorded it.
        if (!read.ok() || read.value() == 0)
            return total;
        // Two samples are kept for each frame, so a caller that passes `kept` must have opened the
        // decoder with two channels.
        if (kept)
            kept->insert(kept->end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read.value() * 2));
        total += read.value();
    }
}

TEST(AudioFileDecoderTest, DecodesToTheRequestedRateWithDurationAndSeek)
{
    testing::TemporaryDirectory folder;
    const auto path = writeTone(folder.file("tone.wav"), 44100, 1, 2.0, 441);
    auto opened = AudioFileDecoder::open(path, 48000, 2);
    ASSERT_TRUE(opened.ok()) << opened.error();
    auto& decoder = *opened.value();
    EXPECT_NEAR(decoder.duration(), 2.0, 0.001);
    std::vector<float> samples;
    // Two seconds at 48000 Hz are 96000 frames; the 64 frames of tolerance leave room for the
    // resampler's edges.
    EXPECT_NEAR(static_cast<double>(readAll(decoder, &samples)), 96000, 64);
    // Both channels carry the mono tone; 441 Hz crosses zero 882 times a second.
    int crossings = 0;
    // Indexes are interleaved samples, so this covers frames 4800 to 52800: exactly one second,
    // starting a tenth of a second in, away from the start of the tone.
    for (std::size_t i = 2 * 4800; i + 2 < 2 * 52800; i += 2) {
        EXPECT_EQ(samples[i], samples[i + 1]);
        crossings += (samples[i] < 0) != (samples[i + 2] < 0);
    }
    EXPECT_NEAR(crossings, 882, 2);

    ASSERT_TRUE(decoder.seek(1.5));
    EXPECT_NEAR(static_cast<double>(readAll(decoder)), 24000, 64) << "half a second is left";
    // The decoder has been read to its end by now, and a seek makes it readable again from the
    // start.
    ASSERT_TRUE(decoder.seek(0));
    EXPECT_NEAR(static_cast<double>(readAll(decoder)), 96000, 64);
}

TEST(AudioFileDecoderTest, RefusesOtherProtocolsAndMissingOrBrokenFiles)
{
    testing::TemporaryDirectory folder;
    const auto refused = AudioFileDecoder::open("ftp://127.0.0.1/tone.wav");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Only local files and http(s) addresses can be played.");
    EXPECT_FALSE(AudioFileDecoder::open(folder.file("absent.wav")).ok());
    // The name says WAV but the content does not, so opening has to fail on what is inside.
    std::ofstream(folder.file("noise.wav")) << "not audio at all";
    EXPECT_FALSE(AudioFileDecoder::open(folder.file("noise.wav")).ok());
    EXPECT_TRUE(AudioFileDecoder::open("file://" + writeTone(folder.file("t.wav"), 8000, 2, 0.5, 100)).ok());
}

// A TCP server on 127.0.0.1 that counts the connections made to it and closes each at once.
class ConnectionLog {
public:
    // The zeroed address asks the system for a free port, which getsockname then reads back. If a
    // step fails, port() stays 0 and no thread is started.
    ConnectionLog()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_socket, 16) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            for (;;) {
                const int peer = ::accept(m_socket, nullptr, nullptr);
                // Accept fails once the destructor has shut the socket down, and that ends the
                // thread.
                if (peer < 0)
                    return;
                // Counted before the close, so a client that sees its connection end knows it is
                // already in the count.
                ++m_connections;
                ::close(peer);
            }
        });
    }
    // The shutdown wakes the blocked accept, without which the join would hang. The descriptor is
    // closed after the join, so its number cannot be reused while the thread still needs it.
    ~ConnectionLog()
    {
        ::shutdown(m_socket, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_socket);
    }
    int port() const { return m_port; }
    // Every connection made before the call has been counted once the listener reports nothing pending.
    int connections() const { return m_connections; }

private:
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<int> m_connections{0};
};

TEST(AudioFileDecoderTest, ALocalFileNamingNetworkAddressesReachesNoNetwork)
{
    ConnectionLog server;
    ASSERT_NE(server.port(), 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(server.port());
    // A valid HLS playlist with two segments on the test's server, so a reader that followed it
    // would have to connect.
    const std::string playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                 "#EXTINF:10.0,\n"
        + address + "/segment.mp3\n#EXTINF:10.0,\n" + address + "/segment.ts\n#EXT-X-ENDLIST\n";
    testing::TemporaryDirectory folder;
    // The same text under three extensions, so that a choice by name and a choice by content are
    // both tried.
    for (const char* name : {"mix.mp3", "mix.m3u8", "clip.mov"})
        testing::writeFile(folder.file(name), playlist);

    for (const char* name : {"mix.mp3", "mix.m3u8"}) {
        (void)AudioFileDecoder::open(folder.file(name));
        (void)AudioFileDecoder::open("file://" + folder.file(name));
        (void)readAudioFileFormat(folder.file(name));
    }
    (void)AudioFileDecoder::openData(std::make_shared<const std::string>(playlist));
    const auto video = makeSystemVideoMedia();
    (void)video->probe(folder.file("clip.mov"));
    (void)video->openFrames(folder.file("clip.mov"));

    // A connection the opens made is in the listener's queue or counted by now; one more, made here,
    // is counted after it.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    ASSERT_EQ(::connect(probe, reinterpret_cast<sockaddr*>(&target), sizeof target), 0);
    char byte = 0;
    // Zero is the end of the stream. Connections are accepted in order, so those queued before
    // this one have been counted too.
    EXPECT_EQ(::read(probe, &byte, 1), 0) << "the server closes the connection";
    ::close(probe);
    EXPECT_EQ(server.connections(), 1) << "only the test's own connection reached the server";
}

TEST(AudioFilePlayerTest, PlaysSeeksAndFinishesThroughTheOutput)
{
    testing::TemporaryDirectory folder;
    const auto path = writeTone(folder.file("tone.wav"), 48000, 2, 1.0, 480);
    auto audio = std::make_shared<FakeAudioSystem>();
    AudioFilePlayer player(audio, "Test player");
    // Play returns a failure text, and nullopt when it started.
    EXPECT_TRUE(player.play().has_value()) << "nothing open";
    ASSERT_TRUE(player.open(path).ok());
    EXPECT_NEAR(player.duration(), 1.0, 0.001);
    ASSERT_EQ(player.play(), std::nullopt);
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            // The condition pulls sound itself on each poll, so playback advances as long as the
            // test waits.
            audio->pull(480, 480);
            return player.currentTime() > 0.05;
        },
        std::chrono::seconds(10)));
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(player.seek(0.9));
    // The new position shows at once, before any more sound is pulled.
    EXPECT_NEAR(player.currentTime(), 0.9, 1e-9);
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            audio->pull(4800, 480);
            return player.isFinished();
        },
        std::chrono::seconds(10)));
    EXPECT_NEAR(player.currentTime(), 1.0, 0.002);
    audio->pull(480, 480);
    for (const float sample : audio->lastLeft())
        EXPECT_EQ(sample, 0.0F) << "silence after the end";
    player.pause();
    EXPECT_FALSE(player.isPlaying());
}

TEST(AudioFilePlayerTest, ARequestedSeekReadsItsTargetAtOnceAndPlaysOnFromThere)
{
    testing::TemporaryDirectory folder;
    const auto path = writeTone(folder.file("tone.wav"), 48000, 2, 1.0, 480);
    auto audio = std::make_shared<FakeAudioSystem>();
    AudioFilePlayer player(audio, "Test player");
    ASSERT_TRUE(player.open(path).ok());
    ASSERT_EQ(player.play(), std::nullopt);
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            audio->pull(4800, 480);
            return player.isFinished();
        },
        std::chrono::seconds(10)));
    // Requested after the player has finished, so the request must also take back the finished
    // state.
    ASSERT_TRUE(player.requestSeek(0.25));
    EXPECT_NEAR(player.currentTime(), 0.25, 1e-9);
    EXPECT_FALSE(player.isFinished()) << "a pending seek is not the end";
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            audio->pull(480, 480);
            // Going from 0.25 to beyond 0.3 takes more than 2400 frames at 48000 Hz, so reporting
            // the target alone is not enough.
            return player.currentTime() > 0.3;
        },
        std::chrono::seconds(10)));
    EXPECT_TRUE(player.isPlaying());
}

} // namespace quillfen::audio_file_decoder_test
