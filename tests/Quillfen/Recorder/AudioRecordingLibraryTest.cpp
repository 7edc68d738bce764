/*
 * Builds recording folders by hand in temporary directories and checks both what the library
 * returns and what it leaves on disk. One helper writes WAV bytes whose header may disagree with
 * the payload, the other fills in a manifest, so a test can stage a session that was cut off or
 * damaged. A scan gets a fixed time, which lets end times be compared exactly. Scans change the
 * folders they read, so bytes that must survive are captured or known before the scan and compared
 * after it.
 */
#include "Quillfen/Recorder/AudioRecordingLibrary.h"
#include "tests/Quillfen/Recorder/RecorderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Recordings on disk: the manifest's coding, the start-up scan with its header repair and recovery,
// and the listing of a source's parts.

namespace quillfen::recording_library_test {

using recorder_test::fileBytes;
using recorder_test::le16;
using recorder_test::le32;
namespace fs = std::filesystem;

// Later than the start times used in the scan tests, so an end taken from the scan can't be
// mistaken for one worked out from the audio.
const Date scanTime = Date::fromReference(800'000'000.0);

// The header claims headerData bytes while payload bytes really follow, so (0, 400) is a part
// whose header was never brought up to date and (4, 4) a finished one. The result is 44 bytes
// longer than the payload. The header is dereferenced unchecked, so pass a channel count that
// wavHeader accepts.
std::string wavWithHeaderSizes(std::uint32_t headerData, std::size_t payload, std::uint16_t channels = 2)
{
    const auto header = *wavHeader(headerData, 48000, channels);
    return std::string(header.begin(), header.end()) + std::string(payload, '\x01');
}

// Leaves endedAt and duration unset, and requests the audio input alone whatever tracks are
// passed. A test that expects other sources in a result therefore shows that they came from the
// tracks or the files, not from the request.
AudioRecordingManifest manifestOf(
    const char* id, double startedAt, AudioRecordingStatus status, std::vector<AudioRecordingTrack> tracks = {})
{
    AudioRecordingManifest manifest;
    manifest.id = *Uuid::fromString(id);
    manifest.startedAt = Date::fromReference(startedAt);
    manifest.status = status;
    manifest.requestedSources = {AudioRecorderSource::audioInput};
    manifest.tracks = std::move(tracks);
    return manifest;
}

TEST(AudioRecordingLibraryTest, ManifestCodingIsStrictAboutItsValues)
{
    // The start carries a fraction, .4, to show that coding drops it, and the track belongs to a
    // source that manifestOf doesn't request: the two lists needn't agree to be decoded.
    AudioRecordingManifest manifest
        = manifestOf("00000000-0000-4000-8000-0000000000AA", 794'000'000.4, AudioRecordingStatus::complete,
            {{AudioRecorderSource::secondAudioInput, "audio-input-2-part-001.wav", 48000, 2, 8}});
    manifest.endedAt = Date::fromReference(794'000'010.0);
    const std::string text = encodeAudioRecordingManifest(manifest);
    // Positions in the text stand for key order. The first pair checks the top level, the second
    // the keys inside a track.
    EXPECT_LT(text.find("\"endedAt\""), text.find("\"id\"")) << "keys are sorted";
    EXPECT_LT(text.find("\"channelCount\""), text.find("\"dataBytes\""));
    const auto decoded = decodeAudioRecordingManifest(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->startedAt, Date::fromReference(794'000'000.0)) << "whole seconds";
    EXPECT_EQ(decoded->tracks, manifest.tracks);

    const std::string good
        = R"({"id":"00000000-0000-4000-8000-0000000000AA","startedAt":"2026-03-04T08:05:09Z","status":"complete","requestedSources":["audio-input"],"tracks":[],"extra":1})";
    EXPECT_TRUE(decodeAudioRecordingManifest(good)) << "unknown keys are ignored";
    // The take's length keeps its fraction; a length no take can have is left out, and without one the
    // length is its longest source's audio (8 bytes of stereo at 48 kHz).
    manifest.duration = 20.6;
    // Compared without a tolerance: 20.6 has to come back from the text as the very same double.
    EXPECT_EQ(decodeAudioRecordingManifest(encodeAudioRecordingManifest(manifest))->duration, 20.6);
    // decoded was read from text made before duration was set, so the length has to come from the
    // track: 8 / 192000, about 42 microseconds.
    EXPECT_EQ(takeDuration(*decoded), 8.0 / (48000 * 4));
    for (const char* length : {"-1", "1e300", "\"20\"", "null"}) {
        std::string odd = good;
        // Position 1 is just behind the opening brace, so the text becomes {"duration":-1,"id":...
        // and stays well formed for each value. What is tested is the odd value, not broken JSON.
        odd.insert(1, std::string("\"duration\":") + length + ",");
        const auto read = decodeAudioRecordingManifest(odd);
        ASSERT_TRUE(read) << odd;
        EXPECT_EQ(read->duration, std::nullopt) << odd;
        EXPECT_EQ(takeDuration(*read), std::nullopt) << "no tracks, no length";
    }
    // One departure each from a valid manifest: a status that doesn't exist, a start time with a
    // fraction, a source spelled with an underscore, no tracks key, and text cut off halfway.
    // Unlike an odd duration, any of these costs the whole manifest.
    for (const std::string& bad :
        {
            std::string(
                R"({"id":"00000000-0000-4000-8000-0000000000AA","startedAt":"2026-03-04T08:05:09Z","status":"paused","requestedSources":[],"tracks":[]})"),
            std::string(
                R"({"id":"00000000-0000-4000-8000-0000000000AA","startedAt":"2026-03-04T08:05:09.5Z","status":"complete","requestedSources":[],"tracks":[]})"),
            std::string(
                R"({"id":"00000000-0000-4000-8000-0000000000AA","startedAt":"2026-03-04T08:05:09Z","status":"complete","requestedSources":["audio_input"],"tracks":[]})"),
            std::string(
                R"({"id":"00000000-0000-4000-8000-0000000000AA","startedAt":"2026-03-04T08:05:09Z","status":"complete","requestedSources":[]})"),
            good.substr(0, good.size() / 2),
        }) {
        EXPECT_FALSE(decodeAudioRecordingManifest(bad)) << bad;
    }
}

TEST(AudioRecordingLibraryTest, RepairSetsTheSizesFromTheLength)
{
    testing::TemporaryDirectory folder;
    struct Case {
        const char* name;
        std::string contents;
        // The sentinel can't clash with a real expectation here, as the largest payload in the
        // table is 192003 bytes.
        std::uint32_t expectedData; // 0xFFFFFFFF: left unchanged
    };
    // Byte 22 is the low byte of the little-endian channel count, so clearing it turns 2 into 0.
    // The frame size can't then be worked out from the channels; with one-byte frames all 7
    // payload bytes count, where four-byte frames would have given 4.
    std::string noChannels = wavWithHeaderSizes(0, 7, 2);
    noChannels[22] = 0;
    // In the first case frames are 4 bytes (two channels of 16 bits), and 192003 leaves 3 over, so
    // the data size becomes 192000 and the 3 stray bytes stay in the file. The second goes the
    // other way: the header claims 500 bytes, the file has none. The short RIFF text is given its
    // length, 12, because a plain literal would end at its first zero byte.
    const std::vector<Case> cases{
        {"stale sizes, incomplete last frame", wavWithHeaderSizes(0, 192003), 192000},
        {"header only", wavWithHeaderSizes(500, 0), 0},
        {"no channels: one-byte frames", noChannels, 7},
        {"shorter than a header", std::string("RIFF\0\0\0\0WAVE", 12), 0xFFFFFFFF},
        {"not a WAV file", std::string(60, 'x'), 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file(std::string(c.name) + ".wav");
        testing::writeFile(path, c.contents);
        // Succeeds for files it leaves alone too: being too short or no WAV file is not an error,
        // whereas a missing file is, as the last check shows.
        ASSERT_TRUE(AudioRecordingLibrary::repairWAVHeader(path).ok()) << c.name;
        const std::string bytes = fileBytes(path);
        EXPECT_EQ(bytes.size(), c.contents.size()) << c.name << ": the length never changes";
        if (c.expectedData == 0xFFFFFFFF) {
            EXPECT_EQ(bytes, c.contents) << c.name;
        } else {
            EXPECT_EQ(le32(bytes, 40), c.expectedData) << c.name;
            // The RIFF size counts what follows its own field: the 44-byte header less its first 8
            // bytes, plus the data. For 192000 bytes of data that is 192036.
            EXPECT_EQ(le32(bytes, 4), c.expectedData + 36) << c.name;
        }
    }
    EXPECT_FALSE(AudioRecordingLibrary::repairWAVHeader(folder.file("missing.wav")).ok());
}

TEST(AudioRecordingLibraryTest, ScanRepairsRecoversAndListsNewestFirst)
{
    testing::TemporaryDirectory home;
    const std::string root = home.file("Recordings");
    EXPECT_TRUE(AudioRecordingLibrary::loadRecordings(root, scanTime).empty());
    EXPECT_TRUE(fs::is_directory(root)) << "the root is made";

    // A cut-off session: status recording, no tracks, three parts with stale headers.
    const std::string cut = root + "/Zentrova Recording A";
    fs::create_directories(cut);
    ASSERT_TRUE(writeAudioRecordingManifest(
        cut, manifestOf("00000000-0000-4000-8000-000000000001", 700'000'000, AudioRecordingStatus::recording)));
    testing::writeFile(cut + "/audio-input-part-001.wav", wavWithHeaderSizes(0, 400));
    testing::writeFile(cut + "/audio-input-part-002.wav", wavWithHeaderSizes(0, 40));
    testing::writeFile(cut + "/system-audio-part-001.wav", wavWithHeaderSizes(0, 8));
    // A cut-off session that never wrote audio: ended at the scan.
    const std::string empty = root + "/Zentrova Recording C";
    fs::create_directories(empty);
    ASSERT_TRUE(writeAudioRecordingManifest(
        empty, manifestOf("00000000-0000-4000-8000-000000000005", 600'000'000, AudioRecordingStatus::recording)));
    // A finished one, newer.
    const std::string done = root + "/Zentrova Recording B";
    fs::create_directories(done);
    const AudioRecordingManifest doneManifest = manifestOf("00000000-0000-4000-8000-000000000002", 700'000'100,
        AudioRecordingStatus::complete, {{AudioRecorderSource::audioInput, "audio-input-part-001.wav", 48000, 2, 4}});
    ASSERT_TRUE(writeAudioRecordingManifest(done, doneManifest));
    testing::writeFile(done + "/audio-input-part-001.wav", wavWithHeaderSizes(4, 4));
    // Kept as text, since a manifest that was decoded and written again could be equal in its
    // values and still show that the scan had touched it.
    const std::string doneText = fileBytes(done + "/recording.json");
    // Folders the scan must leave alone.
    fs::create_directories(root + "/no manifest");
    testing::writeFile(root + "/no manifest/audio-input-part-001.wav", wavWithHeaderSizes(0, 40));
    fs::create_directories(root + "/damaged");
    testing::writeFile(root + "/damaged/recording.json", "{\"id\":");
    testing::writeFile(root + "/damaged/audio-input-part-001.wav", wavWithHeaderSizes(0, 40));
    testing::writeFile(root + "/plain file", "x");

    std::vector<std::string> setAside;
    const auto list = AudioRecordingLibrary::loadRecordings(root, scanTime, &setAside);
    // Three of the six entries under the root are recordings. Their starts, 700'000'100,
    // 700'000'000 and 600'000'000, fix the order: finished, cut off, empty.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].folderURL, empty);
    // With no audio there is no length to add to the start, so the scan's own time is used.
    EXPECT_EQ(list[2].endedAt, scanTime);
    EXPECT_EQ(list[2].trackCount, 0);
    EXPECT_EQ(list[0].folderURL, done);
    EXPECT_EQ(list[0].status, AudioRecordingStatus::complete);
    EXPECT_EQ(fileBytes(done + "/recording.json"), doneText) << "finished manifests are not rewritten";
    EXPECT_EQ(list[1].folderURL, cut);
    EXPECT_EQ(list[1].status, AudioRecordingStatus::recovered);
    // The parts of one source add up, 400 + 40, but sources don't: they ran side by side, so the 8
    // bytes of system audio don't lengthen the take. 440 / 192000 is about 2.3 ms.
    EXPECT_EQ(list[1].endedAt, Date::fromReference(700'000'000) + 440.0 / 192000)
        << "ends where its longest source's audio ends: 440 bytes of 48 kHz stereo";
    EXPECT_EQ(list[1].trackCount, 3);
    // The manifest requested the audio input alone, so system audio is here because its part was
    // found. This order is the summary's own; the tracks below are in order of file name.
    EXPECT_EQ(list[1].sources,
        (std::vector<AudioRecorderSource>{AudioRecorderSource::systemAudio, AudioRecorderSource::audioInput}));
    // Read back from disk: the recovery has to be stored and not just returned, or the next scan
    // would find the session still marked as recording.
    const auto recovered = readAudioRecordingManifest(cut);
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->status, AudioRecordingStatus::recovered);
    EXPECT_EQ(recovered->tracks,
        (std::vector<AudioRecordingTrack>{{AudioRecorderSource::audioInput, "audio-input-part-001.wav", 48000, 2, 400},
            {AudioRecorderSource::audioInput, "audio-input-part-002.wav", 48000, 2, 40},
            {AudioRecorderSource::systemAudio, "system-audio-part-001.wav", 48000, 2, 8}}))
        << "the parts on disk become its tracks";
    EXPECT_EQ(le32(fileBytes(cut + "/audio-input-part-001.wav"), 40), 400u);
    // Without a manifest the folder isn't taken for a recording, so its header keeps the stale 0.
    EXPECT_EQ(le32(fileBytes(root + "/no manifest/audio-input-part-001.wav"), 40), 0u);
    // The damaged recording is set aside whole, as it was, and the scan says where.
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_EQ(fs::path(setAside[0]).parent_path(), fs::path(root + "/Unreadable"));
    EXPECT_TRUE(fs::path(setAside[0]).filename().string().starts_with("damaged "));
    EXPECT_FALSE(fs::exists(root + "/damaged"));
    EXPECT_EQ(le32(fileBytes(setAside[0] + "/audio-input-part-001.wav"), 40), 0u);
    EXPECT_EQ(fileBytes(setAside[0] + "/recording.json"), "{\"id\":");
    setAside.clear();
    // The second scan meets the Unreadable folder as well. It must neither list it nor set it
    // aside again, and the recovered session must still be there.
    EXPECT_EQ(AudioRecordingLibrary::loadRecordings(root, scanTime, &setAside).size(), 3u);
    EXPECT_TRUE(setAside.empty()) << "told once";
}

TEST(AudioRecordingLibraryTest, AManifestThatIsNoFileIsSkippedAtOnceAndTheRestListed)
{
    testing::TemporaryDirectory home;
    const std::string root = home.file("Recordings");
    const std::string good = root + "/Zentrova Recording good";
    fs::create_directories(good);
    ASSERT_TRUE(writeAudioRecordingManifest(
        good, manifestOf("00000000-0000-4000-8000-000000000004", 700'000'000, AudioRecordingStatus::complete)));
    // Opening a FIFO to read normally waits until someone opens it to write, so a scan that simply
    // opened this manifest would hang.
    fs::create_directories(root + "/fifo");
    ASSERT_EQ(::mkfifo((root + "/fifo/recording.json").c_str(), 0600), 0);
    fs::create_directories(root + "/zero");
    // Reads from /dev/zero never reach an end, so reading this one whole would not finish. The
    // link hides that: by name it is an ordinary manifest.
    ASSERT_EQ(::symlink("/dev/zero", (root + "/zero/recording.json").c_str()), 0);
    fs::create_directories(root + "/huge");
    testing::writeFile(root + "/huge/recording.json", std::string(5 * 1024 * 1024, ' '));

    // On a thread of its own, so that a scan stuck on the FIFO fails the test instead of hanging it.
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::vector<AudioRecordingSummary>> list;
    };
    // Shared with the thread, which is detached and may still be scanning when a failed test
    // returns. root is captured by value for the same reason.
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, root] {
        auto list = AudioRecordingLibrary::loadRecordings(root, scanTime);
        std::lock_guard lock(outcome->mutex);
        outcome->list = std::move(list);
        outcome->done.notify_all();
    }).detach();
    // Kept until the test ends, so the reads of list below are covered too. The predicate makes a
    // scan that finished before the wait began count as finished.
    std::unique_lock lock(outcome->mutex);
    const bool finished
        = outcome->done.wait_for(lock, std::chrono::seconds(1), [&] { return outcome->list.has_value(); });
    if (!finished) {
        // Lets a reader blocked on the FIFO go before failing.
        const int writer = ::open((root + "/fifo/recording.json").c_str(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing fails at once if nobody has the FIFO open to read, so
        // the test can't get stuck here itself. When it succeeds, the close gives the waiting
        // reader its end of file.
        if (writer >= 0)
            ::close(writer);
    }
    ASSERT_TRUE(finished) << "the scan did not come back within a second";
    ASSERT_EQ(outcome->list->size(), 1u);
    EXPECT_EQ(outcome->list->front().folderURL, good);
}

TEST(AudioRecordingLibraryTest, PartsAreListedOnlyWhenSafeToOpen)
{
    testing::TemporaryDirectory folder;
    const std::string dir = folder.path();
    // The names are out of order on purpose, and the first points outside the folder.
    ASSERT_TRUE(writeAudioRecordingManifest(dir,
        manifestOf("00000000-0000-4000-8000-000000000003", 1, AudioRecordingStatus::complete,
            {{AudioRecorderSource::audioInput, "../escape.wav", 48000, 2, 4},
                {AudioRecorderSource::audioInput, "audio-input-part-002.wav", 48000, 2, 4},
                {AudioRecorderSource::audioInput, "audio-input-part-001.wav", 48000, 2, 4}})));
    testing::writeFile(folder.file("audio-input-part-001.wav"), wavWithHeaderSizes(4, 4));
    testing::writeFile(folder.file("audio-input-part-002.wav"), wavWithHeaderSizes(4, 4));
    testing::writeFile(folder.file("audio-input-2-part-001.wav"), wavWithHeaderSizes(4, 4));
    testing::writeFile(folder.file("outside.wav"), wavWithHeaderSizes(4, 4));
    // The target is a regular WAV file in the same folder, so being a link is all that can keep
    // this part out.
    ASSERT_EQ(::symlink(folder.file("outside.wav").c_str(), folder.file("audio-input-2-part-002.wav").c_str()), 0);

    EXPECT_EQ(AudioRecordingLibrary::partURLs(dir, AudioRecorderSource::audioInput),
        (std::vector<std::string>{folder.file("audio-input-part-001.wav"), folder.file("audio-input-part-002.wav")}))
        << "manifest names, sorted, the one with a folder in it dropped";
    // The manifest has no track of this source, so the folder's files are looked through. Both
    // inputs' names begin with "audio-input-", which is why a match on that much alone would mix
    // them up.
    EXPECT_EQ(AudioRecordingLibrary::partURLs(dir, AudioRecorderSource::secondAudioInput),
        std::vector<std::string>{folder.file("audio-input-2-part-001.wav")})
        << "from the folder: the link is left out, and input 1's parts are never input 2's";
    EXPECT_TRUE(AudioRecordingLibrary::partURLs(dir, AudioRecorderSource::systemAudio).empty());
    EXPECT_FALSE(AudioRecordingLibrary::validatedPartURL("audio-input-part-001.txt", dir));
    EXPECT_TRUE(AudioRecordingLibrary::validatedPartURL("audio-input-part-001.WAV", dir) == std::nullopt);
}

} // namespace quillfen::recording_library_test
