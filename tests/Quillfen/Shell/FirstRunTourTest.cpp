// A new user's first start: the application lifecycle opens the guided tour with its first-run setup,
// which is driven through every stage with synthesised clicks on a virtual X display (each stage's
// picture is kept under the build folder's test-artifacts); the settings file then holds the chosen
// modules, backdrop and animation, and the next start shows no tour. A tour left half way, and a
// settings folder that cannot be written, leave the user's settings alone.
#include "ShellTestSupport.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Onboarding/Views/DesktopOnboardingController.h"
#include "Quillfen/Onboarding/Views/DesktopSetupView.h"
#include "Quillfen/Onboarding/Views/TourPanel.h"
#include "Quillfen/Planner/Views/PlannerRegistration.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Shell/Views/ApplicationLifecycle.h"
#include "Quillfen/Shell/Views/DashboardDesktopPanels.h"
#include "Quillfen/SystemCards/Views/SystemCardsRegistration.h"
#include "platform/X11/X11Connection.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>

namespace quillfen {
namespace {

using namespace std::chrono_literals;

// Each variable gives a process its role and its meeting point: a child test runs only when its
// variable is set, and the value is the path prefix to which the round number is added for the
// parent's answer.
constexpr const char* childVariable = "QUILLFEN_FIRST_RUN_TOUR_CHILD";
constexpr const char* mediaStepChildVariable = "QUILLFEN_TOUR_MEDIA_STEP_CHILD";

// One start of the program's model and lifecycle over the settings folder `config`.
struct ProgramStart {
    // With `panels`, the program's own desktop panels (columns, Dera Dovodov...) are shown too.
    ProgramStart(
        const std::string& config, const std::string& support, DesktopOnboardingController& tour, bool panels = false)
    {
        // The folder comes from the test, so two starts given the same `config` share one settings
        // file. Opening must succeed even where the folder can never be made; such a folder shows
        // only later, when `synchronize` returns false.
        auto opened = SettingsStore::open(SettingsStore::standardDomain, config);
        EXPECT_TRUE(opened.ok());
        defaults = std::shared_ptr<SettingsStore>(std::move(opened.value()));
        AppModelServices services = testing::isolatedModelServices(clock, support);
        // Replaces the store in the isolated services with the one over `config`. The fixture
        // keeps its own share of it, so a test can synchronize and read the same store that the
        // model uses.
        services.defaults = defaults;
        model = std::make_unique<AppModel>(std::move(services));
        ApplicationLifecycle::Options options;
        // An empty callback, so that a test run changes nothing about lid sleep on the computer it
        // runs on.
        options.restoreClosedLidSleep = [] {};
        options.hasFirstRunTour = true;
        // Only the address is handed over. The tests declare the controller before the
        // `ProgramStart`, so it is destroyed after the lifecycle that points to it.
        options.tour = &tour;
        if (panels) {
            options.panels = std::make_unique<DashboardDesktopPanels>();
        }
        lifecycle = std::make_unique<ApplicationLifecycle>(std::move(options));
        // Comes last because it needs the finished model. The tests make no further call to open
        // the tour; they run the event loop until it shows.
        lifecycle->connect(*model);
    }
    ~ProgramStart()
    {
        // The order matters: the lifecycle hears of the end while its model still exists, and is
        // then released before that model. Tasks are drained once both are gone but while the
        // store and the clock, which are members, still live.
        lifecycle->applicationWillTerminate();
        lifecycle.reset();
        model.reset();
        TaskHandle::drain(5s);
    }

    // Initialised before the constructor's body runs, which already passes it to the model's
    // services.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<SettingsStore> defaults;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ApplicationLifecycle> lifecycle;
};

// A null root gives null, so lookups can be nested to search within one named part of the window,
// and a missing outer widget yields null from the whole chain.
template <typename T = QWidget> T* named(QWidget* root, const QString& name)
{
    return root ? root->findChild<T*>(name) : nullptr;
}

// The tests hold no pointer to the panel, so it is looked for among the application's top-level
// windows. A panel that exists but is hidden counts as none, which lets callers wait for it to
// show and also check that it is gone.
QWidget* visibleTourPanel()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("tourPanel") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Makes exactly `wanted` the selection of the modules stage through its category segments and rows.
void chooseModules(DesktopSetupView* setup, const std::set<DesktopModule>& wanted, DesktopOnboardingController& tour)
{
    auto* picker = named<SegmentedPicker>(setup, QStringLiteral("moduleCategory"));
    ASSERT_NE(picker, nullptr);
    for (int category = 0; category < picker->count(); ++category) {
        testing::click(picker->button(category));
        // Lets work queued by the click on the segment run before the rows of that category are
        // looked up.
        QCoreApplication::processEvents();
        for (const DesktopModule module : allDesktopModules()) {
            auto* row = named(setup, QStringLiteral("moduleRow.") + QLatin1String(rawValue(module).data()));
            // A module without a row, or with a row hidden under this category, is passed over
            // here; another category may show it.
            if (!row || !row->isVisibleTo(setup)) {
                continue;
            }
            // The selection is read afresh for each row because a click flips the box. With clock,
            // weather and notepad wanted, a clock already selected is left alone, while a selected
            // moon is clicked off. A module met again under a second category already matches and
            // is not flipped back.
            const bool selected = tour.selectedModules.peek().count(module) != 0;
            if (selected != (wanted.count(module) != 0)) {
                testing::click(named<QCheckBox>(row, QStringLiteral("include")));
            }
        }
    }
    // Also catches a module whose state is wrong but which had no visible row in any category,
    // since the loop could not have changed it.
    EXPECT_EQ(tour.selectedModules.peek(), wanted);
}

// One round of the exchange with the parent: the window's id goes out on standard output, then the
// child holds the panel as it is until the answer for this round arrives. Round 3, for example,
// waits on the handshake path with ".3" added.
void announce(QWidget* panel, const std::string& handshake, int round)
{
    testing::runEventsFor(300ms); // the stage's first frame is drawn
    // `std::endl` flushes the line; left in the buffer, it would not reach the parent while the
    // child is already waiting for its answer.
    std::cout << "READY " << panel->winId() << std::endl;
    testing::waitForParent(handshake + "." + std::to_string(round));
}

TEST(FirstRunTour, ChildDrivesTheSetupThroughEveryStage)
{
    const char* handshake = std::getenv(childVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of SetupOnAVirtualDisplay";
    }
    testing::ensureWidgetApplication("shell_tests", testing::screenOrOffscreenPlatform());
    // The cards the module picker previews (the clock's, then the notepad's), as the program registers them.
    registerSystemCards();
    registerPlannerCards();
    testing::TemporaryDirectory home;
    // Declared outside the inner block because both starts use it: the first writes the settings
    // there and the second reads them.
    const std::string config = home.file("config");
    const std::set<DesktopModule> chosen{DesktopModule::clock, DesktopModule::weather, DesktopModule::notepad};
    {
        // This block bounds the first start. Its lifecycle, model and store are gone before the
        // second start opens the same folder, so the later checks rest on what was saved and not
        // on objects still in memory.
        DesktopOnboardingController tour(desktopTourPanels());
        ProgramStart start(config, home.file("data"), tour);
        testing::runEventsWhile([&] { return visibleTourPanel() == nullptr; });
        QWidget* panel = visibleTourPanel();
        ASSERT_NE(panel, nullptr) << "the first start shows the tour";
        auto* setup = panel->findChild<DesktopSetupView*>();
        ASSERT_NE(setup, nullptr);
        // Finds the label at each call, so it gives the title of the stage showing at that moment.
        const auto title = [&] { return named<QLabel>(setup, QStringLiteral("stageTitle"))->text(); };
        const auto forward = [&] {
            testing::click(
                named<QAbstractButton>(named(setup, QStringLiteral("setupFooter")), QStringLiteral("forward")));
        };

        EXPECT_EQ(title(), "Small app. Big possibilities.");
        // The size is not there as soon as the stage shows, so events run until it has a value,
        // and only then is the badge's text read.
        testing::runEventsWhile([&] { return !setup->installedBytes(); });
        EXPECT_TRUE(named<QLabel>(setup, QStringLiteral("sizeBadge"))->text().contains("App size on this computer: "));
        announce(panel, handshake, 1);

        forward();
        EXPECT_EQ(title(), "Make room for your day.");
        chooseModules(setup, chosen, tour);
        EXPECT_EQ(named<QLabel>(setup, QStringLiteral("selectionCount"))->text(), "3 selected");
        // `chooseModules` leaves the picker on its last category, so the one holding the notepad's
        // row is opened again before its preview button is clicked.
        testing::click(named<SegmentedPicker>(setup, QStringLiteral("moduleCategory"))->button(2)); // Productivity
        testing::click(
            named<QAbstractButton>(named(setup, QStringLiteral("moduleRow.notepad")), QStringLiteral("preview")));
        EXPECT_EQ(setup->preview(), DesktopModule::notepad);
        EXPECT_NE(named(named(setup, QStringLiteral("livePreview")), QStringLiteral("card-notepad")), nullptr);
        announce(panel, handshake, 2);

        forward();
        EXPECT_EQ(title(), "Choose your atmosphere.");
        // The click flips the box, and the next check expects off, so this also relies on the
        // animation being on when the stage opens.
        testing::click(named<QCheckBox>(setup, QStringLiteral("animatedBackground")));
        EXPECT_FALSE(tour.usesAnimation.peek());
        // Compares only the end of the text: "Animation off" is 13 characters long, and whatever
        // stands before it is left open.
        EXPECT_EQ(named<QLabel>(setup, QStringLiteral("animationStatus"))->text().right(13), "Animation off");
        EXPECT_EQ(named<QLabel>(setup, QStringLiteral("summaryCount"))->text(), "3 selected");
        announce(panel, handshake, 3);

        forward();
        EXPECT_EQ(title(), "Stay awake. Keep an eye on heat.");
        EXPECT_TRUE(named<QLabel>(setup, QStringLiteral("cutoffSummary"))->text().startsWith("Your battery cutoff: "));
        // Up to this stage the choices live in the tour's controller alone. The same key is
        // expected to be true in the next start, after the setup has been carried through.
        EXPECT_FALSE(start.model->defaults().boolValue(hasShownWallpaperRecommendationKey)) << "nothing applied yet";
        announce(panel, handshake, 4);

        forward(); // Personalize Zentrova
        // Applying the choices goes on after the click returns, so the review's title and rows are
        // checked only once the setup reports that it is ready.
        testing::runEventsWhile([&] { return !setup->isReady(); });
        EXPECT_EQ(title(), "Your Zentrova is ready.");
        QStringList reviewed;
        // Counts the modules that have a review row: three were chosen, so three are expected.
        // Which three they are is checked module by module in the next start.
        for (const DesktopModule module : start.model->desktopModuleOrder.peek()) {
            if (named(setup, QStringLiteral("reviewRow.") + QLatin1String(rawValue(module).data()))) {
                reviewed << QLatin1String(rawValue(module).data());
            }
        }
        EXPECT_EQ(reviewed.size(), 3);
        announce(panel, handshake, 5);

        // The controls' tour opens on its layout step; its header button ends it.
        testing::click(named<QAbstractButton>(setup, QStringLiteral("showControls")));
        QCoreApplication::processEvents();
        auto* step = named(panel, QStringLiteral("stepCard"));
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(named<QLabel>(step, QStringLiteral("stepTitle"))->text(), "A place for everything.");
        EXPECT_EQ(named<QLabel>(step, QStringLiteral("locationHint"))->text().right(18), "Sort / edit layout");
        announce(panel, handshake, 6);
        testing::click(named<QAbstractButton>(panel, QStringLiteral("endTour")));
        EXPECT_FALSE(tour.isRunning());
        // Writes the settings out while the first start still lives and checks that this
        // succeeded, since the second start depends on the file.
        EXPECT_TRUE(start.defaults->synchronize());
    }

    // What the settings file holds, read by the next start, which shows no tour.
    DesktopOnboardingController tour(desktopTourPanels());
    ProgramStart next(config, home.file("data"), tour);
    // The absence of a tour has no event to wait for, so the program gets a fixed time in which a
    // tour could have opened.
    testing::runEventsFor(200ms);
    EXPECT_FALSE(tour.isRunning());
    EXPECT_EQ(visibleTourPanel(), nullptr);
    for (const DesktopModule module : allDesktopModules()) {
        // Goes through all modules and not just the chosen three, so one that stayed visible
        // without being chosen fails as well.
        EXPECT_EQ(next.model->visibilityProperty(module).peek(), chosen.count(module) != 0) << rawValue(module);
    }
    // The test never touched this choice, so it holds the setup's own preset. The tour that is
    // left half way ends with the opposite value.
    EXPECT_TRUE(next.model->automaticallyMatchesSystemWallpaperAppearance.peek());
    EXPECT_FALSE(next.model->desktopAnimatedWallpaper.peek().isEnabled);
    EXPECT_TRUE(next.defaults->boolValue(hasShownWallpaperRecommendationKey));
}

TEST(FirstRunTour, SetupOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    // The pictures are named in the order of the child's rounds: six names for its six calls of
    // `announce`. A stage added to the child needs its name at the same place here.
    testing::captureChildPictures("FirstRunTour.ChildDrivesTheSetupThroughEveryStage", childVariable,
        {"first-run-setup-1-intro.png", "first-run-setup-2-modules.png", "first-run-setup-3-backdrop.png",
            "first-run-setup-4-keep-awake.png", "first-run-setup-5-review.png", "first-run-tour-layout-step.png"});
}

// The root window's list of client windows, bottom first, as the window manager keeps it.
std::vector<xcb_window_t> clientStacking(xcb_connection_t* connection)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The 0 after the connection keeps the property from being deleted by the read. The length is
    // counted in 32-bit units, so up to 1024 windows are fetched.
    const auto cookie = xcb_get_property(
        connection, 0, root, internAtom(connection, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 1024);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    std::vector<xcb_window_t> windows;
    // A property that is not set comes back with format 0, and the list then stays empty.
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        // The length is given in bytes and each window id takes four: 12 bytes make three windows.
        windows.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    return windows;
}

// Asks the X server itself, because Qt's own idea of the focus window follows only once its events
// are processed. Without a reply the result is `XCB_WINDOW_NONE`, which equals no panel's id.
xcb_window_t inputFocus(xcb_connection_t* connection)
{
    XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return reply ? reply->focus : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

QWidget* visibleTopLevel(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// The tour's step that opens the media editor on Dera Dovodov, under openbox: the Dera Dovodov panel
// comes up (and asks to be active) after the tour panel was brought forward, yet the tour panel stays
// above it with the keyboard, so that Return moves the tour on.
TEST(FirstRunTour, ChildKeepsTheTourAboveThePanelsItOpens)
{
    const char* handshake = std::getenv(mediaStepChildVariable);
    if (handshake == nullptr) {
        GTEST_SKIP() << "runs as the child of TourStaysAboveTheMediaEditorItOpens";
    }
    testing::ensureWidgetApplication("shell_tests", testing::screenOrOffscreenPlatform());
    xcb_connection_t* connection = x11Connection();
    ASSERT_NE(connection, nullptr);
    testing::TemporaryDirectory home;
    DesktopOnboardingController tour(desktopTourPanels());
    // The last argument brings in the desktop panels; the step under test needs them, as it opens
    // one of them.
    ProgramStart start(home.file("config"), home.file("data"), tour, true);
    testing::runEventsWhile([&] { return visibleTourPanel() == nullptr; });
    QWidget* panel = visibleTourPanel();
    ASSERT_NE(panel, nullptr);
    const auto tourWindow = static_cast<xcb_window_t>(panel->winId());
    // The tour must hold the keyboard before the editor appears; otherwise the later check could
    // not show that it kept it.
    testing::runEventsWhile([&] { return inputFocus(connection) != tourWindow; });

    // Leaves the setup stages and goes straight to the search step, from which a single Return
    // leads to the step that opens the editor.
    tour.setupStage.set(std::nullopt);
    tour.goToStep(DesktopTourStep::search);
    // Qt must have caught up with the server's focus, since the key is sent to the window Qt
    // believes to be focused.
    testing::runEventsWhile([&] { return QGuiApplication::focusWindow() != panel->windowHandle(); });
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
    ASSERT_EQ(tour.step.peek(), DesktopTourStep::fullDesktop);
    testing::runEventsWhile([] { return visibleTopLevel(QStringLiteral("fullDesktopPanel")) == nullptr; });
    QWidget* editor = visibleTopLevel(QStringLiteral("fullDesktopPanel"));
    ASSERT_NE(editor, nullptr) << "the step opens the media editor on Dera Dovodov";
    const auto editorWindow = static_cast<xcb_window_t>(editor->winId());
    // The place counted from the bottom, so a larger number is nearer the top. With a list of
    // another window, the editor and the tour, the editor is at 1 and the tour at 2; a window not
    // yet listed gets the list's size, 3.
    const auto position = [&](xcb_window_t window) {
        const auto stacking = clientStacking(connection);
        return std::find(stacking.begin(), stacking.end(), window) - stacking.begin();
    };
    // The window manager has taken in the new panel and whatever it asked for.
    testing::runEventsWhile([&] { return position(editorWindow) == std::ssize(clientStacking(connection)); });
    // A late request of the new panel could still reorder the windows after a first good reading,
    // so time passes before the order is judged.
    testing::runEventsFor(1500ms);
    // Runs events for as long as the tour is below the editor or lacks the keyboard; the two
    // expectations that follow then tell which of the two went wrong.
    testing::runEventsWhile(
        [&] { return position(tourWindow) < position(editorWindow) || inputFocus(connection) != tourWindow; });
    EXPECT_GT(position(tourWindow), position(editorWindow)) << "the tour's card is above the media editor";
    EXPECT_EQ(inputFocus(connection), tourWindow) << "the tour panel keeps the keyboard";
    std::cout << "READY " << panel->winId() << std::endl;
    testing::waitForParent(std::string(handshake) + ".1");

    ASSERT_NE(QGuiApplication::focusWindow(), nullptr);
    // The key goes to whichever window has the focus and not to the tour panel by name, so the
    // step moves on only if the tour really has the keyboard.
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
    EXPECT_EQ(tour.step.peek(), DesktopTourStep::voice);
    tour.finishTour();
}

TEST(FirstRunTour, TourStaysAboveTheMediaEditorItOpens)
{
    // Skips in the child of either picture test, so that a child does not start children of its
    // own.
    if (std::getenv(mediaStepChildVariable) != nullptr || std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    testing::captureChildPictures("FirstRunTour.ChildKeepsTheTourAboveThePanelsItOpens", mediaStepChildVariable,
        {"first-run-tour-media-editor-step.png"});
}

// What the desktop shows: each module's visibility, and the live layout with its sides and order.
std::pair<std::vector<bool>, DesktopLayoutPreset> desktopOf(const AppModel& model)
{
    // Filled in the order of `allDesktopModules`, so two results can be compared place by place.
    std::vector<bool> visible;
    for (const DesktopModule module : allDesktopModules()) {
        visible.push_back(model.visibilityProperty(module).peek());
    }
    return {visible, model.desktopLayout(DesktopDisplayContext::primary)};
}

TEST(FirstRunTour, LeavingHalfWayAppliesNoneOfTheChoices)
{
    testing::ensureShellTestApplication();
    testing::TemporaryDirectory home;
    DesktopOnboardingController tour(desktopTourPanels());
    ProgramStart start(home.file("config"), home.file("data"), tour);
    // Gives the user a visible module that the tour's selection will leave out. Had the
    // half-finished choices been applied, moon would be hidden and calculator shown.
    start.model->visibilityProperty(DesktopModule::moon).set(true);
    const auto before = desktopOf(*start.model);
    testing::runEventsWhile([&] { return !tour.isRunning(); });
    QWidget* panel = visibleTourPanel();
    ASSERT_NE(panel, nullptr);
    auto* setup = panel->findChild<DesktopSetupView*>();
    // The first forward leads from the introduction to the modules stage, the one at the end of
    // the choices to the backdrop. Leaving there means that changed choices are pending from two
    // stages.
    testing::click(named<QAbstractButton>(setup, QStringLiteral("forward")));
    chooseModules(setup, {DesktopModule::calculator}, tour);
    testing::click(named<QAbstractButton>(setup, QStringLiteral("forward")));
    testing::click(named<QCheckBox>(setup, QStringLiteral("autoWallpaper")));
    EXPECT_FALSE(tour.usesAutoWallpaper.peek());

    // Sent directly to the panel, so the test does not depend on a window manager giving it the
    // focus. `sendEvent` returns after delivery, so the event can live on the stack and the result
    // can be checked at once.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &escape);
    EXPECT_FALSE(tour.isRunning());
    EXPECT_TRUE(desktopOf(*start.model) == before);
    EXPECT_TRUE(start.model->visibilityProperty(DesktopModule::moon).peek());
    EXPECT_FALSE(start.model->visibilityProperty(DesktopModule::calculator).peek());
    // Dismissed: the user's own wallpaper stays, and the tour counts as shown.
    EXPECT_TRUE(start.defaults->synchronize());
    EXPECT_FALSE(start.model->automaticallyMatchesSystemWallpaperAppearance.peek());
    EXPECT_TRUE(start.defaults->boolValue(hasShownWallpaperRecommendationKey));
    EXPECT_FALSE(start.lifecycle->isWallpaperOnboardingActive());
}

TEST(FirstRunTour, AnUnwritableSettingsFolderLeavesNoFileBehind)
{
    testing::ensureShellTestApplication();
    testing::TemporaryDirectory home;
    // The settings folder would lie inside a regular file: it can never be made.
    testing::writeFile(home.file("config"), "not a folder");
    // A path below a regular file, so no folder can be created there whatever rights the user
    // running the test has.
    const std::string config = home.file("config") + "/com.quillfen.Halvane";
    DesktopOnboardingController tour(desktopTourPanels());
    ProgramStart start(config, home.file("data"), tour);
    testing::runEventsWhile([&] { return !tour.isRunning(); });
    ASSERT_TRUE(tour.isRunning()) << "the tour still shows";
    // Sets the stage directly instead of clicking through the earlier ones, which have their own
    // test; what counts here is applying the choices with nowhere to save them.
    tour.setupStage.set(DesktopSetupStage::keepAwake);
    tour.applyPersonalization();
    tour.finishTour();
    // The failure is reported to the caller, and the regular file in the way must keep its
    // content.
    EXPECT_FALSE(start.defaults->synchronize());
    EXPECT_EQ(testing::readFile(home.file("config")), "not a folder");
    // The value is read from the running model: a failed save does not take back what was set in
    // memory.
    EXPECT_TRUE(start.model->defaults().boolValue(hasShownWallpaperRecommendationKey)) << "kept for this run";
}

} // namespace
} // namespace quillfen
