#include "Quillfen/Shell/Views/HalvaneStatusItemController.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Shell/Views/HalvaneBrandIcon.h"
#include "Quillfen/Shell/Views/ShellStyle.h"
#include "Quillfen/Shell/Views/TrayPopoverView.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quillfen {

namespace {

// The popup frame: remembers when it closed, so that the click on the icon that closed it does not
// open it again at once.
class PopoverFrame final : public QFrame {
public:
    PopoverFrame(QElapsedTimer& closed)
        : QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint)
        , m_closed(closed)
    {
    }

protected:
    // A press outside the popup closes it; the press may be on the tray icon, whose click then arrives as a
    // request to open it again, so that close is timed. A popup closed any other way (by the toggle, by
    // the program) opens again at once.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (!rect().contains(event->position().toPoint())) {
            m_closed.restart();
        }
        QFrame::mousePressEvent(event);
    }

private:
    QElapsedTimer& m_closed;
};

} // namespace

HalvaneStatusItemController::HalvaneStatusItemController(bool useTray, QObject* parent)
    : QObject(parent)
{
    m_popover = new PopoverFrame(m_sincePopoverClosed);
    m_popover->setObjectName(QStringLiteral("HalvaneStatusItemPopover"));
    m_popover->setFrameShape(QFrame::NoFrame);
    new QVBoxLayout(m_popover);
    m_popover->layout()->setContentsMargins(0, 0, 0, 0);
    if (useTray) {
        setTrayAvailable(true);
    }
}

void HalvaneStatusItemController::setTrayAvailable(bool available)
{
    if (!available) {
        if (m_tray) {
            m_tray->hide();
        }
        return;
    }
    if (!m_tray) {
        m_tray = std::make_unique<QSystemTrayIcon>();
        connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                togglePopover();
            }
        });
        // The tray takes an icon only when it has one: the idle symbol until the model is bound, the
        // model's state once it is.
        m_tray->setIcon(QIcon(QPixmap::fromImage(m_iconImage.isNull()
                ? HalvaneBrandIcon::statusItemIcon(darkAppearance(), std::nullopt, qApp->devicePixelRatio())
                : m_iconImage)));
        m_tray->setToolTip(m_toolTip);
    } else {
        // A host that appeared or took the tray over from another: the icon docks into it anew.
        m_tray->hide();
    }
    m_tray->show();
}

HalvaneStatusItemController::~HalvaneStatusItemController()
{
    teardown();
}

void HalvaneStatusItemController::configure(AppModel& model, const TrayPopoverActions& actions)
{
    if (m_model == &model) {
        return;
    }
    m_model = &model;
    if (m_popover) {
        delete m_content;
        m_content = new TrayPopoverView(model, actions, m_popover);
        // The popover keeps the text size it was configured with.
        applyAppFontSize(*m_content, model.appFontSize.peek());
        m_popover->layout()->addWidget(m_content);
        m_popover->resize(TrayPopoverView::contentWidth, popoverStandardHeight);
    }
    refreshIcon(true);
    m_modelObservers.clear();
    m_modelObservers.push_back(model.isRecordingAudio.observe([this] { refreshIcon(false); }));
    m_modelObservers.push_back(model.session.observe([this] {
        refreshIcon(false);
        // The open popover follows its content's new height once the content has laid itself out.
        QTimer::singleShot(0, this, [this] { fitOpenPopover(); });
    }));
}

void HalvaneStatusItemController::teardown()
{
    m_modelObservers.clear();
    if (m_popover) {
        m_popover->hide();
        delete m_popover;
    }
    if (m_tray) {
        m_tray->hide();
        m_tray.reset();
    }
}

bool HalvaneStatusItemController::isPopoverShown() const
{
    return m_popover && m_popover->isVisible();
}

bool HalvaneStatusItemController::darkAppearance()
{
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

void HalvaneStatusItemController::refreshIcon(bool force)
{
    if (!m_model) {
        return;
    }
    const bool sessionActive = m_model->isSessionActive();
    const bool recording = m_model->isRecordingAudio.peek();
    if (!m_state.needsRedraw(force, sessionActive, recording)) {
        return;
    }
    ++m_redrawCount;
    std::optional<QColor> dot;
    if (recording) {
        dot = SystemColor::red;
    } else if (sessionActive) {
        dot = SystemColor::cyan;
    }
    m_iconImage = HalvaneBrandIcon::statusItemIcon(darkAppearance(), dot, qApp->devicePixelRatio());
    m_toolTip = HalvaneStatusItemState::tooltipText(sessionActive, recording);
    if (m_tray) {
        m_tray->setIcon(QIcon(QPixmap::fromImage(m_iconImage)));
        m_tray->setToolTip(m_toolTip);
    }
}

QSize HalvaneStatusItemController::fittedPopoverSize() const
{
    // The size the content asks for in the user's text size, not the size set before it was laid out: a
    // popover measured too small is placed partly off the screen, its Quit out of reach. It is at least
    // its standard size, and no larger than its content needs beyond that, so that it shrinks again when
    // the content does (a session started from a start page that was taller at a larger text size).
    if (m_popover->layout() != nullptr) {
        m_popover->layout()->activate();
    }
    return QSize(TrayPopoverView::contentWidth, popoverStandardHeight).expandedTo(m_popover->sizeHint());
}

void HalvaneStatusItemController::fitOpenPopover()
{
    if (m_popover == nullptr || !m_popover->isVisible()) {
        return;
    }
    const QSize size = fittedPopoverSize();
    if (size != m_popover->size()) {
        m_popover->resize(size);
    }
}

void HalvaneStatusItemController::togglePopover()
{
    if (!m_popover) {
        return;
    }
    if (m_popover->isVisible()) {
        m_popover->hide();
        return;
    }
    // The click on the icon whose press just closed the popup is not a request to open it again.
    if (m_sincePopoverClosed.isValid() && m_sincePopoverClosed.elapsed() < 250) {
        return;
    }
    const QSize size = fittedPopoverSize();
    m_popover->resize(size);
    const QRect icon = m_tray ? m_tray->geometry() : QRect();
    QPoint anchor = icon.isEmpty() ? QCursor::pos() : QPoint(icon.center().x(), icon.bottom());
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    QPoint topLeft(anchor.x() - size.width() / 2, anchor.y() + 4);
    if (screen != nullptr) {
        const QRect available = screen->availableGeometry();
        // A tray at the bottom of the screen opens the popover above the icon.
        if (topLeft.y() + size.height() > available.bottom()) {
            topLeft.setY((icon.isEmpty() ? anchor.y() : icon.top()) - size.height() - 4);
        }
        topLeft.setX(
            std::clamp(topLeft.x(), available.left(), std::max(available.left(), available.right() - size.width())));
        topLeft.setY(
            std::clamp(topLeft.y(), available.top(), std::max(available.top(), available.bottom() - size.height())));
    }
    m_popover->move(topLeft);
    m_popover->show();
    m_popover->raise();
    m_popover->activateWindow();
}

} // namespace quillfen
