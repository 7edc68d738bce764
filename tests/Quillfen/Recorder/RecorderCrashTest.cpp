#include "Quillfen/Recorder/AudioRecordingLibrary.h"
#include "Quillfen/Recorder/AudioRecordingSessionWriter.h"
#include "tests/Quillfen/Recorder/RecorderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

// A recording process killed at random moments: the next start-up scan recovers the session with
// every second of audio up to one second before the kill, and the headers on disk never lag the data
// by more than about a second.

namespace quillfen::recorder_crash_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* rootVariable = "QUILLFEN_RECORDER_CRASH_ROOT";
constexpr std::size_t chunkFrames = 4800; // 0.1 s at 48,000 Hz
constexpr std::size_t chunkBytes = chunkFrames * 2 * 2;
constexpr std::size_t secondBytes = 48000 * 2 * 2;

// Sample i of a source (counted over the whole recording) is i mod 32,749, plus the source's offset.
std::int16_t expectedSample(std::uint64_t index, int offset)
{
    return static_cast<std::int16_t>(index % 32749 - offset);
}

RecorderPCMChunk patternChunk(std::uint64_t firstSample, int offset)
{
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(chunkBytes);
    for (std::size_t i = 0; i < chunkBytes / 2; ++i) {
        const auto value = static_cast<std::uint16_t>(expectedSample(firstSample + i, offset));
        (*bytes)[2 * i] = static_cast<std::uint8_t>(value);
        (*bytes)[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return RecorderPCMChunk{bytes, 48000, 2};
}

// The child: records two sources in real time and says how many chunks of each
// it has handed to the writer, until it is killed.
TEST(RecorderCrashTest, ChildRecordsUntilKilled)
{
    const char* root = std::getenv(rootVariable);
    if (!root)
        GTEST_SKIP() << "run by RecoversEverySecondBeforeAKill";
    auto writer = AudioRecordingSessionWriter::create(
        root, {AudioRecorderSource::audioInput, AudioRecorderSource::systemAudio}, [](const std::string& message) {
            std::printf("failure %s\n", message.c_str());
            std::fflush(stdout);
        });
    ASSERT_TRUE(writer.ok());
    for (std::uint64_t chunk = 0;; ++chunk) {
        writer.value()->enqueue(patternChunk(chunk * chunkBytes / 2, 0), AudioRecorderSource::audioInput);
        writer.value()->enqueue(patternChunk(chunk * chunkBytes / 2, 7), AudioRecorderSource::systemAudio);
        std::printf("%llu\n", static_cast<unsigned long long>(chunk + 1));
        std::fflush(stdout);
        std::this_thread::sleep_for(100ms);
    }
}

// How many whole leading samples of `data` follow the pattern.
std::uint64_t matchingSamples(const std::string& data, int offset)
{
    std::uint64_t i = 0;
    for (; 2 * i + 1 < data.size(); ++i) {
        std::int16_t value = 0;
        std::memcpy(&value, data.data() + 2 * i, 2);
        if (value != expectedSample(i, offset))
            break;
    }
    return i;
}

TEST(RecorderCrashTest, RecoversEverySecondBeforeAKill)
{
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round + 1));
        testing::TemporaryDirectory root;
        testing::Subprocess child({"/proc/self/exe", "--gtest_filter=RecorderCrashTest.ChildRecordsUntilKilled"},
            {{rootVariable, root.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}}, true);
        ASSERT_TRUE(child.started());
        const int target = std::uniform_int_distribution<int>(4, 30)(random);
        int enqueued = 0;
        while (enqueued < target) {
            // The first line waits for the child's start, which a sanitized program on a busy machine
            // can take many seconds over.
            const auto line = child.readLine(enqueued == 0 ? 60s : 10s);
            ASSERT_TRUE(line) << "the child stopped reporting";
            ASSERT_EQ(line->rfind("failure", 0), std::string::npos) << *line;
            if (!line->empty() && std::isdigit(static_cast<unsigned char>((*line)[0])))
                enqueued = std::stoi(*line);
        }
        child.kill(SIGKILL);
        ASSERT_TRUE(child.waitForExit(10s));

        std::string folder;
        for (const auto& entry : fs::directory_iterator(root.path()))
            folder = entry.path().string();
        ASSERT_FALSE(folder.empty());
        for (const char* part : {"audio-input-part-001.wav", "system-audio-part-001.wav"}) {
            const std::string before = recorder_test::fileBytes(folder + "/" + part);
            ASSERT_GE(before.size(), 44u) << part;
            const std::uint64_t payload = before.size() - 44;
            EXPECT_LE(payload - recorder_test::le32(before, 40), secondBytes + chunkBytes)
                << part << ": the header on disk lags by at most a second (and the chunk being written)";
        }

        const auto recordings = AudioRecordingLibrary::loadRecordings(root.path(), Date::now());
        ASSERT_EQ(recordings.size(), 1u);
        EXPECT_EQ(recordings[0].status, AudioRecordingStatus::recovered);
        EXPECT_EQ(recordings[0].sources,
            (std::vector<AudioRecorderSource>{AudioRecorderSource::systemAudio, AudioRecorderSource::audioInput}));
        const std::uint64_t mustHave = enqueued > 10 ? std::uint64_t(enqueued - 10) * chunkBytes : 0;
        for (const auto& [part, offset] :
            {std::pair{"audio-input-part-001.wav", 0}, {"system-audio-part-001.wav", 7}}) {
            const std::string after = recorder_test::fileBytes(folder + "/" + part);
            const std::uint32_t dataBytes = recorder_test::le32(after, 40);
            EXPECT_EQ(dataBytes, (after.size() - 44) / 4 * 4) << part << ": repaired to the whole frames on disk";
            EXPECT_GE(dataBytes, mustHave) << part << ": " << enqueued << " chunks were handed over";
            EXPECT_EQ(matchingSamples(after.substr(44, dataBytes), offset), dataBytes / 2)
                << part << ": the recovered audio is the recorded audio";
        }
    }
}

} // namespace quillfen::recorder_crash_test
