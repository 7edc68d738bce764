/*
 * Both build coroutines finish without awaiting anything: they count the request, then return
 * either the error text a test has set or a fake object that owns the snapshot it was built from.
 * Such a composition can go to the player, and later calls attach a video composition to that same
 * object or count an audio mix refresh on it. The state is public, so a test sets errors and the
 * playhead directly and reads the counters afterwards. Nothing is synchronised, so calls and reads
 * belong on one thread.
 */
#pragma once

// A preview engine for the video editor's tests: builds compositions that know only their length (the
// end of the longest lane), records every request, and plays on a player whose playhead the test moves.

#include "Quillfen/VideoEditor/Project/VideoEditorLanes.h"
#include "Quillfen/VideoEditor/Project/VideoEditorPreviewEngine.h"

#include <algorithm>
#include <utility>

namespace quillfen::testing {

class FakeBuiltComposition final : public VideoEditorBuiltComposition {
public:
    FakeBuiltComposition(double seconds, VideoEditorRenderSnapshot builtFrom)
        : length(seconds)
        , snapshot(std::move(builtFrom))
    {
    }
    double duration() const override { return length; }
    // One lane per track and pitch setting of the snapshot's clips, in clip order.
    std::vector<VideoEditorAudioLaneKey> audioLanes() const override
    {
        std::vector<VideoEditorAudioLaneKey> lanes;
        for (const auto& clip : snapshot.clips) {
            if (!clip.trackID)
                continue;
            const VideoEditorAudioLaneKey key{*clip.trackID, clip.animation.preservesPitch};
            // Searching before each insertion drops duplicates and lets the first occurrence fix
            // the order. Clips on track A with pitch kept, A with pitch kept, A without and B with
            // pitch kept give three lanes.
            if (std::find(lanes.begin(), lanes.end(), key) == lanes.end())
                lanes.push_back(key);
        }
        return lanes;
    }

    double length = 0;
    VideoEditorRenderSnapshot snapshot;
    // Stays null until the engine's setVideoComposition attaches one.
    std::shared_ptr<VideoEditorBuiltVideoComposition> videoComposition;
    int audioMixRefreshes = 0;
};

class FakeBuiltVideoComposition final : public VideoEditorBuiltVideoComposition {
public:
    explicit FakeBuiltVideoComposition(VideoEditorRenderSnapshot builtFrom)
        : snapshot(std::move(builtFrom))
    {
    }
    VideoEditorRenderSnapshot snapshot;
};

class FakeVideoEditorPreviewPlayer final : public VideoEditorPreviewPlayer {
public:
    std::shared_ptr<VideoEditorBuiltComposition> currentItem() const override { return item; }
    void replaceCurrentItem(std::shared_ptr<VideoEditorBuiltComposition> composition) override
    {
        // An item and a file exclude each other. The swap stops and rewinds without touching
        // `pauses` or `seeks`, so those record explicit calls only. A null composition leaves the
        // player empty.
        item = std::move(composition);
        fileItem.reset();
        playing = false;
        time = 0;
        ++itemReplacements;
    }
    void replaceCurrentItemWithFile(const std::string& path) override
    {
        item.reset();
        fileItem = path;
        playing = false;
        time = 0;
        ++itemReplacements;
    }
    void play() override
    {
        playing = true;
        ++plays;
    }
    void pause() override
    {
        playing = false;
        ++pauses;
    }
    void seek(double seconds) override
    {
        // The position is stored as given, not clamped to the item's length, and playback keeps
        // its state.
        time = seconds;
        seeks.push_back(seconds);
    }
    std::optional<double> currentTime() const override
    {
        // An empty player reports no time, even when an earlier seek stored one.
        if (!item && !fileItem)
            return std::nullopt;
        return time;
    }
    // No method here calls the handler; a test imitates the end of playback by calling
    // `playedToEnd` itself.
    void setPlayedToEndHandler(std::function<void()> handler) override { playedToEnd = std::move(handler); }

    std::shared_ptr<VideoEditorBuiltComposition> item;
    // The media file played in place of a composition.
    std::optional<std::string> fileItem;
    bool playing = false;
    double time = 0;
    int plays = 0;
    int pauses = 0;
    int itemReplacements = 0;
    std::vector<double> seeks;
    std::function<void()> playedToEnd;
};

class FakeVideoEditorPreviewEngine final : public VideoEditorPreviewEngine {
public:
    // The end of the longest lane, the clips placed by the editor's lane rule.
    static double contentLength(const VideoEditorRenderSnapshot& snapshot)
    {
        const auto starts = videoeditor_lanes::effectiveStarts(snapshot.clips);
        double longest = 0;
        for (std::size_t i = 0; i < snapshot.clips.size(); ++i) {
            // Clips without a start are skipped. Starts 0 and 4 with durations 5 and 3 end at 5
            // and 7, so the result is 7; no placed clips give 0.
            if (starts[i])
                longest = std::max(longest, *starts[i] + snapshot.clips[i].timelineDuration());
        }
        return longest;
    }

    QCoro::Task<Result<std::shared_ptr<VideoEditorBuiltComposition>, std::string>> buildComposition(
        VideoEditorRenderSnapshot snapshot, CancellationToken) override
    {
        ++builds;
        // The request is already counted, and the error stays set, so later builds fail too until
        // the test clears it.
        if (failure)
            co_return Failure(*failure);
        // std::move is only a cast here; the snapshot is moved inside make_shared, after both
        // arguments are evaluated, so contentLength still reads it whole.
        auto built = std::make_shared<FakeBuiltComposition>(contentLength(snapshot), std::move(snapshot));
        lastBuilt = built;
        co_return std::shared_ptr<VideoEditorBuiltComposition>(built);
    }

    QCoro::Task<Result<std::shared_ptr<VideoEditorBuiltVideoComposition>, std::string>> buildVideoComposition(
        std::shared_ptr<VideoEditorBuiltComposition>, VideoEditorRenderSnapshot snapshot, CancellationToken) override
    {
        ++videoCompositionBuilds;
        if (videoFailure)
            co_return Failure(*videoFailure);
        co_return std::shared_ptr<VideoEditorBuiltVideoComposition>(
            std::make_shared<FakeBuiltVideoComposition>(std::move(snapshot)));
    }

    void setVideoComposition(const std::shared_ptr<VideoEditorBuiltComposition>& composition,
        std::shared_ptr<VideoEditorBuiltVideoComposition> videoComposition) override
    {
        // The cast yields null for a null composition or one of another type, and the call then
        // does nothing.
        if (auto* fake = dynamic_cast<FakeBuiltComposition*>(composition.get()))
            fake->videoComposition = std::move(videoComposition);
    }

    void refreshAudioMix(const std::shared_ptr<VideoEditorBuiltComposition>& composition,
        const VideoEditorRenderSnapshot& snapshot) override
    {
        // The engine's count and snapshot are updated whatever the composition is; the
        // composition's own count needs a fake one.
        ++audioMixRefreshes;
        lastAudioMixSnapshot = snapshot;
        if (auto* fake = dynamic_cast<FakeBuiltComposition*>(composition.get()))
            ++fake->audioMixRefreshes;
    }

    void redrawPausedFrame() override { ++pausedFrameRedraws; }

    VideoEditorPreviewPlayer& player() override { return fakePlayer; }

    FakeVideoEditorPreviewPlayer fakePlayer;
    std::optional<std::string> failure;
    std::optional<std::string> videoFailure;
    int builds = 0;
    int videoCompositionBuilds = 0;
    int audioMixRefreshes = 0;
    int pausedFrameRedraws = 0;
    // Shared with the caller, so it stays readable after the player drops it. A failed build
    // leaves the previous one here.
    std::shared_ptr<FakeBuiltComposition> lastBuilt;
    std::optional<VideoEditorRenderSnapshot> lastAudioMixSnapshot;
};

} // namespace quillfen::testing
