#pragma once

#include "tests/support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillfen::testing {

// The first executable named `name` on PATH; empty when there is none (defined with VirtualDisplay).
std::string findProgram(const std::string& name);

// A private PulseAudio server for one test, its socket, runtime and state folders the test's own. It
// can hold a recording source fed from a pipe (what the test writes is what the "microphone" hears)
// and a null sink named "speakers" whose monitor source ("speakers.monitor") records what is played; a
// virtual microphone ("virtual-microphone", a mono remap of that monitor) hears what is played too.
class PrivateSoundServer {
public:
    struct Options {
        bool pipeSource = false; // source "microphone": s16le, 16,000 Hz, mono
        bool nullSink = false; // sink "speakers" (the default sink): float32le, 48,000 Hz, stereo
        bool virtualMicrophone = false; // source "virtual-microphone" (with the null sink): mono
    };
    PrivateSoundServer(const std::string& program, Options options);
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool ready() const { return m_ready; }
    // The server address for PULSE_SERVER.
    std::string address() const { return "unix:" + m_socket; }
    // Whether all of the audio given to `feed` has gone into the source.
    bool played() const { return m_played.load(); }

    // Plays `audio` into the pipe source, then silence (as a quiet room) until stopped, at the pace
    // of a microphone: 1,024 frames every 64 ms.
    void feed(std::string audio);
    void stopFeeding();

    // Stops the server's process (SIGSTOP), so that it answers nothing and delivers no audio, as a
    // hung sound server; `resume` lets it go on (the destructor does too).
    void suspend();
    void resume();

private:
    TemporaryDirectory m_folder;
    std::string m_fifo;
    std::string m_socket;
    std::unique_ptr<Subprocess> m_server;
    bool m_ready = false;
    std::thread m_feeder;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_played{false};
    bool m_suspended = false;
};

// The "Corked:" answer ("yes" or "no") of every stream named `mediaName` of a kind ("sink-inputs" or
// "source-outputs") that the server at `address` lists (`pactl list <kind>`), in its order; none while it
// lists no such stream.
inline std::vector<std::string> streamsCorked(
    const std::string& address, const std::string& kind, const std::string& mediaName)
{
    using namespace std::chrono_literals;
    Subprocess pactl({findProgram("pactl"), "list", kind}, {{"PULSE_SERVER", address}, {"LC_ALL", "C"}}, true);
    std::vector<std::string> answers;
    std::string corked;
    while (const auto line = pactl.readLine(5s)) {
        if (line->find("Sink Input #") == 0 || line->find("Source Output #") == 0)
            corked.clear();
        if (const auto at = line->find("Corked: "); at != std::string::npos)
            corked = line->substr(at + 8);
        if (line->find("media.name = \"" + mediaName + "\"") != std::string::npos)
            answers.push_back(corked);
    }
    pactl.waitForExit(5s);
    return answers;
}

// Of the playback streams (`pactl list sink-inputs`).
inline std::vector<std::string> playbackStreamsCorked(const std::string& address, const std::string& mediaName)
{
    return streamsCorked(address, "sink-inputs", mediaName);
}

// Of the recording streams (`pactl list source-outputs`).
inline std::vector<std::string> recordingStreamsCorked(const std::string& address, const std::string& mediaName)
{
    return streamsCorked(address, "source-outputs", mediaName);
}

// Points libpulse at a server for the life of the object.
class ServerAddress {
public:
    explicit ServerAddress(const std::string& address)
    {
        if (const char* old = std::getenv("PULSE_SERVER"))
            m_previous = old;
        ::setenv("PULSE_SERVER", address.c_str(), 1);
    }
    ~ServerAddress()
    {
        if (m_previous)
            ::setenv("PULSE_SERVER", m_previous->c_str(), 1);
        else
            ::unsetenv("PULSE_SERVER");
    }
    ServerAddress(const ServerAddress&) = delete;
    ServerAddress& operator=(const ServerAddress&) = delete;

private:
    std::optional<std::string> m_previous;
};

// After `suspend`, what the server had sent before it stopped is still read: this waits until a
// count of what was read stays still for a third of a second (at most ten seconds), so that the
// reader is left waiting on the server.
inline void waitUntilReadingWaits(const std::function<long()>& count)
{
    long seen = -1;
    for (int still = 0, round = 0; still < 3 && round < 100; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long now = count();
        still = now == seen ? still + 1 : 0;
        seen = now;
    }
}

// The strongest frequency between `low` and `high` Hz (0.25 Hz steps), by a Goertzel scan.
inline double strongestFrequency(const std::vector<double>& samples, double rate, double low, double high)
{
    double best = 0;
    double bestPower = -1;
    for (double f = low; f <= high; f += 0.25) {
        const double w = 2 * M_PI * f / rate;
        const double coefficient = 2 * std::cos(w);
        double s1 = 0;
        double s2 = 0;
        for (double x : samples) {
            const double s0 = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

} // namespace quillfen::testing
