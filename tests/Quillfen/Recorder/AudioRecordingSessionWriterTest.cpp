/*
 * Drives a real session writer in a temporary folder, with file operations that can be told to
 * fail and with fixed clocks, and then reads the manifest and parts back from disk. Chunks handed
 * to enqueue are written later on the writer's queue, so the tests use onQueue as a barrier: it
 * returns once its block has run behind the chunks already waiting. The same call, given a block
 * that waits, holds the queue still so that a backlog can build up. Finishing writes what is left,
 * closes the session and gives the summary that is compared with the manifest.
 */
#include "Quillfen/Recorder/AudioRecordingSessionWriter.h"
#include "Quillfen/Recorder/AudioRecordingLibrary.h"
#include "tests/Quillfen/Recorder/RecorderTestSupport.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

// The session writer: its folder and manifests, the parts of each source, back-pressure and the one
// failure report of a session.

namespace quillfen::session_writer_test {

using recorder_test::countingChunk;
using recorder_test::fileBytes;
using recorder_test::le32;
namespace fs = std::filesystem;

// Reports can arrive on the thread that calls enqueue or from the writer's queue, hence the lock.
// all() hands out a copy, so a caller can look at it while more come in.
struct Reports {
    std::mutex mutex;
    std::vector<std::string> messages;
    void add(const std::string& message)
    {
        std::lock_guard lock(mutex);
        messages.push_back(message);
    }
    std::vector<std::string> all()
    {
        std::lock_guard lock(mutex);
        return messages;
    }
};

// Declare it before the writer: the failure callback holds a pointer to the fixture, and locals
// are destroyed in reverse order, so the writer then goes first.
struct WriterFixture {
    testing::TemporaryDirectory root;
    std::shared_ptr<recorder_test::FailingFileOperations> operations
        = std::make_shared<recorder_test::FailingFileOperations>();
    Reports reports;
    // Set it before make(), which copies it into the options; a later change doesn't reach a
    // writer that already exists.
    std::function<std::chrono::steady_clock::time_point()> monotonicNow; // the steady clock when empty

    std::shared_ptr<AudioRecordingSessionWriter> make(
        std::vector<AudioRecorderSource> sources = {AudioRecorderSource::audioInput, AudioRecorderSource::systemAudio})
    {
        AudioRecordingSessionWriter::Options options;
        options.operations = operations;
        // Start and id are fixed so that the folder's name can be checked letter by letter.
        options.now = [] { return Date::fromReference(794'000'000.0); };
        options.makeID = [] { return *Uuid::fromString("3f2a9c10-0000-4000-8000-000000000001"); };
        options.monotonicNow = monotonicNow;
        auto made = AudioRecordingSessionWriter::create(
            root.path(), std::move(sources), [this](const std::string& m) { reports.add(m); }, options);
        // An EXPECT, because the fatal ASSERT macros need a function returning void. A failure
        // comes back as a null pointer.
        EXPECT_TRUE(made.ok());
        return made.ok() ? std::move(made).value() : nullptr;
    }
};

TEST(AudioRecordingSessionWriterTest, CreatesTheFolderWithARecordingManifest)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    WriterFixture fixture;
    auto writer = fixture.make();
    ASSERT_TRUE(writer);
    // In UTC, 794'000'000 seconds after the reference date is 2026-02-28 19:33:20. The ending is
    // the first six digits of the id, in capitals. The zone is set above because the name would
    // otherwise vary with the machine's.
    EXPECT_EQ(fs::path(writer->folderURL()).filename(), "Zentrova Recording 2026-02-28_19-33-20 3F2A9C");
    const auto manifest = readAudioRecordingManifest(writer->folderURL());
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->status, AudioRecordingStatus::recording);
    EXPECT_FALSE(manifest->endedAt);
    EXPECT_EQ(manifest->requestedSources,
        (std::vector<AudioRecorderSource>{AudioRecorderSource::audioInput, AudioRecorderSource::systemAudio}));
    // This is the state a cut-off session leaves behind: still recording, with no end and no
    // tracks. The start-up scan recovers such a folder from its parts.
    EXPECT_TRUE(manifest->tracks.empty());
    const std::string text = fileBytes(writer->folderURL() + "/recording.json");
    EXPECT_NE(text.find("\"startedAt\": \"2026-02-28T19:33:20Z\""), std::string::npos) << text;
}

TEST(AudioRecordingSessionWriterTest, WritesEachSourceIntoNumberedPartsAndListsThemAtTheEnd)
{
    WriterFixture fixture;
    auto writer = fixture.make(
        {AudioRecorderSource::audioInput, AudioRecorderSource::systemAudio, AudioRecorderSource::secondAudioInput});
    writer->enqueue(countingChunk(0), AudioRecorderSource::audioInput); // nothing to write: no part
    writer->enqueue(countingChunk(4096), AudioRecorderSource::systemAudio);
    writer->enqueue(countingChunk(4096), AudioRecorderSource::audioInput);
    writer->enqueue(countingChunk(2000, 44100), AudioRecorderSource::audioInput); // rate change: part 2
    writer->enqueue(countingChunk(1000, 44100, 1), AudioRecorderSource::audioInput); // channels: part 3
    // Same format as the chunk before, so it joins part 3, which ends up with 1000 + 1000 bytes.
    writer->enqueue(countingChunk(1000, 44100, 1), AudioRecorderSource::audioInput);
    writer->enqueue(countingChunk(512, 16000, 1), AudioRecorderSource::secondAudioInput);
    // No barrier is needed first: finish lets the waiting chunks be written before it closes the
    // parts, or the sizes below would fall short.
    const AudioRecordingSummary summary = writer->finish(AudioRecordingStatus::complete);

    const auto manifest = readAudioRecordingManifest(writer->folderURL());
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->status, AudioRecordingStatus::complete);
    ASSERT_TRUE(manifest->endedAt);
    // In order of file name, not of arrival: system audio came first but is last here, and
    // "audio-input-2" precedes "audio-input-part" because a digit sorts before a letter. The empty
    // chunk used up no number, so the first input still starts at 001.
    const std::vector<AudioRecordingTrack> expected{
        {AudioRecorderSource::secondAudioInput, "audio-input-2-part-001.wav", 16000, 1, 512},
        {AudioRecorderSource::audioInput, "audio-input-part-001.wav", 48000, 2, 4096},
        {AudioRecorderSource::audioInput, "audio-input-part-002.wav", 44100, 2, 2000},
        {AudioRecorderSource::audioInput, "audio-input-part-003.wav", 44100, 1, 2000},
        {AudioRecorderSource::systemAudio, "system-audio-part-001.wav", 48000, 2, 4096},
    };
    EXPECT_EQ(manifest->tracks, expected);
    for (const auto& track : expected) {
        const std::string bytes = fileBytes(writer->folderURL() + "/" + track.fileName);
        // A 44-byte header and then the data, nothing else. The data size is at offset 40.
        EXPECT_EQ(bytes.size(), 44 + track.dataBytes);
        EXPECT_EQ(le32(bytes, 40), track.dataBytes) << "closed parts have final headers";
    }
    EXPECT_EQ(summary.trackCount, 5);
    EXPECT_EQ(summary.sources,
        (std::vector<AudioRecorderSource>{
            AudioRecorderSource::systemAudio, AudioRecorderSource::audioInput, AudioRecorderSource::secondAudioInput}));
    // The second call asks for another status on purpose: neither the summary nor the stored
    // manifest may take it over.
    EXPECT_EQ(writer->finish(AudioRecordingStatus::interrupted), summary) << "a second finish changes nothing";
    EXPECT_EQ(readAudioRecordingManifest(writer->folderURL())->status, AudioRecordingStatus::complete);
    EXPECT_TRUE(fixture.reports.all().empty());
}

TEST(AudioRecordingSessionWriterTest, APartHoldsAtMost256MiBOfData)
{
    WriterFixture fixture;
    fixture.operations->discardData = true; // sizes only: nothing is stored
    auto writer = fixture.make();
    const auto mebibyte = countingChunk(1 << 20, 48000, 1);
    for (int i = 0; i < 255; ++i) {
        writer->enqueue(mebibyte, AudioRecorderSource::audioInput);
        // Waits after 16, 32, 48 chunks and so on until the queue has caught up, so the loop can't
        // outrun the writer and have chunks dropped, which would spoil the byte count.
        if (i % 16 == 15)
            writer->onQueue([] {}); // keep below the 32 waiting chunks
    }
    // 255 MiB are in, 267,386,880 bytes. This chunk adds 1,048,050, making 268,434,930, and the
    // next 70 give the total noted there. All the sizes are even, since a mono frame has 2 bytes.
    writer->enqueue(countingChunk((1 << 20) - 456 - 70, 48000, 1), AudioRecorderSource::audioInput);
    writer->enqueue(countingChunk(70, 48000, 1), AudioRecorderSource::audioInput); // 268,435,000 now
    writer->enqueue(countingChunk(456, 48000, 1), AudioRecorderSource::audioInput); // exactly 2^28
    // The limit itself is still allowed, so 268,435,456 bytes stay in part 1. The chunk that would
    // pass it goes whole into a new part although the format hasn't changed.
    writer->enqueue(countingChunk(4, 48000, 1), AudioRecorderSource::audioInput); // does not fit
    const auto summary = writer->finish(AudioRecordingStatus::complete);
    const auto manifest = readAudioRecordingManifest(writer->folderURL());
    ASSERT_TRUE(manifest);
    ASSERT_EQ(manifest->tracks.size(), 2u);
    EXPECT_EQ(manifest->tracks[0].dataBytes, 268435456u);
    EXPECT_EQ(manifest->tracks[1].fileName, "audio-input-part-002.wav");
    EXPECT_EQ(manifest->tracks[1].dataBytes, 4u);
    EXPECT_TRUE(fixture.reports.all().empty());
}

// What waits for the disk is bounded in time and bytes, not in chunks: a burst of many blocks at once is
// taken whole; a disk that has written nothing for three seconds while chunks wait, or a backlog past
// the byte bound, drops the chunk and is reported once.
TEST(AudioRecordingSessionWriterTest, ABurstIsTakenAndADiskThatFallsBehindIsReportedOnce)
{
    WriterFixture fixture;
    // Atomic because the writer may read its clock on the queue while the test moves it on.
    std::atomic<std::int64_t> nowMilliseconds{0};
    fixture.monotonicNow
        = [&] { return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(nowMilliseconds.load()); };
    auto writer = fixture.make();
    std::mutex mutex;
    std::condition_variable released;
    bool held = true;
    std::atomic<bool> holding{false};
    // Needs a thread of its own, as onQueue doesn't return until its block has, and this block
    // waits for the test.
    std::thread holder([&] {
        writer->onQueue([&] {
            holding = true;
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return !held; });
        });
    });
    // Without this wait some chunks could get ahead of the block and be written, and the count of
    // 200 below would depend on timing.
    ASSERT_TRUE(testing::waitUntil([&] { return holding.load(); }, std::chrono::seconds(10)));
    // A source hands over 200 blocks at once, while the queue is busy.
    for (int i = 0; i < 200; ++i)
        writer->enqueue(countingChunk(400), AudioRecorderSource::audioInput);
    EXPECT_EQ(writer->pendingWrites(), 200);
    EXPECT_TRUE(fixture.reports.all().empty()) << "a burst is not a slow disk";
    // Still nothing written after 3 s: the next chunk is dropped.
    nowMilliseconds = 2900;
    // At 2.9 s the writer still accepts, which makes this chunk number 201.
    writer->enqueue(countingChunk(400), AudioRecorderSource::audioInput);
    EXPECT_TRUE(fixture.reports.all().empty());
    nowMilliseconds = 3100;
    for (int i = 0; i < 5; ++i)
        writer->enqueue(countingChunk(400), AudioRecorderSource::audioInput);
    // The five chunks offered at 3.1 s were dropped, so the count stands still. The report is
    // already there while the queue is held, so it comes from the enqueue call and doesn't wait
    // for the disk.
    EXPECT_EQ(writer->pendingWrites(), 201);
    EXPECT_EQ(
        fixture.reports.all(), std::vector<std::string>{"The recording disk could not keep up with audio capture."});
    {
        // Changed under the mutex the waiting block checks it with, so the notification can't fall
        // between its check and its sleep and be lost.
        std::lock_guard lock(mutex);
        held = false;
    }
    released.notify_all();
    holder.join();
    // Lets the accepted chunks reach the disk before appends are made to fail; otherwise the 201
    // chunks counted below could be lost to the injected failure.
    writer->onQueue([] {});
    fixture.operations->failAppend = true; // a later failure is not reported again
    writer->enqueue(countingChunk(400), AudioRecorderSource::systemAudio);
    const auto summary = writer->finish(AudioRecordingStatus::interrupted);
    EXPECT_EQ(fixture.reports.all().size(), 1u);
    EXPECT_EQ(summary.status, AudioRecordingStatus::interrupted);
    const auto manifest = readAudioRecordingManifest(writer->folderURL());
    ASSERT_EQ(manifest->tracks.size(), 2u) << "system audio's part was made before its write failed";
    EXPECT_EQ(manifest->tracks[0].fileName, "audio-input-part-001.wav");
    // 200 from the burst and the one at 2.9 s, 80,400 bytes in all. Having reported a slow disk
    // doesn't discard what was accepted before.
    EXPECT_EQ(manifest->tracks[0].dataBytes, 201u * 400) << "the accepted chunks were written";
    EXPECT_EQ(manifest->tracks[1].dataBytes, 0u);

    // After the finish, chunks are dropped silently and are no longer counted as waiting.
    for (int i = 0; i < 40; ++i)
        writer->enqueue(countingChunk(400), AudioRecorderSource::audioInput);
    writer->onQueue([] {});
    EXPECT_EQ(writer->pendingWrites(), 0);
    EXPECT_EQ(fixture.reports.all().size(), 1u);
}

TEST(AudioRecordingSessionWriterTest, ABacklogPastTheByteBoundIsDroppedAndReported)
{
    WriterFixture fixture;
    // The clock stands still, so the three-second rule can't apply and a dropped chunk must be due
    // to the bytes.
    fixture.monotonicNow = [] { return std::chrono::steady_clock::time_point{}; };
    auto writer = fixture.make();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holding{false};
    std::thread holder([&] {
        writer->onQueue([&] {
            holding = true;
            released.wait();
        });
    });
    ASSERT_TRUE(testing::waitUntil([&] { return holding.load(); }, std::chrono::seconds(10)));
    // One 16 MiB block, shared: the bound counts what each chunk holds.
    const RecorderPCMChunk large = countingChunk(16 * 1024 * 1024);
    // Rounded down, so this many chunks stay within the limit and one more passes it, whether or
    // not the limit is a multiple of the chunk size.
    const auto fit = AudioRecordingSessionWriter::pendingByteLimit / std::int64_t(large.byteCount());
    for (std::int64_t i = 0; i < fit; ++i)
        writer->enqueue(large, AudioRecorderSource::audioInput);
    EXPECT_TRUE(fixture.reports.all().empty());
    writer->enqueue(large, AudioRecorderSource::audioInput);
    EXPECT_EQ(writer->pendingWrites(), fit);
    EXPECT_EQ(fixture.reports.all().size(), 1u);
    // Set while the queue is still held, so it applies from the first of the waiting chunks on.
    fixture.operations->failAppend = true; // nothing of it need reach the disk
    release.set_value();
    holder.join();
    writer->finish(AudioRecordingStatus::interrupted);
}

TEST(AudioRecordingSessionWriterTest, FailuresAreReportedOnceAndKeepWhatWasWritten)
{
    struct Case {
        const char* name;
        std::function<void(recorder_test::FailingFileOperations&)> inject;
        // How many parts the manifest names at the end; a part that could not be closed isn't
        // among them.
        std::size_t tracksListed;
    };
    // The change to 44100 Hz closes part 1 and opens part 2. If creation fails, part 1 is already
    // closed and is listed alone. If the append fails, part 2 exists and is listed with no data.
    // If the sync or the close fails, part 1 never gets closed, so nothing is listed, though its
    // file is there.
    const std::vector<Case> cases{
        {"part creation", [](auto& o) { o.failCreate = true; }, 1},
        {"append", [](auto& o) { o.failAppend = true; }, 2}, // the new part stays empty
        {"checkpoint", [](auto& o) { o.failSync = true; }, 0}, // the open part never closes
        {"close", [](auto& o) { o.failClose = true; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriterFixture fixture;
        auto writer = fixture.make();
        writer->enqueue(countingChunk(192000), AudioRecorderSource::audioInput); // one second: checkpointed
        // The first second has to be written with working operations, so the queue is emptied
        // before the failure is switched on.
        writer->onQueue([] {});
        c.inject(*fixture.operations);
        writer->enqueue(countingChunk(192000, 44100), AudioRecorderSource::audioInput); // a new part
        // Comes after the failure and must not lead to a second report.
        writer->enqueue(countingChunk(192000, 44100), AudioRecorderSource::audioInput);
        writer->onQueue([] {});
        const auto summary = writer->finish(AudioRecordingStatus::interrupted);
        const auto reports = fixture.reports.all();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].empty());
        const auto manifest = readAudioRecordingManifest(writer->folderURL());
        ASSERT_TRUE(manifest);
        EXPECT_EQ(manifest->status, AudioRecordingStatus::interrupted);
        EXPECT_EQ(manifest->tracks.size(), c.tracksListed);
        // The first second is whole on disk whatever failed later.
        const std::string first = fileBytes(writer->folderURL() + "/audio-input-part-001.wav");
        EXPECT_EQ(first.size(), 44u + 192000);
        // Holds even where part 1 was never closed: the checkpoint after one second of audio,
        // 48000 * 4 bytes, had already put the size into the header. A cut-off part is thus
        // readable up to its last checkpoint.
        EXPECT_EQ(le32(first, 40), 192000u);
    }
}

TEST(AudioRecordingSessionWriterTest, ASessionWithoutAudioHasNoTracks)
{
    WriterFixture fixture;
    auto writer = fixture.make();
    // Finishing without a single chunk is no error; the manifest is still there to be read, with
    // no part behind it.
    const auto summary = writer->finish(AudioRecordingStatus::complete);
    EXPECT_EQ(summary.trackCount, 0);
    EXPECT_TRUE(summary.sources.empty());
    ASSERT_TRUE(readAudioRecordingManifest(writer->folderURL()));
}

TEST(AudioRecordingSessionWriterTest, FolderThatCannotBeMadeRefusesTheSession)
{
    testing::TemporaryDirectory root;
    testing::writeFile(root.file("file"), "x");
    // The root given is a regular file, so no folder can be made in it. The refusal comes back as
    // the result, which is why the tests of create can pass no failure callback.
    auto made = AudioRecordingSessionWriter::create(root.file("file"), {AudioRecorderSource::audioInput}, nullptr);
    EXPECT_FALSE(made.ok());
}

TEST(AudioRecordingSessionWriterTest, AFullDiskRefusesTheSessionSaysWhyAndLeavesNoFolder)
{
    testing::SmallFileSystem disk;
    if (!disk.ok()) {
        SKIP_MACHINE_LACKS() << "a small file system of its own needs root";
    }
    // Made before the disk is filled, as there might be no room for it afterwards and the failure
    // would then be a different one.
    fs::create_directories(disk.file("Recordings"));
    disk.fill();
    auto made
        = AudioRecordingSessionWriter::create(disk.file("Recordings"), {AudioRecorderSource::audioInput}, nullptr);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error(), "Zentrova could not save the recording's manifest: the disk is full.");
    EXPECT_TRUE(fs::is_empty(disk.file("Recordings"))) << "no empty recording folder is left";
}

} // namespace quillfen::session_writer_test
