#pragma once

#include "Quillfen/AIChatWindow/Views/DesktopAIChatModuleView.h"
#include "Quillfen/Dashboard/Views/DesktopModulePanelController.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <QWidget>

#include <memory>

namespace quillfen {

class AIChatSessionModel;
class AppModel;
class ModuleVisualResources;

// The detached chat panel: a borderless, resizable desktop panel below normal windows on every
// workspace. It takes the keyboard so that its message field can be typed into.
class MovableDesktopAIChatPanel final : public TopEdgeMovableDesktopPanel {
    Q_OBJECT

public:
    explicit MovableDesktopAIChatPanel(const ScreenProvider& screens, QWidget* parent = nullptr);
};

// The panel's content: the chat module in its detached form, 16 points in from every edge, in the
// dashboard palette of the desktop's appearance and the application's font size (a change of either
// restyles it in place). The module exists only while the chat's panel is active (the dashboard shown,
// nothing in the full desktop, the chat detached and in the primary display's layout), but a running
// turn, a voice conversation, dictation or the user typing in it (a draft in its field, which has the
// focus) keeps it until they end.
class DetachedAIChatModuleRoot final : public QWidget {
    Q_OBJECT

public:
    DetachedAIChatModuleRoot(AppModel& model, AIChatSessionModel& session, QWidget* parent = nullptr);
    ~DetachedAIChatModuleRoot() override;

    // The chat module, while it exists.
    DesktopAIChatModuleView* moduleView() const;
    ModuleVisualResources* resources() const { return m_resources; }

private:
    void restyle();
    DesktopAIChatModuleView::Options options() const;
    bool holdsUserWork() const;

    AppModel& m_model;
    AIChatSessionModel& m_session;
    ModuleVisualResources* m_resources = nullptr;
};

// The detached chat panel's controller: the chat module in its detached form, with a size grip, its
// frame kept in the chat's own placement. Closing or Escape docks the chat back into the dashboard. A
// model built with a stand-in session has no chat, and so no panel.
class DesktopAIChatPanelController final : public DesktopModulePanelController {
    Q_OBJECT

public:
    explicit DesktopAIChatPanelController(const ScreenProvider& screens, QObject* parent = nullptr);

    MovableDesktopAIChatPanel* panel() const;
    DetachedAIChatModuleRoot* root() const { return m_root; }

protected:
    std::unique_ptr<TopEdgeMovableDesktopPanel> makePanel(const ScreenProvider& screens) override;
    bool canShow(AppModel& model) override;
    void buildContent(AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout) override;
    void restoreFrame(AppModel& model) override;
    void saveFrame(AppModel& model, const ScreenRect& frame) override;

private:
    DetachedAIChatModuleRoot* m_root = nullptr;
};

} // namespace quillfen
