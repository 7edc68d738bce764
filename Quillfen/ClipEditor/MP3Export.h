#pragma once

#include "Quillfen/ClipEditor/AudioEditorError.h"
#include "core/Result.h"

#include <cstddef>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The bit rate and channel count of an MP3 export.
struct MP3ExportSettings {
    enum class Bitrate { kb64 = 64, kb128 = 128, kb192 = 192, kb256 = 256 };
    enum class Channels { mono = 1, stereo = 2 };

    Bitrate bitrate = Bitrate::kb192;
    Channels channels = Channels::stereo;

    static const std::vector<Bitrate>& allBitrates();
    static const std::vector<Channels>& allChannels();
    static std::optional<Bitrate> bitrateFromRaw(int raw);
    static std::optional<Channels> channelsFromRaw(int raw);
    // "64 kbps" ... "256 kbps".
    static std::string title(Bitrate bitrate);
    // "Mono", "Stereo" (untranslated; the views translate them).
    static std::string title(Channels channels);

    bool operator==(const MP3ExportSettings&) const = default;
};

// One MP3 export: the audio of a media file, read as 44,100 Hz float frames with the settings' channel
// count, encoded by LAME at a constant bit rate, `duration` seconds of it from the start. The tag frame
// that LAME makes at the end is written over the stream's first frame. Progress (0...0.99, then 1) is
// reported at most ten times a second; a failure or a cancellation after the file was created removes it.
class MP3ExportRequest {
public:
    using Progress = std::function<void(double fraction)>;
    using MonotonicNow = std::function<std::chrono::steady_clock::time_point()>;

    // Reads up to `frames` interleaved frames of `channels` channels at 44,100 Hz; 0 at the end; the
    // failure's description on an error. Called on the thread that runs the export.
    using SampleSource
        = std::function<Result<std::size_t, std::string>(float* interleaved, std::size_t frames, int channels)>;

    MP3ExportRequest(std::string source, double duration, std::string destination, MP3ExportSettings settings);
    // The same export with its sound read from `samples` in place of a media file.
    MP3ExportRequest(SampleSource samples, double duration, std::string destination, MP3ExportSettings settings);

    // Runs on the calling thread (a worker); `progress` is called on it too, and its receiver passes the
    // value on to the main thread. `isCancelled` is asked after every block and before finishing. `now` replaces the
    // monotonic clock of the progress pacing in tests.
    Result<void, AudioEditorError> run(
        const Progress& progress, const std::function<bool()>& isCancelled = {}, const MonotonicNow& now = {}) const;

    // The library to load (the system's libmp3lame unless a test names another).
    void setLibrary(std::string library) { m_library = std::move(library); }

private:
    std::string m_source;
    SampleSource m_samples;
    double m_duration;
    std::string m_destination;
    MP3ExportSettings m_settings;
    std::string m_library;
};

} // namespace quillfen
