#pragma once

#include "Quillfen/DJDeck/DJDeckRestartState.h"
#include "Quillfen/DJDeck/DJDeckTrackAnalysis.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "core/Date.h"
#include "core/Result.h"

#include <QCoroTask>

#include <atomic>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

class AudioFileDecoder;
class AudioOutputStream;
class AudioSystem;
class Clock;
class DJDeckPCMRenderer;
struct DJDeckPCMBuffer;

// What a deck needs of the system: the sound output, a clock for its progress, and a way to open a
// file for decoding (the audio layer's decoder unless a test gives another).
struct DJDeckPlayerServices {
    using OpenDecoder = std::function<Result<std::unique_ptr<AudioFileDecoder>, std::string>(
        const std::string& path, int sampleRate, int channels)>;
    std::shared_ptr<AudioSystem> audio;
    std::shared_ptr<Clock> clock;
    OpenDecoder openDecoder;
    // The most frames a track may hold in memory; 0: what the machine's memory allows, at most
    // 4,294,967,295.
    std::size_t maximumFrames = 0;
};

// One turntable of the DJ deck: loads one audio file at a time, decodes it whole into memory (16-bit
// stereo at the file's own rate, at most 48,000 Hz) and analyses it on a worker thread, and plays it
// through an output stream of its own whose only source is its PCM renderer. Observable state for the views, the
// controller, the assistant and the mix; operations to load and unload, play and pause, seek, set volume, tempo and
// filters, and a three-step scratch gesture. Main thread only.
class DJDeckPlayer {
public:
    static constexpr int outputSampleRate = 48000;
    static constexpr int outputChannels = 2;
    // The output stream's latency, and how much of it plays before the renderer is asked for more.
    static constexpr int outputLatencyMilliseconds = 40;
    static constexpr int outputRequestMilliseconds = 15;

    explicit DJDeckPlayer(DJDeckPlayerServices services);
    ~DJDeckPlayer();
    DJDeckPlayer(const DJDeckPlayer&) = delete;
    DJDeckPlayer& operator=(const DJDeckPlayer&) = delete;

    Observable<std::optional<std::string>> sourceURL; // file:// URL of the loaded track
    Observable<std::optional<std::string>> trackTitle;
    Observable<double> currentTime{0.0};
    Observable<double> duration{0.0};
    Observable<bool> isPlaying{false};
    Observable<bool> isScratching{false};
    Observable<double> outputGain{1.0};
    Observable<std::optional<double>> detectedBPM;
    Observable<DJDeckTrackAnalysis> trackAnalysis;
    Observable<double> playbackRate{1.0};
    Observable<bool> highPassFilterEnabled{false};
    Observable<double> highPassFilterAmount{0.0};
    Observable<bool> lowPassFilterEnabled{false};
    Observable<std::optional<std::string>> errorMessage;
    Observable<bool> isLoading{false};

    // Loads a local file (a path or a file:// URL), decoding it off the main thread; the track loaded
    // before plays on until the new one is ready. The failure's description comes back; the deck then
    // keeps the track it had and `errorMessage` says "Zentrova could not load that audio file: ...". A
    // later load supersedes one still decoding, which then fails. A `readPath` (a checked file's
    // /proc/self/fd path) is read in place of the file at `url`, which still names the track.
    QCoro::Task<Result<void, std::string>> load(std::string url, std::string readPath = {});
    void unload();
    void togglePlayback();
    void pause();
    void seek(double seconds);
    void setOutputGain(double gain);
    void setPlaybackRate(double rate);
    void setHighPassFilterAmount(double amount);
    void toggleLowPassFilter();
    void beginScratch(Date eventTime);
    // `translation` is cumulative since the gesture began, in units of 0.02 s of track at sensitivity 1.
    void scratch(double translation, double sensitivity, Date eventTime);
    void endScratch();

    bool hasTrack() const { return m_renderer != nullptr; }
    // The transport's position in seconds while a track is loaded, else `currentTime`.
    double liveTime() const;
    std::optional<double> effectiveBPM() const;
    std::optional<DJDeckRestartState> restartState() const;
    // The renderer of the loaded track (for tests and benchmarks).
    DJDeckPCMRenderer* renderer() const { return m_renderer.get(); }

    static double tempoMatchRate(double targetBPM, double sourceBPM)
    {
        return djDeckTempoMatchRate(targetBPM, sourceBPM);
    }
    static std::optional<double> playbackRateFor(double detectedBPM, double currentRate, double bpmDelta)
    {
        return djDeckPlaybackRate(detectedBPM, currentRate, bpmDelta);
    }

    struct DecodedTrack {
        std::shared_ptr<const DJDeckPCMBuffer> buffer;
        std::optional<double> bpm;
        DJDeckTrackAnalysis analysis;
    };
    // Decodes and analyses a whole file (any thread). More frames than `maximumFrames` (or none at all)
    // fail with the corrupt-file description; a set `cancelled` ends the decode between two chunks.
    static Result<DecodedTrack, std::string> decodeWhole(AudioFileDecoder& decoder, const std::string& fileName,
        std::size_t maximumFrames, const std::atomic<bool>* cancelled = nullptr);

private:
    void startProgressUpdates();
    // The output stream runs only while the track moves (playing or scratched): starting it anew can
    // fail, which `errorMessage` then says (false).
    bool startOutput();
    void stopOutput();
    // Publishes the transport's position and whether it moves; answers the latter.
    bool publishPosition();

    DJDeckPlayerServices m_services;
    std::shared_ptr<DJDeckPCMRenderer> m_renderer;
    std::unique_ptr<AudioOutputStream> m_stream;
    TaskHandle m_progressTask;
    double m_scratchStartTime = 0;
    bool m_scratchWasPlaying = false;
    double m_previousScratchTranslation = 0;
    Date m_previousScratchDate;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::uint64_t m_loadGeneration = 0;
    // Set when the load in flight is no longer wanted (the track unloaded, or another file loaded).
    std::shared_ptr<std::atomic<bool>> m_loadCancelled;
};

// "The file “<name>” couldn’t be opened because it isn’t in the correct format."
std::string djDeckCorruptFileDescription(const std::string& fileName);

} // namespace quillfen
