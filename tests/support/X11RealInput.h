#pragma once

// Real pointer input on an X display, as a user's hand gives it: the XTest extension moves the pointer
// and presses buttons, so the window manager's grabs and the server's delivery take part as they do
// for a person. libX11 and libXtst are opened at run time (the build has no headers for them).
// Header-only, standard C++ and POSIX.

#include <dlfcn.h>

#include <string>

namespace quillfen::testing {

class X11RealPointer {
public:
    // On the display named `display` (":12"); `ready()` is false when the libraries or the display
    // cannot be opened.
    explicit X11RealPointer(const std::string& display)
    {
        m_x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        m_xtst = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (m_x11 == nullptr || m_xtst == nullptr)
            return;
        m_open = reinterpret_cast<OpenDisplay>(::dlsym(m_x11, "XOpenDisplay"));
        m_close = reinterpret_cast<CloseDisplay>(::dlsym(m_x11, "XCloseDisplay"));
        m_sync = reinterpret_cast<Sync>(::dlsym(m_x11, "XSync"));
        m_motion = reinterpret_cast<FakeMotion>(::dlsym(m_xtst, "XTestFakeMotionEvent"));
        m_button = reinterpret_cast<FakeButton>(::dlsym(m_xtst, "XTestFakeButtonEvent"));
        if (m_open == nullptr || m_close == nullptr || m_sync == nullptr || m_motion == nullptr || m_button == nullptr)
            return;
        m_display = m_open(display.c_str());
    }
    ~X11RealPointer()
    {
        if (m_display != nullptr)
            m_close(m_display);
        if (m_xtst != nullptr)
            ::dlclose(m_xtst);
        if (m_x11 != nullptr)
            ::dlclose(m_x11);
    }
    X11RealPointer(const X11RealPointer&) = delete;
    X11RealPointer& operator=(const X11RealPointer&) = delete;

    bool ready() const { return m_display != nullptr; }

    // Moves the pointer to (x, y) of the root window and clicks the left button there.
    bool click(int x, int y)
    {
        if (!ready())
            return false;
        const bool sent = m_motion(m_display, -1, x, y, 0) != 0 && m_button(m_display, 1, 1, 0) != 0
            && m_button(m_display, 1, 0, 0) != 0;
        m_sync(m_display, 0);
        return sent;
    }

    // Moves the pointer to (x, y) of the root window (a held button stays held: a drag).
    bool moveTo(int x, int y)
    {
        if (!ready())
            return false;
        const bool sent = m_motion(m_display, -1, x, y, 0) != 0;
        m_sync(m_display, 0);
        return sent;
    }

    // Presses (`down`) or releases the left button where the pointer is.
    bool leftButton(bool down)
    {
        if (!ready())
            return false;
        const bool sent = m_button(m_display, 1, down ? 1 : 0, 0) != 0;
        m_sync(m_display, 0);
        return sent;
    }

    // Moves the pointer to (x, y) and turns the wheel `steps` notches (down for positive, up for negative),
    // as X gives a wheel: a press and release of button 5 (down) or 4 (up) per notch.
    bool wheel(int x, int y, int steps)
    {
        if (!ready())
            return false;
        bool sent = m_motion(m_display, -1, x, y, 0) != 0;
        const unsigned int button = steps > 0 ? 5 : 4;
        for (int i = 0; i < (steps > 0 ? steps : -steps); ++i)
            sent = sent && m_button(m_display, button, 1, 0) != 0 && m_button(m_display, button, 0, 0) != 0;
        m_sync(m_display, 0);
        return sent;
    }

private:
    using Display = void;
    using OpenDisplay = Display* (*)(const char*);
    using CloseDisplay = int (*)(Display*);
    using Sync = int (*)(Display*, int);
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);

    void* m_x11 = nullptr;
    void* m_xtst = nullptr;
    OpenDisplay m_open = nullptr;
    CloseDisplay m_close = nullptr;
    Sync m_sync = nullptr;
    FakeMotion m_motion = nullptr;
    FakeButton m_button = nullptr;
    Display* m_display = nullptr;
};

} // namespace quillfen::testing
