#pragma once

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Shell/AppUpdateController.h"
#include "Quillfen/Shell/UsageAnalytics.h"
#include "Quillfen/Shell/Views/DesktopShellControllers.h"
#include "Quillfen/Shell/Views/TrayPopoverView.h"
#include "platform/Appearance/SystemAppearance.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace quillfen {

class AppModel;
class DesktopOnboardingController;
class HalvaneStatusItemController;

// The application's lifecycle: owns the status item controller and the desktop panel and wallpaper
// controllers, binds the model to them when the main window is first shown, and takes everything
// down again when the program ends.
class ApplicationLifecycle final : public QObject {
    Q_OBJECT

public:
    struct Options {
        // Whether a tray host exists (QSystemTrayIcon::isSystemTrayAvailable() in the program).
        bool trayAvailable = false;
        std::unique_ptr<DesktopPanelsControlling> panels;
        std::unique_ptr<DesktopWallpapersControlling> wallpapers;
        // What the popover content asks of the program.
        TrayPopoverActions actions;
        // The software-update controller; it becomes the process's shared one and starts at launch.
        std::unique_ptr<AppUpdateController> updates;
        // The opt-in usage summary; it becomes the process's shared one, starts at launch and stops at
        // termination.
        std::unique_ptr<UsageAnalytics> analytics;
        // Runs the audio self-test when HALVANE_AUDIO_SELF_TEST_OUTPUT is set at launch (the program then
        // ends when it has written its result).
        std::function<void()> startAudioSelfTest;
        // Restores closed-lid sleep at the very end; by default through a fresh power controller.
        std::function<void()> restoreClosedLidSleep;
        // The desktop's light or dark appearance, which the plain wallpaper follows while automatic
        // matching is on; without one the appearance counts as light.
        std::shared_ptr<SystemAppearance> appearance;
        // Whether a first-run tour takes a new user through the wallpaper choice. Only a tour ends the
        // wallpaper onboarding, so without one a new user's wallpaper is never held back by it.
        bool hasFirstRunTour = false;
        // The tour started at the first connection while the first-run tour is not recorded as done;
        // ended at termination and when the screens change.
        DesktopOnboardingController* tour = nullptr;
    };

    explicit ApplicationLifecycle(Options options, QObject* parent = nullptr);
    ~ApplicationLifecycle() override;

    // Launch: nothing touches the model yet.
    void applicationDidFinishLaunching();
    // Whether a tray host exists: when it is known only after the lifecycle was made, and again whenever
    // a tray host appears, is replaced or goes (the status item then shows, docks anew or takes off its
    // icon).
    void setTrayAvailable(bool available);
    // Binds the model to the status item, the panels and the wallpapers and installs the model's
    // shell handlers. A second call with the same model only re-points the process-wide reference.
    void connect(AppModel& model);
    // Termination: status item, panels and wallpapers go, the model prepares for the end, and
    // closed-lid sleep is restored through a fresh power controller whatever happened before.
    void applicationWillTerminate();
    // The screens changed: panels and wallpapers follow.
    void applicationDidChangeScreenParameters();

    // The informational alert shown when a module does not fit its column.
    void showModuleLimitAlert();
    // Sets the light or dark gray wallpaper that matches the appearance, unless it is the one set (or
    // being set) already; a newer call replaces an older one that has not finished.
    void applyAutomaticWallpaperStyle(AppModel& model);
    std::optional<HalvaneWallpaperStyle> lastAutomaticWallpaperStyle() const { return m_lastAutomaticWallpaperStyle; }
    bool isApplyingAutomaticWallpaper() const
    {
        return m_automaticWallpaperTask.isValid() && !m_automaticWallpaperTask.isFinished();
    }

    HalvaneStatusItemController& statusItemController();
    AppModel* connectedModel() const { return m_connectedModel; }
    bool isWallpaperOnboardingActive() const { return m_isWallpaperOnboardingActive; }
    // The process-wide weak reference to the model.
    static AppModel* sharedModel();

private:
    void applyVisibility(AppModel& model, bool visible, bool relayoutColumns);
    void installHandlers(AppModel& model);
    void startFirstRunTour(AppModel& model);

    Options m_options;
    QPointer<AppModel> m_connectedModel;
    std::unique_ptr<HalvaneStatusItemController> m_statusItemController;
    bool m_isWallpaperOnboardingActive = false;
    // The desktop's preference the lifecycle last acted on.
    std::optional<DesktopColorScheme> m_followedColorScheme;
    bool m_terminated = false;
    TaskHandle m_automaticWallpaperTask;
    // The style last set by the automatic wallpaper, and the one its running task sets.
    std::optional<HalvaneWallpaperStyle> m_lastAutomaticWallpaperStyle;
    std::optional<HalvaneWallpaperStyle> m_automaticWallpaperStyleUnderway;
};

// The small window shown while the audio self-test runs: "Zentrova Audio Test", a content of 360 x 120
// saying "Testing microphone and system audio…", centred on the primary screen. Not shown yet.
QWidget* makeAudioSelfTestWindow();

} // namespace quillfen
