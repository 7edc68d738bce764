// The privacy section of the usage summary and the usage markers: the toggle follows and sets the
// opt-in, the preview shows exactly what would be sent, clearing works whether sharing is on or off,
// and a marker behind a module's page counts its visible minutes and its clicks.
#include "Quillfen/Shell/Views/UsagePrivacySettings.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopExpandedModulePanel.h"
#include "Quillfen/Dashboard/Views/DesktopFullDesktopPanel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/UsageRegionHook.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Shell/UsageAnalytics.h"
#include "Quillfen/Shell/Views/UsageRegion.h"
#include "ShellTestSupport.h"
#include "platform/Screens/FakeScreenProvider.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace quillfen {
namespace usageprivacysettingstest {

// Gives each test its own analytics object over in-memory settings and a clock that moves only
// when the test sets it, so counts and stored values are exact and nothing carries over through a
// settings file. Building one publishes its analytics object process-wide, so two should not be
// alive at once.
class Fixture {
public:
    explicit Fixture(bool sharing = false)
    {
        testing::ensureShellTestApplication();
        // Stored before the analytics object is built, so the opt-in is already in the settings it
        // is handed.
        if (sharing) {
            defaults->setValue(UsageAnalytics::sharingKey, true);
        }
        // The value falls at noon UTC (1773144000 mod 86400 is 43200), so stepping on by a minute
        // stays well within the same UTC day.
        clock->setNow(Date::fromUnix(1773144000.0));
        UsageAnalytics::Environment environment;
        environment.clock = clock;
        environment.version = "0.1.0";
        environment.osMajor = 6;
        environment.endpoint = "https://service.example/api/halvane/analytics";
        // With no timer running, minutes are counted only when a test calls tick() itself.
        environment.runsTimer = false;
        analytics = std::make_unique<UsageAnalytics>(defaults, environment);
        // The markers and the click monitor take no analytics object in their constructors. The
        // pointer is a plain one; the fixture keeps ownership.
        UsageAnalytics::setShared(analytics.get());
    }
    // A destructor's body runs before the members are destroyed, so the shared pointer is cleared
    // while the object it points to still exists.
    ~Fixture() { UsageAnalytics::setShared(nullptr); }

    // Members are destroyed in reverse order, so the analytics object goes before the clock and
    // the settings it was built with.
    std::shared_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<UsageAnalytics> analytics;
};

TEST(UsagePrivacySettings, ToggleFollowsTheOptInAndThePreviewShowsTheJournal)
{
    Fixture f;
    UsagePrivacySettings settings(*f.analytics);
    EXPECT_FALSE(settings.toggle()->isChecked());
    settings.showPreview();
    ASSERT_NE(settings.preview(), nullptr);
    EXPECT_EQ(settings.preview()->text(), "{\n  \"reports\": []\n}");

    // Started while sharing is still off: the launch must still appear in the journal once the
    // toggle is set afterwards.
    f.analytics->start();
    settings.toggle()->setChecked(true);
    EXPECT_TRUE(f.analytics->enabled.peek());
    // The opt-in has to reach the stored setting as well as the live value, or it would be lost at
    // the next start.
    EXPECT_TRUE(f.defaults->boolValue(UsageAnalytics::sharingKey));
    settings.showPreview();
    EXPECT_EQ(settings.preview()->text().toStdString(), f.analytics->previewText());
    EXPECT_NE(settings.preview()->text().indexOf("\"app.launch\": 1"), -1);

    // Changed elsewhere: the toggle follows.
    f.analytics->setEnabled(false);
    EXPECT_FALSE(settings.toggle()->isChecked());
    // Derived from the endpoint: the scheme and host are kept and the whole path is replaced.
    EXPECT_EQ(settings.privacyPageURL(), "https://service.example/privacy/usage");
}

TEST(UsagePrivacySettings, ClearingWorksWhileSharingIsOff)
{
    Fixture f;
    // Written straight into the settings, since with sharing off the test cannot rely on the
    // analytics to produce a journal.
    f.defaults->setValue(UsageAnalytics::journalKey, settingsData("{\"reports\":[]}"));
    UsagePrivacySettings settings(*f.analytics);
    // Found by object name, so renaming the button makes this lookup return null.
    settings.findChild<QPushButton*>("clearUnsentSummaries")->click();
    // The key itself must be gone; a journal rewritten with no reports would still have a value
    // and fail here.
    EXPECT_FALSE(f.defaults->readData(UsageAnalytics::journalKey).value.has_value());
}

TEST(UsageRegion, MarksTheDeraDovodovPageForMinutesAndClicks)
{
    Fixture g(true);
    g.analytics->start();

    // Set before the panel is built, because the dashboard's views create their markers through
    // this hook.
    setUsageRegionFactory(
        [](DesktopModule module, QWidget* parent) -> QWidget* { return new UsageRegion(module, parent); });
    UsageClickMonitor monitor;
    // A filter on the application sees each event before the widget it is sent to.
    qApp->installEventFilter(&monitor);
    testing::ShellModelFixture models;
    auto model = models.makeModel();
    FakeScreenProvider screens({FakeScreenProvider::builtInScreen()});
    DesktopFullDesktopPanelController controller(screens, nullptr);
    controller.installFullDesktopPanel(*model);
    model->fullDesktopModule.set(DesktopModule::todoList);
    controller.dashboardIsVisible = true;
    controller.updateFullDesktopPanel();
    QApplication::processEvents();
    auto* region = controller.root()->findChild<UsageRegion*>();
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->module(), DesktopModule::todoList);

    // A click on the page (the marker lets it through) counts one interaction.
    QWidget* page = controller.root()->page();
    const QPoint at = page->rect().center();
    // sendEvent delivers at once and straight to the page, passing the application's filters
    // first, and does not take ownership, so an event on the stack is fine.
    QMouseEvent press(
        QEvent::MouseButtonPress, at, page->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &press);
    // The clock moves before the tick: 60 seconds with the page visible and one click in them
    // should give one visible and one active minute.
    g.clock->setNow(g.clock->now() + 60);
    g.analytics->tick();
    const auto counters = g.analytics->journal.peek().reports.back().counters;
    // On a map with unique keys, count() only says that the entry exists, not how many
    // interactions it holds.
    EXPECT_EQ(counters.count("module.todoList.interaction"), 1U);
    ASSERT_TRUE(region->isVisibleOnScreen());
    EXPECT_EQ(counters.at("module.todoList.visible_minutes"), 1);
    EXPECT_EQ(counters.at("module.todoList.active_minutes"), 1);

    // The filter and the factory are process-wide, so both are undone before later tests run.
    qApp->removeEventFilter(&monitor);
    setUsageRegionFactory(nullptr);
    model->exitFullDesktopModule();
    controller.updateFullDesktopPanel();
}

TEST(UsageRegion, EveryCardCarriesTheMarkerOfItsModule)
{
    Fixture f(true);
    setUsageRegionFactory(
        [](DesktopModule module, QWidget* parent) -> QWidget* { return new UsageRegion(module, parent); });
    testing::ShellModelFixture models;
    auto model = models.makeModel();
    DesktopDashboardView::Configuration expanded;
    expanded.expandedModule = DesktopModule::calculator;
    expanded.expandedPresentationWidth = 460;
    DesktopDashboardView view(*model, expanded);
    view.resize(460, 400);
    view.show();
    QApplication::processEvents();
    const auto regions = view.findChildren<UsageRegion*>();
    // Only the expanded module's card is built in this configuration, so a second marker would
    // mean a double count.
    ASSERT_EQ(regions.size(), 1);
    EXPECT_EQ(regions.front()->module(), DesktopModule::calculator);
    EXPECT_EQ(regions.front()->geometry(), regions.front()->parentWidget()->rect());
    EXPECT_TRUE(regions.front()->testAttribute(Qt::WA_TransparentForMouseEvents));
    setUsageRegionFactory(nullptr);
}

TEST(UsageRegion, AnExpandedModuleWithoutItsCardCarriesTheMarkerOfItsModule)
{
    // The moon, the image editor and the documents fill the expanded panel with their own workspace, not
    // their card: the panel's marker counts them, and none stands while the module is in Dera Dovodov.
    Fixture f(true);
    setUsageRegionFactory(
        [](DesktopModule module, QWidget* parent) -> QWidget* { return new UsageRegion(module, parent); });
    testing::ShellModelFixture models;
    auto model = models.makeModel();
    DesktopExpandedModuleRoot root(*model);
    root.resize(720, 520);
    root.show();
    for (const DesktopModule module : {DesktopModule::moon, DesktopModule::imageEditor, DesktopModule::documents}) {
        SCOPED_TRACE(displayName(module).toStdString());
        // The module's own workspace, as its views register it in the program.
        registerDesktopModuleContent(
            module, [](const DesktopModuleContentContext&, QWidget* parent) { return new QWidget(parent); });
        // Set after the content is registered, so the workspace is available when the panel fills
        // itself.
        model->expandedDesktopModule.set(module);
        QApplication::processEvents();
        const auto regions = root.findChildren<UsageRegion*>();
        // From the second module on, this also shows that the previous module's marker was
        // removed.
        ASSERT_EQ(regions.size(), 1);
        EXPECT_EQ(regions.front()->module(), module);
        EXPECT_EQ(regions.front()->geometry(), root.rect());
        root.resize(720, 600);
        QApplication::processEvents();
        EXPECT_EQ(regions.front()->geometry(), root.rect()) << "the marker covers the panel as it grows";
        // Back to the starting height, so the next module begins at 520 and its growth to 600 is a
        // real resize.
        root.resize(720, 520);
    }
    model->fullDesktopModule.set(DesktopModule::moon);
    QApplication::processEvents();
    EXPECT_TRUE(root.findChildren<UsageRegion*>().empty()) << "the module is shown in Dera Dovodov";
    model->fullDesktopModule.set(std::nullopt);
    // Both modules are cleared, so the check below covers a panel with nothing expanded rather
    // than one giving way to the full page.
    model->expandedDesktopModule.set(std::nullopt);
    QApplication::processEvents();
    EXPECT_TRUE(root.findChildren<UsageRegion*>().empty());
    setUsageRegionFactory(nullptr);
}

} // namespace usageprivacysettingstest
} // namespace quillfen
