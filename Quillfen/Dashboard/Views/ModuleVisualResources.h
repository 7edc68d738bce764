#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quillfen {

class AppModel;

// Runs `changed` whenever something `isModulePanelActive` reads for the module changes (whether the
// dashboard is shown, a module in the full desktop, the panel flags, the layouts and their preset, the
// module's visibility), for as long as `owner` lives.
void observeModulePanelActivity(
    const AppModel& model, DesktopModule module, QObject* owner, std::function<void()> changed);

// Holds a module's costly content (live drawing, timers, animations) only while its panel is active:
// the content is built when the wrapper becomes active and destroyed, with everything it runs, when it
// becomes inactive (unless it holds the user's work, see setKeepsContentWhile); a return to active builds
// it afresh.
class ModuleVisualResources : public QWidget {
    Q_OBJECT

public:
    using ContentFactory = std::function<QWidget*(QWidget* parent)>;

    ModuleVisualResources(ContentFactory content, QWidget* parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    QWidget* content() const { return m_content; }

    // Content that holds the user's work in its widgets (a running turn, a field being typed into) is
    // not taken away for the panel going inactive: while `holdsUserWork` answers true the content stays
    // as it is, it goes at the first `reconsider()` after it answers false, and a return to active
    // before then keeps it (nothing is made anew).
    void setKeepsContentWhile(std::function<bool()> holdsUserWork);
    // An inactive wrapper whose content was kept lets it go now, unless it still holds the user's work.
    void reconsider();

    // Follows `isModulePanelActive` for the module: the dashboard shown, nothing in the full desktop,
    // the module shown large and visible in the primary display's layout.
    // A panel that stays in sight over the full desktop (`overFullDesktop`) stays active there.
    void followModulePanel(AppModel& model, DesktopModule module, bool overFullDesktop = false);

private:
    ContentFactory m_factory;
    std::function<bool()> m_holdsUserWork;
    bool m_active = false;
    QPointer<QWidget> m_content;
};

} // namespace quillfen
