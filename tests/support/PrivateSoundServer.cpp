#include "tests/support/PrivateSoundServer.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace quillfen::testing {

using namespace std::chrono_literals;

PrivateSoundServer::PrivateSoundServer(const std::string& program, Options options)
{
    m_fifo = m_folder.file("microphone");
    m_socket = m_folder.file("native");
    const std::map<std::string, std::string> environment{{"XDG_RUNTIME_DIR", m_folder.path()},
        {"HOME", m_folder.path()}, {"PULSE_RUNTIME_PATH", m_folder.path()}, {"PULSE_STATE_PATH", m_folder.path()}};
    std::vector<std::string> arguments{program, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
        "--disable-shm=yes", "--log-target=stderr", "--log-level=error",
        "-Lmodule-native-protocol-unix auth-anonymous=1 socket=" + m_socket};
    if (options.nullSink) {
        arguments.push_back("-Lmodule-null-sink sink_name=speakers format=float32le rate=48000 channels=2");
        arguments.push_back("-Lmodule-default-device-restore");
        if (options.virtualMicrophone)
            arguments.push_back(
                "-Lmodule-remap-source source_name=virtual-microphone master=speakers.monitor channels=1");
    }
    if (options.pipeSource)
        arguments.push_back(
            "-Lmodule-pipe-source source_name=microphone file=" + m_fifo + " format=s16le rate=16000 channels=1");
    m_server = std::make_unique<Subprocess>(arguments, environment);
    // The server makes the pipe when it loads the source.
    m_ready = waitUntil(
        [&] { return std::filesystem::exists(m_socket) && (!options.pipeSource || std::filesystem::exists(m_fifo)); },
        20s);
}

PrivateSoundServer::~PrivateSoundServer()
{
    resume();
    stopFeeding();
    if (m_server && m_server->started()) {
        m_server->kill(SIGTERM);
        if (!m_server->waitForExit(10s))
            m_server->kill(SIGKILL);
    }
}

void PrivateSoundServer::feed(std::string audio)
{
    m_feeder = std::thread([this, audio = std::move(audio)] {
        const int fd = ::open(m_fifo.c_str(), O_WRONLY);
        if (fd < 0)
            return;
        constexpr std::size_t chunk = 2048;
        const std::string silence(chunk, '\0');
        std::size_t offset = 0;
        // A microphone keeps its own clock: each chunk is due 64 ms after the one before, whenever this
        // thread gets to run. A thread that wakes late (a busy machine) writes what is due at once, so
        // that the source hears as much as the time that passed, as it would from a device.
        auto due = std::chrono::steady_clock::now();
        while (!m_stop.load()) {
            const bool speaking = offset < audio.size();
            const char* data = speaking ? audio.data() + offset : silence.data();
            const std::size_t size = speaking ? std::min(chunk, audio.size() - offset) : chunk;
            if (::write(fd, data, size) < 0)
                break;
            offset += speaking ? size : 0;
            if (offset >= audio.size())
                m_played.store(true);
            due += 64ms;
            std::this_thread::sleep_until(due);
        }
        ::close(fd);
    });
}

void PrivateSoundServer::stopFeeding()
{
    m_stop.store(true);
    if (m_feeder.joinable())
        m_feeder.join();
}

} // namespace quillfen::testing

namespace quillfen::testing {

void PrivateSoundServer::suspend()
{
    if (m_server && m_server->started() && !m_suspended) {
        m_server->kill(SIGSTOP);
        m_suspended = true;
    }
}

void PrivateSoundServer::resume()
{
    if (m_suspended) {
        m_server->kill(SIGCONT);
        m_suspended = false;
    }
}

} // namespace quillfen::testing
