/*
 * Checks how time-mapped segments of a source turn into ranges on a composition track, and how an
 * aspect ratio is fitted into a rectangle. The insertion tests build a map and a source in
 * seconds, run the insertion coroutine to its end, then compare the track's ranges with expected
 * ones written in the same order: path, source start, source duration, track start, track
 * duration. The track is passed by reference, so the tests can also see what a failed or cancelled
 * insertion left in it.
 */
#include "Quillfen/VideoEditor/Render/VideoEditorCompositionInsertion.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace quillfen {
namespace {

using Segment = VideoEditorTimeMap::Segment;
using Range = VideoEditorCompositionRange;

VideoEditorMediaTime compositionTime(double value)
{
    return VideoEditorMediaTime::fromSeconds(value);
}

Range compositionRange(
    const std::string& path, double sourceStart, double sourceDuration, double start, double duration)
{
    return {path, compositionTime(sourceStart), compositionTime(sourceDuration), compositionTime(start),
        compositionTime(duration)};
}

VideoEditorSourceTrack movie(double duration, double start = 0)
{
    return {"/media/a.mov", VideoEditorMediaKind::video, compositionTime(start), compositionTime(duration)};
}

// Segments are written as {source start, source duration, timeline start, timeline duration}, in
// seconds. For instance {2, 2, 2, 1} plays source seconds 2 to 4 within one second of timeline,
// which is double speed.
VideoEditorTimeMap mapOf(std::vector<Segment> segments)
{
    VideoEditorTimeMap map;
    map.segments = std::move(segments);
    return map;
}

// Blocks until the coroutine has finished, so the result and the track can be checked on the next
// line. The default token and yield serve the tests that neither cancel nor count.
Result<void, VideoEditorCompositionError> insertAll(const VideoEditorTimeMap& map, const VideoEditorSourceTrack& source,
    VideoEditorCompositionTrack& track, double at, CancellationToken token = {}, VideoEditorYield yield = {})
{
    return QCoro::waitFor(insertTimeMappedSegments(map, source, track, compositionTime(at), token, std::move(yield)));
}

TEST(VideoEditorComposition, SpeedSegmentsBecomeStretchedRanges)
{
    // 2 s at normal speed, 2 s of source at double speed, 1 s at half speed, the clip starting at 5 s.
    const auto map = mapOf({{0, 2, 0, 2}, {2, 2, 2, 1}, {4, 1, 3, 2}});
    VideoEditorCompositionTrack track(VideoEditorMediaKind::video);
    ASSERT_TRUE(insertAll(map, movie(10), track, 5).ok());
    // The insertion time is added to timeline starts only: the third segment starts at 3 + 5 = 8 s
    // and lasts 2 s, which puts the track's end at 10 s, while its source start stays 4 s.
    EXPECT_EQ(track.ranges(),
        (std::vector<Range>{compositionRange("/media/a.mov", 0, 2, 5, 2), compositionRange("/media/a.mov", 2, 2, 7, 1),
            compositionRange("/media/a.mov", 4, 1, 8, 2)}));
    EXPECT_EQ(track.end(), compositionTime(10));
}

TEST(VideoEditorComposition, TrimmedSourceIsReadFromTheTrackStart)
{
    // A clip trimmed by 1.5 s from a track whose range begins at 0.5 s.
    VideoEditorCompositionTrack track(VideoEditorMediaKind::video);
    ASSERT_TRUE(insertAll(mapOf({{1.5, 3, 0, 3}}), movie(6, 0.5), track, 0).ok());
    // The source start is the segment's 1.5 s plus the 0.5 s where the track's own range begins,
    // so 2 s.
    EXPECT_EQ(track.ranges(), (std::vector<Range>{compositionRange("/media/a.mov", 2, 3, 0, 3)}));
}

TEST(VideoEditorComposition, SegmentsAtTheEndOfTheTrackAreCut)
{
    VideoEditorCompositionTrack track(VideoEditorMediaKind::video);
    // The first segment runs 1 s past the 3 s track: its 1 s remainder gets half its 4 s on the
    // timeline. The second starts beyond the track and inserts nothing.
    ASSERT_TRUE(insertAll(mapOf({{2, 2, 0, 4}, {4, 1, 4, 1}}), movie(3), track, 0).ok());
    EXPECT_EQ(track.ranges(), (std::vector<Range>{compositionRange("/media/a.mov", 2, 1, 0, 2)}));
}

TEST(VideoEditorComposition, YieldsBeforeEvery64thSegmentAndStopsWhenCancelled)
{
    std::vector<Segment> segments;
    // The 130 segments cover 13 s, well inside the 20 s source, so none is cut and the range count
    // equals the segment count.
    for (int i = 0; i < 130; ++i)
        segments.push_back({i * 0.1, 0.1, i * 0.1, 0.1});
    const auto map = mapOf(segments);
    int yields = 0;
    auto counting = [&yields]() -> QCoro::Task<> {
        ++yields;
        co_return;
    };
    VideoEditorCompositionTrack whole(VideoEditorMediaKind::video);
    ASSERT_TRUE(insertAll(map, movie(20), whole, 0, {}, counting).ok());
    // The yields fall before indexes 64 and 128. Index 0 has none, otherwise the count would be 3.
    EXPECT_EQ(yields, 2);
    // Ranges that touch in both source and timeline stay separate instead of being merged.
    EXPECT_EQ(whole.ranges().size(), 130u);

    // Cancelled during the first yield: the first 64 segments stay in the track.
    CancellationSource source;
    // Cancels the same source whose token is passed in, so the request arrives between segments 63
    // and 64.
    auto cancelling = [&source]() -> QCoro::Task<> {
        source.cancel();
        co_return;
    };
    VideoEditorCompositionTrack part(VideoEditorMediaKind::video);
    const auto result = insertAll(map, movie(20), part, 0, source.token(), cancelling);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), VideoEditorCompositionError::cancelled);
    EXPECT_EQ(part.ranges().size(), 64u);
}

TEST(VideoEditorComposition, FailingInsertionEndsTheRoutineAndKeepsWhatCameBefore)
{
    VideoEditorCompositionTrack track(VideoEditorMediaKind::video);
    // The second segment has a negative source start. The third is valid by itself and shows that
    // nothing after the failure is inserted.
    const auto invalid = insertAll(mapOf({{0, 1, 0, 1}, {-1, 1, 1, 1}, {2, 1, 2, 1}}), movie(5), track, 0);
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.error(), VideoEditorCompositionError::invalidTimeRange);
    EXPECT_EQ(track.ranges(), (std::vector<Range>{compositionRange("/media/a.mov", 0, 1, 0, 1)}));

    // A video source does not go into an audio track, and the refusal leaves that track empty.
    VideoEditorCompositionTrack audio(VideoEditorMediaKind::audio);
    const auto mismatch = insertAll(mapOf({{0, 1, 0, 1}}), movie(5), audio, 0);
    ASSERT_FALSE(mismatch.ok());
    EXPECT_EQ(mismatch.error(), VideoEditorCompositionError::incompatibleTrack);
    EXPECT_TRUE(audio.ranges().empty());

    VideoEditorCompositionTrack empty(VideoEditorMediaKind::video);
    EXPECT_TRUE(insertAll(VideoEditorTimeMap{}, movie(5), empty, 0).ok());
    EXPECT_TRUE(empty.ranges().empty());
}

TEST(VideoEditorComposition, InsertingInsideARangeCutsItAndMovesTheRestLater)
{
    VideoEditorCompositionTrack track(VideoEditorMediaKind::video);
    VideoEditorSourceTrack other{"/media/b.mov", VideoEditorMediaKind::video, compositionTime(0), compositionTime(10)};
    // 4 s of a.mov played over 8 s, then 2 s of b.mov inserted at 2 s.
    ASSERT_TRUE(track.insert(movie(10), compositionTime(0), compositionTime(4), compositionTime(0)).ok());
    ASSERT_TRUE(track.scale(compositionTime(0), compositionTime(4), compositionTime(8)).ok());
    ASSERT_TRUE(track.insert(other, compositionTime(5), compositionTime(2), compositionTime(2)).ok());
    // The cut at 2 s of 8 s falls at source second 2 * 4 / 8 = 1. The first piece therefore keeps
    // 1 s of source over 2 s, and the remaining 3 s of source over 6 s move from 2 s to 4 s,
    // behind the 2 s insert.
    EXPECT_EQ(track.ranges(),
        (std::vector<Range>{compositionRange("/media/a.mov", 0, 1, 0, 2), compositionRange("/media/b.mov", 5, 2, 2, 2),
            compositionRange("/media/a.mov", 1, 3, 4, 6)}));
}

TEST(VideoEditorComposition, AspectFitRect)
{
    struct Case {
        VideoEditorRect rect;
        double aspect;
        VideoEditorRect expected;
    };
    const VideoEditorRect hd{0, 0, 1920, 1080};
    // The fitted rectangle is centred and touches two opposite sides. Aspect 1 in 1920 x 1080
    // gives a width of 1080 and x = (1920 - 1080) / 2 = 420. An offset origin is kept: a height of
    // 50 in the box at y = 20 gives y = 20 + 25 = 45. A zero width or an aspect of zero or less
    // returns the rectangle unchanged.
    const Case cases[] = {
        {hd, 1, {420, 0, 1080, 1080}},
        {hd, 21.0 / 9, {0, (1080 - 1920 / (21.0 / 9)) / 2, 1920, 1920 / (21.0 / 9)}},
        {hd, 9.0 / 16, {(1920 - 607.5) / 2, 0, 607.5, 1080}},
        {hd, 16.0 / 9, hd},
        {{10, 20, 100, 100}, 2, {10, 45, 100, 50}},
        {{5, 5, 0, 100}, 1, {5, 5, 0, 100}},
        {hd, 0, hd},
        {hd, -1, hd},
    };
    for (const Case& c : cases) {
        const VideoEditorRect fitted = aspectFitRect(c.rect, c.aspect);
        EXPECT_NEAR(fitted.x, c.expected.x, 1e-9) << c.aspect;
        EXPECT_NEAR(fitted.y, c.expected.y, 1e-9) << c.aspect;
        EXPECT_NEAR(fitted.width, c.expected.width, 1e-9) << c.aspect;
        EXPECT_NEAR(fitted.height, c.expected.height, 1e-9) << c.aspect;
    }
    // A literal value, 1920 * 9 / 21, checks the result apart from the formula used in the table.
    EXPECT_NEAR(aspectFitRect(hd, 21.0 / 9).height, 822.857, 1e-3);
}

} // namespace
} // namespace quillfen
