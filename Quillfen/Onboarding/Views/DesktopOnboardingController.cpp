/*
 * Drives one guided tour from opening to closing by setting observables that the tour's views read
 * and by calling the application model directly. Starting saves the model's dashboard visibility
 * and full-desktop module before overriding them, and ending puts the saved values back.
 * Personalizing rewrites those saved values, so the same ending then keeps the new desktop. A
 * non-null panel handle marks a running tour, and starting and ending both test it first.
 */
#include "Quillfen/Onboarding/Views/DesktopOnboardingController.h"

#include "Quillfen/AppModel/AppModel.h"

#include <QLocale>

#include <cmath>

namespace quillfen {

DesktopOnboardingController::DesktopOnboardingController(TourPanelFactory panels)
    : m_panels(std::move(panels))
{
}

DesktopOnboardingController::~DesktopOnboardingController() = default;

DesktopOnboardingController& DesktopOnboardingController::shared()
{
    static DesktopOnboardingController controller;
    return controller;
}

AppModel* DesktopOnboardingController::model() const
{
    return static_cast<AppModel*>(m_model.data());
}

void DesktopOnboardingController::start(AppModel& model)
{
    // An empty `open` stops the tour here, while an empty `hasScreen` counts as having a screen.
    if (m_panel || !m_panels.open || (m_panels.hasScreen && !m_panels.hasScreen())) {
        return;
    }
    m_model = &model;
    // Both values are saved before the next lines overwrite them; saved later, the tour would give
    // back its own settings.
    m_originalFullDesktop = model.fullDesktopModule.peek();
    m_originalVisibility = model.showsDesktopTemperaturePanel.peek();
    model.showsDesktopTemperaturePanel.set(true);
    model.exitFullDesktopModule();
    step.set(DesktopTourStep::welcome);
    setupStage.set(DesktopSetupStage::intro);
    didPersonalize.set(false);

    // Only modules that are both visible in the primary layout and present in the module order
    // start out ticked.
    const DesktopLayoutPreset layout = model.desktopLayout(DesktopDisplayContext::primary);
    std::set<DesktopModule> visible;
    for (const DesktopModule module : model.desktopModuleOrder.peek()) {
        if (layout.visibleModules.count(module) != 0) {
            visible.insert(module);
        }
    }
    selectedModules.set(std::move(visible));
    if (model.defaults().boolValue(hasShownWallpaperRecommendationKey)) {
        usesAutoWallpaper.set(model.automaticallyMatchesSystemWallpaperAppearance.peek());
        usesAnimation.set(model.desktopAnimatedWallpaper.peek().isEnabled);
    } else {
        usesAutoWallpaper.set(true);
        usesAnimation.set(true);
    }
    // Opened last, so that a panel built by the factory finds the step, the selection and both
    // switches already set.
    m_panel = m_panels.open(*this);
    if (m_panel) {
        m_panel->bringForward();
    }
}

void DesktopOnboardingController::finishTour()
{
    if (!m_panel) {
        return;
    }
    // The panel goes first; what it showed may call back into the controller while it closes.
    std::unique_ptr<TourPanelHandle> panel = std::move(m_panel);
    panel.reset();
    if (AppModel* app = model()) {
        if (m_originalFullDesktop) {
            app->showFullDesktopModule(*m_originalFullDesktop);
        } else {
            app->exitFullDesktopModule();
        }
        app->showsDesktopTemperaturePanel.set(m_originalVisibility);
    }
    const bool personalized = didPersonalize.peek();
    if (personalized && personalizedDesktopDidOpen) {
        personalizedDesktopDidOpen();
    }
    // Taken out before the call, so the callback runs at most once and one set inside `finish` is
    // not wiped afterwards.
    auto finish = std::exchange(onFinish, nullptr);
    onPersonalize = nullptr;
    if (finish) {
        finish(personalized);
    }
    // Looked up again because the callbacks above may have destroyed the model, which the QPointer
    // then reports as null.
    if (AppModel* app = model()) {
        app->defaults().setValue("desktopGuidedTourVersion", std::int64_t(1));
    }
    m_model = nullptr;
}

void DesktopOnboardingController::goToStep(DesktopTourStep next)
{
    AppModel* app = model();
    // Leaving the full-desktop step closes its module first, also on the way back; entering it
    // opens the video editor once `step` already says so.
    if (step.peek() == DesktopTourStep::fullDesktop && app) {
        app->exitFullDesktopModule();
    }
    step.set(next);
    if (next == DesktopTourStep::fullDesktop && app) {
        app->showFullDesktopModule(DesktopModule::videoEditor);
    }
    if (m_panel) {
        m_panel->bringForward();
    }
}

void DesktopOnboardingController::advance()
{
    // From voice (8) the raw value 9 has no step, so the tour ends.
    if (const auto next = desktopTourStepFromRawValue(rawValue(step.peek()) + 1)) {
        goToStep(*next);
    } else {
        finishTour();
    }
}

void DesktopOnboardingController::goBack()
{
    if (const auto previous = desktopTourStepFromRawValue(rawValue(step.peek()) - 1)) {
        goToStep(*previous);
    }
}

void DesktopOnboardingController::applyPersonalization()
{
    AppModel* app = model();
    if (!app || didPersonalize.peek()) {
        return;
    }
    app->setVisibleModules(selectedModules.peek());
    didPersonalize.set(true);
    // Overwriting what start() saved makes finishTour() leave the dashboard shown and no module at
    // full size, instead of the state before the tour.
    m_originalVisibility = true;
    m_originalFullDesktop.reset();
    if (auto personalize = std::exchange(onPersonalize, nullptr)) {
        personalize();
    }
    app->desktopAnimatedWallpaper.mutate([this](DesktopAnimatedWallpaperConfiguration& configuration) {
        configuration.isEnabled = usesAnimation.peek();
    });
    app->automaticallyMatchesSystemWallpaperAppearance.set(usesAutoWallpaper.peek());
    app->defaults().setValue(hasShownWallpaperRecommendationKey, true);
    // Set last, so the review stage opens on a model that already holds the choices.
    setupStage.set(DesktopSetupStage::personalizing);
}

std::vector<DesktopModule> DesktopOnboardingController::orderedSelectedModules() const
{
    std::vector<DesktopModule> order;
    if (const AppModel* app = model()) {
        order = app->desktopModuleOrder.get();
    } else {
        order.assign(allDesktopModules().begin(), allDesktopModules().end());
    }
    const auto& selected = selectedModules.get();
    std::vector<DesktopModule> result;
    for (const DesktopModule module : order) {
        if (selected.count(module) != 0) {
            result.push_back(module);
        }
    }
    return result;
}

QString DesktopOnboardingController::sideLabel(DesktopModule module) const
{
    const AppModel* app = model();
    return app && app->side(module) == DesktopSide::right ? onboardingText("Right") : onboardingText("Left");
}

QString DesktopOnboardingController::batteryCutoffSummary() const
{
    const AppModel* app = model();
    if (!app) {
        return {};
    }
    if (app->stopAtHighTemperature.get()) {
        // The fraction is cut, not rounded: 44.9 reads as 44 °C.
        return onboardingText(
            "Your battery cutoff: On · %d °C", static_cast<long long>(std::trunc(app->highTemperatureThreshold.get())));
    }
    return onboardingText("Your battery cutoff: Off · Linux Serious/Critical protection remains on");
}

} // namespace quillfen
