#pragma once

#include "Quillfen/ClipEditor/AudioEditorError.h"
#include "Quillfen/ClipEditor/AudioEditorRestartState.h"
#include "core/Result.h"

#include <functional>
#include <string>
#include <vector>

namespace quillfen {

// One clip's export: its trimmed selection at the source's own rate and channel count.
struct AudioClipExportRequest {
    std::string sourcePath;
    std::string destinationPath;
    AudioClipSelection selection;
    float gain = 1;
    bool fadeIn = false;
    bool fadeOut = false;
};

// One clip of a mix.
struct AudioTimelineExportClip {
    std::string sourcePath;
    double timelineStart = 0;
    AudioClipSelection selection;
    float gain = 1;
    bool usesFadeIn = false;
    bool usesFadeOut = false;
};

inline constexpr double audioExportFadeSeconds = 0.18;
inline constexpr int audioMixSampleRate = 44100;

using AudioExportResult = Result<void, AudioEditorError>;

// Writes an export safely: refuses a destination that is one of `sources` (the same path after
// resolving links, or the same file through a hard link), renders into a hidden temporary file beside
// the resolved destination, reads it back, and only then moves it over the destination in one step. A
// failure leaves the destination as it was and no temporary file behind.
AudioExportResult writeAudioExport(const std::string& destination, const std::vector<std::string>& sources,
    const std::function<AudioExportResult(const std::string& temporaryPath)>& render);

// Renders one clip's selection as a 16-bit WAV at the source's rate and channel count, with its gain and
// per-sample linear fades over 0.18 s.
AudioExportResult renderAudioClip(const AudioClipExportRequest& request);

// Renders the mix of `clips` as a 16-bit stereo WAV at 44,100 Hz, `duration` seconds long: every clip's
// selection at its timeline position, with its gain and fades applied per sample.
AudioExportResult renderAudioTimelineMix(
    const std::vector<AudioTimelineExportClip>& clips, const std::string& destination, double duration);

// The mix written safely (`writeAudioExport` with `renderAudioTimelineMix`).
AudioExportResult exportAudioTimeline(
    const std::vector<AudioTimelineExportClip>& clips, const std::string& destination, double duration);

// A 16-bit linear PCM WAV file being written from float frames (clipped to -1...1). The file is created
// new: an existing file or link at the path is refused.
class PCM16WAVWriter {
public:
    static Result<std::unique_ptr<PCM16WAVWriter>, AudioEditorError> create(
        const std::string& path, int sampleRate, int channels);
    ~PCM16WAVWriter();
    PCM16WAVWriter(const PCM16WAVWriter&) = delete;
    PCM16WAVWriter& operator=(const PCM16WAVWriter&) = delete;
    AudioExportResult write(const float* interleaved, std::size_t frames);
    // Completes the header and closes the file.
    AudioExportResult close();

private:
    PCM16WAVWriter(int descriptor, int sampleRate, int channels);
    int m_descriptor;
    int m_sampleRate;
    int m_channels;
    std::uint64_t m_dataBytes = 0;
    std::vector<std::int16_t> m_scratch;
};

} // namespace quillfen
