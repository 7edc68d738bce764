// The tour controller over an application model, with a recording panel in place of the window: what a
// tour changes on the desktop and gives back, the steps, the one-step personalization, and the texts
// it makes for the setup.
#include "Quillfen/Onboarding/Views/DesktopOnboardingController.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace quillfen {
namespace {

// The counts live outside the panel because the panel is gone by the time closed is read.
struct PanelLog {
    int opened = 0;
    int closed = 0;
    int broughtForward = 0;
};

// Construction stands for opening the window and destruction for closing it, so closed rises
// exactly when the controller lets go of the panel it was given.
class RecordingPanel final : public TourPanelHandle {
public:
    explicit RecordingPanel(PanelLog& log)
        : m_log(log)
    {
        ++m_log.opened;
    }
    ~RecordingPanel() override { ++m_log.closed; }
    void bringForward() override { ++m_log.broughtForward; }

private:
    PanelLog& m_log;
};

class TourControllerTest : public ::testing::Test {
protected:
    // The widget application comes first, then the model, then the factory, which has to be in
    // place before a test calls start.
    TourControllerTest()
    {
        testing::ensureWidgetApplication("onboarding_tests", "offscreen");
        model = std::make_unique<AppModel>(
            testing::isolatedModelServices(clock, quillfen::testing::processScratchFolder("quillfen-tour-tests")));
        TourPanelFactory factory;
        // The closure reads the member at each call, so a test can still set hasScreen to false
        // after the fixture is built.
        factory.hasScreen = [this] { return hasScreen; };
        // The panel is handed over as a unique_ptr: the controller owns it and decides when it
        // dies, while the log stays with the fixture.
        factory.open = [this](DesktopOnboardingController&) { return std::make_unique<RecordingPanel>(log); };
        tour.setPanelFactory(std::move(factory));
    }
    ~TourControllerTest() override
    {
        // The tour ends while its model is still there, since ending it writes the recorded
        // desktop back into the model. Only then is the model dropped, and the tasks left over get
        // up to five seconds.
        tour.finishTour();
        model.reset();
        TaskHandle::drain(std::chrono::seconds(5));
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppModel> model;
    PanelLog log;
    bool hasScreen = true;
    // Declared last and so destroyed first: the factory's closures and an open panel refer to log
    // and hasScreen, which must outlive it.
    DesktopOnboardingController tour;
};

TEST_F(TourControllerTest, ATourShowsTheDashboardAndGivesEverythingBackWhenLeft)
{
    // Both values are the opposite of what a tour shows, so the change at the start and the return
    // at the end can each be seen: the panel goes false, true, false and the module moon, none,
    // moon.
    model->showsDesktopTemperaturePanel.set(false);
    model->showFullDesktopModule(DesktopModule::moon);
    std::optional<bool> finished;
    tour.onFinish = [&](bool personalized) { finished = personalized; };
    tour.start(*model);
    EXPECT_TRUE(tour.isRunning());
    EXPECT_EQ(log.opened, 1);
    EXPECT_TRUE(model->showsDesktopTemperaturePanel.peek());
    EXPECT_EQ(model->fullDesktopModule.peek(), std::nullopt);
    EXPECT_EQ(tour.setupStage.peek(), DesktopSetupStage::intro);

    // A second start leaves the running tour and what it recorded alone.
    model->showsDesktopTemperaturePanel.set(true);
    // A start that recorded afresh would take true as the user's own value, and the check for
    // false after the end would fail.
    tour.start(*model);
    EXPECT_EQ(log.opened, 1);

    // Into Dera Dovodov's step and out again, then the end from that step.
    tour.setupStage.set(std::nullopt);
    // Entering this step opens the video editor and goBack closes it. The advance that follows
    // enters the step a second time, so the tour ends with the editor still open.
    tour.goToStep(DesktopTourStep::fullDesktop);
    EXPECT_EQ(model->fullDesktopModule.peek(), DesktopModule::videoEditor);
    tour.goBack();
    EXPECT_EQ(model->fullDesktopModule.peek(), std::nullopt);
    tour.advance();
    tour.finishTour();
    EXPECT_EQ(log.closed, 1);
    // False because applyPersonalization was not called during this tour.
    EXPECT_EQ(finished, false);
    EXPECT_FALSE(model->showsDesktopTemperaturePanel.peek());
    EXPECT_EQ(model->fullDesktopModule.peek(), DesktopModule::moon) << "the recorded module replaces the editor";
    EXPECT_EQ(model->defaults().integerValue("desktopGuidedTourVersion"), 1);

    // Finishing again does nothing; the closures were one-shot.
    finished.reset();
    // The optional was emptied just before, so a second call of onFinish would show as a value.
    tour.finishTour();
    EXPECT_EQ(finished, std::nullopt);
}

TEST_F(TourControllerTest, StepsGoForwardAndBackAndEndAfterTheLast)
{
    tour.start(*model);
    // The nine steps have the raw values 0 to 8; the numbers on either side of that range give no
    // step.
    EXPECT_EQ(desktopTourStepFromRawValue(9), std::nullopt);
    EXPECT_EQ(desktopTourStepFromRawValue(-1), std::nullopt);
    tour.goBack();
    EXPECT_EQ(tour.step.peek(), DesktopTourStep::welcome) << "no step before the first";
    // Eight advances lead from raw value 0 to 8. The setup stage is still the intro that start put
    // there, and the step moves all the same.
    for (int raw = 1; raw <= 8; ++raw) {
        tour.advance();
        EXPECT_EQ(rawValue(tour.step.peek()), raw);
    }
    EXPECT_TRUE(tour.isRunning());
    tour.advance();
    EXPECT_FALSE(tour.isRunning()) << "advancing at the last step ends the tour";
}

TEST_F(TourControllerTest, PersonalizingAppliesTheChoicesOnceAndKeepsTheDesktop)
{
    model->showsDesktopTemperaturePanel.set(false);
    model->automaticallyMatchesSystemWallpaperAppearance.set(false);
    int personalized = 0;
    int reopened = 0;
    std::optional<bool> finished;
    tour.onPersonalize = [&] { ++personalized; };
    tour.onFinish = [&](bool value) { finished = value; };
    tour.personalizedDesktopDidOpen = [&] { ++reopened; };
    tour.start(*model);
    // The model's own setting was turned off above, so this true cannot come from it.
    EXPECT_TRUE(tour.usesAutoWallpaper.peek()) << "a first run starts from the recommendation";
    EXPECT_TRUE(tour.usesAnimation.peek());
    tour.selectedModules.set({DesktopModule::notepad, DesktopModule::weather});
    tour.usesAnimation.set(false);
    EXPECT_FALSE(model->defaults().boolValue(hasShownWallpaperRecommendationKey)) << "nothing before personalizing";

    tour.applyPersonalization();
    tour.applyPersonalization();
    EXPECT_EQ(personalized, 1);
    EXPECT_EQ(tour.setupStage.peek(), DesktopSetupStage::personalizing);
    // The whole list is checked, not just the two chosen modules: the ones left out must end up
    // hidden.
    for (const DesktopModule module : allDesktopModules()) {
        const bool chosen = module == DesktopModule::notepad || module == DesktopModule::weather;
        EXPECT_EQ(model->visibilityProperty(module).peek(), chosen) << rawValue(module);
    }
    EXPECT_TRUE(model->automaticallyMatchesSystemWallpaperAppearance.peek());
    EXPECT_FALSE(model->desktopAnimatedWallpaper.peek().isEnabled);
    EXPECT_TRUE(model->defaults().boolValue(hasShownWallpaperRecommendationKey));

    tour.finishTour();
    EXPECT_EQ(finished, true);
    EXPECT_EQ(reopened, 1);
    // The panel was off before the start. A tour that is merely left would turn it off again, as
    // in the first test, but after personalizing nothing is put back.
    EXPECT_TRUE(model->showsDesktopTemperaturePanel.peek()) << "the personalized desktop stays visible";

    // The next tour starts from the model's own settings.
    tour.start(*model);
    EXPECT_TRUE(tour.usesAutoWallpaper.peek());
    // This line tells the two sources apart: the recommendation would give true, while the model
    // holds the false applied in the first tour.
    EXPECT_FALSE(tour.usesAnimation.peek());
    EXPECT_FALSE(tour.didPersonalize.peek());
    // The closure set for the first tour has gone, so a later tour cannot call into it.
    EXPECT_EQ(tour.onPersonalize, nullptr);
}

TEST_F(TourControllerTest, SetupTextsFollowTheModel)
{
    tour.start(*model);
    model->stopAtHighTemperature.set(true);
    // The fraction is cut off, not rounded: 45.9 must show as 45, where rounding would give 46.
    model->highTemperatureThreshold.set(45.9);
    EXPECT_EQ(tour.batteryCutoffSummary(), "Your battery cutoff: On · 45 °C");
    model->stopAtHighTemperature.set(false);
    EXPECT_EQ(tour.batteryCutoffSummary(), "Your battery cutoff: Off · Linux Serious/Critical protection remains on");

    model->sideProperty(DesktopModule::weather).set(DesktopSide::right);
    model->sideProperty(DesktopModule::clock).set(DesktopSide::left);
    EXPECT_EQ(tour.sideLabel(DesktopModule::weather), "Right");
    EXPECT_EQ(tour.sideLabel(DesktopModule::clock), "Left");

    // The selection in the desktop's order, whatever order it was ticked in.
    std::vector<DesktopModule> order = model->desktopModuleOrder.peek();
    // Turning the order round keeps the check from passing on an order the controller might hold
    // by itself.
    std::reverse(order.begin(), order.end());
    model->desktopModuleOrder.set(order);
    tour.selectedModules.set({DesktopModule::clock, DesktopModule::weather, DesktopModule::notepad});
    std::vector<DesktopModule> expected;
    for (const DesktopModule module : order) {
        if (tour.selectedModules.peek().count(module) != 0) {
            expected.push_back(module);
        }
    }
    EXPECT_EQ(tour.orderedSelectedModules(), expected);

    // Without its model the controller falls back to declaration order, "Left" and no cutoff line.
    tour.finishTour();
    // The selection outlives the tour; what is lost with the model is the order to sort it by.
    EXPECT_EQ(tour.orderedSelectedModules(),
        (std::vector<DesktopModule>{DesktopModule::clock, DesktopModule::weather, DesktopModule::notepad}));
    EXPECT_EQ(tour.sideLabel(DesktopModule::weather), "Left");
    EXPECT_EQ(tour.batteryCutoffSummary(), "");
    // With no model to apply the choices to, the call returns without marking the tour as
    // personalized.
    tour.applyPersonalization();
    EXPECT_FALSE(tour.didPersonalize.peek());
}

TEST_F(TourControllerTest, WithoutAScreenNothingStarts)
{
    // The question is asked when the tour starts. A refused start must leave the model as it was,
    // so the panel stays off and no window is made.
    hasScreen = false;
    model->showsDesktopTemperaturePanel.set(false);
    tour.start(*model);
    EXPECT_FALSE(tour.isRunning());
    EXPECT_EQ(log.opened, 0);
    EXPECT_FALSE(model->showsDesktopTemperaturePanel.peek());
}

} // namespace
} // namespace quillfen
