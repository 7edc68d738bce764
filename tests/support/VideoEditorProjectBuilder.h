#pragma once

// A small project builder for the video editor's tests: tracks, media clips (length, start, kind,
// trims), text clips and captions, loaded into a model that runs on a manual clock and the fake
// preview engine, with an empty undo history and nothing selected.
//
//     VideoEditorProjectBuilder b;
//     const Uuid v = b.track(VideoEditorMediaKind::video);
//     const Uuid a = b.clip(v, 4);            // 4 s of video at the start of its lane
//     const Uuid c = b.clip(v, 2, 10);        // 2 s placed at 10 s
//     auto& model = b.build();

#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "platform/Video/FakeVideoMedia.h"
#include "tests/support/FakeVideoEditorPreviewEngine.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillfen::testing {

// What a built clip is besides its length and place.
struct ClipOptions {
    VideoEditorMediaKind kind = VideoEditorMediaKind::video;
    bool hasAudio = false;
    double trimStart = 0;
    double trimEnd = 0;
};

class VideoEditorProjectBuilder {
public:
    // The default pair of tracks ("VIDEO 1", "AUDIO 1") is not added: a builder starts without
    // tracks unless `withDefaultTracks` is set.
    explicit VideoEditorProjectBuilder(bool withDefaultTracks = false)
    {
        if (withDefaultTracks)
            m_tracks = VideoEditorTrack::defaultPair();
    }

    // Adds a track and returns its id.
    Uuid track(VideoEditorMediaKind kind = VideoEditorMediaKind::video, std::string name = {})
    {
        VideoEditorTrack track;
        track.id = Uuid::random();
        track.kind = kind;
        if (name.empty()) {
            int sameKind = 1;
            for (const auto& existing : m_tracks)
                sameKind += existing.kind == kind ? 1 : 0;
            name = std::string(kind == VideoEditorMediaKind::video ? "VIDEO " : "AUDIO ") + std::to_string(sameKind);
        }
        track.name = std::move(name);
        m_tracks.push_back(track);
        return track.id;
    }
    const std::vector<VideoEditorTrack>& tracks() const { return m_tracks; }

    // A media clip of `sourceSeconds` on `trackID` (none: no track), placed at `start` (none: after
    // the previous clip of its lane). The clip's kind follows its track unless `options` says otherwise.
    static VideoEditorClip makeClip(double sourceSeconds, const ClipOptions& options = {})
    {
        VideoEditorClip clip;
        clip.id = Uuid::random();
        clip.url = "/media/" + clip.id.toString() + (options.kind == VideoEditorMediaKind::audio ? ".m4a" : ".mov");
        clip.title = clip.id.toString().substr(0, 8);
        clip.kind = options.kind;
        clip.hasAudio = options.hasAudio || options.kind == VideoEditorMediaKind::audio;
        clip.includesAudio = options.kind == VideoEditorMediaKind::audio;
        clip.sourceDuration = sourceSeconds;
        clip.trimStart = options.trimStart;
        clip.trimEnd = options.trimEnd;
        clip.rebuildTimeMap();
        return clip;
    }

    Uuid clip(std::optional<Uuid> trackID, double sourceSeconds, std::optional<double> start = std::nullopt,
        ClipOptions options = {})
    {
        if (trackID) {
            for (const auto& track : m_tracks) {
                if (track.id == *trackID && track.kind == VideoEditorMediaKind::audio)
                    options.kind = VideoEditorMediaKind::audio;
            }
        }
        VideoEditorClip clip = makeClip(sourceSeconds, options);
        clip.trackID = trackID;
        clip.timelineStart = start;
        m_clips.push_back(clip);
        return clip.id;
    }
    // Adds a prepared clip as it is.
    Uuid clip(VideoEditorClip clip)
    {
        m_clips.push_back(clip);
        return clip.id;
    }
    std::vector<VideoEditorClip>& clips() { return m_clips; }

    Uuid text(double start, double duration, std::string words = "Title")
    {
        VideoEditorTextClip text;
        text.id = Uuid::random();
        text.text = std::move(words);
        text.timelineStart = start;
        text.duration = duration;
        m_textClips.push_back(text);
        return text.id;
    }

    Uuid caption(double start, double end, std::string words = "Caption")
    {
        VideoEditorCaption caption;
        caption.id = Uuid::random();
        caption.start = start;
        caption.end = end;
        caption.text = std::move(words);
        m_captions.push_back(caption);
        return caption.id;
    }

    // The model with the project loaded: nothing selected, no undo step, no composition yet (the
    // blank project's load may leave a rebuild pending: `settle()` or `rebuildNow()` runs it).
    // `projectDirectory`: where "projects.json" lives (none: the model neither loads nor saves).
    VideoEditorModel& build(std::optional<std::string> projectDirectory = std::nullopt)
    {
        model = std::make_unique<VideoEditorModel>(
            std::move(projectDirectory), VideoEditorModel::Dependencies{clock, media, engine});
        model->isRestoringProject = true;
        model->tracks = m_tracks;
        model->clips = m_clips;
        model->textClips = m_textClips;
        model->captions = m_captions;
        model->selectedClipID = std::nullopt;
        model->selectedTextClipID = std::nullopt;
        model->selectedTrackID = std::nullopt;
        model->timelineExtent = model->timelineContentEnd();
        model->isRestoringProject = false;
        model->clearUndoHistory();
        model->updateCurrentSavedProject();
        return *model;
    }

    // Builds the composition now (runs the debounced rebuild on the manual clock).
    void rebuildNow()
    {
        model->scheduleRebuild();
        settle();
    }
    // Runs every pending debounced task (rebuild, refreshes, save).
    void settle() { clock->advance(std::chrono::milliseconds(250)); }

    const VideoEditorClip* find(const Uuid& id) const
    {
        for (const auto& clip : model->clips.peek()) {
            if (clip.id == id)
                return &clip;
        }
        return nullptr;
    }
    double start(const Uuid& id) const { return model->timelineStart(id).value_or(-1); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeVideoMedia> media = std::make_shared<FakeVideoMedia>();
    std::shared_ptr<FakeVideoEditorPreviewEngine> engine = std::make_shared<FakeVideoEditorPreviewEngine>();
    std::unique_ptr<VideoEditorModel> model;

private:
    std::vector<VideoEditorTrack> m_tracks;
    std::vector<VideoEditorClip> m_clips;
    std::vector<VideoEditorTextClip> m_textClips;
    std::vector<VideoEditorCaption> m_captions;
};

// An open project with a video and an audio track ("VIDEO 1", "AUDIO 1") to whose live model the test
// adds clips and titles without undo steps, for the operations that start from a project already open.
struct VideoEditorEditing {
    VideoEditorProjectBuilder builder{true};
    VideoEditorTrack videoTrack = builder.tracks()[0];
    VideoEditorTrack audioTrack = builder.tracks()[1];
    VideoEditorModel& model = builder.build();
    std::shared_ptr<ManualClock>& clock = builder.clock;
    std::shared_ptr<FakeVideoEditorPreviewEngine>& engine = builder.engine;

    // A clip of `seconds` of source at the end of the lane of its kind, shaped by `shape`.
    Uuid addClip(double seconds, VideoEditorMediaKind kind = VideoEditorMediaKind::video,
        const std::function<void(VideoEditorClip&)>& shape = {})
    {
        VideoEditorClip clip = VideoEditorProjectBuilder::makeClip(seconds, {.kind = kind});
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
        if (const VideoEditorClip* found = builder.find(id))
            return *found;
        throw std::out_of_range("no such clip");
    }

    const VideoEditorTextClip& text(const Uuid& id) const
    {
        for (const auto& text : model.textClips.peek())
            if (text.id == id)
                return text;
        throw std::out_of_range("no such text clip");
    }

    // Builds the preview composition of the clips so far (the debounced rebuild's delay and no more).
    void build()
    {
        model.scheduleRebuild();
        clock->advance(std::chrono::milliseconds(60));
    }
    void advance(std::chrono::milliseconds by) { clock->advance(by); }
};

} // namespace quillfen::testing
