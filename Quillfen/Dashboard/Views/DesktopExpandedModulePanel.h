#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Dashboard/Views/DesktopModulePanelController.h"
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
    QWidget* m_usageRegion = nullptr;
    DesktopDashboardView* m_presentation = nullptr;
};

// The one expanded module panel of the modules without a panel of their own: a resizable desktop panel
// of 720 × 520 points (at least 520 × 320, at most the main screen less 48 points) hosting the root
// above, open while the model names an expanded module. Its frame is kept under
// "desktopExpandedModulePanelFrame"; Escape or closing it collapses every expanded module. The rest is
// the shared module panel's.
class DesktopExpandedModulePanelController final : public DesktopModulePanelController {
    Q_OBJECT

public:
    static constexpr int initialWidth = 720;
    static constexpr int initialHeight = 520;
    static constexpr int minimumWidth = 520;
    static constexpr int minimumHeight = 320;

    explicit DesktopExpandedModulePanelController(const ScreenProvider& screens, QObject* parent = nullptr);

    DesktopExpandedModuleRoot* root() const { return m_root; }

protected:
    void buildContent(AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout) override;
    bool isOpen(const AppModel& model) const override;
    void followOpening(AppModel& model, const std::function<void()>& follow) override;
    void collapse() override;

private:
    DesktopExpandedModuleRoot* m_root = nullptr;
};

} // namespace quillfen
