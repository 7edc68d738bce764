#include "Quillfen/Dashboard/Views/X11Compositor.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace quillfen {

namespace {

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 == nullptr ? nullptr : x11->connection();
}

int screenNumber()
{
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        const std::string name(display);
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && dot > name.rfind(':')) {
            screen = std::atoi(name.c_str() + dot + 1);
        }
    }
    return screen;
}

// The compositing manager's selection on this display, or none.
xcb_atom_t compositorSelection(xcb_connection_t* connection)
{
    const std::string atomName = "_NET_WM_CM_S" + std::to_string(screenNumber());
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(atomName.size()), atomName.c_str()), nullptr);
    const xcb_atom_t found = atom == nullptr ? xcb_atom_t(XCB_ATOM_NONE) : atom->atom;
    std::free(atom);
    return found;
}

bool selectionHasOwner(xcb_connection_t* connection, xcb_atom_t selection)
{
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner != nullptr && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

} // namespace

bool isCompositingManagerRunning()
{
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return true;
    }
    const xcb_atom_t selection = compositorSelection(connection);
    return selection == XCB_ATOM_NONE || selectionHasOwner(connection, selection);
}

// Where the X server has XFixes, it reports every change of the selection's owner (taken, given up, its
// window or client gone), naming the new owner.
class CompositorWatcher::SelectionEvents final : public QAbstractNativeEventFilter {
public:
    SelectionEvents(xcb_atom_t selection, std::uint8_t firstEvent, std::function<void(bool owned)> changed)
        : m_selection(selection)
        , m_notifyEvent(static_cast<std::uint8_t>(firstEvent + XCB_XFIXES_SELECTION_NOTIFY))
        , m_changed(std::move(changed))
    {
    }

    // Starts the reports; false when the server does not give them.
    static SelectionEvents* make(std::function<void(bool owned)> changed)
    {
        xcb_connection_t* connection = x11Connection();
        if (connection == nullptr) {
            return nullptr;
        }
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (extension == nullptr || !extension->present) {
            return nullptr;
        }
        xcb_xfixes_query_version_reply_t* version = xcb_xfixes_query_version_reply(connection,
            xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr);
        const bool usable = version != nullptr && version->major_version >= 1;
        std::free(version);
        const xcb_atom_t selection = usable ? compositorSelection(connection) : xcb_atom_t(XCB_ATOM_NONE);
        if (selection == XCB_ATOM_NONE) {
            return nullptr;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int skip = screenNumber(); skip > 0 && screens.rem > 1; --skip) {
            xcb_screen_next(&screens);
        }
        xcb_xfixes_select_selection_input(connection, screens.data->root, selection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(connection);
        return new SelectionEvents(selection, extension->first_event, std::move(changed));
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != m_notifyEvent) {
            return false;
        }
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection == m_selection) {
            m_changed(notify->owner != XCB_NONE);
        }
        return false; // others may want it too
    }

private:
    xcb_atom_t m_selection;
    std::uint8_t m_notifyEvent;
    std::function<void(bool owned)> m_changed;
};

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
    connect(m_timer, &QTimer::timeout, this, [this] { setCompositing(isCompositingManagerRunning()); });
    m_events = SelectionEvents::make([this](bool owned) { setCompositing(owned); });
    if (m_events != nullptr) {
        QCoreApplication::instance()->installNativeEventFilter(m_events); // as long as the program
    } else {
        m_timer->start();
    }
}

void CompositorWatcher::setCompositing(bool compositing)
{
    if (compositing != m_compositing) {
        m_compositing = compositing;
        emit compositingChanged(compositing);
    }
}

} // namespace quillfen
