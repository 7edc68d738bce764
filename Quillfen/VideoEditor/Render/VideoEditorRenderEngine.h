#pragma once

#include "Quillfen/VideoEditor/Project/VideoEditorPreviewEngine.h"
#include "Quillfen/VideoEditor/Render/VideoEditorRenderComposition.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quillfen {

class SoundFiles;
class VideoEditorPreviewColorState;
class VideoEditorPreviewCropState;
class VideoEditorOutputMeter;
class VideoMedia;

// The video editor's rendering side: lays the timeline out as a render composition (a picture track per
// video track, a sound lane per track and pitch setting), keeps its audio mix and video composition up
// to date after live edits and drives the preview's player. Sources are probed and mono sources made
// stereo on worker threads; everything else runs on the main thread.
class VideoEditorRenderEngine final : public VideoEditorPreviewEngine {
public:
    struct Dependencies {
        // Probes the sources; its backend loads with the first probe.
        std::shared_ptr<VideoMedia> media;
        // Writes the stereo copies of mono sources (the system's sound files when none).
        SoundFiles* soundFiles = nullptr;
        // Where the stereo copies are written (the system's temporary folder when empty).
        std::filesystem::path stereoFolder;
        std::unique_ptr<VideoEditorCompositionPlayback> player;
    };

    explicit VideoEditorRenderEngine(Dependencies dependencies);
    // Removes the stereo copies it made.
    ~VideoEditorRenderEngine() override;
    VideoEditorRenderEngine(const VideoEditorRenderEngine&) = delete;
    VideoEditorRenderEngine& operator=(const VideoEditorRenderEngine&) = delete;

    // The editor's live crop and colour states, read by every preview frame; the editor keeps them up
    // to date from its clips and must outlive the engine's compositions (none: frames use the clips'
    // own settings).
    void setLiveStates(const VideoEditorPreviewCropState* crop, const VideoEditorPreviewColorState* color);
    // The editor's output meter, which the lanes' taps feed while a meter is shown (none: no metering).
    void setOutputMeter(std::shared_ptr<VideoEditorOutputMeter> meter);
    // Tells whether an output meter is on screen: the taps of a new composition feed the meter only then.
    void setMetersShown(std::function<bool()> shown);

    QCoro::Task<Result<std::shared_ptr<VideoEditorBuiltComposition>, std::string>> buildComposition(
        VideoEditorRenderSnapshot snapshot, CancellationToken token) override;
    QCoro::Task<Result<std::shared_ptr<VideoEditorBuiltVideoComposition>, std::string>> buildVideoComposition(
        std::shared_ptr<VideoEditorBuiltComposition> composition, VideoEditorRenderSnapshot snapshot,
        CancellationToken token) override;
    void setVideoComposition(const std::shared_ptr<VideoEditorBuiltComposition>& composition,
        std::shared_ptr<VideoEditorBuiltVideoComposition> videoComposition) override;
    void refreshAudioMix(const std::shared_ptr<VideoEditorBuiltComposition>& composition,
        const VideoEditorRenderSnapshot& snapshot) override;
    void redrawPausedFrame() override;
    void removeStereoCopies() override;
    VideoEditorPreviewPlayer& player() override;

    // The stereo copy of every mono source that a build panned, by the source's media identity (an
    // ordinary file's path).
    const std::map<std::string, std::string>& stereoSources() const { return m_stereoSources; }

private:
    struct Build;
    VideoEditorVideoCompositionOptions previewOptions() const;
    std::shared_ptr<VideoEditorOutputMeter> laneMeter(bool metered) const;

    std::shared_ptr<VideoMedia> m_media;
    SoundFiles* m_soundFiles;
    std::filesystem::path m_stereoFolder;
    std::unique_ptr<VideoEditorCompositionPlayback> m_player;
    std::shared_ptr<VideoEditorOutputMeter> m_outputMeter;
    std::function<bool()> m_metersShown;
    const VideoEditorPreviewCropState* m_cropState = nullptr;
    const VideoEditorPreviewColorState* m_colorState = nullptr;
    std::map<std::string, std::string> m_stereoSources;
};

} // namespace quillfen
