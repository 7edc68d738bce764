#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Foundation/Observable.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QVBoxLayout;
class QWidget;

namespace quillfen {

class AppModel;
class ScreenProvider;
class TopEdgeMovableDesktopPanel;
struct ScreenRect;

// What a module's floating panel is: which module, the model's flag that opens it, its title and size
// rules, and where its frame is kept.
struct DesktopModulePanelDescription {
    DesktopModule module = DesktopModule::clock;
    // Beside the module being on the dashboard, the flag that opens the panel (expanded or detached);
    // a controller without one says itself when its panel is open (`isOpen`, `followOpening`).
    Observable<bool> AppModel::*openFlag = nullptr;
    // Hidden while a module fills the desktop (an expanded editor); a detached panel stays.
    bool hidesUnderFullDesktop = true;
    QString objectName{};
    QString windowTitle{};
    QSize initialSize{};
    QSize minimumSize{};
    // No bound when empty (or one the module sets itself); equal to the other two for a fixed size.
    QSize maximumSize{};
    // The settings key of the remembered frame; none keeps no frame (the panel opens centred).
    const char* frameKey = nullptr;
    // The opaque ground without a compositor follows the desktop's appearance (else it stays dark).
    bool followsDesktopBackdrop = true;
    // The module's usage marker lies behind the content (a module may place it in its content instead).
    bool usageRegion = true;
};

// One floating desktop panel of a module, made once and kept for the program's life. The controller
// shows it while the dashboard is shown, the module is on it and open (and, for the expanded editors,
// no module fills the desktop), making it the key window when it was hidden; it hides it otherwise. Its
// frame is remembered on every move and resize, restored when it is made and kept on a connected screen.
// Escape or closing it through the window manager collapses the module; a press anywhere in it raises
// it above the other desktop panels. A module gives only what differs: its description, its content and the
// hooks below. The application shell sets `setDashboardIsVisible` before each `updateVisibility`; the
// controller also follows the model's flags on its own. Main thread only.
class DesktopModulePanelController : public QObject {
    Q_OBJECT

public:
    DesktopModulePanelController(
        const ScreenProvider& screens, DesktopModulePanelDescription description, QObject* parent = nullptr);
    ~DesktopModulePanelController() override;

    // Builds the panel once (later calls do nothing) and shows or hides it for the model's state.
    void install(AppModel& model);
    void setDashboardIsVisible(bool visible) { m_dashboardIsVisible = visible; }
    bool dashboardIsVisible() const { return m_dashboardIsVisible; }
    // Whether the panel is wanted on screen now.
    bool panelIsWanted() const;
    void updateVisibility();
    // After the screens changed: centred on the main screen when its frame meets no screen any more.
    virtual void keepPanelOnScreen();
    // At quit: the module lets go of what the panel held, and the panel hides.
    void tearDown();

    TopEdgeMovableDesktopPanel* panel() const { return m_panel.get(); }
    // The model while it exists.
    AppModel* model() const;
    const DesktopModulePanelDescription& description() const { return m_description; }

protected:
    // The panel window; a module with its own panel class makes it here.
    virtual std::unique_ptr<TopEdgeMovableDesktopPanel> makePanel(const ScreenProvider& screens);
    // Whether the model can be shown at all (false: no panel is made).
    virtual bool canShow(AppModel&) { return true; }
    // Whether the model opens the panel (the dashboard's and the full desktop's state aside): the
    // module is on the dashboard and its open flag is set.
    virtual bool isOpen(const AppModel& model) const;
    // Calls `follow` whenever what `isOpen` reads changes.
    virtual void followOpening(AppModel& model, const std::function<void()>& follow);
    // Escape or the window manager's close: the module collapses.
    virtual void collapse();
    // Puts the module's content into the panel's layout.
    virtual void buildContent(AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout) = 0;
    // Places the panel at its remembered frame, or centres it.
    virtual void restoreFrame(AppModel& model);
    virtual void saveFrame(AppModel& model, const ScreenRect& frame);
    // Before each update touches the panel, with whether it will show.
    virtual void aboutToUpdate(bool /*shown*/) { }
    // At quit, before the panel hides.
    virtual void tearingDown() { }
    // Events of the panel itself before the controller's own handling; true when taken.
    virtual bool panelEvent(QEvent*) { return false; }

    // Gives the panel the screen its frame meets (the main screen when it meets none).
    void placeOnScreenItMeets();
    // Centres the panel on the main screen, keeping its size.
    void centerOnMainScreen();
    const ScreenProvider& screens() const { return m_screens; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void savePanelFrame();

    const ScreenProvider& m_screens;
    DesktopModulePanelDescription m_description;
    QPointer<QObject> m_model; // the AppModel, held weakly
    std::unique_ptr<TopEdgeMovableDesktopPanel> m_panel;
    QPointer<QWidget> m_usageRegion;
    bool m_dashboardIsVisible = false;
    bool m_restoring = false;
};

} // namespace quillfen
