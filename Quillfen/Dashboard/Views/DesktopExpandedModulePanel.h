#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <QObject>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QHBoxLayout;

namespace quillfen {

class AppModel;
class DesktopDashboardView;

// The content of the expanded module panel: for the module the model has expanded (while nothing is in
// the full desktop) a header row with its name, its full-desktop and close buttons, and its card at the
// panel's width below; nothing otherwise.
class DesktopExpandedModuleRoot : public QWidget {
    Q_OBJECT

public:
    explicit DesktopExpandedModuleRoot(AppModel& model, QWidget* parent = nullptr);

    // The module shown, if any.
    std::optional<DesktopModule> presentedModule() const;
    DesktopDashboardView* presentation() const { return m_presentation; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    AppModel& m_model;
    std::optional<DesktopModule> m_shown;
    int m_shownWidth = 0;
    QWidget* m_body = nullptr;
    DesktopDashboardView* m_presentation = nullptr;
};

// Owns the one expanded module panel: a resizable desktop panel hosting the root above, shown in front
// of the other desktop panels while the dashboard is shown, nothing is in the full desktop and the model
// names an expanded module. Its frame is kept under "desktopExpandedModulePanelFrame"; Escape or closing
// it collapses every expanded module. The application shell makes it, calls `installExpandedModulePanel`
// and `setDashboardIsVisible`; it follows the model's expanded and full-desktop module on its own.
class DesktopExpandedModulePanelController final : public QObject {
    Q_OBJECT

public:
    static constexpr int initialWidth = 720;
    static constexpr int initialHeight = 520;
    static constexpr int minimumWidth = 520;
    static constexpr int minimumHeight = 320;

    DesktopExpandedModulePanelController(AppModel& model, const ScreenProvider& screens, QObject* parent = nullptr);
    ~DesktopExpandedModulePanelController() override;

    void installExpandedModulePanel();
    void setDashboardIsVisible(bool visible);
    void updateExpandedModulePanel();

    TopEdgeMovableDesktopPanel* panel() const { return m_panel.get(); }
    DesktopExpandedModuleRoot* root() const { return m_root; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveFrame();

    AppModel& m_model;
    const ScreenProvider& m_screens;
    std::unique_ptr<TopEdgeMovableDesktopPanel> m_panel;
    DesktopExpandedModuleRoot* m_root = nullptr;
    bool m_dashboardIsVisible = false;
    bool m_restoring = false;
};

} // namespace quillfen
