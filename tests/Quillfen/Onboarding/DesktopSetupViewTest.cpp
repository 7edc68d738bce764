// The first-run setup card on the offscreen platform, over a tour of an application model: the
// stages' contents and bindings, the reveal of the review, and the installed-size badge's text.
#include "Quillfen/Onboarding/Views/DesktopSetupView.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Onboarding/DesktopSetupContent.h"
#include "Quillfen/Onboarding/Views/DesktopOnboardingController.h"
#include "Quillfen/Onboarding/Views/DesktopTourView.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace quillfen {
namespace {

// The animation clock, stopped: animations move only as far as a test sets them.
class StoppedAnimationClock final : public QAnimationDriver {
public:
    // Installing the driver makes it the source of time for Qt's animations in this thread until
    // it is uninstalled. A test creates it before the change it looks at, so that the animation
    // begins under the stopped clock.
    StoppedAnimationClock() { install(); }
    ~StoppedAnimationClock() override { uninstall(); }
    // The base class would move the running animations on here. Left empty, time passes for them
    // through setCurrentTime alone, and an animation that a test does not move stays where it
    // began.
    void advance() override { }
};

// Lets the tour run without a window of its own; the fixture builds its own view over the same
// controller.
class NoPanel final : public TourPanelHandle {
public:
    void bringForward() override { }
};

class SetupViewTest : public ::testing::Test {
protected:
    // The application has to exist before any widget, and the tour has to run before the view is
    // built over it.
    SetupViewTest()
    {
        testing::ensureWidgetApplication("onboarding_tests", "offscreen");
        model = std::make_unique<AppModel>(
            testing::isolatedModelServices(clock, quillfen::testing::processScratchFolder("quillfen-setup-tests")));
        // The first member is left empty, so nothing answers whether there is a screen, and the
        // tour starts nonetheless.
        tour.setPanelFactory({{}, [](DesktopOnboardingController&) { return std::make_unique<NoPanel>(); }});
        tour.start(*model);
        // Emptied after the start and not before it, so that whatever the start puts into the
        // selection is gone and the counts in the tests begin at 0.
        tour.selectedModules.set({});
        view = std::make_unique<DesktopTourView>(tour);
        view->resize(1000, 800);
        view->show();
        QCoreApplication::processEvents();
    }
    ~SetupViewTest() override
    {
        // The view goes first because it was built on the tour, then the tour ends while it still
        // has its model, and the model is dropped last.
        view.reset();
        tour.finishTour();
        model.reset();
        TaskHandle::drain(std::chrono::seconds(5));
    }
    DesktopSetupView* setup() const { return view->setupView(); }
    template <typename T = QWidget> T* named(const QString& name, QWidget* root = nullptr) const
    {
        // The search goes down through all levels and gives null when nothing has that name and
        // type, which the tests use to show that a part is absent. A null root stands for the
        // whole view, so a lookup inside a row that does not exist searches everywhere.
        return (root ? root : static_cast<QWidget*>(view.get()))->findChild<T*>(name);
    }
    QWidget* row(DesktopModule module) const
    {
        return named(QStringLiteral("moduleRow.") + QLatin1String(rawValue(module).data()));
    }
    // Runs what the last change posted, and removes the widgets it replaced.
    void settle()
    {
        // processEvents alone does not deliver the deletions asked for with deleteLater, so they
        // are sent by hand. Without that a replaced widget would still be among the view's
        // children, and a lookup by name could find it in place of the new one.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The entrance animation running on `widget`, if any.
    static QVariantAnimation* entrance(QWidget* widget)
    {
        // Limited to direct children, so that an animation belonging to a widget further down is
        // not taken for this one's.
        return widget->findChild<QVariantAnimation*>(QStringLiteral("entrance"), Qt::FindDirectChildrenOnly);
    }
    // Waits for the review to show all its rows.
    void personalize()
    {
        // The review is entered from the keep-awake stage, which is built first. The rows then
        // come one after another, so events run until the card says it is ready.
        tour.setupStage.set(DesktopSetupStage::keepAwake);
        settle();
        tour.applyPersonalization();
        testing::runEventsWhile([&] { return !setup()->isReady(); });
        settle();
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<AppModel> model;
    DesktopOnboardingController tour;
    // Declared after the tour it shows, so that it would also be destroyed before it.
    std::unique_ptr<DesktopTourView> view;
};

TEST_F(SetupViewTest, TheModulePickerPreviewsWithoutSelectingAndKeepsBothCheckboxesTogether)
{
    tour.setupStage.set(DesktopSetupStage::modules);
    settle();
    auto* picker = named<SegmentedPicker>(QStringLiteral("moduleCategory"));
    ASSERT_NE(picker, nullptr);
    // Each segment carries the number of its selected modules. The order matters below, where a
    // category is chosen by its index: 0 is System, 1 Environment, 2 Productivity, 3 Media.
    EXPECT_EQ(
        picker->options(), (QStringList{"System · 0", "Environment · 0", "Productivity · 0", "Media · 0", "AI · 0"}));
    EXPECT_EQ(picker->currentIndex(), 0);
    // The preview shows the first module of the category although nothing is selected: previewing
    // and selecting are separate states.
    EXPECT_EQ(setup()->preview(), DesktopModule::clock);
    EXPECT_EQ(named(QStringLiteral("previewNote")), nullptr) << "the clock needs nothing";

    // The card's checkbox ticks the row's and counts in the segment; the row's clears the card's.
    named<QCheckBox>(QStringLiteral("includeOnDesktop"))->click();
    settle();
    // The two boxes do not know each other; both follow the tour's selection, so a click on one
    // has to come back through it to the other.
    EXPECT_TRUE(named<QCheckBox>(QStringLiteral("include"), row(DesktopModule::clock))->isChecked());
    // The picker found at the top is still the one on show: its texts change in place, while the
    // checkboxes are looked up again after each change.
    EXPECT_EQ(picker->options().first(), "System · 1");
    named<QCheckBox>(QStringLiteral("include"), row(DesktopModule::clock))->click();
    settle();
    EXPECT_FALSE(named<QCheckBox>(QStringLiteral("includeOnDesktop"))->isChecked());
    EXPECT_TRUE(tour.selectedModules.peek().empty());

    // A category shows its first module; a previewed module is not selected by it.
    emit picker->activated(3);
    settle();
    // The signal just emitted stands in for a click on the Media segment. Its first module is on
    // show now, and this click previews another one from the same list.
    named<QAbstractButton>(QStringLiteral("preview"), row(DesktopModule::djDeck))->click();
    settle();
    EXPECT_EQ(setup()->preview(), DesktopModule::djDeck);
    EXPECT_FALSE(named<QCheckBox>(QStringLiteral("includeOnDesktop"))->isChecked());
    // Going away and coming back forgets the previewed deck: Media opens on its first module
    // again. Both changes come before a single settle, so the second has to win.
    emit picker->activated(0);
    emit picker->activated(3);
    settle();
    EXPECT_EQ(setup()->preview(), DesktopModule::audioVisualizer);
    // Environment opens on a module that has a note, where the clock had none.
    emit picker->activated(1);
    settle();
    EXPECT_EQ(named<QLabel>(QStringLiteral("previewNote"))->text(),
        "Set your location in Settings. Availability depends on your region.");
    EXPECT_TRUE(tour.selectedModules.peek().empty());
    // "&" shows as written, not taken for the marker of a shortcut letter ("Moon _Solar System").
    ASSERT_NE(row(DesktopModule::moon), nullptr);
    // Qt draws "&&" in a button's text as a single "&", so the text read back from the button
    // holds two.
    EXPECT_TRUE(named<QAbstractButton>(QStringLiteral("preview"), row(DesktopModule::moon))
                    ->text()
                    .startsWith(QStringLiteral("Moon && Solar System")));
}

// The lightest and the darkest pixel of a checked checkbox's box (the left square of its picture).
std::pair<int, int> indicatorExtremes(QCheckBox& box)
{
    // The widget is painted into a picture, so the check sees what the style really draws. The box
    // is taken to lie at the left edge, centred in height: a picture 24 pixels high gives a square
    // of 16 that covers the rows 4 to 19, and one lower than 16 is used in full height.
    const QImage picture = box.grab().toImage();
    const int side = std::min(picture.height(), 16);
    // Each starts at the far end of the scale, so the first pixel replaces both.
    int lightest = 0;
    int darkest = 255;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int grey = qGray(picture.pixel(x, (picture.height() - side) / 2 + y));
            lightest = std::max(lightest, grey);
            darkest = std::min(darkest, grey);
        }
    }
    return {lightest, darkest};
}

TEST_F(SetupViewTest, TheCheckMarksStandOutOnTheirBoxes)
{
    const auto expectLegible = [](QCheckBox* box) {
        // A failure here leaves the lambda and not the test, so the next box is still looked at.
        ASSERT_NE(box, nullptr);
        // The mark is there to be measured only while the box is checked.
        box->setChecked(true);
        // Both boxes go through the same lines, so the name tells which one failed.
        SCOPED_TRACE(box->objectName().toStdString());
        const auto [lightest, darkest] = indicatorExtremes(*box);
        EXPECT_GT(lightest, 200) << "the box is white";
        EXPECT_LT(darkest, 90) << "its check mark is dark on it";
        // With white text beside a white box, a mark drawn in the text's colour would vanish. That
        // is why the mark's darkness is checked apart from the palette.
        EXPECT_EQ(box->palette().color(QPalette::WindowText), QColor(Qt::white)) << "its text white on the dark ground";
    };
    tour.setupStage.set(DesktopSetupStage::modules);
    settle();
    expectLegible(named<QCheckBox>(QStringLiteral("include"), row(DesktopModule::clock)));
    tour.setupStage.set(DesktopSetupStage::backdrop);
    settle();
    expectLegible(named<QCheckBox>(QStringLiteral("autoWallpaper")));
}

TEST_F(SetupViewTest, TheBackdropChoicesAreIndependentAndTheSummaryFollowsTheDesktop)
{
    model->sideProperty(DesktopModule::weather).set(DesktopSide::right);
    model->sideProperty(DesktopModule::clock).set(DesktopSide::left);
    tour.selectedModules.set({DesktopModule::weather, DesktopModule::clock});
    tour.setupStage.set(DesktopSetupStage::backdrop);
    settle();
    // The start recommends both choices, so this click turns the wallpaper off. The animation
    // staying on shows that the two do not hang together.
    named<QCheckBox>(QStringLiteral("autoWallpaper"))->click();
    settle();
    // Just the end is compared, which leaves the label free to put something in front of it.
    EXPECT_TRUE(
        named<QLabel>(QStringLiteral("wallpaperStatus"))->text().endsWith("Your current wallpaper stays in place"));
    EXPECT_TRUE(named<QLabel>(QStringLiteral("animationStatus"))->text().endsWith("Animation on"));
    EXPECT_TRUE(tour.usesAnimation.peek());
    EXPECT_EQ(named<QLabel>(QStringLiteral("summaryCount"))->text(), "2 selected");
    // Several rows have a label called "side", so the search starts from the row of the module in
    // question.
    EXPECT_EQ(named<QLabel>(QStringLiteral("side"), named(QStringLiteral("summaryRow.weather")))->text(), "Right");
    EXPECT_EQ(named<QLabel>(QStringLiteral("side"), named(QStringLiteral("summaryRow.clock")))->text(), "Left");
    EXPECT_FALSE(model->defaults().boolValue(hasShownWallpaperRecommendationKey)) << "nothing is applied here";
}

TEST_F(SetupViewTest, PersonalizingRevealsTheSelectionInDesktopOrderThenEnablesTheFinalButtons)
{
    tour.selectedModules.set({DesktopModule::notepad, DesktopModule::weather, DesktopModule::clock});
    tour.setupStage.set(DesktopSetupStage::keepAwake);
    settle();
    // On the keep-awake stage the default button applies the choices, the same way into the review
    // as the call the other tests make directly.
    setup()->pressDefaultButton(); // Return: "Personalize Zentrova"
    settle();
    EXPECT_EQ(tour.setupStage.peek(), DesktopSetupStage::personalizing);
    // The review is already on show but its rows are still coming, and until they are all there
    // the way out stays closed.
    EXPECT_FALSE(named<QAbstractButton>(QStringLiteral("goToDesktop"))->isEnabled());
    int seen = 0;
    testing::runEventsWhile([&] {
        seen = std::max(seen, setup()->revealed());
        return !setup()->isReady();
    });
    EXPECT_EQ(setup()->revealed(), 3);
    EXPECT_EQ(named<QLabel>(QStringLiteral("stageTitle"))->text(), "Your Zentrova is ready.");
    EXPECT_TRUE(named<QAbstractButton>(QStringLiteral("showControls"))->isEnabled());
    settle();
    std::vector<DesktopModule> shown;
    // The children come in the order they were added, which is taken here as the order on screen.
    // Other children, and rows that are not shown, are passed over.
    for (QWidget* each : named(QStringLiteral("reviewRows"))->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (each->isVisibleTo(view.get()) && each->objectName().startsWith("reviewRow.")) {
            // "reviewRow." has ten characters, so cutting them from "reviewRow.notepad" leaves the
            // raw value "notepad". The result is used without a check, so a row's name must end in
            // a known raw value.
            shown.push_back(*desktopModuleFromRawValue(each->objectName().mid(10).toStdString()));
        }
    }
    EXPECT_EQ(shown, tour.orderedSelectedModules());
    // Both choices are as the start recommended them; this test changes neither.
    EXPECT_EQ(named<QLabel>(QStringLiteral("reviewSummary"))->text(), "AUTO wallpaper · Animation on");

    // "Show me the controls" opens the tour on its layout step.
    named<QAbstractButton>(QStringLiteral("showControls"))->click();
    settle();
    EXPECT_EQ(tour.setupStage.peek(), std::nullopt);
    // The button leaves the setup for the layout step, not for the welcome step a tour would begin
    // with.
    EXPECT_EQ(tour.step.peek(), DesktopTourStep::layout);
    ASSERT_NE(view->stepCard(), nullptr);
    EXPECT_NE(named(QStringLiteral("locationHint"), view->stepCard()), nullptr);
    EXPECT_EQ(named<QAbstractButton>(QStringLiteral("endTour"))->text(), "Go to my desktop");
}

TEST_F(SetupViewTest, AnEmptySelectionIsACleanDesktopAtOnce)
{
    tour.setupStage.set(DesktopSetupStage::keepAwake);
    tour.usesAutoWallpaper.set(false);
    tour.usesAnimation.set(false);
    settle();
    tour.applyPersonalization();
    settle();
    // One settle is enough here: with no rows to reveal there is nothing to wait for, unlike the
    // review with modules in it.
    EXPECT_TRUE(setup()->isReady());
    EXPECT_EQ(setup()->revealed(), 0);
    EXPECT_NE(named(QStringLiteral("cleanDesktop")), nullptr);
    EXPECT_EQ(named<QLabel>(QStringLiteral("reviewSummary"))->text(), "Your wallpaper · Animation off");
}

TEST_F(SetupViewTest, TheReviewScrollsOnlyWhenItsRowsDoNotFit)
{
    // Looked up at each call, because the review may have been built anew since the last one.
    const auto bar = [&] { return named<QScrollArea>(QStringLiteral("reviewRows.scroll"))->verticalScrollBar(); };
    const auto all = allDesktopModules();
    // The list is kept in a variable so that begin and end belong to the same container.
    tour.selectedModules.set(std::set<DesktopModule>(all.begin(), all.end()));
    personalize();
    EXPECT_TRUE(bar()->isVisible()) << "every module's row does not fit";
    EXPECT_GT(bar()->maximum(), 0);
    // The view has followed the rows down as they were added: the last one lies at the bottom, so
    // the bar stands at its end.
    EXPECT_EQ(bar()->value(), bar()->maximum()) << "the newest row is in view";

    // The same review with three rows, as at the default size after a first start.
    tour.selectedModules.set({DesktopModule::notepad, DesktopModule::weather, DesktopModule::clock});
    // The selection changes while the review is already on show, so the same card has to go from
    // too many rows to few.
    settle();
    ASSERT_NE(named(QStringLiteral("reviewRow.notepad")), nullptr);
    testing::runEventsWhile([&] { return bar()->isVisible(); }); // the scroll area lays itself out again
    EXPECT_FALSE(bar()->isVisible()) << "three rows fit";
}

TEST_F(SetupViewTest, ThePreviewIsTheModulesOwnCardWhichTakesNoClicks)
{
    // The content is registered through a free function and not on the model or the tour, so it
    // does not belong to one fixture. Each test that needs the calculator registers its own before
    // it opens the stage.
    registerDesktopModuleContent(
        DesktopModule::calculator, [](const DesktopModuleContentContext& context, QWidget* parent) {
            // A line edit takes clicks and the Tab key by itself, so it would show at once if the
            // preview let either of them through. The parent given to it owns it.
            auto* content = new QLineEdit(QStringLiteral("512"), parent);
            content->setObjectName(QStringLiteral("calculatorContent"));
            // Taking the width from the context lets the test see which width the preview asked
            // for.
            content->setFixedWidth(int(context.width));
            return content;
        });
    tour.setupStage.set(DesktopSetupStage::modules);
    settle();
    // No content is registered for the clock, so a sample text takes the place of a live card.
    // Further down it must be gone once the calculator has one.
    EXPECT_NE(named(QStringLiteral("sampleText")), nullptr) << "the clock has no card in this program";
    emit named<SegmentedPicker>(QStringLiteral("moduleCategory"))->activated(2); // Productivity: the calculator
    settle();
    auto* live = named<DesktopDashboardView>(QStringLiteral("livePreview"));
    ASSERT_NE(live, nullptr);
    auto* content = named<QLineEdit>(QStringLiteral("calculatorContent"), live);
    ASSERT_NE(content, nullptr);
    EXPECT_NE(named(QStringLiteral("card-calculator"), live), nullptr) << "in the card a column makes";
    // The preview asks for the same width as a column on the desktop, so the card looks as it will
    // there.
    EXPECT_EQ(content->width(), int(DesktopDashboardView::stackWidth));
    EXPECT_EQ(named(QStringLiteral("sampleText")), nullptr);

    // A click on the card reaches the picker's column, not the card; Tab never moves into it.
    const QPoint onCard = content->mapTo(view.get(), content->rect().center());
    // childAt names the widget that a press at this point would reach. The point is the middle of
    // the line edit, so an answer from inside the card would mean that the card takes clicks.
    QWidget* hit = view->childAt(onCard);
    ASSERT_NE(hit, nullptr);
    EXPECT_FALSE(live->isAncestorOf(hit) || hit == live);
    // The focus chain is a ring, so the walk ends when it is back at the view. A widget counts as
    // a stop for Tab when it is enabled, visible and accepts focus from that key; the card may
    // hold widgets that fail one of these.
    for (QWidget* next = view->nextInFocusChain(); next != view.get(); next = next->nextInFocusChain()) {
        const bool tabStop = next->isEnabled() && next->isVisible() && (next->focusPolicy() & Qt::TabFocus);
        EXPECT_FALSE(tabStop && live->isAncestorOf(next)) << next->metaObject()->className();
    }

    // The card fits the preview: the side label at its header shows whole beside the scroll bar.
    auto* side = named<QLabel>(QStringLiteral("previewSide"));
    auto* scroll = named<QScrollArea>(QStringLiteral("previewHolder.scroll"));
    // The label's box in the coordinates of the visible part of the scroll area, so that whatever
    // lies under the scroll bar counts as outside.
    const QRect sideBox(side->mapTo(scroll->viewport(), QPoint(0, 0)), side->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(sideBox)) << sideBox.x() << "+" << sideBox.width();
    // Lying inside the viewport is not enough: a label squeezed below its preferred width would
    // lie inside too, with its text cut.
    EXPECT_GE(side->width(), side->sizeHint().width());
}

// Ticking a box with the pointer, in the list or on the card, leaves the preview where it was: at the top
// its title stays whole in view, and scrolled down to the card's own box, that box stays under the pointer.
TEST_F(SetupViewTest, TickingABoxLeavesThePreviewInPlace)
{
    registerDesktopModuleContent(
        DesktopModule::calculator, [](const DesktopModuleContentContext& context, QWidget* parent) {
            // The empty lines make the content tall. Together with the lower window below, the
            // card no longer fits its column, and there is something to scroll.
            auto* content = new QLabel(QStringLiteral("128 × 4 =\n512\n\n\n\n\n\n\n\n\n\n\n\n"), parent);
            content->setTextFormat(Qt::PlainText);
            content->setFixedWidth(int(context.width));
            return content;
        });
    view->resize(1000, 560);
    // The checks on the focus need an active window, since the application's focus widget is the
    // one in the active window.
    view->activateWindow();
    tour.setupStage.set(DesktopSetupStage::modules);
    settle();
    emit named<SegmentedPicker>(QStringLiteral("moduleCategory"))->activated(2); // Productivity: the calculator
    settle();
    auto* scroll = named<QScrollArea>(QStringLiteral("previewHolder.scroll"));
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    // True when the whole part lies in the visible area; one that is partly scrolled away counts
    // as out of view, and so does one that does not exist.
    const auto inView = [&](const QWidget* part) {
        return part != nullptr
            && scroll->viewport()->rect().contains(QRect(part->mapTo(scroll->viewport(), QPoint(0, 0)), part->size()));
    };
    // These are functions and not pointers, because a tick may replace the widgets; each check
    // looks at the ones now on show.
    const auto title = [&] { return named<QLabel>(QStringLiteral("previewTitle")); };
    const auto cardBox = [&] { return named<QCheckBox>(QStringLiteral("includeOnDesktop")); };
    const auto rowBox = [&] { return named<QCheckBox>(QStringLiteral("include"), row(DesktopModule::calculator)); };
    const auto selected = [&] { return tour.selectedModules.peek().count(DesktopModule::calculator) != 0; };
    ASSERT_TRUE(inView(title()));
    ASSERT_GT(bar->maximum(), 0) << "the card is taller than its column here";
    // The pictures go into a folder of the build directory, which is made when it is missing.
    const auto artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);

    // A press and release on the box itself (the checkbox is as wide as the card), which takes the focus
    // as a click does.
    const auto clickWithThePointer = [this](QCheckBox* target) {
        QStyleOptionButton option;
        option.initFrom(target);
        // The point comes from the style, which knows where it draws the box. The middle of the
        // whole widget would lie away from it.
        const QPoint centre = target->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, target).center();
        const QPointF global = target->mapToGlobal(QPointF(centre));
        // As Qt reports a real click: the left button is among the held ones in the press and no
        // longer in the release.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(centre), global, Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(centre), global, Qt::LeftButton, {}, {});
        // Focus comes first and the tick second, so a scroll set off by either of them shows in
        // the checks that follow.
        target->setFocus(Qt::MouseFocusReason);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        settle();
        // A further tenth of a second gives a scroll that comes late the time to happen before the
        // position is read.
        testing::runEventsFor(std::chrono::milliseconds(100));
    };

    // At the top: ticking the row's box keeps the title whole.
    clickWithThePointer(rowBox());
    EXPECT_TRUE(selected());
    EXPECT_TRUE(cardBox()->isChecked());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(inView(title())) << "after ticking the row's box";
    EXPECT_TRUE(view->grab().save(QString::fromStdString((artifacts / "setup-modules-after-ticking.png").string())));

    // Scrolled half way down the card, ticking the row's box moves nothing.
    bar->setValue(bar->maximum() / 2);
    // Away from both ends, so that a jump to the top or to the bottom would change the value.
    const int halfWay = bar->value();
    // The calculator was ticked by the first click, so this one clears it, and the click on the
    // card's box further down selects it again.
    clickWithThePointer(rowBox());
    EXPECT_FALSE(selected());
    EXPECT_EQ(bar->value(), halfWay) << "after ticking the row's box";
    // The box is looked up anew, so the focus must be on the one on show now, even if the row was
    // remade by the tick.
    EXPECT_EQ(QApplication::focusWidget(), rowBox()) << "the ticked box keeps the focus";

    // Scrolled down to the card's box, ticking it leaves it under the pointer.
    scroll->ensureWidgetVisible(cardBox());
    const int scrolled = bar->value();
    // The card's box must lie below the half-way point, or this part would repeat the one before
    // it.
    ASSERT_GT(scrolled, halfWay);
    clickWithThePointer(cardBox());
    EXPECT_TRUE(selected());
    EXPECT_TRUE(rowBox()->isChecked());
    EXPECT_EQ(bar->value(), scrolled) << "after ticking the card's box";
    EXPECT_TRUE(inView(cardBox()));
    EXPECT_EQ(QApplication::focusWidget(), cardBox());
    EXPECT_TRUE(
        view->grab().save(QString::fromStdString((artifacts / "setup-modules-after-ticking-scrolled.png").string())));
}

// The keep-awake stage sends the user to the tray, where the session is started on this platform.
TEST_F(SetupViewTest, TheKeepAwakeStageNamesTheTray)
{
    tour.setupStage.set(DesktopSetupStage::keepAwake);
    settle();
    // The texts of all labels are searched together, so the test does not depend on which label
    // holds the sentence. The line break between them keeps the end of one and the start of the
    // next from forming a match.
    QStringList texts;
    for (const QLabel* label : view->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.join(QLatin1Char('\n')).contains(QStringLiteral("Click Zentrova in the tray")));
    EXPECT_FALSE(texts.join(QLatin1Char('\n')).contains(QStringLiteral("menu bar")));
}

TEST_F(SetupViewTest, AStageChangeFadesInAndHidingEndsIt)
{
    // Made before the stage changes, so the fade stands at its start until the test moves it.
    StoppedAnimationClock animationClock;
    tour.setupStage.set(DesktopSetupStage::intro);
    settle();
    setup()->pressDefaultButton();
    settle();
    auto* body = named(QStringLiteral("stageBody"));
    QVariantAnimation* fade = entrance(body);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 200);
    // Half of the 200 milliseconds. The curve is symmetrical, so half the time gives half the
    // value.
    fade->setCurrentTime(100);
    EXPECT_DOUBLE_EQ(fade->currentValue().toDouble(), 0.5) << "ease-in-out, half way";
    EXPECT_NE(body->graphicsEffect(), nullptr);
    // Reaching the full duration ends the animation, and its end has to take the effect off the
    // body again.
    fade->setCurrentTime(200);
    EXPECT_EQ(body->graphicsEffect(), nullptr) << "nothing is left once it has ended";

    // Leaving the screen ends the next one at once.
    setup()->pressDefaultButton();
    settle();
    // Looked up again, because the new stage comes with a new body.
    body = named(QStringLiteral("stageBody"));
    ASSERT_NE(entrance(body), nullptr);
    // With the clock stopped the fade cannot run out by itself, so an effect that is gone
    // afterwards was ended by the hiding.
    view->hide();
    EXPECT_EQ(body->graphicsEffect(), nullptr);

    // Hidden, or with Reduce Motion on, nothing moves.
    setup()->pressDefaultButton();
    // The view is still hidden during this change of stage.
    settle();
    EXPECT_EQ(entrance(named(QStringLiteral("stageBody"))), nullptr);
    view->show();
    // Set after the view was built, so the setting has to be read when a change happens. It lasts
    // to the end of the test.
    testing::ScopedEnvironment reduceMotion("QUILLFEN_REDUCE_MOTION", "1");
    // The view is visible again here, so Reduce Motion is the one reason left for the missing
    // entrance.
    named<QAbstractButton>(QStringLiteral("back"))->click();
    settle();
    EXPECT_EQ(entrance(named(QStringLiteral("stageBody"))), nullptr);
}

TEST_F(SetupViewTest, TheToursStepCardEasesInOnEveryChangeButTheFirst)
{
    StoppedAnimationClock animationClock;
    tour.setupStage.set(std::nullopt);
    tour.goToStep(DesktopTourStep::layout);
    settle();
    // This is the first step card of this view, and it still eases in, because the setup was on
    // show before it.
    QVariantAnimation* fade = entrance(view->stepCard());
    ASSERT_NE(fade, nullptr) << "the step card replaces the setup";
    EXPECT_EQ(fade->duration(), 180);
    fade->setCurrentTime(90);
    EXPECT_DOUBLE_EQ(fade->currentValue().toDouble(), 0.5);
    tour.goToStep(DesktopTourStep::presets);
    settle();
    ASSERT_NE(entrance(view->stepCard()), nullptr);

    // A new view shows its first card at once.
    DesktopTourView another(tour);
    another.resize(1000, 800);
    another.show();
    settle();
    ASSERT_NE(another.stepCard(), nullptr);
    // Under the stopped clock an entrance would still be waiting at its start, so null means that
    // none was begun and not that it has ended.
    EXPECT_EQ(entrance(another.stepCard()), nullptr);
}

TEST_F(SetupViewTest, EachRevealedRowDropsInWhileTheEarlierOnesStay)
{
    StoppedAnimationClock animationClock;
    tour.selectedModules.set({DesktopModule::notepad, DesktopModule::weather, DesktopModule::clock});
    tour.setupStage.set(DesktopSetupStage::keepAwake);
    settle();
    tour.applyPersonalization();
    // The rows go on appearing while the animation clock stands still, so their pace does not
    // depend on the animations.
    testing::runEventsWhile([&] { return setup()->revealed() < 1; });
    const auto rowOf = [&](int i) {
        // The row of the module at place i in the desktop's order, the order in which the rows are
        // revealed.
        return named(QStringLiteral("reviewRow.") + QLatin1String(rawValue(tour.orderedSelectedModules()[i]).data()));
    };
    // A QPointer turns null when its widget is deleted. If the row were made anew, the comparisons
    // below would fail instead of reading a dead pointer.
    QPointer<QWidget> first = rowOf(0);
    ASSERT_NE(first, nullptr);
    QVariantAnimation* drop = entrance(first);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->duration(), 220);
    drop->setCurrentTime(110);
    EXPECT_GT(drop->currentValue().toDouble(), 0.5) << "ease-out: more than half way at half the time";
    // Ended by hand, since the stopped clock would leave the first row in the middle of its
    // entrance. The second row's is left alone, so its effect is still there when it is checked.
    drop->setCurrentTime(220);
    testing::runEventsWhile([&] { return setup()->revealed() < 2; });
    EXPECT_EQ(rowOf(0), first.data()) << "the first row is not made anew";
    ASSERT_NE(rowOf(1), nullptr);
    EXPECT_EQ(first->graphicsEffect(), nullptr) << "its entrance has ended";
    EXPECT_NE(rowOf(1)->graphicsEffect(), nullptr) << "the second row drops in";
    // The check is repeated after the last row, because each reveal is another chance for the
    // earlier rows to be replaced.
    testing::runEventsWhile([&] { return !setup()->isReady(); });
    EXPECT_EQ(rowOf(0), first.data());
}

// The tour shows every step on one step card, kept from step to step: its title, message, chip, buttons
// and progress follow the step.
TEST_F(SetupViewTest, OneStepCardShowsEveryStep)
{
    tour.setupStage.set(std::nullopt);
    tour.goToStep(DesktopTourStep::layout);
    settle();
    // Turns null if the card is deleted, so the test would notice a card made anew for a later
    // step.
    const QPointer<QWidget> card = view->stepCard();
    ASSERT_NE(card, nullptr);
    // What the card must show for one step. The back button and the location chip share a flag
    // because they come and go together in the steps listed.
    struct Shown {
        DesktopTourStep step;
        const char* title;
        bool backAndChip;
        const char* forward;
        const char* progress;
    };
    // The order is chosen for the changes between them: the back button and the chip are shown,
    // hidden on the first step and shown again. The progress counts from one, so the raw values 2,
    // 0 and 8 read as steps 3, 1 and 9.
    const std::vector<Shown> steps{
        {DesktopTourStep::presets, "One desktop. Three ways.", true, "Next", "Step 3 of 9"},
        {DesktopTourStep::welcome, "Make room for your day.", false, "Show me around", "Step 1 of 9"},
        {DesktopTourStep::voice, "Say what you want to do.", true, "Go to my desktop", "Step 9 of 9"},
    };
    for (const Shown& shown : steps) {
        SCOPED_TRACE(shown.title);
        // The step is set directly and not through goToStep; the card has to follow the property
        // itself.
        tour.step.set(shown.step);
        settle();
        ASSERT_EQ(view->stepCard(), card.data()) << "the same card";
        EXPECT_EQ(named<QLabel>(QStringLiteral("stepTitle"), card)->text(), shown.title);
        EXPECT_EQ(
            named<QLabel>(QStringLiteral("stepMessage"), card)->text(), onboardingText(content(shown.step).message));
        EXPECT_EQ(named(QStringLiteral("locationHint"), card)->isVisibleTo(card), shown.backAndChip);
        EXPECT_EQ(named(QStringLiteral("back"), card)->isVisibleTo(card), shown.backAndChip);
        // The forward button and the progress are read by their accessible names, which is also
        // what a screen reader gets.
        EXPECT_EQ(named(QStringLiteral("forward"), card)->accessibleName(), shown.forward);
        EXPECT_EQ(named(QStringLiteral("progress"), card)->accessibleName(), shown.progress);
        for (const DesktopTourStep each : allDesktopTourSteps) {
            // There is a dot for each step, named by its raw value, and the current one is drawn
            // wide: on the presets step "dot2" is 18 wide and the other eight are 4.
            EXPECT_EQ(named(QStringLiteral("dot%1").arg(rawValue(each)), card)->width(), each == shown.step ? 18 : 4);
        }
    }
}

// Every step's location chip shows its whole text: on one line where the card has the room, wrapped
// inside the card where it has not, at Standard and Large text.
TEST_F(SetupViewTest, EveryLocationChipShowsItsWholeText)
{
    tour.setupStage.set(std::nullopt);
    settle();
    for (const AppFontSize size : {AppFontSize::standard, AppFontSize::large}) {
        QFont font = QApplication::font();
        // The font belongs to the whole application, so it is kept here and put back at the end of
        // the round. That also makes each size scale the original font and not the one already
        // enlarged.
        const QFont before = font;
        font.setPointSizeF(before.pointSizeF() * scale(size));
        QApplication::setFont(font);
        // The wide view and a narrow one, so that the same texts meet both a roomy and a tight
        // card.
        for (const int viewWidth : {1000, 470}) {
            view->resize(viewWidth, 800);
            for (const DesktopTourStep step : allDesktopTourSteps) {
                // The welcome step hides its chip, so there is nothing to measure.
                if (step == DesktopTourStep::welcome) {
                    continue;
                }
                SCOPED_TRACE("step " + std::to_string(rawValue(step)) + ", width " + std::to_string(viewWidth)
                    + ", scale " + std::to_string(scale(size)));
                tour.step.set(step);
                settle();
                QWidget* card = view->stepCard();
                ASSERT_NE(card, nullptr);
                auto* chip = named<QLabel>(QStringLiteral("locationHint"), card);
                ASSERT_NE(chip, nullptr);
                // The chip's box in the card's coordinates, where 0 is the card's left edge.
                const QRect inCard(chip->mapTo(card, QPoint(0, 0)), chip->size());
                EXPECT_GE(inCard.left(), 0);
                EXPECT_LE(inCard.right(), card->width()) << "the chip lies inside its card";
                // The width the text needs on a single line in the chip's own font, whether or not
                // it is wrapped now.
                const int words = chip->fontMetrics().horizontalAdvance(chip->text());
                // The padding of the chip's style: 16 points on each side.
                const int inside = chip->width() - 32;
                // Checked both ways: a wrapped chip must have had no room for one line, and a chip
                // on one line must have it. With a chip 232 wide there are 200 inside, so a text
                // of 210 has to wrap and one of 190 must not.
                if (chip->wordWrap()) {
                    EXPECT_GT(words, inside) << "wrapped only where one line does not fit";
                    // The height the label needs for all its lines at this width; anything less
                    // would hide part of the last one.
                    EXPECT_GE(chip->height(), chip->heightForWidth(chip->width())) << "a wrapped line is cut";
                } else {
                    EXPECT_LE(words, inside) << "cut: " << chip->text().toStdString();
                }
                // One step at one text size is kept as a picture, so the run leaves two files,
                // whose names end in 1000 and 470.
                if (step == DesktopTourStep::animation && size == AppFontSize::standard) {
                    const auto artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
                    std::filesystem::create_directories(artifacts);
                    const std::filesystem::path picture
                        = artifacts / ("tour-animation-step-" + std::to_string(viewWidth) + ".png");
                    // A picture taken during the entrance would show the card half faded, so the
                    // animation is set to its end first.
                    if (QVariantAnimation* easing = entrance(card)) {
                        easing->setCurrentTime(easing->duration()); // the card as it ends its entrance
                    }
                    EXPECT_TRUE(view->grab().save(QString::fromStdString(picture.string())));
                }
            }
        }
        QApplication::setFont(before);
    }
}

TEST(InstalledSize, TheBadgeShowsDecimalMegabytesInTheUsersLocale)
{
    // A megabyte is a million bytes here: 52,340,000 gives 52.3, where 1,048,576 bytes to the
    // megabyte would give 49.9. The German case differs in the decimal comma alone. 49,950 bytes
    // are 0.04995 and round down to 0.0, and a size that is not known gives a general sentence
    // without a number.
    const struct {
        std::optional<std::int64_t> bytes;
        QLocale locale;
        const char* text;
    } cases[] = {
        {52'340'000, QLocale(QLocale::English), "App size on this computer: 52.3 MB"},
        {52'340'000, QLocale(QLocale::German), "App size on this computer: 52,3 MB"},
        {49'950, QLocale(QLocale::English), "App size on this computer: 0.0 MB"},
        {std::nullopt, QLocale(QLocale::English), "A lightweight native computer app"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(installedSizeText(c.bytes, c.locale), c.text);
    }
}

} // namespace
} // namespace quillfen

// The setup's notes name what the program does here: no screen-recording permission, no touch.
TEST(DesktopSetupContent, ModuleNotesNameNoPermissionThisSystemDoesNotAsk)
{
    for (const auto module : quillfen::allDesktopModules()) {
        // Null means that the module has no note, as with the clock, and there is no text to
        // check.
        const char* note = quillfen::moduleNote(module);
        if (note == nullptr) {
            continue;
        }
        const std::string text = note;
        // The search is for the bare word in lower case, so longer words that contain it are
        // refused as well.
        EXPECT_EQ(text.find("screen"), std::string::npos) << text;
        // The capital and the space after it pick out the instruction at the start of a sentence
        // and leave words such as "Tape" alone.
        EXPECT_EQ(text.find("Tap "), std::string::npos) << text;
    }
    // Compares the characters and not the addresses of the two texts, and fails if there is no
    // note at all.
    EXPECT_STREQ(quillfen::moduleNote(quillfen::DesktopModule::audioVisualizer),
        "System audio visualization listens to the sound your computer plays; nothing is recorded.");
}
