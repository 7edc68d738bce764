#pragma once

#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace quillfen {

class AIChatSessionModel;
class AppModel;
class DesktopAIChatModuleView;

// The detached chat panel: a borderless, resizable desktop panel below normal windows on every
// workspace. It takes the keyboard so that its message field can be typed into.
class MovableDesktopAIChatPanel final : public TopEdgeMovableDesktopPanel {
    Q_OBJECT

public:
    explicit MovableDesktopAIChatPanel(const ScreenProvider& screens, QWidget* parent = nullptr);
};

// The panel's content: the chat module in its detached form, 16 points in from every edge, in the
// dashboard palette of the desktop's appearance and the application's font size (rebuilt when either
// changes; the draft and the conversation live in the session, so nothing is lost).
class DetachedAIChatModuleRoot final : public QWidget {
    Q_OBJECT

public:
    DetachedAIChatModuleRoot(AppModel& model, AIChatSessionModel& session, QWidget* parent = nullptr);

    DesktopAIChatModuleView* moduleView() const { return m_view; }

private:
    void rebuild();

    AppModel& m_model;
    AIChatSessionModel& m_session;
    DesktopAIChatModuleView* m_view = nullptr;
};

// Owns the one detached chat panel. `showChatPanel` makes it once (later calls do nothing) and
// restores its saved frame; `updatePanelVisibility` shows it while the dashboard is shown, the chat
// module is on and detached, and hides it (keeping it and its content) otherwise. Every move and
// resize saves its frame. Escape, or closing it through the window manager, docks the chat back into
// the dashboard. The application shell sets `setDashboardIsVisible` and calls
// `updatePanelVisibility` when the dashboard or the module layout changes; the controller also
// follows the model's chat flags itself. Main thread only.
class DesktopAIChatPanelController final : public QObject {
    Q_OBJECT

public:
    explicit DesktopAIChatPanelController(const ScreenProvider& screens, QObject* parent = nullptr);
    ~DesktopAIChatPanelController() override;

    void showChatPanel(AppModel& model);
    void setDashboardIsVisible(bool visible) { m_dashboardIsVisible = visible; }
    bool dashboardIsVisible() const { return m_dashboardIsVisible; }
    void updatePanelVisibility();
    void saveChatPanelFrame();

    MovableDesktopAIChatPanel* panel() const { return m_panel.get(); }
    DetachedAIChatModuleRoot* root() const { return m_root; }
    // The model while it exists.
    AppModel* model() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const ScreenProvider& m_screens;
    QPointer<QObject> m_model; // the AppModel, held weakly
    std::unique_ptr<MovableDesktopAIChatPanel> m_panel;
    DetachedAIChatModuleRoot* m_root = nullptr;
    bool m_dashboardIsVisible = false;
    bool m_restoring = false;
};

} // namespace quillfen
