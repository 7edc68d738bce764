#pragma once

#include <QObject>

namespace quillfen {

class X11SelectionOwnerWatcher;

// Whether a compositing manager runs on the X display (someone owns the _NET_WM_CM_S<screen>
// selection). Without one, see-through windows show black where they draw nothing. Outside X11 the
// answer is yes (the platform composes itself).
bool isCompositingManagerRunning();

// Follows the compositing manager: `compositing()` is the last answer, and `compositingChanged` says
// when a compositor starts or stops. The X server reports the selection's new owner where it has
// XFixes; elsewhere the selection is asked for every two seconds. One per process, made on first use
// on the main thread.
class CompositorWatcher final : public QObject {
    Q_OBJECT

public:
    static CompositorWatcher& shared();

    bool compositing() const { return m_compositing; }

signals:
    void compositingChanged(bool compositing);

private:
    CompositorWatcher();
    void setCompositing(bool compositing);

    X11SelectionOwnerWatcher* m_selection = nullptr;
    bool m_compositing = true;
};

} // namespace quillfen
