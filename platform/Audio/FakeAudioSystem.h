#pragma once

#include "platform/Audio/AudioSystem.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace quillfen {

// A sound system for tests: output streams render only when the test pulls frames (as fast as it
// likes, or not at all to play a stalled output), start failures are scripted, and the device lists
// are the test's.
class FakeAudioSystem final : public AudioSystem {
public:
    class Stream;
    class Capture;

    std::unique_ptr<AudioOutputStream> makeOutputStream(
        std::string streamName, AudioStreamFormat format, AudioRenderCallback render, std::string device = {}) override;
    std::unique_ptr<AudioCaptureStream> openCapture(const AudioCaptureRequest& request, std::string& error) override;
    std::vector<AudioDevice> devices(AudioDeviceDirection direction) override;
    std::string defaultDevice(AudioDeviceDirection direction) override;
    std::string defaultOutputMonitor() override;
    std::optional<AudioOutputVolume> outputVolume() override;
    bool setOutputVolume(double volume) override;
    std::unique_ptr<AudioDeviceObservation> observeDevices(std::function<void()> changed) override;

    // The failure the next starts report (none: they succeed).
    void setStartFailure(std::optional<std::string> failure);
    // Renders `frames` frames on every running stream, in chunks of at most `chunk`; the rendered
    // samples of the last stream are kept (left, right) for `lastOutput`.
    void pull(std::size_t frames, std::size_t chunk = 512);
    const std::vector<float>& lastLeft() const { return m_left; }
    const std::vector<float>& lastRight() const { return m_right; }

    int streamsMade() const { return m_streamsMade; }
    int startCalls() const { return m_startCalls; }
    int runningStreams() const;

    std::vector<AudioDevice> outputs;
    std::vector<AudioDevice> inputs;
    std::string defaultOutput;
    std::string defaultInput;
    // Capture: scripted 16-bit samples handed out by reads, then silence; or a scripted open failure,
    // or a failure of every read. With `pacesSilentCapture` a read of silence takes the time the audio
    // would last, as a device's does. Captures read on threads of their own: while one runs, change
    // the capture fields and `defaultMonitor` under `captureMutex`.
    std::mutex captureMutex;
    std::optional<std::string> captureFailure;
    std::optional<std::string> captureReadFailure;
    std::deque<std::int16_t> captureSamples;
    bool pacesSilentCapture = false;
    // Runs (outside the lock) when a capture is opened, before the open answers: a test holds an open
    // there to look at its caller meanwhile.
    std::function<void()> beforeOpeningCapture;
    // The default output's monitor and its volume (none: no volume can be read); `volumeWrites` logs
    // every value set, and `volumeWriteFails` makes the writes fail.
    std::string defaultMonitor;
    std::optional<AudioOutputVolume> volume;
    std::vector<double> volumeWrites;
    bool volumeWriteFails = false;
    // The devices asked for by every capture opened, in order.
    std::vector<std::string> capturesOpened;
    // The reads answered by every capture, a failed one included.
    std::size_t captureReads = 0;
    // When set, a read once the scripted samples are used up fails with it (the stream has ended)
    // instead of giving silence.
    std::optional<std::string> captureEnd;
    // Tells the observers that the devices changed.
    void announceDeviceChange();
    // Whether the default output plays nothing: while it does not, a read of a capture told to pause
    // on an idle output waits (as a corked stream gets nothing) until the output plays again, the
    // capture is told otherwise, or it is interrupted. Not idle at first.
    void setOutputIdle(bool idle);
    // The reads that wait now on a capture paused on the idle output.
    int pausedCaptureReads();

private:
    friend class Stream;
    friend class Capture;
    // Under `captureMutex`.
    bool m_outputIdle = false;
    int m_pausedReads = 0;
    std::condition_variable m_captureChanged;
    std::vector<Stream*> m_streams;
    std::optional<std::string> m_startFailure;
    std::vector<float> m_left;
    std::vector<float> m_right;
    int m_streamsMade = 0;
    int m_startCalls = 0;
    std::vector<std::function<void()>> m_observers;
};

} // namespace quillfen
