/*
 * Puts a video editor model through a random mix of edits and checks undo by comparing whole
 * captured states, not single fields. A builder sets up a video and an audio track with clips and
 * a linked text; small lambdas then pick the clips, tracks and amounts for the edits. The outer
 * loop clears the history, stacks the states from before recorded edits, and undoes from the top
 * of that stack. The model carries on between windows, so a later window starts from wherever the
 * undos before it stopped.
 */
#include "tests/support/VideoEditorProjectBuilder.h"

#include <gtest/gtest.h>

#include <random>

using namespace quillfen;
using namespace quillfen::testing;

namespace {

// A seeded random sequence of 500 edits, run in windows of at most 40 (the history's limit): each
// state from before an edit that recorded a step is kept, and undoing part of each window (at least
// half, sometimes all of it) must bring back every one of those states exactly, newest first.
TEST(VideoEditorRandomUndo, UndoReturnsTheProjectToEachEarlierStateOfARandomSequence)
{
    VideoEditorProjectBuilder b;
    const Uuid v1 = b.track();
    const Uuid a1 = b.track(VideoEditorMediaKind::audio);
    for (int i = 0; i < 4; ++i) {
        b.clip(v1, 2 + i, i == 2 ? std::optional(12.0) : std::nullopt, {.hasAudio = i % 2 == 0});
        b.clips().back().includesAudio = i % 2 == 0;
        b.clip(a1, 3, i * 4.0);
    }
    b.text(1, 2);
    auto& model = b.build();
    // Ties the text to the first clip, so the compared states include a link between a text and a
    // clip that the edits may move, split or remove.
    model.textClips.mutate([&](auto& texts) { texts[0].linkedClipID = model.clips.peek()[0].id; });
    b.rebuildNow();

    std::mt19937 random(20261215);
    // The distribution includes both of its ends, hence count - 1; a count of 0 would wrap round
    // to the largest size_t, which is why anyClip tests for an empty list first.
    const auto pick
        = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
    const auto anyClip = [&]() -> std::optional<Uuid> {
        const auto& clips = model.clips.peek();
        if (clips.empty())
            return std::nullopt;
        return clips[pick(clips.size())].id;
    };
    const auto anyTrack = [&] { return model.tracks.peek()[pick(model.tracks.peek().size())].id; };
    const auto unit = [&] { return std::uniform_real_distribution<double>(0, 1)(random); };

    const auto edit = [&] {
        const auto clip = anyClip();
        // Without a clip only cases 0 and 1 can come up, as the others dereference `clip`. With
        // one the draw is 0 to 13, and 13 falls to the default.
        switch (pick(clip ? 14 : 2)) {
        case 0:
            model.addTrack(unit() < 0.5 ? VideoEditorMediaKind::video : VideoEditorMediaKind::audio);
            break;
        case 1:
            // From 30 clips on a track is deleted instead of copied, which keeps the project from
            // growing without bound.
            if (model.clips.peek().size() < 30)
                model.duplicateTrack(anyTrack());
            else
                model.deleteTrack(anyTrack());
            break;
        case 2:
            model.moveClip(*clip, anyClip(), anyTrack());
            break;
        case 3:
            model.moveClip(*clip, anyClip());
            break;
        case 4:
            model.splitClip(*clip, unit());
            break;
        case 5:
            model.removeClip(*clip);
            break;
        case 6:
            model.deleteGap(*clip);
            break;
        case 7:
            model.placeClip(*clip, anyTrack(), unit() * 30, 1 + unit() * 100);
            break;
        case 8:
            if (model.clips.peek().size() < 30)
                model.duplicateClip(*clip);
            break;
        case 9:
            model.copyClip(*clip);
            model.pasteClip();
            break;
        case 10:
            model.detachAudio(*clip);
            break;
        case 11:
            model.alignClipsToBeats({unit() * 10, unit() * 20, unit() * 30});
            break;
        case 12:
            model.deleteTrack(anyTrack());
            break;
        default:
            model.selectClip(*clip, unit() < 0.5); // no step of its own, but part of the next snapshot
            break;
        }
    };

    int edits = 0;
    int checked = 0;
    while (edits < 500) {
        model.clearUndoHistory();
        std::vector<VideoEditorUndoState> expected;
        // Counts edits that record nothing too, so a window can't overrun the history and push out
        // a state still expected.
        for (int i = 0; i < VideoEditorModel::maximumUndoStates && edits < 500; ++i, ++edits) {
            auto before = model.captureUndoState();
            const int depth = model.undoDepth();
            edit();
            if (model.undoDepth() > depth)
                expected.push_back(std::move(before));
            // Also catches an edit that records two steps: the depth would rise by 2 and the stack
            // by 1.
            ASSERT_EQ(model.undoDepth(), static_cast<int>(expected.size()));
        }
        // With 9 recorded steps this gives 4 to 8 undos, with 10 it gives 5 to 10, and with none
        // it gives 0.
        const std::size_t undos = expected.size() / 2 + pick(expected.size() / 2 + 1);
        for (std::size_t i = 0; i < undos; ++i) {
            model.undo();
            ASSERT_EQ(model.captureUndoState(), expected.back()) << "edit " << edits << ", undo " << i;
            expected.pop_back();
            ++checked;
        }
    }
    EXPECT_GT(checked, 200) << "most edits of the sequence record a step";
    b.settle();
}

} // namespace
