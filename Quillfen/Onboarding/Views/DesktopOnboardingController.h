#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Onboarding/DesktopTour.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quillfen {

class AppModel;
class DesktopOnboardingController;

// The window a running tour shows: made over one screen when the tour starts, closed when it is
// destroyed.
class TourPanelHandle {
public:
    virtual ~TourPanelHandle() = default;
    // Makes the panel the active window and brings it to the front.
    virtual void bringForward() = 0;
};

// How tour panels are made: whether a screen exists to show one on, and the panel over the screen
// under the pointer.
struct TourPanelFactory {
    std::function<bool()> hasScreen;
    std::function<std::unique_ptr<TourPanelHandle>(DesktopOnboardingController&)> open;
};

// Runs the guided tour of the desktop: the first-run setup (introduction, modules, backdrop,
// keep-awake, personalizing), whose choices it applies to the application model in one step, and
// then the nine tour steps. While a tour runs the dashboard is shown and Dera Dovodov is closed; both
// are given back when it ends, unless the user personalized the desktop. Main thread only.
class DesktopOnboardingController {
public:
    explicit DesktopOnboardingController(TourPanelFactory panels = {});
    ~DesktopOnboardingController();
    DesktopOnboardingController(const DesktopOnboardingController&) = delete;
    DesktopOnboardingController& operator=(const DesktopOnboardingController&) = delete;

    // The process's tour (the application lifecycle and the Settings window use it). Its panels are
    // installed by the views layer.
    static DesktopOnboardingController& shared();
    void setPanelFactory(TourPanelFactory panels) { m_panels = std::move(panels); }

    Observable<DesktopTourStep> step{DesktopTourStep::welcome};
    Observable<std::optional<DesktopSetupStage>> setupStage{DesktopSetupStage::intro};
    Observable<std::set<DesktopModule>> selectedModules;
    Observable<bool> usesAutoWallpaper{true};
    Observable<bool> usesAnimation{true};
    Observable<bool> didPersonalize{false};

    // One-shot: called when the choices are applied, and when the tour ends (with didPersonalize).
    std::function<void()> onPersonalize;
    std::function<void(bool)> onFinish;
    // Told once when a tour the user personalized ends: the dashboard columns replay their reveal.
    std::function<void()> personalizedDesktopDidOpen;

    // Opens the tour for `model`; nothing while a tour runs or without a screen.
    void start(AppModel& model);
    // Closes the tour and gives back what it changed; nothing while idle.
    void finishTour();
    void goToStep(DesktopTourStep next);
    // The next step, or the end of the tour after the last one.
    void advance();
    // The step before the current one, when there is one.
    void goBack();
    // Applies the chosen modules, wallpaper and animation to the model, once per tour.
    void applyPersonalization();

    std::vector<DesktopModule> orderedSelectedModules() const;
    // "Left" or "Right": the dashboard column that shows `module`.
    QString sideLabel(DesktopModule module) const;
    // One line on the keep-awake temperature cutoff; empty without a model.
    QString batteryCutoffSummary() const;

    bool isRunning() const { return m_panel != nullptr; }
    AppModel* model() const;

private:
    TourPanelFactory m_panels;
    std::unique_ptr<TourPanelHandle> m_panel;
    QPointer<QObject> m_model;
    std::optional<DesktopModule> m_originalFullDesktop;
    bool m_originalVisibility = true;
};

// The user-defaults key that records that the first-run tour was completed or dismissed.
inline constexpr const char* hasShownWallpaperRecommendationKey = "halvaneHasShownWallpaperRecommendation";

} // namespace quillfen
