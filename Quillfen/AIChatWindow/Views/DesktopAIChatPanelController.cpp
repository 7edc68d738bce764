/*
 * Builds the detached chat's panel and keeps its content in step with the application model. The
 * controller gives its base the open flag, title and sizes, then supplies the panel, the content
 * and the saved frame through overrides. The root widget does not hold the chat view directly: it
 * gives a ModuleVisualResources a factory for it and a test that says when it must be kept, and
 * asks for a new decision whenever something that test depends on changes. The view can therefore
 * be absent at any time, and code here that uses it checks moduleView() for null first.
 */
#include "Quillfen/AIChatWindow/Views/DesktopAIChatPanelController.h"

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChatWindow/AIChatDictationModel.h"
#include "Quillfen/AIChatWindow/DesktopAIChatPanelPlacement.h"
#include "Quillfen/AIChatWindow/Views/DesktopAIChatModuleView.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/ModuleVisualResources.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"

#include <QApplication>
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
    // Rounds to the nearest whole number with halves away from zero, so 12.5 gives 13, where a
    // plain cast would cut it to 12.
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
    // The factory reads options() on each call, so a view made after a change of appearance or
    // font size starts with the current values; restyle() only has to reach a view that already
    // exists.
    m_resources = new ModuleVisualResources(
        [this](QWidget* host) -> QWidget* { return new DesktopAIChatModuleView(m_model, m_session, options(), host); },
        this);
    layout->addWidget(m_resources);
    m_resources->setKeepsContentWhile([this] { return holdsUserWork(); });
    // What the kept module waits for: the turn, the voice conversation or dictation to end, or the focus
    // to leave it.
    const auto reconsider = [this] { QTimer::singleShot(0, m_resources, [this] { m_resources->reconsider(); }); };
    // Each trigger queues the check with a zero timer, so it runs from the event loop and not
    // inside the notification, where the view could be in the middle of handling the same change.
    m_session.isSending.observe(this, reconsider);
    m_session.isLoadingHistory.observe(this, reconsider);
    m_model.xAIRealtimeVoice().phase.observe(this, reconsider);
    m_model.aiChatDictation().phase.observe(this, reconsider);
    m_session.draft.observe(this, reconsider);
    // holdsUserWork() also reads the focus widget, which no observed value reports, so moving the
    // focus needs its own trigger.
    connect(qApp, &QApplication::focusChanged, this, reconsider);
    // The detached chat's panel stays over the full desktop, and so does what it shows.
    m_resources->followModulePanel(m_model, DesktopModule::aiChat, true);
    const auto onChange = [this] { QTimer::singleShot(0, this, [this] { restyle(); }); };
    m_model.usesDarkDesktopAppearance.observe(this, onChange);
    m_model.appFontSize.observe(this, onChange);
}

// The child widgets are deleted by the QWidget base destructor, after this body, while connections
// with this object as context last until the QObject destructor. Without the explicit disconnect
// the handler could still run and use m_resources during that time.
DetachedAIChatModuleRoot::~DetachedAIChatModuleRoot()
{
    // The focus moves while the widgets go: nothing of this root may hear it then.
    disconnect(qApp, nullptr, this, nullptr);
}

DesktopAIChatModuleView* DetachedAIChatModuleRoot::moduleView() const
{
    return qobject_cast<DesktopAIChatModuleView*>(m_resources->content());
}

DesktopAIChatModuleView::Options DetachedAIChatModuleRoot::options() const
{
    DesktopAIChatModuleView::Options options;
    options.isDetached = true;
    options.palette = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
    options.fontScale = scale(m_model.appFontSize.peek());
    return options;
}

void DetachedAIChatModuleRoot::restyle()
{
    // The view holds the transcript's scroll position and the caret: a new appearance restyles it.
    if (DesktopAIChatModuleView* view = moduleView()) {
        const auto now = options();
        view->restyle(now.palette, now.fontScale);
    }
}

// A draft alone does not count: with text in the field but the focus in another window this
// returns false unless the view reports itself busy.
bool DetachedAIChatModuleRoot::holdsUserWork() const
{
    const DesktopAIChatModuleView* view = moduleView();
    if (view == nullptr) {
        return false;
    }
    // Typing: a draft in the chat's field while the focus is in the chat.
    QWidget* focused = QApplication::focusWidget();
    const bool typing = focused != nullptr && view->isAncestorOf(focused) && !m_session.draft.peek().empty();
    return view->conditions().busy || typing;
}

DesktopAIChatPanelController::DesktopAIChatPanelController(const ScreenProvider& screens, QObject* parent)
    : DesktopModulePanelController(screens,
        {.module = DesktopModule::aiChat,
            .openFlag = &AppModel::aiChatIsDetached,
            .hidesUnderFullDesktop = false,
            .windowTitle = QCoreApplication::translate("DesktopAIChatPanel", "Zentrova AI Chat desktop module"),
            .initialSize = {points(desktopAIChatPanelInitialSize.width), points(desktopAIChatPanelInitialSize.height)},
            .minimumSize = {points(desktopAIChatPanelMinimumSize.width), points(desktopAIChatPanelMinimumSize.height)}},
        parent)
{
}

// The cast is unchecked and relies on makePanel() creating exactly this type, so the two must
// change together. A null panel stays null.
MovableDesktopAIChatPanel* DesktopAIChatPanelController::panel() const
{
    return static_cast<MovableDesktopAIChatPanel*>(DesktopModulePanelController::panel());
}

std::unique_ptr<TopEdgeMovableDesktopPanel> DesktopAIChatPanelController::makePanel(const ScreenProvider& screens)
{
    return std::make_unique<MovableDesktopAIChatPanel>(screens);
}

// Must hold before buildContent() runs for a model: that method casts the same session to a
// reference, which throws std::bad_cast when the type differs.
bool DesktopAIChatPanelController::canShow(AppModel& model)
{
    return dynamic_cast<AIChatSessionModel*>(&model.aiChatSession()) != nullptr;
}

void DesktopAIChatPanelController::buildContent(AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout)
{
    // The panel owns the root as its Qt parent; m_root is a plain pointer to the latest one built.
    m_root = new DetachedAIChatModuleRoot(model, dynamic_cast<AIChatSessionModel&>(model.aiChatSession()), &panel);
    // The stretch of 1 gives the root all spare height, leaving the size grip its own small row in
    // the bottom right corner.
    layout.addWidget(m_root, 1);
    layout.addWidget(new QSizeGrip(&panel), 0, Qt::AlignBottom | Qt::AlignRight);
    if (const auto maximum = desktopAIChatPanelMaximumSize(screens()))
        panel.setMaximumSize(points(maximum->width), points(maximum->height));
}

// Needs an existing panel, since the pointer is dereferenced unchecked. A systemCentered result
// carries no frame to apply, so the panel's geometry is left as it is; the final placement step
// runs in both cases.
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
