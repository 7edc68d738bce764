/*
 * Checks the store that gives the preview each video clip's crop by clip id, first from one thread
 * and then with a reader running against a writer. A whole update replaces the set of entries,
 * while set() changes or adds a single one. The helpers build clips whose crops differ in every
 * part, so comparing whole crops reveals a wrong or half-written entry.
 */
#include "Quillfen/VideoEditor/Model/VideoEditorPreviewCropState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quillfen::videoeditor_preview_crop_state_test {

namespace {

// Scale and offset also feed the animation, so two clips made with different numbers differ
// throughout their crops. The time map is rebuilt last, after the rate and the keyframes are in
// place.
VideoEditorClip clip(VideoEditorMediaKind kind, double scale, double offset)
{
    VideoEditorClip result;
    result.id = Uuid::random();
    result.kind = kind;
    result.sourceDuration = 10;
    result.cropScale = scale;
    result.cropOffset = {offset, -offset};
    result.animation.rate = scale;
    result.animation.setKeyframes({{Uuid::random(), 1, offset, offset, {}}}, VideoEditorKeyframeProperty::cropPan);
    result.rebuildTimeMap();
    return result;
}

VideoEditorPreviewCropState::Crop cropOf(const VideoEditorClip& clip)
{
    return {clip.cropScale, clip.cropOffset, clip.animation, clip.timeMap};
}

} // namespace

TEST(VideoEditorPreviewCropState, HoldsTheCropsOfTheLatestVideoClipsOnly)
{
    VideoEditorPreviewCropState state;
    const VideoEditorClip first = clip(VideoEditorMediaKind::video, 2, 0.3);
    const VideoEditorClip second = clip(VideoEditorMediaKind::video, 1.5, -0.1);
    const VideoEditorClip sound = clip(VideoEditorMediaKind::audio, 1, 0);
    EXPECT_FALSE(state.crop(first.id));

    state.update({first, sound, second});
    EXPECT_EQ(state.crop(first.id), cropOf(first));
    EXPECT_EQ(state.crop(second.id), cropOf(second));
    EXPECT_TRUE(state.crop(first.id)->timeMap);
    EXPECT_FALSE(state.crop(sound.id));

    // An update replaces rather than adds: a clip missing from the new list loses its entry.
    state.update({second});
    EXPECT_FALSE(state.crop(first.id));
    EXPECT_EQ(state.crop(second.id), cropOf(second));

    // A live gesture replaces one entry and leaves the others.
    VideoEditorPreviewCropState::Crop live = cropOf(second);
    live.scale = 3;
    live.offset = {1, 1};
    live.timeMap.reset();
    state.set(second.id, live);
    // The update above dropped this clip, so here set() adds an entry instead of replacing one.
    state.set(first.id, cropOf(first));
    EXPECT_EQ(state.crop(second.id), live);
    EXPECT_EQ(state.crop(first.id), cropOf(first));

    state.removeAll();
    EXPECT_FALSE(state.crop(first.id));
    EXPECT_FALSE(state.crop(second.id));
}

TEST(VideoEditorPreviewCropState, AReaderDuringUpdatesSeesTheOldOrTheNewCropNeverAMixture)
{
    VideoEditorClip before = clip(VideoEditorMediaKind::video, 1.5, 0.2);
    VideoEditorClip after = clip(VideoEditorMediaKind::video, 3.5, -0.9);
    // Both versions share one id, so the reader asks for the same entry throughout and only its
    // content changes.
    after.id = before.id;
    after.animation.setKeyframes(
        {{Uuid::random(), 2, 1, 1, {}}, {Uuid::random(), 5, -1, 0.5, {true, 0.1, 0.2, 0.3, 0.4}}},
        VideoEditorKeyframeProperty::cropPan);
    after.animation.setKeyframes({{Uuid::random(), 3, 2, 0, {}}}, VideoEditorKeyframeProperty::speed);
    after.rebuildTimeMap();
    const VideoEditorClip other = clip(VideoEditorMediaKind::video, 2, 0);
    const auto oldCrop = cropOf(before);
    const auto newCrop = cropOf(after);
    ASSERT_NE(oldCrop, newCrop);

    VideoEditorPreviewCropState state;
    state.update({before});
    std::atomic<bool> writing = true;
    std::atomic<int> reads = 0;
    std::atomic<int> mixtures = 0;
    std::thread reader([&] {
        // The minimum of 1000 reads keeps the test meaningful when the writer finishes before the
        // reader has properly started.
        while (writing.load() || reads.load() < 1000) {
            const auto crop = state.crop(before.id);
            // A missing crop counts as a failure too: each update lists this id, so the reader
            // must never find the store emptied halfway.
            if (!crop || (*crop != oldCrop && *crop != newCrop))
                mixtures.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        if (i % 2 == 0)
            state.update({other, after});
        else
            state.update({before, other});
        // This puts back the crop that the update just replaced: at i = 0 the update stores the
        // new one and set() the old. Single-entry writes are thus tested against the reader as
        // well.
        if (i % 5 == 0)
            state.set(before.id, i % 2 == 0 ? oldCrop : newCrop);
    }
    // Must come before the join, or the reader would never leave its loop.
    writing = false;
    reader.join();
    EXPECT_EQ(mixtures.load(), 0);
    EXPECT_GE(reads.load(), 1000);
}

} // namespace quillfen::videoeditor_preview_crop_state_test
