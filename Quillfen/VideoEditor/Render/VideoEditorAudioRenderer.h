#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorComposition.h"
#include "Quillfen/VideoEditor/Render/VideoEditorAudioLanes.h"
#include "Quillfen/VideoEditor/Render/VideoEditorEqualizerTap.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillfen {

class TimeStretching;
class TimeStretcher;

// The decoded sound of one source file as the renderer reads it: interleaved stereo float frames at the
// renderer's rate.
class VideoEditorAudioSource {
public:
    virtual ~VideoEditorAudioSource() = default;
    // Moves to frame `frame` (at least 0); the next read starts exactly there. False when it cannot.
    virtual bool seek(std::int64_t frame) = 0;
    // Up to `frames` frames; 0 at the end; the failure's description on an error.
    virtual Result<std::size_t, std::string> read(float* interleaved, std::size_t frames) = 0;
};

// Opens the source file `path` for reading at `sampleRate`.
using VideoEditorAudioSourceOpener = std::function<Result<std::unique_ptr<VideoEditorAudioSource>, std::string>(
    const std::string& path, int sampleRate)>;

// Sources decoded by the audio layer's file decoder.
VideoEditorAudioSourceOpener videoEditorDecodedAudioSources();

// One audio lane of a composition as the renderer plays it: the lane's ranges (in timeline order, never
// overlapping) and its mix settings.
struct VideoEditorAudioRenderLane {
    std::vector<VideoEditorCompositionRange> ranges;
    VideoEditorAudioLaneParameters parameters;
};

// Renders the sound of a composition's audio lanes to interleaved stereo float, block by block, for the
// preview's player and for the export. On each lane a range whose timeline length differs from its
// source length plays faster or slower: by resampling, the pitch following the speed, when the lane
// uses varispeed; by time stretching, the pitch kept, when it uses the spectral algorithm. Each lane's
// sound then goes through its tap, is scaled by its clips' volumes and fade ramps and added to the mix.
//
// Sources are read when a block needs them (the caller's thread does the decoding; the player runs the
// renderer on a worker of its own and keeps blocks ahead of the audio device). Any block can be asked
// for: a block that does not follow the one before is a seek. Rendering from a seek gives the same
// samples as rendering through from the start on varispeed lanes and on lanes whose ranges play at their
// own speed; on a time-stretched range it gives the same source position at every frame, the stretcher
// starting afresh at the seek (its start delay is compensated), so the waveform may differ slightly.
class VideoEditorAudioRenderer {
public:
    struct Settings {
        int sampleRate = 48000;
        std::size_t maxBlockFrames = 4096;
        VideoEditorAudioSourceOpener sources;
        // Makes the time stretchers of spectral lanes (the system's Rubber Band when none is given).
        TimeStretching* stretching = nullptr;
        // Makes the lanes' equalisers, dynamics processors and sound processors (the standard ones
        // when none is given).
        VideoEditorTapEffects* effects = nullptr;
    };

    VideoEditorAudioRenderer(std::vector<VideoEditorAudioRenderLane> lanes, Settings settings);
    ~VideoEditorAudioRenderer();
    VideoEditorAudioRenderer(const VideoEditorAudioRenderer&) = delete;
    VideoEditorAudioRenderer& operator=(const VideoEditorAudioRenderer&) = delete;

    int sampleRate() const { return m_settings.sampleRate; }
    std::size_t maxBlockFrames() const { return m_settings.maxBlockFrames; }

    // Writes `frames` (at most maxBlockFrames) stereo frames of the timeline from frame `firstFrame`
    // (frame i sounds at i / sampleRate seconds) into `interleaved`. A source that cannot be opened or
    // read is silent for the block and the first such failure is returned; the block is written either
    // way.
    Result<void, std::string> render(std::int64_t firstFrame, float* interleaved, std::size_t frames);

private:
    struct Lane;
    Result<void, std::string> renderRange(
        Lane& lane, std::size_t rangeIndex, std::int64_t firstFrame, float* interleaved, std::size_t frames);
    Result<void, std::string> renderStretched(
        Lane& lane, std::size_t rangeIndex, std::int64_t firstFrame, float* interleaved, std::size_t frames);

    Settings m_settings;
    std::vector<std::unique_ptr<Lane>> m_lanes;
    std::vector<float> m_laneBuffer;
};

} // namespace quillfen
