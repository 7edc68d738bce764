#include "Quillfen/Dashboard/Views/X11Compositor.h"

#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace quillfen {

bool isCompositingManagerRunning()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return true;
    }
    xcb_connection_t* connection = x11->connection();
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        const std::string name(display);
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && dot > name.rfind(':')) {
            screen = std::atoi(name.c_str() + dot + 1);
        }
    }
    const std::string atomName = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(atomName.size()), atomName.c_str()), nullptr);
    if (atom == nullptr) {
        return true;
    }
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool running = owner != nullptr && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return running;
}

CompositorWatcher& CompositorWatcher::shared()
{
    static CompositorWatcher* watcher = new CompositorWatcher; // lives as long as the program
    return *watcher;
}

CompositorWatcher::CompositorWatcher()
    : m_timer(new QTimer(this))
    , m_compositing(isCompositingManagerRunning())
{
    m_timer->setInterval(2000);
    connect(m_timer, &QTimer::timeout, this, [this] { refresh(); });
    m_timer->start();
}

void CompositorWatcher::setPollInterval(std::chrono::milliseconds interval)
{
    m_timer->setInterval(static_cast<int>(interval.count()));
}

void CompositorWatcher::refresh()
{
    const bool running = isCompositingManagerRunning();
    if (running != m_compositing) {
        m_compositing = running;
        emit compositingChanged(running);
    }
}

} // namespace quillfen
