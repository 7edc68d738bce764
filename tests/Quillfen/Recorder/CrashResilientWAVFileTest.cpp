/*
 * Creates WAV files in temporary folders, appends 16-bit PCM to them and reads the raw bytes back,
 * so what counts is the state on disk and not only what the object reports. The data size at
 * offset 40 is compared with the real file length, since the gap between them is the audio a
 * reader trusting the header would miss after a crash. Failures come from a shared file-operations
 * object whose switches a test turns on and off between calls on the same file.
 */
#include "Quillfen/Recorder/CrashResilientWAVFile.h"
#include "Quillfen/Recorder/RecorderSystemError.h"
#include "tests/Quillfen/Recorder/RecorderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

#include <filesystem>

// The WAV part file: its header, the once-a-second checkpoint and what failures leave behind.

namespace quillfen::wav_file_test {

using recorder_test::fileBytes;
using recorder_test::le16;
using recorder_test::le32;

TEST(CrashResilientWAVFileTest, NewFileIsAnEmptyCanonicalHeader)
{
    testing::TemporaryDirectory folder;
    auto file = CrashResilientWAVFile::create(folder.file("a.wav"), 44100, 3);
    ASSERT_TRUE(file.ok()) << file.error();
    const std::string bytes = fileBytes(folder.file("a.wav"));
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own 8-byte prefix, so a 44-byte file with no audio says 36.
    EXPECT_EQ(le32(bytes, 4), 36u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 16u);
    EXPECT_EQ(le16(bytes, 20), 1u);
    EXPECT_EQ(le16(bytes, 22), 3u);
    EXPECT_EQ(le32(bytes, 24), 44100u);
    EXPECT_EQ(le32(bytes, 28), 44100u * 3 * 2);
    // One frame is 3 channels of 2 bytes, and the byte rate above is that 6 times 44100.
    EXPECT_EQ(le16(bytes, 32), 6u);
    EXPECT_EQ(le16(bytes, 34), 16u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(le32(bytes, 40), 0u);
}

TEST(CrashResilientWAVFileTest, HeaderCapsTheSizesAndRefusesFormatsItCannotDescribe)
{
    const auto capped = wavHeader(5'000'000'000ULL, 48000, 2);
    ASSERT_TRUE(capped);
    std::string bytes(capped->begin(), capped->end());
    // The RIFF size is the data size plus 36 and must also fit 32 bits, so the data size stops at
    // 4294967295 - 36.
    EXPECT_EQ(le32(bytes, 40), 4294967259u);
    EXPECT_EQ(le32(bytes, 4), 4294967295u);
    // 32768 channels make a 65536-byte frame, one more than the field holds; the byte rate,
    // 3145728000, would still fit, so only the alignment can refuse it.
    EXPECT_FALSE(wavHeader(0, 48000, 32768)) << "block alignment beyond 16 bits";
    EXPECT_FALSE(wavHeader(0, 4'000'000'000u, 2)) << "byte rate beyond 32 bits";
}

// The header on disk trails the data by less than a second of audio at every moment, and the first
// checkpoint comes with the append that reaches one second.
TEST(CrashResilientWAVFileTest, CheckpointsOncePerSecondOfAudio)
{
    struct Case {
        std::uint32_t rate;
        std::uint16_t channels;
        // Counted in bytes, not samples or frames.
        std::size_t append;
        int appendsToCheckpoint;
    };
    // The first case passes 192000 bytes per second on append 47 (192512 bytes); the second lands
    // exactly on 88200 at append 20, so reaching the second is enough.
    for (const Case c : {Case{48000, 2, 4096, 47}, Case{44100, 1, 4410, 20}}) {
        testing::TemporaryDirectory folder;
        auto made = CrashResilientWAVFile::create(folder.file("a.wav"), c.rate, c.channels);
        ASSERT_TRUE(made.ok());
        auto& file = *made.value();
        const auto chunk = recorder_test::countingChunk(c.append, c.rate, c.channels);
        ASSERT_TRUE(file.append(chunk.pcm16Interleaved->data(), 0).ok());
        EXPECT_EQ(file.dataBytes(), 0u) << "an empty append changes nothing";
        for (int i = 1; i <= c.appendsToCheckpoint; ++i) {
            ASSERT_TRUE(file.append(chunk.pcm16Interleaved->data(), c.append).ok());
            const std::string bytes = fileBytes(folder.file("a.wav"));
            EXPECT_LE(bytes.size() - 44 - le32(bytes, 40), file.bytesPerSecond());
            if (i < c.appendsToCheckpoint) {
                EXPECT_EQ(le32(bytes, 40), 0u) << "append " << i;
                EXPECT_EQ(file.bytesSinceCheckpoint(), i * c.append);
            }
        }
        // The count restarts at zero without carrying the 512 bytes over, because the checkpoint
        // covered them too.
        EXPECT_EQ(file.bytesSinceCheckpoint(), 0u);
        EXPECT_EQ(le32(fileBytes(folder.file("a.wav")), 40), c.append * c.appendsToCheckpoint);
        // This append leaves the header behind the data again, so the sizes below match only if
        // close writes a last checkpoint.
        ASSERT_TRUE(file.append(chunk.pcm16Interleaved->data(), c.append).ok());
        ASSERT_TRUE(file.close().ok());
        const std::string bytes = fileBytes(folder.file("a.wav"));
        EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);
        EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
    }
}

// A failure the user can act on is said in the program's own words; any other gives the system's words
// quoted after the program's, never run into its sentence.
TEST(CrashResilientWAVFileTest, ASystemErrorIsSaidInTheProgramsWords)
{
    struct Case {
        int code;
        std::string expected;
    };
    for (const Case& c : {Case{ENOSPC, "The file could not be written: the disk is full."},
             Case{EROFS, "The file could not be written: the disk is read-only."},
             Case{EBADF,
                 std::string("The file could not be written (the system says “") + std::strerror(EBADF) + "”)."}})
        EXPECT_EQ(recorderSystemMessage("The file could not be written", c.code), c.expected);
}

TEST(CrashResilientWAVFileTest, FailuresKeepWhatWasWrittenAndRetryTheCheckpoint)
{
    testing::TemporaryDirectory folder;
    auto operations = std::make_shared<recorder_test::FailingFileOperations>();

    operations->failCreate = true;
    auto refused = CrashResilientWAVFile::create(folder.file("a.wav"), 8000, 1, operations);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The recording file could not be created: the disk is full.");
    operations->failCreate = false;

    auto made = CrashResilientWAVFile::create(folder.file("a.wav"), 8000, 1, operations);
    ASSERT_TRUE(made.ok());
    auto& file = *made.value();
    const auto chunk = recorder_test::countingChunk(16000);

    // 8000 bytes are half a second here, so no checkpoint is due and the refusal comes from the
    // write itself.
    operations->failAppend = true;
    EXPECT_FALSE(file.append(chunk.pcm16Interleaved->data(), 8000).ok());
    EXPECT_EQ(file.dataBytes(), 0u) << "a failed write counts nothing";
    operations->failAppend = false;

    operations->failSync = true;
    // At 16000 bytes per second this append makes a checkpoint due. A failed result therefore does
    // not mean the audio is missing: appending the same bytes again would double them.
    EXPECT_FALSE(file.append(chunk.pcm16Interleaved->data(), 16000).ok()) << "the checkpoint fails";
    EXPECT_EQ(file.dataBytes(), 16000u) << "the bytes were written and counted";
    EXPECT_EQ(file.bytesSinceCheckpoint(), 16000u) << "the checkpoint is still owed";
    operations->failSync = false;
    ASSERT_TRUE(file.append(chunk.pcm16Interleaved->data(), 2).ok());
    EXPECT_EQ(file.bytesSinceCheckpoint(), 0u) << "the next append checkpoints again";
    // 16000 + 2: the refused 8000 bytes left no trace.
    EXPECT_EQ(le32(fileBytes(folder.file("a.wav")), 40), 16002u);

    // Too little for a checkpoint, so the header stays at 16002 until the close.
    ASSERT_TRUE(file.append(chunk.pcm16Interleaved->data(), 100).ok());
    operations->failClose = true;
    EXPECT_FALSE(file.close().ok());
    const std::string bytes = fileBytes(folder.file("a.wav"));
    EXPECT_EQ(bytes.size(), 44u + 16102u) << "nothing written is lost";
    EXPECT_EQ(le32(bytes, 40), 16102u) << "the checkpoint before the close reached the disk";
}

} // namespace quillfen::wav_file_test
