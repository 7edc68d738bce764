#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The sample rate and channel count of a stream, and how it is buffered. Samples are 32-bit floats.
struct AudioStreamFormat {
    int sampleRate = 48000;
    int channels = 2;
    // How much sound the sound system holds ahead of what is heard (the stream's latency), and how much
    // of it must have played before the render callback is asked for more (0: the sound system's own
    // choice). A longer request wakes the program less often; the latency less the request is the time
    // the callback has to answer in before the sound runs dry.
    int latencyMilliseconds = 30;
    int requestMilliseconds = 0;
};

// Fills `channels[c][0 .. frames)` for every channel (non-interleaved). Runs on the sound system's
// real-time thread: it must not allocate, block or log.
using AudioRenderCallback = std::function<void(float* const* channels, int channelCount, std::size_t frames)>;

// One output stream. Created stopped; `start` connects it on first use and resumes it after `pause`.
class AudioOutputStream {
public:
    virtual ~AudioOutputStream() = default;
    // Makes the stream run; the description of the failure when it cannot.
    virtual std::optional<std::string> start() = 0;
    // Stops pulling samples, keeping the stream and its connection for the next start.
    virtual void pause() = 0;
    virtual bool isRunning() const = 0;
};

// One chunk of captured audio, interleaved signed 16-bit samples.
class AudioCaptureStream {
public:
    virtual ~AudioCaptureStream() = default;
    // Blocks until `byteCount` bytes have been read; the failure's description otherwise.
    virtual std::optional<std::string> read(void* data, std::size_t byteCount) = 0;
    // Makes a read that is waiting, and every later one, return at once with a failure, so that the
    // thread reading a device that has gone quiet can be stopped. Safe from any thread. Streams whose
    // reads never wait need do nothing.
    virtual void interrupt() { }
    // For a capture of an output's monitor: whether it pauses while nothing plays to that output. A
    // paused capture gets nothing from the sound server (a read waits, and nothing wakes the program)
    // until a stream plays there again. Off when opened; safe from any thread. Streams of other
    // sources, and sound systems that cannot tell, ignore it.
    virtual void setPausesWhileOutputIdle(bool) { }
};

struct AudioCaptureRequest {
    std::string streamName;
    std::string device; // the default source when empty
    int sampleRate = 48000;
    int channels = 1;
    std::size_t fragmentBytes = 2048;
};

enum class AudioDeviceDirection { output, input };

struct AudioDevice {
    std::string id; // the sound server's name of the device
    std::string name; // its description for people
    int channels = 0;
    bool isBuiltIn = false; // the machine's own speaker or microphone
    bool isMonitor = false; // an input that records an output (system audio)
    bool operator==(const AudioDevice&) const = default;
};

// The volume of an output: the mean of its channels as a share of the normal volume (0...1), and whether
// it can be changed.
struct AudioOutputVolume {
    double volume = 0;
    bool settable = false;
};

// How a capture that the sound server refused to the program reads (as the error of `openCapture`).
inline constexpr const char* audioCaptureAccessDenied = "The sound server denied access to the recording.";

// A registration for device-change notifications; ends the registration when destroyed.
class AudioDeviceObservation {
public:
    virtual ~AudioDeviceObservation() = default;
};

// The program's one way to the sound system: output and capture streams, the device lists and the
// default devices, and notifications when any of them change.
class AudioSystem {
public:
    virtual ~AudioSystem() = default;
    virtual std::unique_ptr<AudioOutputStream> makeOutputStream(
        std::string streamName, AudioStreamFormat format, AudioRenderCallback render, std::string device = {})
        = 0;
    // A capture stream, or the description of why none could be opened.
    virtual std::unique_ptr<AudioCaptureStream> openCapture(const AudioCaptureRequest& request, std::string& error) = 0;
    virtual std::vector<AudioDevice> devices(AudioDeviceDirection direction) = 0;
    // The id of the default device; empty when there is none or no sound server.
    virtual std::string defaultDevice(AudioDeviceDirection direction) = 0;
    // The input that records what the default output plays (its monitor); empty when there is no
    // default output or no sound server.
    virtual std::string defaultOutputMonitor() = 0;
    // The default output's volume; nothing when there is no default output or no sound server.
    virtual std::optional<AudioOutputVolume> outputVolume() = 0;
    // Sets every channel of the default output to `volume` (clamped to 0...1); false when it could not
    // be set.
    virtual bool setOutputVolume(double volume) = 0;
    // `changed` runs on a thread of the sound system whenever a device, a default or a volume changes.
    virtual std::unique_ptr<AudioDeviceObservation> observeDevices(std::function<void()> changed) = 0;
};

} // namespace quillfen
