#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTimeMap.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"
#include "core/Uuid.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace quillfen {

class VideoEditorMeterLane;
class VideoEditorOutputMeter;

// The sound settings of one clip on an audio lane, placed on the timeline: the clip covers
// start <= t < end. Volume and fades are applied by the lane's mix; the tap only hands them to the meter.
struct VideoEditorEqualizerSegment {
    double start = 0;
    double end = 0;
    VideoEditorEqualizer equalizer;
    VideoEditorCompression compression = VideoEditorCompression::off;
    VideoEditorSound sound;
    std::optional<VideoEditorTimeMap> timeMap;
    double volume = 1;
    double fadeIn = 0;
    double fadeOut = 0;

    // A flat equaliser, no compression and neutral sound settings: nothing to process.
    bool isNeutral() const;
    bool operator==(const VideoEditorEqualizerSegment&) const = default;
};

// The settings of the dynamics processor for a compression preset; none for `off`, which never reaches
// the processor. Master gain 0 adds no make-up gain.
struct VideoEditorCompressorSettings {
    double threshold = 0; // dB
    double headRoom = 0; // dB
    double attackTime = 0; // seconds
    double releaseTime = 0; // seconds
    double expansionRatio = 1;
    double expansionThreshold = -100; // dB
    double masterGain = 0; // dB
    bool operator==(const VideoEditorCompressorSettings&) const = default;
};
std::optional<VideoEditorCompressorSettings> videoEditorCompressorSettings(VideoEditorCompression compression);

// One effect stage of a lane's processing (the graphic equaliser or the compressor), made when the tap
// is prepared and only when some segment of the lane needs it. `process` runs on the audio thread and
// must neither allocate nor wait.
class VideoEditorTapEffect {
public:
    virtual ~VideoEditorTapEffect() = default;
    // Clears filter and envelope state.
    virtual void reset() = 0;
    // Takes the settings of `segment` (its equaliser gains or its compression preset).
    virtual void configure(const VideoEditorEqualizerSegment& segment) = 0;
    // `frames` interleaved frames in place.
    virtual void process(float* interleaved, std::size_t frames) = 0;
};

// The clip sound settings' processor (high-pass, hum filter, gate, level automation, pan) of one lane.
class VideoEditorTapSoundProcessor {
public:
    virtual ~VideoEditorTapSoundProcessor() = default;
    virtual void configure(double sampleRate, int channels) = 0;
    // The settings of the clip now playing (the default settings between clips).
    virtual void update(const VideoEditorSound& sound) = 0;
    // `frames` interleaved frames in place at timeline time `time`; `timeMap` turns clip time into
    // source time for the level automation (none without a map), the clip beginning at `segmentStart`.
    virtual void process(
        float* interleaved, std::size_t frames, const VideoEditorTimeMap* timeMap, double time, double segmentStart)
        = 0;
};

// Where a tap's stages come from: the graphic equaliser, the dynamics processor and the sound settings'
// processor. Tests give stages of their own.
class VideoEditorTapEffects {
public:
    virtual ~VideoEditorTapEffects() = default;
    virtual std::unique_ptr<VideoEditorTapEffect> makeEqualizer(double sampleRate, int channels, std::size_t maxFrames);
    virtual std::unique_ptr<VideoEditorTapEffect> makeCompressor(
        double sampleRate, int channels, std::size_t maxFrames);
    virtual std::unique_ptr<VideoEditorTapSoundProcessor> makeSoundProcessor();

    // The process's stages.
    static VideoEditorTapEffects& standard();
};

// The per-clip processing of one audio lane: it takes the lane's sound block by block, finds the clip
// that plays at each moment and runs that clip's equaliser, compression and sound settings over it,
// splitting a block exactly where a clip starts or ends. Everything is allocated in `make` and
// `prepare`; `process` allocates nothing, takes no lock and logs nothing. One thread at a time.
class VideoEditorEqualizerTap {
public:
    // Whether a lane with these segments gets a tap: always with a meter, else when some segment is not
    // neutral.
    static bool needed(const std::vector<VideoEditorEqualizerSegment>& segments, bool metered);
    // The tap of a lane; none without a meter when the list is empty or every segment is neutral.
    // `segments` must be sorted by start and must not overlap.
    // A metered tap writes each processed block, scaled by its clips' volumes and fades, into a lane of
    // `meter` of its own, made when it is prepared.
    static std::unique_ptr<VideoEditorEqualizerTap> make(std::vector<VideoEditorEqualizerSegment> segments,
        std::shared_ptr<VideoEditorOutputMeter> meter,
        VideoEditorTapEffects& effects = VideoEditorTapEffects::standard());

    ~VideoEditorEqualizerTap();
    VideoEditorEqualizerTap(const VideoEditorEqualizerTap&) = delete;
    VideoEditorEqualizerTap& operator=(const VideoEditorEqualizerTap&) = delete;

    // Sets the stream's format up (blocks of up to `maxFrames` interleaved frames) and makes the stages
    // the lane's segments need; a stage that cannot be made is left out.
    void prepare(double sampleRate, int channels, std::size_t maxFrames);
    // Drops the stages and the format; `process` then passes blocks through.
    void unprepare();
    // Processes `frames` interleaved frames in place, the first at timeline time `time`. `startOfStream`
    // (the first block after a seek or a start) forgets the playing clip and resets the stages first.
    void process(float* interleaved, std::size_t frames, bool startOfStream, double time);

    const std::vector<VideoEditorEqualizerSegment>& segments() const { return m_segments; }
    // The index of the segment playing at `time`, by halving; none between or outside segments.
    static std::optional<std::size_t> segmentIndex(
        const std::vector<VideoEditorEqualizerSegment>& segments, double time);

private:
    VideoEditorEqualizerTap(std::vector<VideoEditorEqualizerSegment> segments,
        std::shared_ptr<VideoEditorOutputMeter> meter, VideoEditorTapEffects& effects);
    void activateSegment(double time);
    void processSlice(float* interleaved, std::size_t frames, double time);

    std::vector<VideoEditorEqualizerSegment> m_segments;
    std::shared_ptr<VideoEditorOutputMeter> m_meter;
    Uuid m_meterID = Uuid::random();
    std::shared_ptr<VideoEditorMeterLane> m_meterLane;
    VideoEditorTapEffects& m_effects;
    std::unique_ptr<VideoEditorTapEffect> m_equalizer;
    std::unique_ptr<VideoEditorTapEffect> m_compressor;
    std::unique_ptr<VideoEditorTapSoundProcessor> m_sound;
    std::optional<std::size_t> m_activeSegment;
    double m_sampleRate = 48000;
    int m_channels = 0;
    bool m_prepared = false;
    bool m_usesEqualizer = false;
    bool m_usesCompression = false;
};

} // namespace quillfen
