/*
 * Checks that the video editor's projects survive being written as JSON and read back, that the
 * text keeps a fixed form, and that damaged input is refused whole. The cases grow from a project
 * with its optional members set, a set of extreme values laid over it, and hand-written JSON with
 * required keys only. Because the extreme archive and the refusal cases both build on the full
 * project, changing one of its values also reaches the fixture comparison and the JSON pointers.
 * The last tests pass archives through the store into a temporary folder and look at what is left
 * on disk.
 */
#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"
#include "core/Iso8601.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <set>

namespace quillfen {
namespace {

using nlohmann::json;

// Gives ids that are the same on each run and easy to find in the text: 0xab first, `n` last,
// zeros between. For example n = 1 is written as AB000000-0000-0000-0000-000000000001, and n =
// 0x11 is the id of the hand-written minimal project.
Uuid archiveTestId(std::uint8_t n)
{
    Uuid::Bytes bytes{};
    bytes[0] = 0xab;
    bytes[15] = n;
    return Uuid(bytes);
}

// A project with every optional member present and values away from their defaults.
VideoEditorSavedProject fullProject()
{
    VideoEditorSavedProject project;
    project.id = archiveTestId(1);
    project.name = "Trip / 2024";
    project.createdAt = *parseIso8601("2024-05-01T12:34:56Z");
    project.updatedAt = *parseIso8601("2024-05-02T08:00:01Z");
    project.previewScale = 1.5;
    project.previewOffset = {0.1, -0.2};
    project.cropAspect = VideoEditorCropAspect::vertical;
    project.timelineExtent = 42.5;
    project.tracks = std::vector<VideoEditorTrack>{{archiveTestId(2), VideoEditorMediaKind::video, "VIDEO 1"},
        {archiveTestId(3), VideoEditorMediaKind::audio, "AUDIO 1"}};

    VideoEditorSavedClip clip;
    clip.id = archiveTestId(4);
    // These four bytes encode as "AAEC/w==", which brings both a slash and padding into the
    // written text.
    clip.bookmarkData = std::vector<std::uint8_t>{0, 1, 2, 255};
    clip.sourcePath = "/home/user/Movies/beach.mov";
    clip.renderedPath = "/data/Stills/one.mov";
    clip.title = "beach";
    clip.sourceDuration = 12.25;
    clip.hasAudio = true;
    clip.volume = 1.5;
    clip.trimStart = 1;
    clip.trimEnd = 0.5;
    clip.fadeIn = 0.25;
    clip.fadeOut = 0.75;
    clip.opacity = 0.8;
    clip.brightness = -0.1;
    clip.exposure = 0.3;
    clip.saturation = 1.2;
    clip.cropScale = 2;
    clip.cropOffset = VideoEditorCropOffset{0.3, 0.1};
    clip.orientation = VideoEditorOrientation{3, true};
    VideoEditorClipAnimation animation;
    // The pan and speed lists each need an entry, because refusal cases remove members from pan/0
    // and speed/0 and first insist that those members exist.
    animation.pan = {{archiveTestId(5), 0.5, 0.2, -0.3, {true, 0.1, 0.2, 0.3, 0.9}}};
    animation.speed = {{archiveTestId(6), 1, 2, 0, {}}};
    animation.rate = 0.5;
    animation.preservesPitch = false;
    clip.animation = animation;
    clip.timelineDuration = 9.5;
    clip.waveformPeaks = std::vector<float>{0.1f, 0.5f, 1.0f};
    VideoEditorEqualizer equalizer;
    equalizer.gains[3] = 4.5;
    clip.equalizer = equalizer;
    clip.compression = VideoEditorCompression::strong;
    VideoEditorSound sound;
    sound.pan = -0.5;
    sound.humHz = 50;
    sound.gateEnabled = true;
    sound.volumePoints = {{archiveTestId(7), 2.5, 0.5}};
    clip.sound = sound;
    VideoEditorColor color;
    color.tint = 20;
    color.curves[1] = {0, 0.3, 0.5, 0.7, 1};
    clip.color = color;
    clip.includesAudio = true;
    // Matches the first track's id, as the text clip's link below matches this clip's id, so the
    // references inside the project lead somewhere.
    clip.trackID = archiveTestId(2);
    clip.timelineStart = 3;
    project.clips = {clip};

    VideoEditorTextClip text;
    text.id = archiveTestId(8);
    text.text = "Hello\n\"world\"";
    text.timelineStart = 1;
    text.duration = 4;
    text.fadeIn = 0.5;
    text.fontName = "DejaVu Sans";
    text.fontSize = 96;
    text.characterSpacing = 2;
    text.colorHex = "#FF8800";
    text.dropShadow = false;
    text.position = {0.25, 0.75};
    text.linkedClipID = archiveTestId(4);
    project.textClips = std::vector{text};
    project.frameRate = VideoEditorFrameRate::fps2997;
    project.captions = std::vector<VideoEditorCaption>{{archiveTestId(9), 0.5, 2, "Hi"}};
    project.burnsCaptions = false;
    return project;
}

// The full project with the writer's hard cases in place of plain values: strings with quotes,
// backslashes, every kind of control character and non-ASCII text; doubles and floats at the edges
// of their ranges and where the written form switches between fixed and exponent notation. Beside it
// a project with no optional members and one with every list empty.
VideoEditorProjectArchive oddArchive()
{
    VideoEditorSavedProject odd = fullProject();
    odd.name = "Quote \" backslash \\ slash / tab\tend";
    odd.previewScale = 1e15;
    // Negative zero equals zero under ==, so a lost sign would pass the round-trip comparison;
    // only the byte comparison with the fixture shows it.
    odd.previewOffset = {-0.0, 1e16};
    // The sum is not the double nearest to 0.3: it needs all 17 digits, 0.30000000000000004, to be
    // read back as the same value.
    odd.timelineExtent = 0.1 + 0.2;
    odd.tracks->at(0).name = "Pistes vidéo ✂";
    VideoEditorSavedClip& clip = odd.clips[0];
    // The space before "end" matters: a hex escape takes every hex digit that follows, so without
    // it the "e" would become part of \x7f.
    clip.title = "c\x01\b\t\n\v\f\r\x1f\x7f end";
    clip.sourcePath = "/home/user/Vidéos/été 日本 🎬.mov";
    clip.sourceDuration = std::numeric_limits<double>::max();
    clip.volume = std::numeric_limits<double>::denorm_min();
    clip.trimStart = 0.0001;
    clip.trimEnd = 0.00001;
    clip.fadeIn = 1.0 / 3;
    clip.fadeOut = -2.5e-10;
    clip.opacity = 1e21;
    // One above 2 to the power 53, which a double cannot hold, so the value stored here is
    // 9007199254740992.
    clip.brightness = 9007199254740993.0;
    clip.exposure = 123456789012.5;
    clip.saturation = std::numeric_limits<double>::min();
    clip.orientation = VideoEditorOrientation{-1, false};
    // Here 16777217 is likewise one above the last run of whole numbers a float can hold, and is
    // stored as 16777216. The second and last entries are the two zeros that the cache test later
    // swaps in sign.
    clip.waveformPeaks = std::vector<float>{0.1f, -0.0f, std::numeric_limits<float>::denorm_min(), 3e38f, 16777217.0f,
        1e-5f, 0.3f, 1.0f / 3, 100000.0f, 1e16f, 0};
    clip.sound->humHz = -60;
    clip.color->curves[2] = {};
    clip.animation->speed.clear();
    VideoEditorSavedClip bare;
    bare.id = archiveTestId(10);
    bare.sourcePath = "";
    bare.title = "\xe2\x80\xa8 line separator, \xf0\x9f\x98\x80";
    bare.kind = VideoEditorMediaKind::audio;
    // Adding a clip may move the vector's storage and leave `clip` dangling, so every edit through
    // that reference comes before this line.
    odd.clips.push_back(bare);
    // The text holds a literal backslash followed by u0041. If the writer left that backslash
    // unescaped, the reader would turn the sequence into the letter A.
    odd.textClips->at(0).text = "\"\\\\\" \\u0041 </script>";
    // The caption is one NUL character, built with a count because a plain literal would be cut at
    // the NUL and give an empty string. The next caption is the truly empty one, and the two must
    // stay different.
    odd.captions->push_back({archiveTestId(11), -0.0, 1e-300, std::string(1, '\0')});
    odd.captions->push_back({archiveTestId(14), 1, 2, ""});

    VideoEditorSavedProject bareProject;
    bareProject.id = archiveTestId(12);
    bareProject.name = "";
    bareProject.createdAt = *parseIso8601("1970-01-01T00:00:00Z");
    bareProject.updatedAt = *parseIso8601("2099-12-31T23:59:59Z");
    VideoEditorSavedProject emptyLists = VideoEditorSavedProject::empty("Empty", bareProject.updatedAt);
    emptyLists.id = archiveTestId(13);
    // A list that is present but empty is not the same as an absent one: the optionals compare
    // unequal, so the writer has to keep the empty list and the reader has to bring it back.
    emptyLists.tracks->clear();
    emptyLists.captions = std::vector<VideoEditorCaption>{};

    VideoEditorProjectArchive archive;
    // Beyond the range where doubles hold every whole number. Passing the version through a double
    // on the way would change its last digit.
    archive.version = -9007199254740993;
    archive.activeProjectID = archiveTestId(12);
    archive.projects = {odd, bareProject, emptyLists};
    return archive;
}

// The full project as the writer puts it on disk, for editing single members.
json fullJsonProject()
{
    // Goes through the real encoder, so the member names used in the refusal pointers are the ones
    // the writer produces. Taking value() relies on the full project being encodable.
    VideoEditorProjectArchive archive;
    archive.projects = {fullProject()};
    return json::parse(encodeVideoEditorProjectArchive(archive).value())["projects"][0];
}

// The smallest project the reader accepts: required keys only, one clip with required keys only.
json minimalProjectJson()
{
    // A key that becomes required must be added here too, or the tests that expect this project to
    // be read will fail. With 10 seconds of source, 1 trimmed at the start and 2 at the end, the
    // trims stay well inside the clip.
    return json::parse(R"({
        "id": "AB000000-0000-0000-0000-000000000011",
        "name": "Bare",
        "createdAt": "2023-01-02T03:04:05Z",
        "updatedAt": "2023-01-02T03:04:06Z",
        "previewScale": 1,
        "previewOffset": {"x": 0, "y": 0},
        "clips": [{
            "id": "AB000000-0000-0000-0000-000000000012",
            "sourcePath": "/media/a.mp4",
            "title": "a",
            "kind": "video",
            "sourceDuration": 10,
            "hasAudio": false,
            "volume": 1,
            "trimStart": 1,
            "trimEnd": 2,
            "fadeIn": 0,
            "fadeOut": 0,
            "opacity": 1,
            "brightness": 0,
            "exposure": 0,
            "saturation": 1,
            "includesAudio": false
        }]
    })");
}

// The active id is that of the minimal project, whichever projects are passed in. The nested
// braces make a JSON object because each inner list is a pair that starts with a string.
json archiveJson(const std::vector<json>& projects)
{
    return json{{"version", 1}, {"activeProjectID", "AB000000-0000-0000-0000-000000000011"}, {"projects", projects}};
}

// A failure is recorded but does not stop the caller, which then goes on with an empty string. The
// fatal ASSERT macros cannot be used here, since they need a function that returns void.
std::string encoded(const VideoEditorProjectArchive& archive)
{
    const auto text = encodeVideoEditorProjectArchive(archive);
    EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error());
    return text.ok() ? text.value() : std::string();
}

std::set<std::string> keysOf(const json& object)
{
    std::set<std::string> keys;
    for (const auto& item : object.items())
        keys.insert(item.key());
    return keys;
}

TEST(VideoEditorProjectArchive, RoundTripsEveryMemberAndWritesTheFileForm)
{
    VideoEditorProjectArchive archive;
    archive.activeProjectID = archiveTestId(1);
    archive.projects = {fullProject(), fullProject()};
    archive.projects[1].id = archiveTestId(20);
    archive.projects[1].clips[0].bookmarkData = std::vector<std::uint8_t>{7}; // one byte: "Bw=="
    // The second project differs in its peaks as well, so one archive covers a clip with the
    // optional list and a clip without it.
    archive.projects[1].clips[0].waveformPeaks.reset();

    const std::string text = encoded(archive);
    const auto decoded = decodeVideoEditorProjectArchive(text);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), archive);

    // The leading newline and two spaces fix the indentation, not only the value. The next two
    // lines fix the order of the top-level keys.
    EXPECT_NE(text.find("\n  \"activeProjectID\": \"AB000000-0000-0000-0000-000000000001\""), std::string::npos)
        << text;
    EXPECT_LT(text.find("\"activeProjectID\""), text.find("\"projects\""));
    EXPECT_LT(text.find("\"projects\""), text.find("\"version\": 1"));
    EXPECT_NE(text.find("\"createdAt\": \"2024-05-01T12:34:56Z\""), std::string::npos);
    EXPECT_NE(text.find("\"bookmarkData\": \"AAEC/w==\""), std::string::npos);
    EXPECT_NE(text.find("\"bookmarkData\": \"Bw==\""), std::string::npos);
    EXPECT_NE(text.find("\"cropAspect\": \"9:16\""), std::string::npos);
    EXPECT_NE(text.find("\"frameRate\": \"29.97\""), std::string::npos);
    EXPECT_NE(text.find("\"compression\": \"strong\""), std::string::npos);
    // Absent optionals are left out instead of being written as null. The search covers the whole
    // text, so no string in the full project may contain that word.
    EXPECT_EQ(text.find("null"), std::string::npos);

    // Every object's keys are in ascending order, at every level.
    const auto ordered = nlohmann::ordered_json::parse(text);
    // The text is parsed as ordered_json because the library's ordinary object type sorts its keys
    // itself and would hide a wrong order in the file. The std::function is there so that the
    // lambda can call itself by name.
    std::function<void(const nlohmann::ordered_json&)> checkSorted = [&](const nlohmann::ordered_json& value) {
        if (value.is_object()) {
            // Starts empty, which sorts before any key that has characters, so the first key
            // passes without a special case.
            std::string previous;
            for (const auto& item : value.items()) {
                EXPECT_LT(previous, item.key());
                previous = item.key();
                checkSorted(item.value());
            }
        } else if (value.is_array()) {
            for (const auto& element : value)
                checkSorted(element);
        }
    };
    // The check below looks at the float 0.1: widened to a double and printed as such it would
    // read 0.10000000149011612, which is the form the writer must avoid.
    checkSorted(ordered);
    // Single-precision peaks are written in their short form.
    EXPECT_EQ(ordered["projects"][0]["clips"][0]["waveformPeaks"][0].dump(), "0.1");
}

// The file as earlier versions of the program wrote it, byte for byte.
TEST(VideoEditorProjectArchive, WritesTheHardCasesAsTheFileHasAlwaysHeldThem)
{
    const VideoEditorProjectArchive archive = oddArchive();
    const std::string text = encoded(archive);
    // Compares every byte, so a change to spacing, key order, escapes or number format fails here
    // even when the result would still be read correctly. The decoding that follows shows that the
    // same text also keeps the values.
    EXPECT_EQ(text, testing::readFile(QUILLFEN_FIXTURES_DIR + "/videoeditor/projects.json"));
    const auto decoded = decodeVideoEditorProjectArchive(text);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), archive);
}

// Random values of every kind in the layout the JSON library prints them in: any double, any
// single-precision peak, strings of any ASCII character and a few multi-byte sequences.
TEST(VideoEditorProjectArchive, LaysOutAnyValueAsTheJsonLibraryPrintsIt)
{
    // The fixed seed makes a failure repeatable. Values are taken straight from the generator,
    // whose sequence the C++ standard fixes, while the library's distributions may give different
    // results on different platforms.
    std::mt19937_64 random(75);
    const auto anyDouble = [&] {
        double value = 0;
        // Random bits reach all exponents, tiny and huge ones alike, where a uniform range would
        // hardly produce small values. NaN and infinity are drawn again because JSON has no form
        // for them.
        do {
            const std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
        } while (!std::isfinite(value));
        // About half the results are eighths from -125 to 124.875, so short decimals and whole
        // numbers appear beside the long random ones.
        return random() % 2 ? value : static_cast<double>(static_cast<std::int64_t>(random() % 2000) - 1000) / 8;
    };
    const auto anyString = [&] {
        static const char* const pieces[] = {"é", "日本", "🎬", "\xe2\x80\xa8", "\\", "\"", "/"};
        std::string text;
        // Joins up to 11 parts, about three in four a single ASCII character. Since those stay
        // below 128 and the pieces are whole sequences, the text is always valid UTF-8, which the
        // library's dump needs to avoid throwing. The final modulus must match the number of
        // pieces.
        for (std::uint64_t n = random() % 12; n > 0; --n)
            text += random() % 4 ? std::string(1, static_cast<char>(random() % 128)) : pieces[random() % 7];
        return text;
    };
    VideoEditorProjectArchive archive = oddArchive();
    for (auto& project : archive.projects) {
        project.name = anyString();
        project.previewScale = anyDouble();
        for (auto& clip : project.clips) {
            clip.title = anyString();
            clip.sourcePath = anyString();
            clip.fadeIn = anyDouble();
            clip.sourceDuration = anyDouble();
            std::vector<float> peaks;
            // Counts accepted peaks, not attempts, so rejected values are replaced and each clip
            // ends with exactly 500.
            while (peaks.size() < 500) {
                float peak = 0;
                const auto bits = static_cast<std::uint32_t>(random());
                std::memcpy(&peak, &bits, sizeof peak);
                if (std::isfinite(peak))
                    peaks.push_back(random() % 2 ? peak : static_cast<float>(random() % 1000) / 999);
            }
            clip.waveformPeaks = peaks;
            // Not every clip in the odd archive has sound settings, so the optional is tested
            // before it is written through. The cast lets negative and very large whole numbers
            // through as well.
            if (clip.sound)
                clip.sound->humHz = static_cast<int>(random());
        }
        if (project.captions)
            for (auto& caption : *project.captions) {
                caption.text = anyString();
                caption.end = anyDouble();
            }
    }
    // Random strings might miss a character, so this covers each one for certain. The plain
    // letters on both sides show whether the text before and after an escape is kept.
    for (int c = 0; c < 128; ++c) // every ASCII character alone between plain ones
        archive.projects[0].captions->push_back(
            {archiveTestId(15), 0, 1, "a" + std::string(1, static_cast<char>(c)) + "b"});
    const std::string text = encoded(archive);
    // The expected text comes from parsing the writer's own output, so this checks form only:
    // indentation, escapes, key order and the shortest number notation. The values themselves are
    // covered by the round-trip tests.
    EXPECT_EQ(json::parse(text).dump(2), text);
}

// A save formats again what changed since the last one: the text with a cache is the text without
// one after every kind of change to the peaks and to the clips around them.
TEST(VideoEditorProjectArchive, KeptTextFollowsEveryChange)
{
    const auto cache = makeVideoEditorArchiveTextCache();
    VideoEditorProjectArchive archive = oddArchive();
    // Clips with equal ids now exist in two projects, and later steps change them separately. Text
    // kept by clip id alone could then be handed to the wrong project.
    archive.projects[1].clips = archive.projects[0].clips; // the same clips in another project
    const auto check = [&](const char* change) {
        // The same cache is used for every step, so each check meets what the earlier ones left in
        // it. The order of the steps is therefore part of the test.
        const auto cached = encodeVideoEditorProjectArchive(archive, cache.get());
        const auto fresh = encodeVideoEditorProjectArchive(archive);
        // Inside the lambda a failed ASSERT leaves only the lambda, so the later steps still run.
        ASSERT_EQ(cached.ok(), fresh.ok()) << change;
        if (fresh.ok()) {
            EXPECT_EQ(cached.value(), fresh.value()) << change;
        } else {
            // Reached by the step with the NaN peak: a refusal has to carry the same message with
            // and without the cache.
            EXPECT_EQ(cached.error(), fresh.error()) << change;
        }
    };
    check("first encoding");
    check("nothing changed");
    auto& peaks = *archive.projects[0].clips[0].waveformPeaks;
    peaks[2] = 0.75f;
    check("one peak in one project");
    // The two zeros compare equal as floats, so a cache that looked for changes with == would keep
    // the old text with its minus sign.
    peaks[1] = 0.0f; // was -0
    check("negative zero made zero");
    archive.projects[1].clips[0].waveformPeaks->back() = -0.0f; // was 0
    check("zero made negative zero in the other project");
    peaks.pop_back();
    check("one peak fewer");
    // The peaks stay as they are while the members around them change, so kept peak text may be
    // used again but the clip's other text may not.
    archive.projects[0].clips[0].title = "renamed";
    archive.projects[0].clips[0].volume = 0.5;
    check("the clip around the same peaks");
    archive.projects[0].clips[0].waveformPeaks.reset();
    check("no peaks");
    archive.projects[0].clips[0].waveformPeaks = peaks;
    check("peaks back");
    std::swap(archive.projects[0], archive.projects[1]);
    check("projects swapped");
    // Equal peaks under a new id: whatever is reused, the clip must be written with its new id.
    archive.projects[0].clips[0].id = archiveTestId(99);
    check("another clip with the same peaks");
    archive.projects[0].clips[0].waveformPeaks->push_back(std::numeric_limits<float>::quiet_NaN());
    check("a peak that is not a number");
    // Follows a refused encoding, so it shows that the failure left nothing in the cache that
    // spoils the next successful one.
    archive.projects[0].clips[0].waveformPeaks->pop_back();
    check("the peak removed again");
    archive.projects.erase(archive.projects.begin());
    check("a project removed");
}

TEST(VideoEditorProjectArchive, WritesWholeSecondsAndRefusesNonFiniteNumbers)
{
    VideoEditorProjectArchive archive;
    archive.projects = {fullProject()};
    // Three quarters of a second past :56 must still be written as :56, so the fraction is cut off
    // and not rounded up to :57.
    archive.projects[0].updatedAt = *parseIso8601("2024-05-01T12:34:56Z") + 0.75;
    EXPECT_NE(encoded(archive).find("\"updatedAt\": \"2024-05-01T12:34:56Z\""), std::string::npos);

    auto withNaN = archive;
    withNaN.projects[0].clips[0].volume = std::nan("");
    EXPECT_FALSE(encodeVideoEditorProjectArchive(withNaN).ok());
    auto withInfinitePeak = archive;
    // Peaks are floats while the volume above is a double, so each kind of number gets its own
    // non-finite value.
    withInfinitePeak.projects[0].clips[0].waveformPeaks->push_back(std::numeric_limits<float>::infinity());
    EXPECT_FALSE(encodeVideoEditorProjectArchive(withInfinitePeak).ok());
}

TEST(VideoEditorProjectArchive, UnopenedProjectsKeepExactlyTheirKeys)
{
    json project = minimalProjectJson();
    // Keys the reader does not know are accepted at all three levels but are not kept: the written
    // key sets below do not contain them. The unfamiliar version number is kept as it is.
    project["futureKey"] = {{"nested", true}};
    project["clips"][0]["futureClipKey"] = 3;
    project["cropAspect"] = nullptr; // null optional = absent
    json archive = archiveJson({project});
    archive["version"] = 7;
    archive["futureTopKey"] = "x";

    const auto decoded = decodeVideoEditorProjectArchive(archive.dump());
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value().version, 7);
    const auto& saved = decoded.value().projects.at(0);
    EXPECT_FALSE(saved.cropAspect);
    EXPECT_FALSE(saved.tracks);
    EXPECT_FALSE(saved.clips.at(0).animation);

    const json written = json::parse(encoded(decoded.value()));
    EXPECT_EQ(keysOf(written), (std::set<std::string>{"activeProjectID", "projects", "version"}));
    const json& writtenProject = written["projects"][0];
    EXPECT_EQ(keysOf(writtenProject),
        (std::set<std::string>{"clips", "createdAt", "id", "name", "previewOffset", "previewScale", "updatedAt"}));
    // Taken from a fresh copy, because the clip in `project` has been given an extra key that must
    // not come back.
    auto expectedClipKeys = keysOf(minimalProjectJson()["clips"][0]);
    EXPECT_EQ(keysOf(writtenProject["clips"][0]), expectedClipKeys);
    EXPECT_EQ(writtenProject["clips"][0]["trimEnd"], 2);
}

TEST(VideoEditorProjectArchive, ReadsOptionalMembersWithTheirDefaults)
{
    json project = minimalProjectJson();
    json& clip = project["clips"][0];
    clip["color"] = {{"contrast", 1.5}}; // no "tint": neutral
    clip["equalizer"] = json::array({20, -3});
    clip["waveformPeaks"] = json::array({0.25, 1});
    clip["bookmarkData"] = "";
    clip["trackID"] = "ab000000-0000-0000-0000-0000000000ff"; // lower case is read too
    clip["timelineStart"] = nullptr;
    json secondClip = minimalProjectJson()["clips"][0];
    secondClip["color"] = json::object();
    // Appending can move the array's elements and invalidate the `clip` reference, so the first
    // clip is finished before this point.
    project["clips"].push_back(secondClip);

    const auto decoded = decodeVideoEditorProjectArchive(archiveJson({project}).dump());
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const auto& clips = decoded.value().projects.at(0).clips;
    VideoEditorColor expected;
    expected.contrast = 1.5;
    EXPECT_EQ(clips[0].color, expected);
    // An empty object gives a colour equal to the default one, so each colour member may be
    // missing on its own.
    EXPECT_EQ(clips[1].color, VideoEditorColor{});
    ASSERT_TRUE(clips[0].equalizer);
    EXPECT_EQ(clips[0].equalizer->gains, (std::vector<double>{20, -3})); // brought into range on opening
    EXPECT_EQ(clips[0].waveformPeaks, (std::vector<float>{0.25f, 1.0f}));
    // Empty text is read as a present value of no bytes, unlike the null start time below, which
    // counts as absent.
    EXPECT_EQ(clips[0].bookmarkData, std::vector<std::uint8_t>{});
    EXPECT_EQ(clips[0].trackID, archiveTestId(0xff));
    EXPECT_FALSE(clips[0].timelineStart);
}

// One way to spoil a good archive. The name becomes part of the test's name, so it must be unique
// and use only letters and digits.
struct ArchiveRefusal {
    const char* name;
    const char* pointer; // into the archive
    std::optional<json> value; // none removes the member
};

class VideoEditorProjectArchiveRefusal : public ::testing::TestWithParam<ArchiveRefusal> { };

TEST_P(VideoEditorProjectArchiveRefusal, RefusesTheWholeFile)
{
    json project = fullJsonProject();
    // The minimal project is number 0 and the full one number 1. Pointers to optional members
    // therefore lead into project 1, and damage in one project must refuse the other along with
    // it.
    json archive = archiveJson({minimalProjectJson(), project});
    const auto& refusal = GetParam();
    const json::json_pointer pointer(refusal.pointer);
    // Guards against a misspelt pointer: assigning through one could add a new member, which the
    // reader ignores, and the case would no longer test what it names.
    ASSERT_TRUE(archive.contains(pointer)) << refusal.pointer;
    if (refusal.value) {
        archive[pointer] = *refusal.value;
    } else {
        // A JSON pointer cannot erase its own target, so the parent is looked up and the last part
        // of the path is erased from it.
        archive[pointer.parent_pointer()].erase(pointer.back());
    }
    const auto decoded = decodeVideoEditorProjectArchive(archive.dump());
    EXPECT_FALSE(decoded.ok());
}

// Each case spoils one member. Optional members may be missing or null, but once present they must
// be valid: "2:1" as an aspect refuses the file instead of being dropped. Other cases sit close to
// the valid form, such as month 13, base64 text of three characters where groups of four are
// needed, and 50.5 for a whole number.
INSTANTIATE_TEST_SUITE_P(Cases, VideoEditorProjectArchiveRefusal,
    ::testing::Values(ArchiveRefusal{"noActiveProject", "/activeProjectID", std::nullopt},
        ArchiveRefusal{"nullVersion", "/version", json(nullptr)},
        ArchiveRefusal{"fractionalVersion", "/version", json(1.5)},
        ArchiveRefusal{"projectsNotArray", "/projects", json::object()},
        ArchiveRefusal{"nullName", "/projects/1/name", json(nullptr)},
        ArchiveRefusal{"noClips", "/projects/0/clips", std::nullopt},
        ArchiveRefusal{"scaleAsText", "/projects/1/previewScale", json("1")},
        ArchiveRefusal{"offsetWithoutY", "/projects/1/previewOffset/y", std::nullopt},
        ArchiveRefusal{"badDate", "/projects/1/createdAt", json("2024-13-01T00:00:00Z")},
        ArchiveRefusal{"dateAsNumber", "/projects/1/updatedAt", json(3600)},
        ArchiveRefusal{"badProjectId", "/projects/1/id", json("not-a-uuid")},
        ArchiveRefusal{"unknownAspect", "/projects/1/cropAspect", json("2:1")},
        ArchiveRefusal{"unknownFrameRate", "/projects/1/frameRate", json("31")},
        ArchiveRefusal{"trackWithoutName", "/projects/1/tracks/0/name", std::nullopt},
        ArchiveRefusal{"unknownTrackKind", "/projects/1/tracks/1/kind", json("image")},
        ArchiveRefusal{"unknownClipKind", "/projects/1/clips/0/kind", json("image")},
        ArchiveRefusal{"badBase64", "/projects/1/clips/0/bookmarkData", json("AAE")},
        ArchiveRefusal{"base64WithBreak", "/projects/1/clips/0/bookmarkData", json("AA\nEC/w==")},
        ArchiveRefusal{"nullSourcePath", "/projects/1/clips/0/sourcePath", json(nullptr)},
        ArchiveRefusal{"noIncludesAudio", "/projects/0/clips/0/includesAudio", std::nullopt},
        ArchiveRefusal{"badTrackId", "/projects/1/clips/0/trackID", json("AB00")},
        ArchiveRefusal{"soundWithoutReduction", "/projects/1/clips/0/sound/gateReduction", std::nullopt},
        ArchiveRefusal{"fractionalHum", "/projects/1/clips/0/sound/humHz", json(50.5)},
        ArchiveRefusal{"volumePointWithoutGain", "/projects/1/clips/0/sound/volumePoints/0/gain", std::nullopt},
        ArchiveRefusal{"unknownCompression", "/projects/1/clips/0/compression", json("loud")},
        ArchiveRefusal{"colorTintAsText", "/projects/1/clips/0/color/tint", json("0")},
        ArchiveRefusal{"curveOfText", "/projects/1/clips/0/color/curves/0", json("flat")},
        ArchiveRefusal{"animationWithoutRate", "/projects/1/clips/0/animation/rate", std::nullopt},
        ArchiveRefusal{"keyframeWithoutCurve", "/projects/1/clips/0/animation/pan/0/curve", std::nullopt},
        ArchiveRefusal{"curveWithoutHandle", "/projects/1/clips/0/animation/speed/0/curve/x2", std::nullopt},
        ArchiveRefusal{"orientationWithoutFlip", "/projects/1/clips/0/orientation/flippedHorizontally", std::nullopt},
        ArchiveRefusal{"peakAsText", "/projects/1/clips/0/waveformPeaks/1", json("0.5")},
        ArchiveRefusal{"equalizerAsObject", "/projects/1/clips/0/equalizer", json::object()},
        ArchiveRefusal{"textWithoutColour", "/projects/1/textClips/0/colorHex", std::nullopt},
        ArchiveRefusal{"badLinkedClip", "/projects/1/textClips/0/linkedClipID", json(12)},
        ArchiveRefusal{"captionWithoutEnd", "/projects/1/captions/0/end", std::nullopt},
        ArchiveRefusal{"burnsCaptionsAsNumber", "/projects/1/burnsCaptions", json(1)}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(VideoEditorProjectArchive, RefusesTextThatIsNoArchive)
{
    // From no JSON at all, through valid JSON that is not an object, to an object that lacks
    // required keys.
    for (const char* text : {"", "{", "[]", "null", "{\"version\": 1}"})
        EXPECT_FALSE(decodeVideoEditorProjectArchive(text).ok()) << text;
}

TEST(VideoEditorProjectArchive, SummaryCountsClipsAndTakesTheLongestLane)
{
    VideoEditorSavedProject project = fullProject();
    const Uuid videoTrack = project.tracks->at(0).id;
    const Uuid audioTrack = project.tracks->at(1).id;
    // Builds clips that differ only in kind, track and stored length. Without a stored length the
    // duration has to come from the source: 10 - 1 - 2 = 7 seconds.
    auto clip = [](VideoEditorMediaKind kind, std::optional<Uuid> track, std::optional<double> length) {
        VideoEditorSavedClip saved;
        saved.kind = kind;
        saved.trackID = track;
        saved.timelineDuration = length;
        saved.sourceDuration = 10;
        saved.trimStart = 1;
        saved.trimEnd = 2; // 7 s on the timeline without a stored length
        saved.timelineStart = 100; // explicit starts are not counted
        return saved;
    };
    project.clips = {clip(VideoEditorMediaKind::video, videoTrack, 4), clip(VideoEditorMediaKind::video, videoTrack, 5),
        clip(VideoEditorMediaKind::audio, audioTrack, std::nullopt),
        clip(VideoEditorMediaKind::video, std::nullopt, 50)};
    const VideoEditorProjectSummary summary(project);
    EXPECT_EQ(summary.id, project.id);
    EXPECT_EQ(summary.name, project.name);
    EXPECT_EQ(summary.updatedAt, project.updatedAt);
    EXPECT_EQ(summary.clipCount, 5); // four media clips and one text clip
    // The video lane adds up to 4 + 5 = 9 seconds and the audio lane to 7, and the longer one
    // counts. The clip of 50 seconds still counts in the number of clips above.
    EXPECT_DOUBLE_EQ(summary.duration, 9); // the clip without a track is left out

    project.tracks.reset(); // lanes by kind: video 4 + 5 + 50, audio 7
    project.textClips.reset();
    const VideoEditorProjectSummary byKind(project);
    EXPECT_EQ(byKind.clipCount, 4);
    EXPECT_DOUBLE_EQ(byKind.duration, 59);

    project.clips.clear();
    EXPECT_EQ(VideoEditorProjectSummary(project).duration, 0);
}

TEST(VideoEditorProjectStore, CreatesTheFolderAndReplacesTheFileWhole)
{
    testing::TemporaryDirectory folder;
    // Several levels of this path do not exist yet, so the first save has to create all of them.
    const VideoEditorProjectStore store{folder.file("data/com.quillfen.Halvane/Video Editor")};
    VideoEditorProjectArchive archive;
    archive.activeProjectID = archiveTestId(1);
    archive.projects = {fullProject()};
    ASSERT_TRUE(store.save(archive).ok());
    ASSERT_EQ(store.archivePath(), folder.file("data/com.quillfen.Halvane/Video Editor/projects.json"));
    const std::string first = testing::readFile(store.archivePath());
    EXPECT_EQ(decodeVideoEditorProjectArchive(first).value(), archive);

    // A failed encoding leaves the old file as it was and no temporary beside it.
    auto broken = archive;
    broken.projects[0].previewScale = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(store.save(broken).ok());
    EXPECT_EQ(testing::readFile(store.archivePath()), first);
    // Counts the folder's entries; the empty braces stand for the end iterator. Exactly one entry
    // means that only the archive itself is there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(store.rootURL), {}), 1);

    // The added project has the same id as the first, and the comparison below expects both back,
    // so saving neither merges nor drops them.
    archive.projects.push_back(fullProject());
    ASSERT_TRUE(store.save(archive).ok());
    EXPECT_EQ(decodeVideoEditorProjectArchive(testing::readFile(store.archivePath())).value(), archive);

    // A file where the folder should be: the folder cannot be made.
    testing::writeFile(folder.file("blocked"), "x");
    // The parent of this folder is an ordinary file, so creating the folder fails whatever rights
    // the user has.
    const VideoEditorProjectStore blocked{folder.file("blocked/Video Editor")};
    const auto result = blocked.save(archive);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("could not be created"), std::string::npos) << result.error();
}

// A "projects.json" that is a symbolic link (to a file of the user's elsewhere, through a chain of
// links) is never written through: the save is refused with a sentence, and the links and the file
// they lead to stay as they were.
TEST(VideoEditorProjectStore, ALinkedArchiveIsNeverWrittenThrough)
{
    testing::TemporaryDirectory folder;
    const VideoEditorProjectStore store{folder.file("Video Editor")};
    // Made by hand because the link has to be in place before the first save.
    std::filesystem::create_directories(store.rootURL);
    std::filesystem::create_directories(folder.file("synced"));
    testing::writeFile(folder.file("synced/projects.json"), "{}");
    // A relative target is resolved from the folder that holds the link, so this leads to the
    // synced file beside it. The next link uses a full path, which gives the chain one of each
    // kind.
    std::filesystem::create_symlink("synced/projects.json", folder.file("chain.json"));
    std::filesystem::create_symlink(folder.file("chain.json"), store.archivePath());
    VideoEditorProjectArchive archive;
    archive.activeProjectID = archiveTestId(1);
    archive.projects = {fullProject()};
    const auto saved = store.save(archive);
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().find("is a link"), std::string::npos) << saved.error();
    // symlink_status looks at the link itself, where status would follow it and report the file at
    // the end. A link replaced by a regular file would fail here.
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(store.archivePath())));
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(folder.file("chain.json"))));
    EXPECT_EQ(testing::readFile(folder.file("synced/projects.json")), "{}");
    // The single entry shows that no temporary file was left beside the file the links lead to.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("synced")), {}), 1);
}

} // namespace
} // namespace quillfen
