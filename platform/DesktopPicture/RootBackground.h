#pragma once

#include <QImage>
#include <QObject>
#include <QRect>

struct xcb_connection_t;

namespace quillfen {

// The picture the X root window shows behind every window within `area` (root coordinates): the pixmap
// that desktop-drawing programs, and this program's own plain wallpaper, publish in _XROOTPMAP_ID (or
// ESETROOT_PMAP_ID), which compositing managers draw behind the windows. A null image where none is
// published, outside X11, or for an area over 16 megapixels. One request to the X server; main thread.
QImage rootBackgroundArea(const QRect& area);
// The same through `connection` (a test's own client of a display).
QImage rootBackgroundArea(xcb_connection_t* connection, const QRect& area);

// Says when the published root picture changes (any program's). One per process, made on first use on
// the main thread; outside X11 it never reports.
class RootBackgroundWatcher final : public QObject {
    Q_OBJECT

public:
    static RootBackgroundWatcher& shared();

signals:
    void changed();

private:
    class Events;
    RootBackgroundWatcher();
    Events* m_events = nullptr;
};

} // namespace quillfen
