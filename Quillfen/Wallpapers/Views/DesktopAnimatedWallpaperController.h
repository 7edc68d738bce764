#pragma once

#include "Quillfen/Wallpapers/DesktopAnimatedWallpaperConfiguration.h"
#include "platform/SleepEvents/SleepEvents.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QScreen;
class QWidget;

namespace quillfen {

class AnimatedWallpaperRenderState;
class AnimatedWallpaperView;
class SystemAudioVisualizerService;
class X11VisibilityWatcher;

// Puts the animated wallpaper on the desktop: one click-through desktop-type window per screen, below
// the dashboard columns, each drawing the configured animation. A screen animates only while its
// window can be seen, the computer and its screens are awake and the user's session is the active
// one; otherwise it shows a still frame. Tells the program whether any screen animates, and turns the
// assistant's work on the modules into the terrain's ripple. Main thread only.
class DesktopAnimatedWallpaperController final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* panelTitle = "Zentrova Animated Wallpaper";

    struct Options {
        // Sleep, screen and session pauses; none means the computer is always awake.
        std::shared_ptr<SleepEvents> sleepEvents;
        // Seconds since 2001-01-01 00:00:00 UTC; the system clock when empty.
        std::function<double()> now;
        // The connected screens, in order; the application's when empty.
        std::function<QList<QScreen*>()> screens;
        // Whether a window can be seen (its occlusion state); when empty, shown, exposed and not fully
        // covered by other windows as the window system reports it.
        std::function<bool(const QWidget*)> isPanelVisible;
    };

    struct Entry {
        QPointer<AnimatedWallpaperView> panel;
        std::unique_ptr<AnimatedWallpaperRenderState> state;
    };

    explicit DesktopAnimatedWallpaperController(Options options = {});
    ~DesktopAnimatedWallpaperController() override;

    void apply(const DesktopAnimatedWallpaperConfiguration& configuration);
    void rebuildWallpaperPanels();
    void removeAllPanels();
    void updateWallpaperActivity();
    // The assistant began (true) or ended (false) a read of the app's data or an app-control command.
    void moduleActivityChanged(bool started);

    // Panels are only built while a visualizer is set.
    void setAudioVisualizer(SystemAudioVisualizerService* visualizer);
    // The desktop's reduce-motion preference: still frames and no ripple while on.
    void setReducesMotion(bool reduces);
    std::function<void(bool)> activityDidChange;

    const std::vector<Entry>& entries() const { return m_entries; }
    const DesktopAnimatedWallpaperConfiguration& configuration() const { return m_configuration; }
    bool isSystemAwake() const { return m_isSystemAwake && m_areScreensAwake; }
    bool isSessionActive() const { return m_isSessionActive; }
    bool lastPublishedActivity() const { return m_lastPublishedActivity; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handle(SleepEvent event);
    QList<QScreen*> currentScreens() const;
    double now() const;

    Options m_options;
    std::vector<Entry> m_entries;
    DesktopAnimatedWallpaperConfiguration m_configuration;
    bool m_isSystemAwake = true;
    bool m_areScreensAwake = true;
    bool m_isSessionActive = true;
    bool m_reducesMotion = false;
    QPointer<SystemAudioVisualizerService> m_visualizer;
    bool m_lastPublishedActivity = false;
    SleepEvents::Subscription m_sleepSubscription;
    // The panels the window system reports fully covered by other windows.
    std::unique_ptr<X11VisibilityWatcher> m_visibility;
    std::set<std::uintptr_t> m_obscuredWindows;
};

} // namespace quillfen
