#pragma once

// A video editor model on a manual clock and the fake preview engine, with a video and an audio track
// and helpers that put clips and titles on them without undo steps.

#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/FakeVideoEditorPreviewEngine.h"

#include <chrono>
#include <functional>

namespace quillfen::testing {

struct VideoEditorEditing {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeVideoEditorPreviewEngine> engine = std::make_shared<FakeVideoEditorPreviewEngine>();
    VideoEditorModel model{std::nullopt, {clock, std::make_shared<FakeVideoMedia>(), engine}};
    VideoEditorTrack videoTrack{Uuid::random(), VideoEditorMediaKind::video, "VIDEO 1"};
    VideoEditorTrack audioTrack{Uuid::random(), VideoEditorMediaKind::audio, "AUDIO 1"};

    VideoEditorEditing() { model.tracks = {videoTrack, audioTrack}; }

    // A clip of `seconds` of source on the track of its kind, at the end of its lane or at `start`.
    Uuid addClip(double seconds, VideoEditorMediaKind kind = VideoEditorMediaKind::video,
        const std::function<void(VideoEditorClip&)>& shape = {})
    {
        VideoEditorClip clip;
        clip.id = Uuid::random();
        clip.url = "/media/" + clip.id.toString() + (kind == VideoEditorMediaKind::video ? ".mov" : ".m4a");
        clip.title = "Clip";
        clip.kind = kind;
        clip.sourceDuration = seconds;
        clip.hasAudio = kind == VideoEditorMediaKind::audio;
        clip.includesAudio = clip.hasAudio;
        clip.trackID = kind == VideoEditorMediaKind::video ? videoTrack.id : audioTrack.id;
        if (shape)
            shape(clip);
        clip.rebuildTimeMap();
        model.clips.mutate([&](auto& list) { list.push_back(clip); });
        return clip.id;
    }

    Uuid addText(double start, double length, const std::function<void(VideoEditorTextClip&)>& shape = {})
    {
        VideoEditorTextClip text;
        text.id = Uuid::random();
        text.text = "Title";
        text.timelineStart = start;
        text.duration = length;
        if (shape)
            shape(text);
        model.textClips.mutate([&](auto& list) { list.push_back(text); });
        return text.id;
    }

    const VideoEditorClip& clip(const Uuid& id) const
    {
        for (const auto& clip : model.clips.peek())
            if (clip.id == id)
                return clip;
        throw std::out_of_range("no such clip");
    }

    const VideoEditorTextClip& text(const Uuid& id) const
    {
        for (const auto& text : model.textClips.peek())
            if (text.id == id)
                return text;
        throw std::out_of_range("no such text clip");
    }

    // Builds the preview composition of the clips so far.
    void build()
    {
        using namespace std::chrono_literals;
        model.scheduleRebuild();
        clock->advance(60ms);
    }

    void advance(std::chrono::milliseconds by) { clock->advance(by); }
};

} // namespace quillfen::testing
