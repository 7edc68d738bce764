/*
 * Checks how the delegate ties a model to the desktop panels and the status item, and how it lets
 * go of them. Most tests build a delegate over recording panels, connect the model, call the
 * handlers that connecting placed on the model, and read the calls back from a log. The log
 * belongs to the test fixture, so it can still be read after the delegate and its panels are gone.
 * The last test connects nothing and looks at the effect of termination on a simulated machine
 * folder.
 */
#include "Quillfen/Shell/Views/AppDelegate.h"
#include "Quillfen/Shell/Views/HalvaneStatusItemController.h"
#include "ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

// Kept apart from the panels because the delegate owns those and destroys them. Each visibility
// entry holds columns, flag and relayout, in that order.
struct PanelLog {
    int installs = 0;
    std::vector<std::tuple<bool, bool, bool>> visibility;
    std::vector<DesktopCorner> corners;
    bool fits = false;
    int teardowns = 0;
};

// Writes the calls the tests ask about into the log. The overrides with empty bodies leave no
// trace, so no test can draw a conclusion from them.
class RecordingPanels final : public DesktopPanelsControlling {
public:
    explicit RecordingPanels(PanelLog& log)
        : m_log(log)
    {
    }
    void install(AppModel&) override { ++m_log.installs; }
    void applyVisibility(bool columns, bool flag, bool relayout) override
    {
        m_log.visibility.emplace_back(columns, flag, relayout);
    }
    void resetColumnPositions(DesktopCorner corner) override { m_log.corners.push_back(corner); }
    void saveColumnOrigins(bool) override { }
    bool layoutFits(const DesktopLayoutPreset&, DesktopDisplayContext) override { return m_log.fits; }
    void beginColumnDrag(DesktopSide, const std::string&) override { }
    void endColumnDrag(DesktopSide, const std::string&) override { }
    void screensChanged() override { }
    void teardown() override { ++m_log.teardowns; }

private:
    // Held by reference, so the log must outlive the delegate that owns these panels.
    PanelLog& m_log;
};

class AppDelegateTest : public ::testing::Test {
protected:
    std::unique_ptr<AppDelegate> makeDelegate()
    {
        AppDelegate::Options options;
        options.panels = std::make_unique<RecordingPanels>(panels);
        // Counts the restorations in place of the delegate's own way of restoring, which the last
        // test exercises.
        options.restoreClosedLidSleep = [this] { ++restorations; };
        return std::make_unique<AppDelegate>(std::move(options));
    }

    // Declared before the model it makes, and so destroyed after it.
    testing::ShellModelFixture fixture;
    std::unique_ptr<AppModel> model = fixture.makeModel();
    PanelLog panels;
    int restorations = 0;
};

TEST_F(AppDelegateTest, ConnectInstallsTheHandlersOnce)
{
    auto delegate = makeDelegate();
    EXPECT_FALSE(model->desktopMonitorVisibilityHandler);
    delegate->connect(*model);
    EXPECT_EQ(AppDelegate::sharedModel(), model.get());
    EXPECT_EQ(delegate->connectedModel(), model.get());
    EXPECT_TRUE(model->desktopWeatherWallpaperHandler && model->desktopMonitorVisibilityHandler
        && model->desktopWallpaperTintHandler && model->aiModuleActivityHandler
        && model->desktopAnimatedWallpaperHandler && model->automaticWallpaperAppearanceHandler
        && model->desktopMonitorPositionHandler && model->desktopMonitorGridSnappingHandler
        && model->desktopLayoutFitValidator && model->desktopModuleLimitHandler && model->desktopColumnDragBeganHandler
        && model->desktopColumnDragEndedHandler && model->desktopMonitorConfigurationHandler);
    EXPECT_EQ(panels.installs, 1);
    // Connecting applies the visibility once by itself, before any handler is called.
    ASSERT_EQ(panels.visibility.size(), 1U);
    EXPECT_EQ(delegate->statusItemController().redrawCount(), 1);

    // Connecting the same model again must change none of the three counts.
    delegate->connect(*model);
    EXPECT_EQ(panels.installs, 1);
    EXPECT_EQ(panels.visibility.size(), 1U);
    EXPECT_EQ(delegate->statusItemController().redrawCount(), 1);
}

TEST_F(AppDelegateTest, HandlersDriveThePanelsAndLetGoWithTheDelegate)
{
    auto delegate = makeDelegate();
    delegate->connect(*model);
    model->fullDesktopModule.set(DesktopModule::clock);
    model->desktopMonitorVisibilityHandler(true);
    // A module over the whole desktop keeps the columns hidden; the flag itself still goes through.
    EXPECT_EQ(panels.visibility.back(), std::make_tuple(false, true, false));
    model->desktopMonitorConfigurationHandler();
    // A changed configuration asks for a new layout, where the plain visibility call above passed
    // false.
    EXPECT_EQ(std::get<2>(panels.visibility.back()), true);
    model->desktopMonitorPositionHandler(DesktopCorner::bottomLeft);
    EXPECT_EQ(panels.corners, std::vector<DesktopCorner>{DesktopCorner::bottomLeft});
    // This false is the log's own value, handed through by the panels.
    EXPECT_FALSE(model->desktopLayoutFitValidator(DesktopLayoutPreset{}, DesktopDisplayContext::primary));

    // Copies, so that the handlers can still be called once the delegate is gone.
    auto validator = model->desktopLayoutFitValidator;
    auto visibility = model->desktopMonitorVisibilityHandler;
    const auto calls = panels.visibility.size();
    delegate.reset();
    // The log would still answer false, so true shows that the handler no longer asks the panels.
    // The visibility handler likewise adds no entry.
    EXPECT_TRUE(validator(DesktopLayoutPreset{}, DesktopDisplayContext::primary));
    visibility(false);
    EXPECT_EQ(panels.visibility.size(), calls);
}

TEST_F(AppDelegateTest, TerminationEndsTheSessionAndRestoresClosedLidSleep)
{
    auto delegate = makeDelegate();
    delegate->connect(*model);
    // Termination needs a running session here, or the check that it ended would prove nothing.
    model->startSession(60);
    ASSERT_TRUE(model->isSessionActive());
    delegate->applicationWillTerminate();
    EXPECT_FALSE(model->isSessionActive());
    EXPECT_EQ(restorations, 1);
    EXPECT_EQ(panels.teardowns, 1);
    EXPECT_FALSE(delegate->statusItemController().isFollowingModel());
}

TEST_F(AppDelegateTest, TerminationWithoutAModelStillRestoresThroughAFreshController)
{
    model.reset(); // no model is connected in this process any more
    ASSERT_EQ(AppDelegate::sharedModel(), nullptr);
    testing::TemporaryDirectory machine;
    testing::writeFile(machine.file("closed-lid-sleep"), "disabled");
    // Set before the delegate is made and, being declared earlier, undone only after the delegate
    // is destroyed.
    testing::ScopedEnvironment simulation("HALVANE_POWER_SIMULATION_DIR", machine.path());
    // Empty options bring neither recording panels nor a restoring function, so the delegate has
    // to restore by its own means. The result is read from the file.
    AppDelegate delegate({});
    delegate.applicationWillTerminate();
    EXPECT_EQ(testing::readFile(machine.file("closed-lid-sleep")).find("disabled"), std::string::npos);
}

} // namespace
} // namespace quillfen
