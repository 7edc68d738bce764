#pragma once

#include "tests/support/TestSupport.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace quillfen::testing {

// The first executable named `name` on PATH; empty when there is none (defined with VirtualDisplay).
std::string findProgram(const std::string& name);

// A private PulseAudio server for one test, its socket, runtime and state folders the test's own. It
// can hold a recording source fed from a pipe (what the test writes is what the "microphone" hears)
// and a null sink named "speakers" whose monitor source ("speakers.monitor") records what is played.
class PrivateSoundServer {
public:
    struct Options {
        bool pipeSource = false; // source "microphone": s16le, 16,000 Hz, mono
        bool nullSink = false; // sink "speakers" (the default sink): float32le, 48,000 Hz, stereo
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

private:
    TemporaryDirectory m_folder;
    std::string m_fifo;
    std::string m_socket;
    std::unique_ptr<Subprocess> m_server;
    bool m_ready = false;
    std::thread m_feeder;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_played{false};
};

} // namespace quillfen::testing
