#pragma once

#include "tests/support/TestSupport.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillfen::testing {

// The path of a program in the system's folders; empty when it is not installed.
std::string findProgram(const std::string& name);

// How a virtual display's X server is made: the size and depth of its one screen, and what is done on
// the display once it answers, before the window manager starts (false when that failed), and whether
// openbox manages it (without, windows stack as the X server alone stacks them).
struct VirtualDisplaySetup {
    std::string screen = "1280x800x24";
    std::function<bool(const std::string& display)> prepare;
    bool windowManager = true;
};

// A virtual X display (Xvfb), unless told otherwise with openbox managing it, for the length of one test.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const VirtualDisplaySetup& setup = {});
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ready() const { return m_ready; }
    std::string name() const { return ":" + m_number; }
    std::map<std::string, std::string> environment() const { return {{"DISPLAY", name()}}; }

private:
    void stopServer();

    std::unique_ptr<Subprocess> m_server;
    std::string m_number;
    std::unique_ptr<Subprocess> m_windowManager;
    bool m_ready = false;
};

// The lines `arguments` (a program and its arguments) writes, each ending in a newline, run with `env`
// (a display's environment, say) and given a few seconds; empty when it could not start.
std::string commandOutput(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env);

// The client windows in the window manager's stacking order (its _NET_CLIENT_LIST_STACKING, read with
// xprop on the display of `env`), bottom first; empty without a window manager.
std::vector<unsigned long> clientStackingOrder(const std::map<std::string, std::string>& env);

// The window a screenshot child announces with its line "READY <window id>"; empty when no such line
// comes within `timeout`. The child's other lines before it are added to `output` when given.
std::string readyWindow(
    Subprocess& child, std::chrono::milliseconds timeout = std::chrono::seconds(60), std::string* output = nullptr);

// Takes a picture of `window` on `display` into `shot` (replacing an older one) with ImageMagick's
// `import` found at `import`; true when the capture exited with status 0.
bool captureWindow(const VirtualDisplay& display, const std::string& import, const std::string& window,
    const std::filesystem::path& shot);

} // namespace quillfen::testing
