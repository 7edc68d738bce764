#pragma once

#include "tests/support/TestSupport.h"

#include <map>
#include <memory>
#include <string>

namespace quillfen::testing {

// The path of a program in the system's folders; empty when it is not installed.
std::string findProgram(const std::string& name);

// A virtual X display (Xvfb) with openbox managing it, for the length of one test.
class VirtualDisplay {
public:
    VirtualDisplay();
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

} // namespace quillfen::testing
