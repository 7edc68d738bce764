#pragma once

#include "platform/Audio/AudioFileDecoder.h"
#include "platform/Audio/AudioSystem.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillfen {

// Plays one audio file or stream through an output stream of the sound system: a worker thread
// decodes ahead into a ring of about two seconds; the real-time callback only copies out of it.
// Seeking and the play position work while playing or paused. Used from one thread (the owner's).
class AudioFilePlayer {
public:
    AudioFilePlayer(std::shared_ptr<AudioSystem> system, std::string streamName);
    ~AudioFilePlayer();
    AudioFilePlayer(const AudioFilePlayer&) = delete;
    AudioFilePlayer& operator=(const AudioFilePlayer&) = delete;

    // Opens a file or stream, replacing the current one (stopped).
    Result<void, std::string> open(const std::string& location);
    // The same with a decoder opened elsewhere (for instance on another thread, as opening a stream
    // can take a while); it must decode at 48,000 Hz, stereo.
    void open(std::unique_ptr<AudioFileDecoder> decoder);
    // Opens encoded audio held in memory, replacing the current one (stopped).
    Result<void, std::string> openData(std::shared_ptr<const std::string> data);
    void close();
    // Starts or resumes playback; the output's failure when it cannot start.
    std::optional<std::string> play();
    void pause();
    bool seek(double seconds);
    // The same without waiting for the worker (a stream's seek can wait on the network): the position
    // reads the target at once and playback continues from there once the worker has moved.
    bool requestSeek(double seconds);

    bool isOpen() const { return m_decoder != nullptr; }
    bool isPlaying() const;
    // Whether everything decoded has been played.
    bool isFinished() const;
    double duration() const;
    double currentTime() const;

    // The real-time half: copies decoded frames into `channels`, silence where none are ready.
    void renderInto(float* const* channels, int channelCount, std::size_t frames);

private:
    void decodeLoop();
    void stopWorker();

    static constexpr int rate = 48000;
    static constexpr int channels = 2;
    static constexpr std::size_t ringFrames = 96000;

    std::shared_ptr<AudioSystem> m_system;
    std::string m_streamName;
    std::unique_ptr<AudioOutputStream> m_output;
    std::unique_ptr<AudioFileDecoder> m_decoder;
    std::vector<float> m_ring;
    // Frame counters that only grow: the worker writes, the callback reads.
    std::atomic<std::uint64_t> m_written{0};
    std::atomic<std::uint64_t> m_read{0};
    // Frames below this index belong to before the last seek and are skipped.
    std::atomic<std::uint64_t> m_discardBelow{0};
    std::atomic<std::uint64_t> m_segmentStart{0};
    std::atomic<double> m_segmentSeconds{0};
    std::atomic<bool> m_endOfInput{false};
    // Set while a requested seek has not been performed; the position then reads its target.
    std::atomic<bool> m_seekPending{false};
    std::atomic<double> m_seekTarget{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<double> m_seekRequest;
    bool m_stop = false;
    std::thread m_worker;
};

} // namespace quillfen
