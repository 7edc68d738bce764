#pragma once

#include <QObject>

#include <optional>
#include <string>
#include <string_view>

class QTimer;

namespace quillfen {

// The name of a screen's manager selection: `prefix` followed by the number of the screen the display
// names ("_NET_WM_CM_S" gives "_NET_WM_CM_S0" on ":0" and ":0.0").
std::string x11ScreenSelection(std::string_view prefix);

// Whether someone owns the selection `name` on the application's X display; nothing outside X11.
std::optional<bool> x11SelectionHasOwner(std::string_view name);

// Follows the owner of one selection on the application's X display, such as a compositing manager's or
// a tray host's: `ownerChanged` tells whenever the selection is taken (by a new owner too), given up, or
// its owner's window or client goes. Where the X server has XFixes it reports each change; elsewhere the
// selection is asked for every two seconds, and only a change between owned and not owned is seen.
// Nothing happens outside X11. Main thread only.
class X11SelectionOwnerWatcher final : public QObject {
    Q_OBJECT

public:
    explicit X11SelectionOwnerWatcher(std::string name, QObject* parent = nullptr);
    ~X11SelectionOwnerWatcher() override;

    // The last known answer (owned where nothing can be asked).
    bool owned() const { return m_owned; }

signals:
    // `owned`: whether someone owns the selection now.
    void ownerChanged(bool owned);

private:
    class Events;

    std::string m_name;
    QTimer* m_timer = nullptr;
    Events* m_events = nullptr;
    bool m_owned = true;
};

} // namespace quillfen
