/*
 * Merges two reports on whether a window is covered. Visibility events from the X server edit
 * m_covered one window at a time, while each stackChanged call works out m_coveredInStack afresh
 * for the watched windows. Both sets hold native window ids, and a window in either one counts as
 * covered. Listeners hear of a change only when this combined answer flips for some window.
 */
#include "Quillfen/Dashboard/Views/WindowCoverage.h"

#include "Quillfen/Dashboard/Views/X11Compositor.h"
#include "platform/WindowStack/WindowStack.h"
#include "platform/X11/X11Connection.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace quillfen {

X11VisibilityWatcher::X11VisibilityWatcher(std::function<void(std::uintptr_t, bool)> changed)
    : m_changed(std::move(changed))
{
    if (x11Connection() && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_installed = true;
    }
}

X11VisibilityWatcher::~X11VisibilityWatcher()
{
    // The application object may already be gone, and with it the need to remove the filter.
    if (m_installed && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

void X11VisibilityWatcher::watch(QWindow* window)
{
    xcb_connection_t* connection = window ? x11Connection() : nullptr;
    if (!connection) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr));
    if (!attributes) {
        return;
    }
    // Setting the event mask replaces this client's whole selection on the window. The present
    // mask is therefore read first and one bit added; sending that bit alone would cut off the
    // events Qt relies on.
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}

bool X11VisibilityWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, so it is masked off before the type is
    // compared.
    if ((event->response_type & 0x7F) == XCB_VISIBILITY_NOTIFY && m_changed) {
        const auto* visibility = static_cast<const xcb_visibility_notify_event_t*>(message);
        // A partly covered window is reported as seen.
        m_changed(visibility->window, visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
    }
    return false; // Qt handles the event as it would anyway
}

WindowCoverage& WindowCoverage::shared()
{
    static WindowCoverage* coverage = [] {
        auto* made
            = new WindowCoverage(makeX11WindowStackSource(), [] { return CompositorWatcher::shared().compositing(); });
        connect(
            &CompositorWatcher::shared(), &CompositorWatcher::compositingChanged, made, &WindowCoverage::stackChanged);
        return made;
    }();
    return *coverage;
}

WindowCoverage::WindowCoverage(std::unique_ptr<WindowStackSource> stack, std::function<bool()> composited)
    : m_watcher([this](std::uintptr_t window, bool fullyObscured) {
        // Compared with the answer after the update, so that a report which alters nothing stays
        // silent. If the stack already has the window as covered, a notice that it is fully
        // obscured gives true both times and no signal.
        const bool was = isCoveredId(window);
        if (fullyObscured) {
            m_covered.insert(window);
        } else {
            m_covered.erase(window);
        }
        if (was != isCoveredId(window)) {
            emit changed();
        }
    })
    , m_stack(std::move(stack))
    , m_composited(std::move(composited))
{
    if (m_stack) {
        m_stack->changed = [this] { stackChanged(); };
    }
}

WindowCoverage::~WindowCoverage()
{
    // The stack source is destroyed only after this body, and its callback points to this object,
    // so the link is cut first.
    if (m_stack) {
        m_stack->changed = nullptr;
    }
}

void WindowCoverage::watch(QWindow* window)
{
    if (window == nullptr) {
        return;
    }
    // The filter and the connection are set up only on the first call for a window; the request to
    // the X server below is repeated on each call.
    if (m_watched.insert(window).second) {
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this, window] {
            // The entry has to go before the stack is read again, because stackChanged asks each
            // entry for its window id and this object is no longer a whole QWindow.
            m_watched.erase(window);
            stackChanged();
        });
        stackChanged();
    }
    m_watcher.watch(window);
}

void WindowCoverage::stackChanged()
{
    std::set<std::uintptr_t> covered;
    if (m_stack && !m_watched.empty()) {
        // Without a readable stack the new set stays empty, and only the X server's report counts.
        if (const auto stack = m_stack->stack()) {
            const bool composited = m_composited && m_composited();
            for (QObject* object : m_watched) {
                const auto* window = static_cast<QWindow*>(object);
                const auto id = static_cast<std::uintptr_t>(window->winId());
                if (window->isVisible() && isCoveredWhole(*stack, static_cast<std::uint32_t>(id), composited)) {
                    covered.insert(id);
                }
            }
        }
    }
    // A window the X server reports covered stays covered whatever the stack says.
    bool differs = false;
    for (QObject* object : m_watched) {
        const auto id = static_cast<std::uintptr_t>(static_cast<QWindow*>(object)->winId());
        differs = differs || (!m_covered.contains(id) && covered.contains(id) != m_coveredInStack.contains(id));
    }
    // Stored before the signal, so that a listener calling isCovered gets the new answer.
    m_coveredInStack = std::move(covered);
    if (differs) {
        emit changed();
    }
}

bool WindowCoverage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Expose) {
        // After the window has taken the event in (and Qt has set its events again).
        QTimer::singleShot(0, this, [this, window = QPointer<QWindow>(static_cast<QWindow*>(watched))] {
            // The window may have been destroyed between the event and this deferred call; the
            // QPointer is then null.
            if (window) {
                m_watcher.watch(window);
            }
        });
    }
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        QTimer::singleShot(0, this, [this] { stackChanged(); });
    }
    return QObject::eventFilter(watched, event);
}

bool WindowCoverage::isCoveredId(std::uintptr_t window) const
{
    return m_covered.contains(window) || m_coveredInStack.contains(window);
}

bool WindowCoverage::isCovered(const QWindow* window) const
{
    return window != nullptr && isCoveredId(static_cast<std::uintptr_t>(window->winId()));
}

} // namespace quillfen
