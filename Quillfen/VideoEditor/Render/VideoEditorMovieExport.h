#pragma once

#include "Quillfen/VideoEditor/Project/VideoEditorExportEngine.h"
#include "Quillfen/VideoEditor/Render/VideoEditorAudioRenderer.h"

#include <memory>
#include <string>

namespace quillfen {

class TimeStretching;
class VideoMedia;
class VideoEditorRenderComposition;

// The editor's export engine on the media layer: it copies render compositions, pads their lanes,
// encodes movies (frames drawn by frame renderers on a small pool of threads, written in order with the
// preset's encoding, the lanes' sound rendered alongside) and sound-only files, copies streams for the
// second pass of a padded export, and encodes MP3 files with the audio layer's LAME encoder. Nothing is
// loaded when it is made: the media layer and the encoders open their libraries with their first use.
class VideoEditorMovieExportEngine final : public VideoEditorExportEngine {
public:
    struct Dependencies {
        std::shared_ptr<VideoMedia> media;
        // The lanes' sources (the audio layer's decoder when none is given).
        VideoEditorAudioSourceOpener audioSources;
        // Time stretchers of spectral lanes (the system's when none is given).
        TimeStretching* stretching = nullptr;
        // The LAME library (the audio layer's default when empty).
        std::string lameLibrary;
        // Threads that draw frames (a few, by the machine's cores, when 0).
        int frameThreads = 0;
    };

    explicit VideoEditorMovieExportEngine(Dependencies dependencies);

    std::shared_ptr<VideoEditorExportComposition> copyComposition(
        const std::shared_ptr<VideoEditorBuiltComposition>& composition, const VideoEditorRenderSnapshot& snapshot,
        bool soundOnly) override;
    // A copy of a render composition itself (the preview engine's built composition is one).
    std::shared_ptr<VideoEditorExportComposition> copyRenderComposition(
        const VideoEditorRenderComposition& composition, const VideoEditorRenderSnapshot& snapshot, bool soundOnly);
    std::shared_ptr<VideoEditorExportSession> makeSession(
        std::shared_ptr<VideoEditorExportComposition> composition, const std::string& preset) override;
    std::shared_ptr<VideoEditorExportSession> makePassthroughSession(const std::string& source) override;
    QCoro::Task<Result<void, VideoEditorExportError>> exportMP3(
        std::shared_ptr<VideoEditorExportComposition> composition, double duration, std::string destination,
        MP3ExportSettings settings, std::function<void(double)> progress, CancellationToken token) override;

    // The sample rate and bit rate of an exported file's AAC sound.
    static constexpr int audioSampleRate = 48000;
    static constexpr int audioBitrate = 192000;

private:
    Dependencies m_dependencies;
};

} // namespace quillfen
