// The tint controller's rules, over recording layer windows and a settable screen list.
#include "Quillfen/Wallpapers/DesktopWallpaperTintController.h"

#include "platform/Screens/FakeScreenProvider.h"

#include <gtest/gtest.h>

namespace quillfen::tintcontrollertest {

using Style = DesktopWallpaperTintStyle;
using Scope = DesktopWallpaperTintScope;

// Checks when the tint controller makes, recolours and removes its veils, with no real window. The
// controller asks a recording factory for its windows, and the factory and the windows write to
// one shared log, so the counts outlive the windows themselves. The fixture starts with one screen
// and a visible dashboard. Tests then change the screen list or the dashboard flag, call update or
// rebuildPanels, and compare the log with the number of panels.
struct Log {
    int created = 0;
    int orderedOut = 0;
    int recoloured = 0;
    // Screen name, level, title, colour and alpha, in that order; tests pick them by position, so
    // a reordering must be followed there.
    std::vector<std::tuple<std::string, int, std::string, QColor, double>> creations;
};

// Refers to the factory's log without owning it, so the factory must outlive its windows.
class RecordingWindow final : public DesktopLayerWindow {
public:
    explicit RecordingWindow(Log& log)
        : m_log(log)
    {
    }
    void setColor(const QColor& background, double opacity) override
    {
        // Counts changes to an existing window only; the colour a window starts with goes through
        // create and is found in the creations.
        ++m_log.recoloured;
        color = background;
        alpha = opacity;
    }
    void orderOut() override { ++m_log.orderedOut; }
    QColor color;
    double alpha = 0;

private:
    Log& m_log;
};

class RecordingWindows final : public DesktopLayerWindows {
public:
    std::unique_ptr<DesktopLayerWindow> create(const ScreenDescription& screen, int level, const std::string& title,
        const QColor& background, double alpha) override
    {
        ++log.created;
        log.creations.emplace_back(screen.name, level, title, background, alpha);
        return std::make_unique<RecordingWindow>(log);
    }
    Log log;
};

// The controller shares the factory and the screen provider with the test, so a test can change
// the screens and read the log while the controller uses them.
struct Fixture {
    Fixture()
    {
        // The controller already exists here and was built over an empty screen list; it sees this
        // one through the shared provider.
        screens->screenList = {screen("eDP-1")};
        controller.isDashboardVisible = true;
    }
    static ScreenDescription screen(const std::string& name)
    {
        ScreenDescription description;
        description.name = name;
        return description;
    }
    std::shared_ptr<RecordingWindows> windows = std::make_shared<RecordingWindows>();
    std::shared_ptr<FakeScreenProvider> screens
        = std::make_shared<FakeScreenProvider>(std::vector<ScreenDescription>{});
    // Declared last because its initialiser uses both pointers above; it is also destroyed first,
    // while the factory's log is still there.
    DesktopWallpaperTintController controller{windows, screens};
};

TEST(DesktopWallpaperTintControllerTest, OpacityIsKeptWithinItsRange)
{
    Fixture f;
    // 0.9 is pulled down to 0.8, 0.01 is raised to 0.05, and 0.3 lies inside the range and stays.
    for (const auto& [given, kept] : std::vector<std::pair<double, double>>{{0.9, 0.8}, {0.01, 0.05}, {0.3, 0.3}}) {
        f.controller.update(Style::dark, Scope::fullScreen, given);
        EXPECT_EQ(f.controller.opacity(), kept) << given;
    }
    // Only the first update creates a veil and the two later ones recolour it, so the last
    // creation is also the first.
    EXPECT_EQ(std::get<4>(f.windows->log.creations.back()), 0.8) << "the first veil has the clamped alpha";
}

TEST(DesktopWallpaperTintControllerTest, VeilsFollowStyleScopeDashboardAndScreens)
{
    // The panel count is the state after the step, while created and recoloured are totals since
    // the start of the run.
    struct Step {
        const char* what;
        std::function<void(Fixture&)> act;
        std::size_t panels;
        int created;
        int recoloured;
    };
    // All steps act on one fixture, so each starts from the state the one before left, and moving
    // a step changes the totals of those after it.
    const std::vector<Step> steps{
        {"off to dark creates", [](Fixture& f) { f.controller.update(Style::dark, Scope::fullScreen, 0.22); }, 1, 1, 0},
        {"opacity alone recolours in place",
            [](Fixture& f) { f.controller.update(Style::dark, Scope::fullScreen, 0.5); }, 1, 1, 1},
        {"dark to white recolours in place",
            [](Fixture& f) { f.controller.update(Style::white, Scope::fullScreen, 0.5); }, 1, 1, 2},
        {"behind stacks removes", [](Fixture& f) { f.controller.update(Style::white, Scope::moduleStacks, 0.5); }, 0, 1,
            2},
        {"full screen again recreates", [](Fixture& f) { f.controller.update(Style::white, Scope::fullScreen, 0.5); },
            1, 2, 2},
        {"a second screen: the next update rebuilds",
            [](Fixture& f) {
                // Changing the list tells the controller nothing; the update below notices it.
                // Both screens then get new veils, so the total goes from 2 to 4, and the new
                // opacity is not counted as a recolouring.
                f.screens->screenList.push_back(Fixture::screen("HDMI-1"));
                f.controller.update(Style::white, Scope::fullScreen, 0.4);
            },
            2, 4, 2},
        {"hiding the dashboard removes all",
            [](Fixture& f) {
                // The flag is set first because the rebuild works from it.
                f.controller.isDashboardVisible = false;
                f.controller.rebuildPanels();
            },
            0, 4, 2},
        {"no veil while hidden, whatever the style",
            [](Fixture& f) { f.controller.update(Style::dark, Scope::fullScreen, 0.4); }, 0, 4, 2},
        {"showing the dashboard creates",
            [](Fixture& f) {
                // The rebuild takes no style, so it uses the one kept from the update made while
                // hidden. Two screens bring the total from 4 to 6.
                f.controller.isDashboardVisible = true;
                f.controller.rebuildPanels();
            },
            2, 6, 2},
        {"dark to off removes all", [](Fixture& f) { f.controller.update(Style::off, Scope::fullScreen, 0.4); }, 0, 6,
            2},
    };
    Fixture f;
    for (const Step& step : steps) {
        step.act(f);
        EXPECT_EQ(f.controller.panelCount(), step.panels) << step.what;
        EXPECT_EQ(f.windows->log.created, step.created) << step.what;
        EXPECT_EQ(f.windows->log.recoloured, step.recoloured) << step.what;
    }
    // Six were made, and six left: one with the scope, one with the screen change, two with the
    // dashboard and two with the style.
    EXPECT_EQ(f.windows->log.orderedOut, f.windows->log.created) << "every veil made was removed again";
}

TEST(DesktopWallpaperTintControllerTest, VeilsCoverEachScreenAtTheTintLevel)
{
    Fixture f;
    f.screens->screenList = {Fixture::screen("eDP-1"), Fixture::screen("HDMI-1")};
    f.controller.update(Style::dark, Scope::fullScreen, 0.3);
    ASSERT_EQ(f.windows->log.creations.size(), 2u);
    // Veils are made in the order of the screen list, so the same index fits both.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& [screen, level, title, colour, alpha] = f.windows->log.creations[i];
        EXPECT_EQ(screen, f.screens->screenList[i].name);
        EXPECT_EQ(level, -2);
        EXPECT_EQ(title, "Zentrova Wallpaper Tint");
        EXPECT_EQ(colour, QColor(Qt::black));
        EXPECT_EQ(alpha, 0.3);
    }
    EXPECT_EQ(DesktopWallpaperTintController::tintColor(Style::white), QColor(Qt::white));
    // Off has a colour too, a fully transparent one.
    EXPECT_EQ(DesktopWallpaperTintController::tintColor(Style::off).alpha(), 0);
}

} // namespace quillfen::tintcontrollertest
