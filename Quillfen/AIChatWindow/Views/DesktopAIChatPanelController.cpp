#include "Quillfen/AIChatWindow/Views/DesktopAIChatPanelController.h"

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChatWindow/DesktopAIChatPanelPlacement.h"
#include "Quillfen/AIChatWindow/Views/DesktopAIChatModuleView.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/AppFontSize.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QSizeGrip>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quillfen {

namespace {

int points(double value)
{
    return static_cast<int>(std::lround(value));
}

} // namespace

MovableDesktopAIChatPanel::MovableDesktopAIChatPanel(const ScreenProvider& screens, QWidget* parent)
    : TopEdgeMovableDesktopPanel(screens, parent)
{
    setObjectName(QStringLiteral("detachedAIChatPanel"));
    setFocusPolicy(Qt::StrongFocus);
}

DetachedAIChatModuleRoot::DetachedAIChatModuleRoot(AppModel& model, AIChatSessionModel& session, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_session(session)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(points(desktopAIChatPanelMinimumSize.width), points(desktopAIChatPanelMinimumSize.height));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    const auto onChange = [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); };
    m_model.usesDarkDesktopAppearance.observe(this, onChange);
    m_model.appFontSize.observe(this, onChange);
    rebuild();
}

void DetachedAIChatModuleRoot::rebuild()
{
    const DesktopDashboardPalette& palette
        = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
    DesktopAIChatModuleView::Options options;
    options.isDetached = true;
    options.palette = palette;
    options.fontScale = scale(m_model.appFontSize.peek());
    // The view holds the draft, the scroll position and a running turn: a new appearance restyles it.
    if (m_view) {
        m_view->restyle(options.palette, options.fontScale);
        return;
    }
    m_view = new DesktopAIChatModuleView(m_model, m_session, options, this);
    layout()->addWidget(m_view);
}

DesktopAIChatPanelController::DesktopAIChatPanelController(const ScreenProvider& screens, QObject* parent)
    : DesktopModulePanelController(screens,
        {.module = DesktopModule::aiChat,
            .openFlag = &AppModel::aiChatIsDetached,
            .hidesUnderFullDesktop = false,
            .windowTitle = QCoreApplication::translate("DesktopAIChatPanel", "Zentrova AI Chat desktop module"),
            .initialSize = {points(desktopAIChatPanelInitialSize.width), points(desktopAIChatPanelInitialSize.height)},
            .minimumSize = {points(desktopAIChatPanelMinimumSize.width), points(desktopAIChatPanelMinimumSize.height)},
            .usageRegion = false},
        parent)
{
}

MovableDesktopAIChatPanel* DesktopAIChatPanelController::panel() const
{
    return static_cast<MovableDesktopAIChatPanel*>(DesktopModulePanelController::panel());
}

std::unique_ptr<TopEdgeMovableDesktopPanel> DesktopAIChatPanelController::makePanel(const ScreenProvider& screens)
{
    return std::make_unique<MovableDesktopAIChatPanel>(screens);
}

bool DesktopAIChatPanelController::canShow(AppModel& model)
{
    return dynamic_cast<AIChatSessionModel*>(&model.aiChatSession()) != nullptr;
}

void DesktopAIChatPanelController::buildContent(AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout)
{
    m_root = new DetachedAIChatModuleRoot(model, dynamic_cast<AIChatSessionModel&>(model.aiChatSession()), &panel);
    layout.addWidget(m_root, 1);
    layout.addWidget(new QSizeGrip(&panel), 0, Qt::AlignBottom | Qt::AlignRight);
    if (const auto maximum = desktopAIChatPanelMaximumSize(screens()))
        panel.setMaximumSize(points(maximum->width), points(maximum->height));
}

void DesktopAIChatPanelController::restoreFrame(AppModel& model)
{
    TopEdgeMovableDesktopPanel& panel = *DesktopModulePanelController::panel();
    const auto placement = restoreChatPanelFrame(model.defaults(), screens(), desktopAIChatPanelMinimumSize,
        ScreenSize{double(panel.width()), double(panel.height())});
    if (placement.kind != DesktopAIChatPanelPlacement::Kind::systemCentered)
        panel.setDashboardFrame(placement.frame);
    placeOnScreenItMeets();
}

void DesktopAIChatPanelController::saveFrame(AppModel& model, const ScreenRect& frame)
{
    saveChatPanelFrame(model.defaults(), frame);
}

} // namespace quillfen
