/*
 * Puts the tour on the screen and hands the controller the means to open it. The factory from
 * desktopTourPanels picks a screen, builds a TourPanel over it with a DesktopTourView inside, and
 * returns an OpenTourPanel that owns the panel. The panel stays hidden until bringForward is
 * called, and then takes the focus back when another window of the application gets it. Dropping
 * the handle hides and deletes the panel.
 */
#include "Quillfen/Onboarding/Views/TourPanel.h"

#include "Quillfen/Onboarding/Views/DesktopTourView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace quillfen {

TourPanel::TourPanel(const QRect& screenFrame, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("tourPanel"));
    setWindowTitle(onboardingText("Welcome to Zentrova"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing the window does not delete it; its lifetime is the handle's matter.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(screenFrame);
    // The panels a step opens (Dera Dovodov, say) ask to be active once the window manager has mapped
    // them, after the tour panel came forward: the tour takes the keyboard back and stays above them.
    // Its own popups, and a focus that left the application, are left alone.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        QWindow* own = windowHandle();
        // The test for the panel's own window also ends the cycle: bringToFront gives the panel
        // the focus, which emits this signal once more.
        if (!isVisible() || !focused || !own || focused == own || focused->transientParent() == own
            || focused->type() == Qt::Popup || focused->type() == Qt::ToolTip) {
            return;
        }
        bringToFront();
    });
}

void TourPanel::bringToFront()
{
    // Shown first, because a hidden window cannot be activated.
    show();
    raise();
    activateWindow();
}

void TourPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (onEscape) {
            onEscape();
        }
        // Escape is consumed even when no handler is set; other keys take QWidget's usual way.
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

QScreen* tourScreen()
{
    // The pointer can lie on no screen, in a gap between monitors for instance, hence the
    // fallbacks.
    const QPoint pointer = QCursor::pos();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(pointer)) {
            return screen;
        }
    }
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        return primary;
    }
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

class OpenTourPanel final : public TourPanelHandle {
public:
    explicit OpenTourPanel(TourPanel* panel)
        : m_panel(panel)
    {
    }
    ~OpenTourPanel() override
    {
        if (m_panel) {
            m_panel->hide();
            // Deleted later, not at once, so that the handle may be dropped while the panel is
            // still handling an event, such as the Escape key that ends the tour.
            m_panel->deleteLater();
        }
    }
    void bringForward() override
    {
        if (m_panel) {
            m_panel->bringToFront();
            m_panel->setFocus();
        }
    }

private:
    // Becomes null if the panel is destroyed elsewhere, which both methods check for.
    QPointer<TourPanel> m_panel;
};

} // namespace

TourPanelFactory desktopTourPanels()
{
    TourPanelFactory factory;
    factory.hasScreen = [] { return tourScreen() != nullptr; };
    factory.open = [](DesktopOnboardingController& controller) -> std::unique_ptr<TourPanelHandle> {
        QScreen* screen = tourScreen();
        // Checked again here, since the screens may have changed after hasScreen was asked.
        if (!screen) {
            return nullptr;
        }
        auto* panel = new TourPanel(screen->geometry());
        // The controller is held by reference here and must outlive the panel.
        panel->onEscape = [&controller] { controller.finishTour(); };
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new DesktopTourView(controller, panel));
        return std::make_unique<OpenTourPanel>(panel);
    };
    return factory;
}

DesktopOnboardingController& sharedDesktopOnboarding()
{
    DesktopOnboardingController& controller = DesktopOnboardingController::shared();
    // A static initialiser runs once per process, so later calls return the same controller
    // without setting the factory again.
    static const bool installed = [&controller] {
        controller.setPanelFactory(desktopTourPanels());
        return true;
    }();
    (void)installed;
    return controller;
}

} // namespace quillfen
