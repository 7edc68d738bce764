/*
 * Tells whether a compositing manager owns its X selection, either by asking at once or through
 * one shared watcher that remembers the last answer and signals only real changes.
 */
#include "Quillfen/Dashboard/Views/X11Compositor.h"

#include "platform/X11/X11SelectionOwner.h"

namespace quillfen {

namespace {

std::string compositorSelection()
{
    return x11ScreenSelection("_NET_WM_CM_S");
}

} // namespace

bool isCompositingManagerRunning()
{
    // No answer about the owner counts as yes.
    return x11SelectionHasOwner(compositorSelection()).value_or(true);
}

CompositorWatcher& CompositorWatcher::shared()
{
    static CompositorWatcher* watcher = new CompositorWatcher; // lives as long as the program
    return *watcher;
}

// m_selection is declared before m_compositing, so it exists when its owner is read.
CompositorWatcher::CompositorWatcher()
    : m_selection(new X11SelectionOwnerWatcher(compositorSelection(), this))
    , m_compositing(m_selection->owned())
{
    connect(m_selection, &X11SelectionOwnerWatcher::ownerChanged, this, [this](bool owned) { setCompositing(owned); });
}

void CompositorWatcher::setCompositing(bool compositing)
{
    if (compositing != m_compositing) {
        m_compositing = compositing;
        emit compositingChanged(compositing);
    }
}

} // namespace quillfen
