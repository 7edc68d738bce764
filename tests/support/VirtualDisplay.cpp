#include "tests/support/VirtualDisplay.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sstream>

#include <unistd.h>

namespace quillfen::testing {

std::string findProgram(const std::string& name)
{
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(folder) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

namespace {

// Whether a client can reach the display and, when asked, a window manager runs on it.
bool answers(const std::string& display, bool withWindowManager)
{
    Subprocess probe({findProgram("xprop"), "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"}, {}, true);
    std::string output;
    while (auto line = probe.readLine(std::chrono::seconds(5))) {
        output += *line;
    }
    return probe.waitForExit(std::chrono::seconds(5)) == 0
        && (!withWindowManager || output.find("window id") != std::string::npos);
}

} // namespace

VirtualDisplay::VirtualDisplay(const VirtualDisplaySetup& setup)
{
    // The server picks a free display number itself and writes it out once it accepts connections;
    // a server that another one's files confused is replaced by a fresh one.
    for (int attempt = 0; attempt < 3 && !m_ready; ++attempt) {
        m_windowManager.reset();
        stopServer();
        std::vector<std::string> arguments{
            findProgram("Xvfb"), "-displayfd", "1", "-screen", "0", setup.screen, "-nolisten", "tcp"};
        if (setup.prepare || !setup.windowManager) {
            // What the preparation sets must outlive its connection (with no window manager, so must
            // the probe's check): the server would otherwise reset itself once its last client has gone.
            arguments.emplace_back("-noreset");
        }
        m_server = std::make_unique<Subprocess>(arguments, std::map<std::string, std::string>{}, true);
        const auto number = m_server->readLine(std::chrono::seconds(20));
        if (!number || number->empty()) {
            continue;
        }
        m_number = *number;
        if (!waitUntil([&] { return answers(name(), false); }, std::chrono::seconds(10))) {
            continue;
        }
        if (setup.prepare && !setup.prepare(name())) {
            continue;
        }
        if (!setup.windowManager) {
            m_ready = true;
            break;
        }
        const auto startWindowManager = [&] {
            m_windowManager
                = std::make_unique<Subprocess>(std::vector<std::string>{findProgram("openbox")}, environment());
        };
        startWindowManager();
        // A window manager that could not open the display (it reached the server while the server reset
        // itself, its probe's connection gone) is started again.
        m_ready = waitUntil(
            [&] {
                if (!m_windowManager->running()) {
                    startWindowManager();
                }
                return answers(name(), true);
            },
            std::chrono::seconds(20));
    }
}

VirtualDisplay::~VirtualDisplay()
{
    m_windowManager.reset();
    stopServer();
}

void VirtualDisplay::stopServer()
{
    if (m_server) {
        // Ended, not killed, so that the server removes its lock and socket files.
        m_server->kill(SIGTERM);
        m_server->waitForExit(std::chrono::seconds(5));
        m_server.reset();
    }
}

std::string commandOutput(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env)
{
    Subprocess process(arguments, env, true);
    std::string output;
    // A bound for a hang, not for speed: a tool that reads a picture (OCR) beside other work on a small
    // machine can take many seconds before its first line.
    while (auto line = process.readLine(std::chrono::seconds(60))) {
        output += *line + "\n";
    }
    process.waitForExit(std::chrono::seconds(5));
    return output;
}

std::vector<unsigned long> clientStackingOrder(const std::map<std::string, std::string>& env)
{
    const std::string text = commandOutput({"/usr/bin/xprop", "-root", "_NET_CLIENT_LIST_STACKING"}, env);
    std::vector<unsigned long> windows;
    const auto hash = text.find('#');
    if (hash == std::string::npos) {
        return windows;
    }
    std::string list = text.substr(hash + 1);
    std::replace(list.begin(), list.end(), ',', ' ');
    std::istringstream in(list);
    std::string word;
    while (in >> word) {
        windows.push_back(std::stoul(word, nullptr, 16));
    }
    return windows;
}

std::string readyWindow(Subprocess& child, std::chrono::milliseconds timeout, std::string* output)
{
    while (auto line = child.readLine(timeout)) {
        if (line->rfind("READY ", 0) == 0) {
            return line->substr(6);
        }
        if (output != nullptr) {
            output->append(*line).append("\n");
        }
    }
    return {};
}

bool captureWindow(const VirtualDisplay& display, const std::string& import, const std::string& window,
    const std::filesystem::path& shot)
{
    // A busy machine can leave the window manager behind the child: until it has mapped the window,
    // the capture is refused, so it is tried again for a while.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
        std::filesystem::remove(shot);
        // The same pixels at the fastest compression, a third of the default's time for a busy picture.
        Subprocess capture(
            {import, "-window", window, "-define", "png:compression-level=1", shot.string()}, display.environment());
        if (capture.waitForExit(std::chrono::seconds(30)) == 0) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            return false;
        }
        ::usleep(250 * 1000);
    }
}

} // namespace quillfen::testing
