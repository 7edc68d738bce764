/*
 * Answers whether an X selection has an owner and keeps that answer current. The watcher asks once
 * when built, then takes one of two paths: a native event filter fed by XFixes, or a timer that
 * asks again where the filter cannot be made. Both paths store the new answer before they emit the
 * signal, so a slot that reads it back sees the new value. Without an X connection neither path
 * starts.
 */
#include "platform/X11/X11SelectionOwner.h"

#include "platform/X11/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTimer>

#include <xcb/xfixes.h>

#include <cstdlib>
#include <functional>

namespace quillfen {

namespace {

// Reads the screen from DISPLAY: the digits after the last dot count only if that dot comes after
// the last colon. ":0.1" gives 1, while "a.b:0" gives 0, as its dot belongs to the host. Without a
// colon rfind gives npos, no dot lies beyond it, and the result is 0.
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

xcb_window_t screenRoot(xcb_connection_t* connection)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Stops at the last screen, so a number past the end picks that one: 5 with two screens gives
    // the second.
    for (int skip = screenNumber(); skip > 0 && screens.rem > 1; --skip) {
        xcb_screen_next(&screens);
    }
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

std::string x11ScreenSelection(std::string_view prefix)
{
    return std::string(prefix) + std::to_string(screenNumber());
}

std::optional<bool> x11SelectionHasOwner(std::string_view name)
{
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return std::nullopt;
    }
    const xcb_atom_t selection = internAtom(connection, name);
    if (selection == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    if (!owner) {
        return std::nullopt;
    }
    return owner->owner != XCB_NONE;
}

// XFixes' reports of the selection's owner, read from the events the application receives.
class X11SelectionOwnerWatcher::Events final : public QAbstractNativeEventFilter {
public:
    Events(xcb_atom_t selection, std::uint8_t firstEvent, std::function<void(bool owned)> changed)
        : m_selection(selection)
        , m_notifyEvent(static_cast<std::uint8_t>(firstEvent + XCB_XFIXES_SELECTION_NOTIFY))
        , m_changed(std::move(changed))
    {
    }

    // Asks for the reports; none when the server does not give them.
    static Events* make(const std::string& name, std::function<void(bool owned)> changed)
    {
        xcb_connection_t* connection = x11Connection();
        if (connection == nullptr) {
            return nullptr;
        }
        // xcb keeps this answer in its own cache, so it is not wrapped in XcbReply and must not be
        // freed.
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (extension == nullptr || !extension->present) {
            return nullptr;
        }
        // XFixes wants the version agreed before its other requests; selection reports exist from
        // version 1 on.
        XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(connection,
            xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
        const xcb_atom_t selection
            = version && version->major_version >= 1 ? internAtom(connection, name) : xcb_atom_t(XCB_ATOM_NONE);
        const xcb_window_t root = screenRoot(connection);
        if (selection == XCB_ATOM_NONE || root == XCB_WINDOW_NONE) {
            return nullptr;
        }
        xcb_xfixes_select_selection_input(connection, root, selection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        // Nothing here waits for an answer, so without the flush the request could stay in xcb's
        // buffer and no report would come.
        xcb_flush(connection);
        return new Events(selection, extension->first_event, std::move(changed));
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events made with SendEvent, so it is masked off before the types are
        // compared. The type to match is worked out at run time, since the server gives each
        // extension its first event number.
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

X11SelectionOwnerWatcher::X11SelectionOwnerWatcher(std::string name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_owned(x11SelectionHasOwner(m_name).value_or(true))
{
    if (x11Connection() == nullptr) {
        return;
    }
    m_events = Events::make(m_name, [this](bool owned) {
        m_owned = owned;
        emit ownerChanged(owned);
    });
    if (m_events != nullptr) {
        QCoreApplication::instance()->installNativeEventFilter(m_events);
        return;
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(2000);
    connect(m_timer, &QTimer::timeout, this, [this] {
        const bool owned = x11SelectionHasOwner(m_name).value_or(true);
        if (owned != m_owned) {
            m_owned = owned;
            emit ownerChanged(owned);
        }
    });
    m_timer->start();
}

X11SelectionOwnerWatcher::~X11SelectionOwnerWatcher()
{
    // The callback holds `this`, so the filter must go before the watcher does. The application
    // may be gone already, and then only the delete is left; the timer goes as a child object.
    if (m_events != nullptr) {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(m_events);
        }
        delete m_events;
    }
}

} // namespace quillfen
