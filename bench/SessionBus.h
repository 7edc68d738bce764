#pragma once

// A session bus of a bench's own (dbus-daemon with the system's session configuration, which starts the
// services installed on this machine on request), as a desktop session has one. It runs with this
// process's environment and the extra entries given, so that what it starts (a keyring daemon, the
// calendar's services) keeps its files in the bench's scratch home. Stopped, with the services it started,
// when it goes; its address is empty when it could not start.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillfen::bench {

class SessionBus {
public:
    explicit SessionBus(const std::vector<std::string>& environment = {})
    {
        int pipe[2];
        if (::pipe(pipe) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(pipe[0]);
            for (const std::string& entry : environment) {
                ::putenv(const_cast<char*>(entry.c_str()));
            }
            if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) {
                ::dup2(null, STDERR_FILENO); // its notices are not the bench's
            }
            const std::string fd = "--print-address=" + std::to_string(pipe[1]);
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", fd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe[1]);
        std::string line;
        char buffer[512];
        while (m_pid > 0 && line.find('\n') == std::string::npos) {
            const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            line.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(pipe[0]);
        if (const auto end = line.find('\n'); end != std::string::npos) {
            m_address = line.substr(0, end);
        }
    }

    // SIGTERM, then SIGKILL after 5 s; the services it started end by themselves when their bus goes.
    ~SessionBus()
    {
        if (m_pid <= 0) {
            return;
        }
        ::kill(m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(m_pid, nullptr, WNOHANG) != m_pid) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    const std::string& address() const { return m_address; }

private:
    pid_t m_pid = -1;
    std::string m_address;
};

} // namespace quillfen::bench
