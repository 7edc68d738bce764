/*
 * Checks how clips become the sound segments of an audio lane and how an export adjusts lanes.
 * Clips are made from short shapes and handed straight to the functions under test, with no model
 * or engine. A lane is identified by a track together with a pitch mode, so one track can have two
 * lanes, and a table links each lane to the numeric track id used in the composition. The last
 * tests decide which of those ids need padding and then append it to hand-built composition
 * tracks.
 */
#include "Quillfen/VideoEditor/Render/VideoEditorAudioLanes.h"
#include "Quillfen/VideoEditor/Render/VideoEditorExportTail.h"

#include <gtest/gtest.h>

#include <map>

// The segments of an audio lane, the export's copies of the lanes' parameters, and which lanes an
// export pads after the timeline's end.

namespace quillfen::audio_lanes_test {

// Both ids are dereferenced without a check, so the texts must parse as UUIDs.
const Uuid trackA = *Uuid::fromString("00000000-0000-4000-8000-00000000000A");
const Uuid trackB = *Uuid::fromString("00000000-0000-4000-8000-00000000000B");

// The defaults describe an audio clip on trackA that keeps its pitch and has no explicit start.
// Because the arguments are positional, a case writes {} for the start when it only wants to set a
// later one.
struct ClipShape {
    ClipShape(double clipLength, std::optional<double> clipStart = {},
        VideoEditorMediaKind clipKind = VideoEditorMediaKind::audio, bool clipIncludesAudio = false,
        bool clipPreservesPitch = true, Uuid clipTrack = trackA)
        : length(clipLength)
        , start(clipStart)
        , kind(clipKind)
        , includesAudio(clipIncludesAudio)
        , preservesPitch(clipPreservesPitch)
        , track(clipTrack)
    {
    }
    double length;
    std::optional<double> start;
    VideoEditorMediaKind kind;
    bool includesAudio;
    bool preservesPitch;
    Uuid track;
};

// hasAudio is set for every shape, so silence in these tests comes from includesAudio or from a
// test that clears hasAudio itself. The time map is rebuilt last, once the length and pitch
// setting are in place.
VideoEditorClip clipOf(const ClipShape& shape)
{
    VideoEditorClip clip;
    clip.id = Uuid::random();
    clip.kind = shape.kind;
    clip.hasAudio = true;
    clip.includesAudio = shape.includesAudio;
    clip.trackID = shape.track;
    clip.timelineStart = shape.start;
    clip.animation.preservesPitch = shape.preservesPitch;
    clip.sourceDuration = shape.length;
    clip.rebuildTimeMap();
    return clip;
}

// Reduces segments to start and end pairs, so that a case can state its expected layout as plain
// numbers.
std::vector<std::pair<double, double>> placements(const std::vector<VideoEditorEqualizerSegment>& segments)
{
    std::vector<std::pair<double, double>> out;
    for (const auto& segment : segments)
        out.emplace_back(segment.start, segment.end);
    return out;
}

// A cursor runs along the track: a clip starts at the cursor or at its later explicit start, and
// the cursor then moves to its end. Clips that give no segment still advance it if they are on the
// track.
TEST(VideoEditorAudioLanes, SegmentsFollowTheCompositionLayout)
{
    using Video = VideoEditorMediaKind;
    struct Case {
        const char* name;
        std::vector<ClipShape> clips;
        bool preservesPitch;
        std::vector<std::pair<double, double>> expected;
    };
    // In the first case the detached video fills 2..3.5 without a segment, so the audio clip
    // sounds at 3.5..4.5. Audio clips sound although their includesAudio is false; that flag
    // silences only the video clip here. In the second case the start of 0.5 lies before the
    // cursor at 3, so that clip plays at 3..4.
    const std::vector<Case> cases = {
        {"video with audio, detached video, audio clip: the detached one only pushes later clips",
            {{2, {}, Video::video, true}, {1.5, {}, Video::video, false}, {1, {}, Video::audio}}, true,
            {{0, 2}, {3.5, 4.5}}},
        {"an explicit start below the cursor starts at the cursor, one above it leaves a gap",
            {{2, 1.0}, {1, 0.5}, {1, 6.0}}, true, {{1, 3}, {3, 4}, {6, 7}}},
        {"each pitch mode takes only its clips, at the positions of the whole track",
            {{1, {}, Video::audio, false, true}, {2, {}, Video::audio, false, false},
                {1, {}, Video::audio, false, true}},
            false, {{1, 3}}},
        {"clips of another track neither sound nor move the cursor",
            {{5, {}, Video::audio, false, true, trackB}, {1, {}, Video::audio}}, true, {{0, 1}}},
        {"an empty track", {}, true, {}},
    };
    for (const Case& test : cases) {
        std::vector<VideoEditorClip> clips;
        for (const ClipShape& shape : test.clips)
            clips.push_back(clipOf(shape));
        // In the pitch mode case only the 2 s clip changes pitch, but the 1 s clip before it still
        // counts, which gives 1..3 and not 0..2.
        EXPECT_EQ(placements(videoEditorEqualizerSegments(clips, trackA, test.preservesPitch)), test.expected)
            << test.name;
    }
}

// Each setting differs from the others, so a value that is lost or ends up in the wrong field of
// the segment makes a comparison fail.
TEST(VideoEditorAudioLanes, SegmentsCarryTheClipsSoundSettings)
{
    VideoEditorClip clip = clipOf({3});
    clip.equalizer = VideoEditorEqualizer(std::vector<double>{6, -3});
    clip.compression = VideoEditorCompression::strong;
    clip.sound.pan = -0.5;
    clip.volume = 0.7;
    clip.fadeIn = 0.2;
    clip.fadeOut = 0.4;
    const auto segments = videoEditorEqualizerSegments({clip}, trackA, true);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].equalizer, clip.equalizer);
    EXPECT_EQ(segments[0].compression, VideoEditorCompression::strong);
    EXPECT_EQ(segments[0].sound, clip.sound);
    EXPECT_EQ(segments[0].timeMap, clip.timeMap);
    EXPECT_EQ(
        std::make_tuple(segments[0].volume, segments[0].fadeIn, segments[0].fadeOut), std::make_tuple(0.7, 0.2, 0.4));
}

// The export copy keeps the stored volumes, ramps and pitch setting, but its tap is made anew from
// the clips passed in. The id table is searched by value: id 7 leads back to trackA in the
// pitch-keeping mode, which tells which clips belong to the lane.
TEST(VideoEditorAudioLanes, ExportCopiesGetTapsFromTheCurrentClips)
{
    VideoEditorClip clip = clipOf({2});
    std::unordered_map<VideoEditorAudioLaneKey, std::int32_t> ids{{{trackA, true}, 7}};

    VideoEditorAudioLaneParameters stored;
    stored.trackID = 7;
    stored.spectralPitch = false;
    stored.volumes = {{0, 0.5f}};
    stored.ramps = {{0, 1, 0, 0.5f}};
    // The stored tap has no segments, so the one segment found in the copy can only come from the
    // clip.
    stored.tap = VideoEditorLaneTap{{}, nullptr};

    // The clip was given compression after the mix was built: the copy's tap has the new settings.
    clip.compression = VideoEditorCompression::gentle;
    const auto copy = videoEditorExportLaneParameters(stored, ids, {clip});
    ASSERT_TRUE(copy.tap);
    ASSERT_EQ(copy.tap->segments.size(), 1u);
    EXPECT_EQ(copy.tap->segments[0].compression, VideoEditorCompression::gentle);
    EXPECT_EQ(copy.tap->meter, nullptr);
    EXPECT_EQ(std::make_tuple(copy.spectralPitch, copy.volumes, copy.ramps),
        std::make_tuple(stored.spectralPitch, stored.volumes, stored.ramps));

    // Neutral clips need no tap; a lane missing from the table keeps the tap it had.
    clip.compression = VideoEditorCompression::off;
    EXPECT_FALSE(videoEditorExportLaneParameters(stored, ids, {clip}).tap);
    // Id 8 is not in the table, so there is no lane to collect clips for. The passed clip lasts 2
    // s, so the expected 0..4 shows that the stored segment was kept.
    stored.trackID = 8;
    stored.tap->segments = videoEditorEqualizerSegments({clipOf({4})}, trackA, true);
    const auto kept = videoEditorExportLaneParameters(stored, ids, {clip});
    ASSERT_TRUE(kept.tap);
    EXPECT_EQ(placements(kept.tap->segments), (std::vector<std::pair<double, double>>{{0, 4}}));
}

// A lane is padded when it does not keep pitch and at least one of its sounding clips has a
// changed speed. Each case changes one video clip that starts out sounding, on trackA and not
// keeping pitch.
TEST(VideoEditorExportTail, PaddedLanes)
{
    struct Case {
        const char* name;
        bool lanePreservesPitch;
        std::function<void(VideoEditorClip&)> change;
        bool padded;
    };
    const std::vector<Case> cases = {
        {"varispeed at rate 2", false, [](VideoEditorClip& c) { c.animation.rate = 2; }, true},
        {"a lane that keeps pitch is never padded", true,
            [](VideoEditorClip& c) {
                c.animation.rate = 2;
                c.animation.preservesPitch = true;
            },
            false},
        {"normal speed needs no padding", false, [](VideoEditorClip&) {}, false},
        {"rate 1 with a speed keyframe", false,
            [](VideoEditorClip& c) { c.animation.speed.push_back(VideoEditorKeyframe{}); }, true},
        {"audio detached", false,
            [](VideoEditorClip& c) {
                c.animation.rate = 2;
                c.includesAudio = false;
            },
            false},
        {"no audio", false,
            [](VideoEditorClip& c) {
                c.animation.rate = 2;
                c.hasAudio = false;
            },
            false},
        {"another track", false,
            [](VideoEditorClip& c) {
                c.animation.rate = 2;
                c.trackID = trackB;
            },
            false},
        {"no track", false,
            [](VideoEditorClip& c) {
                c.animation.rate = 2;
                c.trackID.reset();
            },
            false},
    };
    for (const Case& test : cases) {
        VideoEditorClip clip = clipOf({2, {}, VideoEditorMediaKind::video, true, false});
        // The change comes after clipOf has built the time map, so the answer has to follow from
        // the clip's own fields.
        test.change(clip);
        const VideoEditorAudioLaneKey lane{trackA, test.lanePreservesPitch};
        // The extra audio clip plays at normal speed on the same lane: it causes no padding by
        // itself and does not prevent it when the other clip needs it.
        EXPECT_EQ(
            videoEditorLaneNeedsTailPadding(lane, {clipOf({1, {}, VideoEditorMediaKind::audio, true, false}), clip}),
            test.padded)
            << test.name;
        // Id 4 belongs to a lane that keeps pitch, so it is not expected in any case, even when
        // the clip is moved to trackB.
        EXPECT_EQ(videoEditorTailPaddingTrackIDs({{lane, 3}, {{trackB, true}, 4}}, {clip}),
            test.padded ? std::set<std::int32_t>{3} : std::set<std::int32_t>{})
            << test.name;
    }
}

VideoEditorMediaTime at(double seconds)
{
    return VideoEditorMediaTime::fromSeconds(seconds);
}

// Padding repeats up to 0.25 s from the start of the last range's source, placed at the
// composition's end. It is looked up per lane, and lanes without a range or without a source track
// are passed over.
TEST(VideoEditorExportTail, PaddingAppendsTheSourceStartAtTheCompositionEnd)
{
    const std::map<std::string, double> sourceLengths{{"long.wav", 10}, {"short.wav", 0.1}, {"first.wav", 5}};
    // The lookup has three outcomes: a failure for an unreadable file, a success holding no value
    // for a file without an audio track, and a track of the listed length. Only the first one
    // stops the padding.
    const VideoEditorSourceAudioTrack sources
        = [&](const std::string& path) -> Result<std::optional<VideoEditorSourceTrack>, std::string> {
        if (path == "broken.wav")
            return Failure(std::string("cannot read"));
        const auto found = sourceLengths.find(path);
        if (found == sourceLengths.end())
            return std::optional<VideoEditorSourceTrack>{};
        return std::optional<VideoEditorSourceTrack>{
            VideoEditorSourceTrack{path, VideoEditorMediaKind::audio, at(0), at(found->second)}};
    };
    const auto laneOf = [&](std::vector<std::pair<std::string, double>> pieces) {
        VideoEditorCompositionTrack track(VideoEditorMediaKind::audio);
        double cursor = 0;
        for (const auto& [path, length] : pieces) {
            const VideoEditorSourceTrack source{path, VideoEditorMediaKind::audio, at(0), at(20)};
            // Ranges read their source from 3 s on, so padding that continued the range instead of
            // going back to the source's start would be noticed.
            EXPECT_TRUE(track.insert(source, at(3), at(length), at(cursor)).ok());
            cursor += length + 1; // a gap after every range
        }
        return track;
    };
    std::unordered_map<std::int32_t, VideoEditorCompositionTrack> lanes;
    lanes.emplace(1, laneOf({{"first.wav", 1}, {"long.wav", 2}}));
    lanes.emplace(2, laneOf({{"short.wav", 1}}));
    lanes.emplace(3, laneOf({{"long.wav", 1}}));
    lanes.emplace(4, laneOf({}));
    lanes.emplace(5, laneOf({{"silent.wav", 1}}));
    // Id 9 has no lane and lane 4 has no range; both are skipped and the call still succeeds. Lane
    // 1 ends at 4 s and lane 2 at 1 s, yet both get their padding at 6.
    ASSERT_TRUE(videoEditorPadAudioTails(lanes, {1, 2, 4, 5, 9}, at(6), sources).ok());

    // From the start of the last range's source, at the same time on every lane; a short source whole.
    EXPECT_EQ(lanes.at(1).ranges().back(), (VideoEditorCompositionRange{"long.wav", at(0), at(0.25), at(6), at(0.25)}));
    // The source lasts only 0.1 s, less than the 0.25 s of padding, so the appended range is 0.1 s
    // long and is not repeated to fill the rest.
    EXPECT_EQ(lanes.at(2).ranges().back(), (VideoEditorCompositionRange{"short.wav", at(0), at(0.1), at(6), at(0.1)}));
    EXPECT_EQ(lanes.at(3).ranges().size(), 1u) << "not among the ids to pad";
    EXPECT_TRUE(lanes.at(4).ranges().empty());
    EXPECT_EQ(lanes.at(5).ranges().size(), 1u) << "a source without an audio track is not padded";

    // A source that cannot be read makes the whole call fail, with the lookup's error text passed
    // on unchanged.
    lanes.emplace(6, laneOf({{"broken.wav", 1}}));
    const auto failed = videoEditorPadAudioTails(lanes, {6}, at(6), sources);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "cannot read");
}

} // namespace quillfen::audio_lanes_test
