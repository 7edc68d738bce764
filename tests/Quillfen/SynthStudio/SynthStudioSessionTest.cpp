/*
 * Tests how a studio session is saved as a package folder and read back. Most tests start from
 * fullSnapshot(), write it to a temporary folder, alter one file of the package and check whether
 * load() accepts it or which error it gives. Others look at the save itself: it builds a hidden
 * folder beside the package and exchanges the two, so a failed or killed save must leave a package
 * that loads. Those tests fork a child to do the saving and kill it part way, while the parent
 * inspects what is left on disk.
 */
#include "Quillfen/SynthStudio/SynthStudioSession.h"

#include "Quillfen/SynthStudio/SynthTrackStudio.h"
#include "platform/Audio/FakeSoundFiles.h"
#include "platform/Audio/SoundFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace quillfen::synth_studio_session_test {

namespace fs = std::filesystem;

const std::string corruptMessage = SynthStudioFileError::corrupt().message;
// Both ids are dereferenced during static initialization without a check, so their texts must stay
// valid UUIDs.
const Uuid delayID = *Uuid::fromString("11111111-2222-3333-4444-555555555555");
const Uuid filterID = *Uuid::fromString("AAAAAAAA-2222-3333-4444-555555555555");

// Gives the names directly inside a folder, without descending. Names that start with a dot are
// listed too, which is how the tests notice a hidden folder left behind by a save.
std::set<std::string> entries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

SynthPedalSettings pedal(const Uuid& id, SynthPedalKind kind)
{
    SynthPedalSettings settings;
    settings.id = id;
    settings.kind = kind;
    settings.mix = 0.5;
    return settings;
}

// A loop of the session's length whose samples follow the frame number (left positive, right
// negative), with the two extremes of the accepted range at its start.
std::shared_ptr<SynthLoopAudio> rampLoop(std::int64_t frames)
{
    // Samples are interleaved, left at 2n and right at 2n + 1. The two sides repeat after 1000 and
    // 777 frames, which share no factor, so a pair of values does not recur within the 153600
    // frames of the full session and a shifted or swapped read would show. At least one frame is
    // needed, as the first two samples are overwritten below.
    auto loop = std::make_shared<SynthLoopAudio>(frames);
    for (std::int64_t n = 0; n < frames; ++n) {
        loop->samples()[2 * n] = static_cast<float>(n % 1000) / 1000.0f;
        loop->samples()[2 * n + 1] = -static_cast<float>(n % 777) / 777.0f;
    }
    loop->samples()[0] = 1.0f;
    loop->samples()[1] = -1.0f;
    return loop;
}

// A session with something on every track: a loop with two effects and their automation on track 0,
// notes and controller moves on track 1, a microphone texture on track 2, a drum kit on track 3.
SynthStudioSnapshot fullSnapshot()
{
    SynthStudioSnapshot snapshot;
    auto& document = snapshot.document;
    document.bpm = 150;
    document.bars = 2;
    document.imprint = SynthImprint{std::vector<double>(32, 0.25)};
    document.imprint->bands[3] = 1;
    document.imprintEnabled = true;
    document.imprintBlend = 0.6;
    document.imprintFormant = -24;
    document.songMode = true;
    // A session must have exactly four tracks to load. The rows are all added before references
    // into the vector are taken below, since a later push_back could leave those dangling.
    for (int i = 0; i < 4; ++i) {
        SynthTrackInfoDocument row;
        row.sound = SynthParameters{SynthInstrument::marimba, -12.5, 0.1, 0.2, 0.3, 0.4, 0.5};
        row.instrumentID = "marimba";
        row.drumVariation = 0.25;
        row.quantization = SynthQuantization{true, SynthQuantizeGrid::triplet, 0.75};
        row.noteCount = 0;
        row.lengthBeats = 8;
        row.gain = 0.8;
        document.tracks.push_back(row);
    }
    auto& zero = document.tracks[0];
    zero.hasAudio = true;
    zero.muted = true;
    auto delay = pedal(delayID, SynthPedalKind::analogDelay);
    delay.modulation = SynthEffectModulation{SynthModulationShape::triangle, 0.3, 0.7, 2.0};
    delay.sidechainTrack = 3;
    zero.pedals = {delay, pedal(filterID, SynthPedalKind::lowpass)};
    // Two bars of four beats at 150 bpm last 8 * 60 / 150 = 3.2 s, which at 48000 Hz is 153600
    // frames. The loader refuses a loop of any other length.
    snapshot.audio[0] = rampLoop(SynthStudioSnapshot::loopFrames(150, 2));
    // The copy keeps the delay's id, so the point at beat 2.5 belongs to a pedal that track 0 has.
    // Two points share beat 2.5 on purpose: a later test checks that they keep this order.
    auto moved = delay;
    moved.mix = 0.9;
    snapshot.automation[0] = {{0, delay}, {2.5, moved}, {2.5, pedal(filterID, SynthPedalKind::lowpass)}};

    document.tracks[1].solo = true;
    // The count must equal the number of notes stored below, or loading refuses the package. The
    // length of 41.5 beats is the end of the last note, 40 + 1.5.
    document.tracks[1].noteCount = 3;
    document.tracks[1].lengthBeats = 41.5;
    snapshot.notes[1] = std::make_shared<SynthNoteStorage>(std::vector<SynthTrackNote>{
        {0, 1, 1, 7, 60, 100, 0, 0}, {4, 0.5, 2, 8, 64, 90, 2, 0}, {40, 1.5, 3, 9, 67, 1, 15, 0}});
    // The pitch bend of -8192 and the pressure of 127 are the extreme values the loader accepts,
    // and channel 15 is the last valid channel.
    snapshot.controllers[1] = {{0.5, 0, 1, 64}, {1, 3, SynthMIDIControllerEvent::pitchBend, -8192},
        {2, 15, SynthMIDIControllerEvent::channelPressure, 127}};

    std::vector<float> texture(480);
    for (std::size_t i = 0; i < texture.size(); ++i)
        texture[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.2) * 0.5);
    snapshot.micTextures[2] = std::make_shared<SynthMicTexture>(texture, 62);
    document.tracks[2].instrumentID = "micSample";
    // Must match the 480 samples of the texture above; 481 is one of the refused cases.
    document.tracks[2].micFrames = 480;
    document.tracks[3].instrumentID = "drumKit";
    return snapshot;
}

class SynthStudioSessionTest : public ::testing::Test {
protected:
    // Only builds the path. Since each test has its own temporary folder, the default name can be
    // reused without clashes.
    std::string package(const std::string& name = "Synth Session.quilloop") const { return folder.file(name); }

    Result<SynthStudioSnapshot, SynthStudioFileError> load(const std::string& path) const
    {
        return SynthStudioSnapshot::load(path, SoundFiles::system());
    }

    // Writes the full session, then lets `change` edit its session.json before it is loaded.
    Result<SynthStudioSnapshot, SynthStudioFileError> loadChanged(const std::function<void(nlohmann::json&)>& change)
    {
        // The whole package is written afresh on each call, so edits from an earlier call do not
        // pile up. The callback runs after the write and before the load, so it may also replace
        // or remove other files of the package, as the controller and notes tests do.
        const std::string path = package();
        EXPECT_TRUE(fullSnapshot().write(path, SoundFiles::system()));
        auto json = nlohmann::json::parse(testing::readFile(path + "/session.json"));
        change(json);
        testing::writeFile(path + "/session.json", json.dump());
        return load(path);
    }

    // Replaces track 0's loop file with one of the given shape (frames of 0.5, the first one `first`).
    void writeLoopFile(const std::string& path, std::int64_t frames, int channels, int rate, float first = 0.5f)
    {
        auto writer = SoundFiles::system().create(path, SoundFileContainer::wav, rate, channels);
        ASSERT_TRUE(writer) << writer.error();
        // The buffer holds frames * channels values, so a mono or three-channel file has the right
        // amount of data for its own shape and differs from a valid loop in the channel count
        // alone.
        std::vector<float> samples(static_cast<std::size_t>(frames * channels), 0.5f);
        samples[0] = first;
        ASSERT_TRUE(writer.value()->write(samples.data(), static_cast<std::size_t>(frames)));
        // The file has to be closed before load() reads it, and a failure here would otherwise
        // look like a refused loop.
        ASSERT_TRUE(writer.value()->close());
    }

    testing::TemporaryDirectory folder;
};

TEST_F(SynthStudioSessionTest, AFullSessionIsWrittenAsItsFilesAndReadsBackEqual)
{
    const auto written = fullSnapshot();
    ASSERT_TRUE(written.write(package(), SoundFiles::system()));
    // Loop files are numbered from one and the others from zero: track-1.wav belongs to track 0,
    // while notes-1 and controllers-1 belong to track 1. Tracks without content get no file.
    EXPECT_EQ(entries(package()),
        (std::set<std::string>{"session.json", "track-1.wav", "effects-0.json", "notes-1.midi-data",
            "controllers-1.json", "mic-2.texture"}));
    EXPECT_EQ(entries(folder.path()), std::set<std::string>{"Synth Session.quilloop"}) << "no hidden folder left";
    const std::string json = testing::readFile(package() + "/session.json");
    EXPECT_EQ(json.find(' '), std::string::npos) << "compact";
    // Finding the text at position 0 makes this a prefix check, which fixes the order of the
    // leading keys as well as their values.
    EXPECT_EQ(json.rfind("{\"version\":3,\"bpm\":150,\"bars\":2,\"tracks\":[{\"hasAudio\":true,", 0), 0u) << json;

    const auto loaded = load(package());
    ASSERT_TRUE(loaded) << loaded.error().message;
    const auto& read = loaded.value();
    EXPECT_EQ(read.document, written.document);
    ASSERT_TRUE(read.audio[0]);
    EXPECT_FALSE(read.audio[1] || read.audio[2] || read.audio[3]);
    ASSERT_EQ(read.audio[0]->frames(), written.audio[0]->frames());
    // Compares both channels, 2 * frames values, for exact equality, so the sound file must keep
    // the float samples without rounding.
    EXPECT_TRUE(std::equal(
        read.audio[0]->samples(), read.audio[0]->samples() + 2 * read.audio[0]->frames(), written.audio[0]->samples()));
    ASSERT_TRUE(read.notes[1]);
    EXPECT_EQ(read.notes[1]->allNotes(), written.notes[1]->allNotes());
    EXPECT_FALSE(read.notes[0] || read.notes[2] || read.notes[3]);
    EXPECT_EQ(read.controllers, written.controllers);
    ASSERT_EQ(read.automation[0].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.automation[0][i].beat, written.automation[0][i].beat);
        EXPECT_EQ(read.automation[0][i].settings, written.automation[0][i].settings);
    }
    ASSERT_TRUE(read.micTextures[2]);
    EXPECT_EQ(read.micTextures[2]->samples(), written.micTextures[2]->samples());
    EXPECT_EQ(read.micTextures[2]->rootNote(), 62);
}

TEST_F(SynthStudioSessionTest, ApplyingFillsTheStudioAndTheDefaultsOfAnOlderDocument)
{
    const auto loaded = load([&] {
        // The package is written while the argument of load() is being evaluated, so it exists by
        // the time load() runs.
        EXPECT_TRUE(fullSnapshot().write(package(), SoundFiles::system()));
        return package();
    }());
    ASSERT_TRUE(loaded);
    SynthTrackStudio studio;
    // These two values differ from the session's, so the checks below prove that apply()
    // overwrites what the studio held: 90 becomes 150 and track 3 is no longer muted.
    studio.bpm = 90;
    studio.track(3).muted = true;
    loaded.value().apply(studio);
    EXPECT_EQ(studio.bpm, 150);
    EXPECT_EQ(studio.bars, 2);
    EXPECT_TRUE(studio.songMode);
    EXPECT_TRUE(studio.midiEnabled);
    EXPECT_FALSE(studio.playing);
    const auto& zero = studio.track(0);
    // Compares the pointers, not the samples: the studio shares the loaded buffer with the
    // snapshot. The same holds for the notes and the microphone texture below.
    EXPECT_EQ(zero.audio, loaded.value().audio[0]);
    EXPECT_TRUE(zero.muted);
    EXPECT_EQ(zero.gain, 0.8);
    // The smoothed gain starts at the track's gain itself, so there is no distance left to glide
    // after loading.
    EXPECT_EQ(zero.smoothedGain, 0.8);
    ASSERT_EQ(zero.pedals.size(), 2u);
    EXPECT_EQ(zero.pedals[0]->settings.sidechainTrack, 3);
    EXPECT_EQ(zero.automation.size(), 3u);
    EXPECT_EQ(studio.track(1).notes, loaded.value().notes[1]);
    EXPECT_EQ(studio.track(1).contentEndBeat, 41.5);
    EXPECT_EQ(studio.track(1).controllers.size(), 3u);
    EXPECT_EQ(studio.track(2).instrumentID, "micSample");
    EXPECT_EQ(studio.track(2).micTexture, loaded.value().micTextures[2]);
    EXPECT_EQ(studio.track(3).instrumentID, "drumKit");
    EXPECT_FALSE(studio.track(3).muted);
    EXPECT_EQ(studio.track(3).quantization, (SynthQuantization{true, SynthQuantizeGrid::triplet, 0.75}));

    // A first-version document with none of the optional fields.
    const auto old = loadChanged([](nlohmann::json& json) {
        json["version"] = 1;
        json.erase("songMode");
        json.erase("imprint");
        for (auto& track : json["tracks"]) {
            // Removing instrumentID matters for track 2 as well: it is "micSample", and a sampler
            // track without a texture is refused, which would happen once micFrames is gone.
            for (const char* key : {"sound", "instrumentID", "drumVariation", "quantization", "lengthBeats"})
                track.erase(key);
        }
        json["tracks"][2].erase("micFrames");
    });
    ASSERT_TRUE(old) << old.error().message;
    SynthTrackStudio plain;
    old.value().apply(plain);
    EXPECT_FALSE(plain.songMode);
    EXPECT_FALSE(plain.midiEnabled);
    const auto& track = plain.track(3);
    EXPECT_EQ(track.sound, (SynthParameters{SynthInstrument::aetherGlass, 0, 0.62, 0.48, 0.38, 0.58, 0.72}));
    EXPECT_EQ(track.instrumentID, "aetherGlass");
    EXPECT_EQ(track.drumVariation, 0.35);
    EXPECT_EQ(track.quantization, SynthQuantization{});
    EXPECT_EQ(track.contentEndBeat, 8.0) << "bars x 4";
    EXPECT_FALSE(plain.track(2).micTexture) << "read only when micFrames is present";
}

TEST_F(SynthStudioSessionTest, AnEmptySessionIsOnlyItsDocument)
{
    SynthStudioSnapshot empty;
    // A default document has no rows, so the four tracks required for loading are added here.
    empty.document.tracks.resize(4);
    empty.document.songMode = false;
    ASSERT_TRUE(empty.write(package(), SoundFiles::system()));
    EXPECT_EQ(entries(package()), std::set<std::string>{"session.json"});
    const auto loaded = load(package());
    ASSERT_TRUE(loaded);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(loaded.value().audio[i] || loaded.value().notes[i] || loaded.value().micTextures[i]);
        EXPECT_TRUE(loaded.value().controllers[i].empty() && loaded.value().automation[i].empty());
    }
}

TEST_F(SynthStudioSessionTest, SavingReplacesAPackageWholeAndAFailedSaveLeavesItAsItWas)
{
    ASSERT_TRUE(fullSnapshot().write(package(), SoundFiles::system()));
    // A file unknown to the session shows that saving replaces the folder as a whole; writing into
    // the old one would leave this file behind.
    testing::writeFile(package() + "/stray.txt", "old");
    SynthStudioSnapshot smaller;
    smaller.document.tracks.resize(4);
    ASSERT_TRUE(smaller.write(package(), SoundFiles::system()));
    EXPECT_EQ(entries(package()), std::set<std::string>{"session.json"});
    EXPECT_EQ(entries(folder.path()).size(), 1u);

    const std::string before = testing::readFile(package() + "/session.json");
    FakeSoundFiles failing;
    // The failure comes through the sound file layer, and its message must reach the caller
    // unchanged.
    failing.setWriteFailure(3, "The disk is full.");
    const auto failed = fullSnapshot().write(package(), failing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "The disk is full.");
    EXPECT_EQ(testing::readFile(package() + "/session.json"), before);
    EXPECT_EQ(entries(folder.path()), std::set<std::string>{"Synth Session.quilloop"}) << "hidden folder removed";
    ASSERT_EQ(failing.createdPaths().size(), 1u);
    // The loop file's parent is the folder the save was building. It was a dot-named sibling of
    // the package, which explains why the package itself kept its content.
    const std::string hidden = fs::path(failing.createdPaths()[0]).parent_path().filename().string();
    // One dot, 36 characters of UUID and the 9 of ".quilloop" make 46.
    EXPECT_EQ(hidden.size(), 1 + 36 + 9u);
    EXPECT_EQ(hidden.front(), '.');
    EXPECT_EQ(hidden.substr(37), ".quilloop");
    // Upper-casing the first 37 characters, the dot and the UUID, must change nothing, so the UUID
    // has to be written in capitals.
    EXPECT_EQ(hidden, [&] {
        std::string upper = hidden;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        return upper.substr(0, 37) + ".quilloop";
    }());

    FakeSoundFiles unavailable;
    unavailable.setUnavailable(true);
    const auto refused = fullSnapshot().write(folder.file("New.quilloop"), unavailable);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("not available"), std::string::npos);
    EXPECT_EQ(entries(folder.path()).size(), 1u);

    // Saving does not create missing parent folders; it reports a file system error instead.
    const auto noParent = smaller.write(folder.file("missing/Synth Session.quilloop"), SoundFiles::system());
    ASSERT_FALSE(noParent);
    EXPECT_EQ(noParent.error().kind, SynthStudioFileError::Kind::fileSystem);
}

TEST_F(SynthStudioSessionTest, AValueOutsideTheStudiosLimitsRefusesThePackage)
{
    // One edit of session.json, with a name that is printed when the case fails.
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
    };
    // Makes a JSON pointer such as /tracks/3, which can index the document directly.
    const auto track = [](int i) { return nlohmann::json::json_pointer("/tracks/" + std::to_string(i)); };
    // Each edit spoils one thing in a session that is otherwise valid, so the refusal can be
    // traced to it. Several cases break the agreement between files instead of a range: the note
    // count 2 against 3 stored notes, 481 microphone frames against 480, and automation that still
    // names a pedal which was erased or changed in kind.
    const Case cases[] = {
        {"bpm 59", [](auto& j) { j["bpm"] = 59; }},
        {"bpm 181", [](auto& j) { j["bpm"] = 181; }},
        {"bars 3", [](auto& j) { j["bars"] = 3; }},
        {"bars 16", [](auto& j) { j["bars"] = 16; }},
        {"version 0", [](auto& j) { j["version"] = 0; }},
        {"version 4", [](auto& j) { j["version"] = 4; }},
        {"three tracks", [](auto& j) { j["tracks"].erase(3); }},
        {"formant 24.000001", [](auto& j) { j["imprintFormant"] = 24.000001; }},
        {"blend 1.5", [](auto& j) { j["imprintBlend"] = 1.5; }},
        {"imprint of 31 bands", [](auto& j) { j["imprint"]["bands"].erase(0); }},
        {"imprint band 1.1", [](auto& j) { j["imprint"]["bands"][0] = 1.1; }},
        {"gain 1.01", [&](auto& j) { j[track(1)]["gain"] = 1.01; }},
        {"pedal mix 1.2", [&](auto& j) { j[track(0)]["pedals"][1]["mix"] = 1.2; }},
        {"modulation beats 3", [&](auto& j) { j[track(0)]["pedals"][0]["modulation"]["beats"] = 3; }},
        {"sidechain track 4", [&](auto& j) { j[track(0)]["pedals"][0]["sidechainTrack"] = 4; }},
        {"two pedals with one id", [&](auto& j) { j[track(0)]["pedals"][1]["id"] = delayID.toString(); }},
        {"five pedals",
            [&](auto& j) {
                auto& pedals = j[track(3)]["pedals"];
                // Track 3 starts without pedals. The five added here have different ids and
                // complete fields, so their number is the reason for the refusal, not a duplicate
                // or a missing key.
                for (const char* id : {"B0000000-0000-4000-8000-000000000001", "B0000000-0000-4000-8000-000000000002",
                         "B0000000-0000-4000-8000-000000000003", "B0000000-0000-4000-8000-000000000004",
                         "B0000000-0000-4000-8000-000000000005"})
                    pedals.push_back({{"id", id}, {"kind", "tremolo"}, {"bypassed", false}, {"mix", 0.5},
                        {"amount", 0.4}, {"character", 0.4}});
            }},
        {"note count -1", [&](auto& j) { j[track(0)]["noteCount"] = -1; }},
        {"note count 1000001", [&](auto& j) { j[track(0)]["noteCount"] = 1000001; }},
        {"drum variation 1.5", [&](auto& j) { j[track(3)]["drumVariation"] = 1.5; }},
        {"length -1", [&](auto& j) { j[track(3)]["lengthBeats"] = -1; }},
        {"quantization strength 2", [&](auto& j) { j[track(3)]["quantization"]["strength"] = 2; }},
        {"unknown instrument", [&](auto& j) { j[track(3)]["instrumentID"] = "banjo"; }},
        {"mic sampler without texture", [&](auto& j) { j[track(3)]["instrumentID"] = "micSample"; }},
        {"mic frames 239", [&](auto& j) { j[track(2)]["micFrames"] = 239; }},
        {"mic frames not those of the file", [&](auto& j) { j[track(2)]["micFrames"] = 481; }},
        {"brightness 1.1", [&](auto& j) { j[track(3)]["sound"]["brightness"] = 1.1; }},
        {"tuning 100.5", [&](auto& j) { j[track(3)]["sound"]["tuningCents"] = 100.5; }},
        {"note count not that of the file", [&](auto& j) { j[track(1)]["noteCount"] = 2; }},
        {"automation of a removed pedal", [&](auto& j) { j[track(0)]["pedals"].erase(1); }},
        {"automation of a pedal changed in kind", [&](auto& j) { j[track(0)]["pedals"][1]["kind"] = "highpass"; }},
    };
    for (const auto& c : cases) {
        const auto loaded = loadChanged(c.change);
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error().message, corruptMessage) << c.name;
    }
    // Both ends of the formant range are accepted, and 24.000001 is refused above, so the limit is
    // inclusive.
    for (const double formant : {-24.0, 24.0}) {
        EXPECT_TRUE(loadChanged([&](auto& j) { j["imprintFormant"] = formant; })) << formant;
    }

    // Values of the wrong type, missing required keys and unknown kinds fail the decoding.
    const Case undecodable[] = {
        {"bpm as text", [](auto& j) { j["bpm"] = "120"; }},
        {"no tracks", [](auto& j) { j.erase("tracks"); }},
        {"no gain", [&](auto& j) { j[track(1)].erase("gain"); }},
        {"unknown pedal kind", [&](auto& j) { j[track(0)]["pedals"][0]["kind"] = "wah"; }},
        {"unknown sound instrument", [&](auto& j) { j[track(0)]["sound"]["instrument"] = "banjo"; }},
    };
    // These sessions fail while the JSON is being turned into a document, which gives a different
    // message from a value that decodes but is out of range.
    for (const auto& c : undecodable) {
        const auto loaded = loadChanged(c.change);
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error().message, synthDocumentDecodingMessage) << c.name;
    }
}

TEST_F(SynthStudioSessionTest, TheDocumentSizeLimitIsSixtyFourThousandBytes)
{
    ASSERT_TRUE(fullSnapshot().write(package(), SoundFiles::system()));
    const std::string json = testing::readFile(package() + "/session.json");
    for (const std::size_t size : {63999u, 64000u}) {
        // Trailing spaces leave the JSON valid, so size alone decides: 63999 bytes load and 64000
        // do not. The document must be shorter than 63999 bytes, or the unsigned subtraction would
        // wrap around.
        testing::writeFile(package() + "/session.json", json + std::string(size - json.size(), ' '));
        const auto loaded = load(package());
        EXPECT_EQ(loaded.ok(), size == 63999u) << size;
    }
    fs::remove(package() + "/session.json");
    const auto missing = load(package());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, SynthStudioFileError::Kind::fileSystem);
}

TEST_F(SynthStudioSessionTest, ALoopFileMustHaveTheLoopsShapeAndSamplesWithinRange)
{
    // The package is written once; each case then overwrites the loop file alone, so the rest of
    // the session stays valid throughout.
    ASSERT_TRUE(fullSnapshot().write(package(), SoundFiles::system()));
    const std::string wav = package() + "/track-1.wav";
    const std::int64_t frames = SynthStudioSnapshot::loopFrames(150, 2);
    ASSERT_EQ(frames, 153600);
    struct Case {
        const char* name;
        std::int64_t frames;
        int channels;
        int rate;
        // Value of the very first sample; the others are 0.5, so a single bad sample is enough for
        // a refusal.
        float first;
        bool loads;
    };
    // 1.0000001f rounds to the next float above 1, the smallest possible step out of range. NaN
    // needs its own case because every ordered comparison with it is false, so a test such as
    // "greater than 1" would let it through.
    const Case cases[] = {
        {"exact", frames, 2, 48000, 0.5f, true},
        {"1.0 at the edge", frames, 2, 48000, 1.0f, true},
        {"-1.0 at the edge", frames, 2, 48000, -1.0f, true},
        {"one frame more", frames + 1, 2, 48000, 0.5f, false},
        {"one frame less", frames - 1, 2, 48000, 0.5f, false},
        {"mono", frames, 1, 48000, 0.5f, false},
        {"three channels", frames, 3, 48000, 0.5f, false},
        {"44,100 Hz", frames, 2, 44100, 0.5f, false},
        {"a sample past 1", frames, 2, 48000, 1.0000001f, false},
        {"a sample that is not a number", frames, 2, 48000, std::nanf(""), false},
    };
    for (const auto& c : cases) {
        writeLoopFile(wav, c.frames, c.channels, c.rate, c.first);
        const auto loaded = load(package());
        EXPECT_EQ(loaded.ok(), c.loads) << c.name;
        if (!loaded.ok()) {
            EXPECT_EQ(loaded.error().message, corruptMessage) << c.name;
        }
    }
    // A loop file that is absent, though hasAudio is true, is a file system error and not a
    // corrupt package.
    fs::remove(wav);
    const auto missing = load(package());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, SynthStudioFileError::Kind::fileSystem);
}

TEST_F(SynthStudioSessionTest, ControllerAndAutomationFilesAreCheckedAndSortedByBeat)
{
    // The JSON passed to the callback is left as it is. The callback serves to replace the
    // controller file at the right moment, after the package is written and before it is loaded.
    const auto withControllers = [&](const nlohmann::json& events) {
        return loadChanged(
            [&](nlohmann::json&) { testing::writeFile(package() + "/controllers-1.json", events.dump()); });
    };
    const auto event = [](double beat, int controller, int value, int channel = 0) {
        return nlohmann::json{{"beat", beat}, {"channel", channel}, {"controller", controller}, {"value", value}};
    };
    // Controller 128 carries pitch bend, from -8192 to 8191, and both ends must pass; 129 carries
    // channel pressure, up to 127.
    EXPECT_TRUE(withControllers({event(0, 128, -8192), event(0, 129, 127), event(0, 128, 8191)}));
    // In order: bend one past its top, an unknown controller number, a value above 127, a negative
    // value, channel 16, a beat before zero and a beat beyond 1e9.
    for (const auto& bad : {event(0, 128, 8192), event(0, 130, 0), event(0, 7, 128), event(0, 7, -1),
             event(0, 7, 1, 16), event(-0.5, 7, 1), event(1e9 + 1, 7, 1)}) {
        // The array is spelled out because braces around a single json value may be taken as a
        // copy of it instead of an array with one element.
        const auto loaded = withControllers(nlohmann::json::array({bad}));
        ASSERT_FALSE(loaded) << bad.dump();
        EXPECT_EQ(loaded.error().message, corruptMessage) << bad.dump();
    }

    // Beats 3, 1, 3, 1 carry the values 1, 2, 3, 4. Sorting by beat puts 2 and 4 first, then 1 and
    // 3.
    const auto sorted = withControllers({event(3, 1, 1), event(1, 1, 2), event(3, 1, 3), event(1, 1, 4)});
    ASSERT_TRUE(sorted);
    std::vector<int> values;
    for (const auto& e : sorted.value().controllers[1])
        values.push_back(e.value);
    EXPECT_EQ(values, (std::vector<int>{2, 4, 1, 3})) << "stable: equal beats keep their file order";

    // Loads the package left by the last call above, whose automation file is untouched. Points 1
    // and 2 both lie at beat 2.5 and must come back in the order they were saved, delay before
    // filter.
    const auto points = load(package());
    ASSERT_TRUE(points);
    const auto& automation = points.value().automation[0];
    ASSERT_EQ(automation.size(), 3u);
    EXPECT_EQ(automation[1].settings.id, delayID);
    EXPECT_EQ(automation[2].settings.id, filterID);

    testing::writeFile(package() + "/effects-0.json", std::string(16000001, ' '));
    const auto oversized = load(package());
    ASSERT_FALSE(oversized);
    EXPECT_EQ(oversized.error().message, corruptMessage);
}

TEST_F(SynthStudioSessionTest, TheNotesFileIsReadOnlyForACountedTrack)
{
    // The notes file is still in the folder, but a count of zero means the track loads without
    // notes.
    const auto ignored = loadChanged([](nlohmann::json& j) { j["tracks"][1]["noteCount"] = 0; });
    ASSERT_TRUE(ignored);
    EXPECT_FALSE(ignored.value().notes[1]);

    const auto missing = loadChanged([&](nlohmann::json& j) {
        j["tracks"][0]["noteCount"] = 5;
        // Track 0 has no notes, so this file was not written in the first place. fs::remove just
        // returns false then, and the call makes sure of the file's absence whatever the save
        // does.
        fs::remove(package() + "/notes-0.midi-data");
    });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, SynthStudioFileError::Kind::fileSystem);
}

// Sound files whose writers stop for good after their first block, as a save caught in the middle.
class StallingSoundFiles final : public SoundFiles {
public:
    // Creates a real sound file through the system implementation and wraps its writer, so what
    // reaches the disk is genuine. A failure to create is passed on unwrapped.
    Result<std::unique_ptr<SoundFileWriter>, std::string> create(
        const std::string& path, SoundFileContainer container, int sampleRate, int channels) override
    {
        auto inner = SoundFiles::system().create(path, container, sampleRate, channels);
        if (!inner)
            return inner;
        return std::unique_ptr<SoundFileWriter>(std::make_unique<Writer>(std::move(inner).value()));
    }
    Result<std::unique_ptr<SoundFileReader>, std::string> open(const std::string& path) override
    {
        return SoundFiles::system().open(path);
    }

private:
    class Writer final : public SoundFileWriter {
    public:
        explicit Writer(std::unique_ptr<SoundFileWriter> inner)
            : m_inner(std::move(inner))
        {
        }
        Result<void, std::string> write(const float* interleaved, std::size_t frames) override
        {
            auto written = m_inner->write(interleaved, frames);
            // Closing first lets the block reach the file before the stall, because the parent
            // process waits to see the file grow.
            m_inner->close();
            // pause() returns whenever a signal handler has run, so it is repeated; the process
            // stays here until it is killed.
            for (;;)
                ::pause();
            return written;
        }
        Result<void, std::string> close() override { return m_inner->close(); }

    private:
        std::unique_ptr<SoundFileWriter> m_inner;
    };
};

// A save killed at any moment leaves the package that was there before readable: the new one is built
// beside it and swapped in at once.
TEST_F(SynthStudioSessionTest, ASaveKilledHalfwayLeavesTheEarlierPackageReadable)
{
    ASSERT_TRUE(fullSnapshot().write(package(), SoundFiles::system()));
    SynthStudioSnapshot large;
    // Eight bars at 60 bpm are 32 s, or 1536000 frames per loop. The snapshot is built before the
    // fork, so the child already has it in its copy of the memory.
    large.document.bpm = 60;
    large.document.bars = 8;
    for (std::size_t i = 0; i < 4; ++i) {
        large.document.tracks.push_back({});
        large.document.tracks[i].hasAudio = true;
        large.audio[i] = rampLoop(SynthStudioSnapshot::loopFrames(60, 8));
    }
    const pid_t child = ::fork();
    if (child == 0) {
        StallingSoundFiles stalling;
        const auto written = large.write(package(), stalling);
        // std::_Exit ends the child without destructors or exit handlers. Leaving normally would
        // carry on with the test in a second process and delete the temporary folder the parent is
        // still using.
        std::_Exit(written ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    const bool building = testing::waitUntil(
        [&] {
            for (const auto& name : entries(folder.path())) {
                std::error_code error;
                // On failure file_size returns the largest possible value, which passes the size
                // comparison, so the error code must be checked too. It is read after the call, as
                // && evaluates from left to right.
                if (name.front() == '.' && fs::file_size(folder.file(name + "/track-1.wav"), error) > 4096 && !error)
                    return true;
            }
            return false;
        },
        std::chrono::seconds(30));
    ::kill(child, SIGKILL);
    // The child is killed and collected before the assertions, so a test that fails here leaves no
    // stalled process behind.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(building) << "the save was not seen under way";
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto loaded = load(package());
    ASSERT_TRUE(loaded) << loaded.error().message;
    // The large session has another tempo and length, so equality shows that the earlier package
    // was not touched.
    EXPECT_EQ(loaded.value().document, fullSnapshot().document);
}

// Steps reported by the save under observation. A forked child works on its own copy of these two
// variables, so what it records or sets does not reach the parent.
std::vector<std::string> savedSteps;
// Index of the step at which to kill the process; -1 matches no step, which lets the parent's save
// run to its end.
int killAtStep = -1;

void noteSaveStep(const std::string& step)
{
    savedSteps.push_back(step);
    // The step has just been added, so size - 1 is its index, counted from 0. SIGKILL cannot be
    // caught, so no cleanup code runs, as in a real crash.
    if (static_cast<int>(savedSteps.size()) - 1 == killAtStep)
        ::raise(SIGKILL);
}

// Every file of the new package and its folder reach the disk before the swap; a save killed after any
// step leaves a package that loads whole, the earlier one or the new one.
TEST_F(SynthStudioSessionTest, EveryFileIsSyncedBeforeTheSwapAndASaveKilledAtAnyStepLeavesALoadablePackage)
{
    // A tempo of 90 against 150 in the full session makes it possible to tell which of the two
    // packages was loaded.
    SynthStudioSnapshot earlier;
    earlier.document.bpm = 90;
    earlier.document.tracks.resize(4);
    const auto fresh = fullSnapshot();

    ASSERT_TRUE(earlier.write(package(), SoundFiles::system()));
    savedSteps.clear();
    setSynthSaveStepObserverForTesting(noteSaveStep);
    const auto saved = fresh.write(package(), SoundFiles::system());
    // The observer is removed straight away so that the parent's later saves are not recorded.
    setSynthSaveStepObserverForTesting(nullptr);
    ASSERT_TRUE(saved) << saved.error().message;
    const std::vector<std::string> steps = savedSteps;

    const auto swap = std::find(steps.begin(), steps.end(), "exchanged");
    ASSERT_NE(swap, steps.end());
    const std::set<std::string> syncedFirst(steps.begin(), swap);
    // After the save the package folder holds the new files, so this asks for a sync step ahead of
    // the exchange for each file that ended up in it.
    for (const auto& name : entries(package()))
        EXPECT_TRUE(syncedFirst.count("synced " + name)) << name << " was not synced before the swap";
    // The folder is synced last, once all its files are in place, so that its list of names is on
    // disk too before the exchange.
    EXPECT_EQ(*std::prev(swap), "synced package");
    // After the exchange the parent folder is synced before the earlier package is removed, so the
    // old data goes only once the new name has been made durable.
    EXPECT_EQ(std::vector<std::string>(swap, steps.end()),
        (std::vector<std::string>{"exchanged", "synced folder", "removed earlier"}));

    for (int step = 0; step < static_cast<int>(steps.size()); ++step) {
        SCOPED_TRACE(steps[static_cast<std::size_t>(step)]);
        // Each round starts from the earlier session again, since the rounds killed at or after
        // the exchange leave the new one in place.
        ASSERT_TRUE(earlier.write(package(), SoundFiles::system()));
        const pid_t child = ::fork();
        if (child == 0) {
            savedSteps.clear();
            // The list was cleared just above, so this index counts from the child's first step
            // and matches the list taken by the parent. That relies on both saves going through
            // the same steps in the same order.
            killAtStep = step;
            setSynthSaveStepObserverForTesting(noteSaveStep);
            const auto written = fresh.write(package(), SoundFiles::system());
            std::_Exit(written ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ::waitpid(child, &status, 0);
        // If the child never reached its step, it would exit normally and fail here, so no round
        // can pass without a kill.
        ASSERT_TRUE(WIFSIGNALED(status));
        const auto loaded = load(package());
        ASSERT_TRUE(loaded) << loaded.error().message;
        // The observer is told of a step once it is done, so a kill at the index of "exchanged"
        // already finds the new package in place; hence >= and not >.
        const bool swapped = step >= swap - steps.begin();
        EXPECT_EQ(loaded.value().document, swapped ? fresh.document : earlier.document);
    }
}

} // namespace quillfen::synth_studio_session_test
