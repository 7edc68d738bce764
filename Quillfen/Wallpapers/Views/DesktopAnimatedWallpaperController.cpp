#include "Quillfen/Wallpapers/Views/DesktopAnimatedWallpaperController.h"

#include "Quillfen/Dashboard/Views/X11Compositor.h"
#include "Quillfen/Visualizer/SystemAudioVisualizerService.h"
#include "Quillfen/Wallpapers/Views/AnimatedWallpaperRenderState.h"
#include "Quillfen/Wallpapers/Views/AnimatedWallpaperView.h"
#include "Quillfen/Wallpapers/Views/DesktopLayerWindowsQt.h"
#include "Quillfen/Wallpapers/Views/X11DesktopWindowType.h"
#include "platform/Appearance/DesktopMotion.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace quillfen {

DesktopAnimatedWallpaperController::DesktopAnimatedWallpaperController(Options options)
    : m_options(std::move(options))
{
    if (!m_options.isPanelVisible) {
        m_visibility = std::make_unique<X11VisibilityWatcher>([this](std::uintptr_t window, bool fullyObscured) {
            // Kept also for a panel not listed yet: one can be covered from the moment it is shown.
            if (fullyObscured) {
                m_obscuredWindows.insert(window);
            } else {
                m_obscuredWindows.erase(window);
            }
            updateWallpaperActivity();
        });
    }
    // The desktop's wish for less motion, as it is and as it changes.
    m_reducesMotion = desktopReducesMotion();
    connect(&DesktopMotion::shared(), &DesktopMotion::reducesMotionChanged, this,
        [this](bool reduces) { setReducesMotion(reduces); });
    // A window is made see-through or opaque for the compositing manager there is: it is made anew when
    // one starts or stops.
    connect(&CompositorWatcher::shared(), &CompositorWatcher::compositingChanged, this, [this] {
        if (!m_entries.empty()) {
            rebuildWallpaperPanels();
        }
    });
    if (m_options.sleepEvents) {
        QPointer<DesktopAnimatedWallpaperController> self(this);
        m_sleepSubscription = m_options.sleepEvents->observe([self](SleepEvent event) {
            if (self) {
                self->handle(event);
            }
        });
        m_options.sleepEvents->start();
    }
}

DesktopAnimatedWallpaperController::~DesktopAnimatedWallpaperController()
{
    m_sleepSubscription.reset();
    m_visibility.reset();
    // Nobody is told any more: whoever listened may be gone already.
    activityDidChange = nullptr;
    removeAllPanels();
}

QList<QScreen*> DesktopAnimatedWallpaperController::currentScreens() const
{
    return m_options.screens ? m_options.screens() : QGuiApplication::screens();
}

double DesktopAnimatedWallpaperController::now() const
{
    return m_options.now ? m_options.now() : secondsSinceReferenceDate();
}

void DesktopAnimatedWallpaperController::setAudioVisualizer(SystemAudioVisualizerService* visualizer)
{
    m_visualizer = visualizer;
}

void DesktopAnimatedWallpaperController::setReducesMotion(bool reduces)
{
    m_reducesMotion = reduces;
    for (const Entry& entry : m_entries) {
        if (entry.panel) {
            entry.panel->setReducesMotion(reduces);
        }
    }
}

void DesktopAnimatedWallpaperController::apply(const DesktopAnimatedWallpaperConfiguration& configuration)
{
    const DesktopAnimatedWallpaperConfiguration normalized = configuration.normalized();
    const bool wasEnabled = m_configuration.isEnabled;
    m_configuration = normalized;
    if (wasEnabled != normalized.isEnabled) {
        rebuildWallpaperPanels();
        return;
    }
    if (normalized.isEnabled && m_entries.size() != std::size_t(currentScreens().size())) {
        rebuildWallpaperPanels();
        return;
    }
    for (const Entry& entry : m_entries) {
        entry.state->setConfiguration(normalized);
    }
    updateWallpaperActivity();
}

void DesktopAnimatedWallpaperController::rebuildWallpaperPanels()
{
    removeAllPanels();
    if (!m_configuration.isEnabled || !m_visualizer) {
        return;
    }
    for (QScreen* screen : currentScreens()) {
        Entry entry;
        entry.state = std::make_unique<AnimatedWallpaperRenderState>(m_configuration);
        auto* panel = new AnimatedWallpaperView(*entry.state, m_visualizer, m_options.now);
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
        panel->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
            | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint);
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
        // See-through only where a compositor blends it over the desktop picture. Without one a
        // see-through window shows black all the same, and the X server, which then keeps its
        // picture apart, never reports it covered: an opaque one is paused when covered.
        if (CompositorWatcher::shared().compositing()) {
            panel->setAttribute(Qt::WA_TranslucentBackground);
        }
        panel->setWindowTitle(QString::fromLatin1(panelTitle));
        panel->setReducesMotion(m_reducesMotion);
        if (screen) {
            panel->setGeometry(screen->geometry());
        }
        panel->winId();
        if (QWindow* window = panel->windowHandle()) {
            if (screen) {
                window->setScreen(screen);
            }
            markAsDesktopWindow(window);
            window->installEventFilter(this);
        }
        panel->show();
        // A window manager keeps a desktop window below the others; without one the X server shows a
        // new window on top of all, over the guided tour and the panels: it is sent to the bottom, under
        // the program's other layers (the tint).
        stackDesktopLayer(panel, wallpaperWindowLevel);
        // Asked for once the window is shown: showing it sets the events Qt wants anew.
        if (m_visibility && panel->windowHandle()) {
            m_visibility->watch(panel->windowHandle());
        }
        entry.panel = panel;
        m_entries.push_back(std::move(entry));
    }
    updateWallpaperActivity();
    // A new window's visibility is known only once the window system has shown it.
    QTimer::singleShot(0, this, [this] { updateWallpaperActivity(); });
}

void DesktopAnimatedWallpaperController::removeAllPanels()
{
    for (Entry& entry : m_entries) {
        entry.state->setActive(false);
        if (entry.panel) {
            entry.panel->hide();
            delete entry.panel.data();
        }
    }
    m_entries.clear();
    m_obscuredWindows.clear();
    if (m_lastPublishedActivity) {
        m_lastPublishedActivity = false;
        if (activityDidChange) {
            activityDidChange(false);
        }
    }
}

void DesktopAnimatedWallpaperController::updateWallpaperActivity()
{
    bool activity = false;
    for (const Entry& entry : m_entries) {
        bool visible = false;
        if (entry.panel) {
            if (m_options.isPanelVisible) {
                visible = m_options.isPanelVisible(entry.panel);
            } else {
                visible = entry.panel->isVisible() && entry.panel->windowHandle()
                    && entry.panel->windowHandle()->isExposed()
                    && !m_obscuredWindows.contains(std::uintptr_t(entry.panel->winId()));
            }
        }
        const bool active = m_configuration.isEnabled && isSystemAwake() && m_isSessionActive && visible;
        entry.state->setActive(active);
        activity = activity || active;
    }
    if (activity != m_lastPublishedActivity) {
        m_lastPublishedActivity = activity;
        if (activityDidChange) {
            activityDidChange(activity);
        }
    }
}

void DesktopAnimatedWallpaperController::moduleActivityChanged(bool started)
{
    const double time = now();
    for (const Entry& entry : m_entries) {
        AnimatedWallpaperRenderState& state = *entry.state;
        if (started) {
            ++state.activeModuleUses;
            if (m_configuration.isEnabled && m_configuration.animation == DesktopWallpaperAnimation::fractalTerrain
                && state.isActive() && !m_reducesMotion) {
                if (!std::isfinite(state.moduleRippleStartedAt)) {
                    state.moduleRippleStartedAt = time;
                    state.moduleRippleLastActivity = time;
                } else if (state.activeModuleUses == 1 && time - state.moduleRippleLastActivity >= 2.4) {
                    state.moduleRippleStartedAt = time;
                    state.moduleRippleLastActivity = time;
                } else {
                    state.moduleRippleLastActivity = time;
                }
            }
        } else if (state.activeModuleUses > 0) {
            --state.activeModuleUses;
            state.moduleRippleLastActivity = time;
        }
    }
}

void DesktopAnimatedWallpaperController::handle(SleepEvent event)
{
    switch (event) {
    case SleepEvent::systemWillSleep:
        m_isSystemAwake = false;
        break;
    case SleepEvent::systemDidWake:
        m_isSystemAwake = true;
        break;
    case SleepEvent::screensDidSleep:
        m_areScreensAwake = false;
        break;
    case SleepEvent::screensDidWake:
        m_areScreensAwake = true;
        break;
    case SleepEvent::sessionDidResignActive:
        m_isSessionActive = false;
        break;
    case SleepEvent::sessionDidBecomeActive:
        m_isSessionActive = true;
        break;
    }
    updateWallpaperActivity();
}

bool DesktopAnimatedWallpaperController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose) {
        for (const Entry& entry : m_entries) {
            if (entry.panel && entry.panel->windowHandle() == watched) {
                // After the window has taken the exposure in, so that it reads the new state.
                QTimer::singleShot(0, this, [this] { updateWallpaperActivity(); });
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillfen
