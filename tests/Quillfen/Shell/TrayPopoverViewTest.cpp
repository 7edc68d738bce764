/*
 * Drives a popover view over a model from the shared fixture, mostly by clicking its buttons, and
 * reads the outcome from the view's texts, the model's values and the fixture's power backend. The
 * actions that would open windows or quit only write into the test's own list and counters. Time
 * is the fixture's clock, moved by hand. Most tests never show the view, while those about text
 * widths place it in a local window and must take it out again before that window is destroyed.
 * One test checks the minute arithmetic without a view.
 */
#include "Quillfen/Shell/Views/TrayPopoverView.h"
#include "Quillfen/Dashboard/Views/DesktopEllipsisLabel.h"
#include "Quillfen/Shell/ShellText.h"
#include "Quillfen/Shell/TrayPopoverSessionLength.h"
#include "Quillfen/Shell/Views/BatteryThermalCard.h"
#include "Quillfen/Shell/Views/ShellStyle.h"
#include "ShellTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace quillfen {
namespace {

using testing::ShellModelFixture;

// Each test gets a new model and a view built on it, so no choice or session carries over from
// another test.
class TrayPopoverViewTest : public ::testing::Test {
protected:
    TrayPopoverViewTest()
        : model(fixture.makeModel())
        , view(*model, actions())
    {
    }

    // Called while the members are being initialised. The callbacks only keep `this` and touch the
    // list and counters when a button is clicked.
    TrayPopoverActions actions()
    {
        TrayPopoverActions result;
        result.openWindow = [this](const QString& identifier) { openedWindows << identifier; };
        result.openSettings = [this] { ++settingsOpened; };
        result.terminate = [this] { ++terminated; };
        return result;
    }

    // The running session's length in minutes, or no value for a session without an end.
    std::optional<double> sessionMinutes() const
    {
        const auto& session = model->session.peek();
        EXPECT_TRUE(session.has_value());
        // An expectation does not stop the function, so a missing session is caught again here
        // before it is dereferenced. Comparing the empty result with a number fails, so a session
        // without an end cannot pass for a timed one.
        if (!session || !session->endsAt) {
            return std::nullopt;
        }
        // Both times are in seconds: an end 14400 seconds after the start gives 240 minutes.
        return (session->endsAt->sinceReference - session->startedAt.sinceReference) / 60.0;
    }

    // The order of the members matters: the view is built last from the model, and destroyed
    // first, while the model and the fixture still exist.
    ShellModelFixture fixture;
    std::unique_ptr<AppModel> model;
    QStringList openedWindows;
    int settingsOpened = 0;
    int terminated = 0;
    TrayPopoverView view;
};

TEST_F(TrayPopoverViewTest, StartsAtOneHourAndShowsThirtyMinutesForCustom)
{
    EXPECT_TRUE(view.segmentButton(SessionLengthChoice::oneHour)->isChecked());
    EXPECT_EQ(view.summaryText(), "1 hour");
    // isHidden tells whether the row itself was hidden. isVisible would be false for every widget
    // here, as the view is not shown.
    EXPECT_TRUE(view.customRow()->isHidden());
    view.segmentButton(SessionLengthChoice::custom)->click();
    EXPECT_FALSE(view.customRow()->isHidden());
    EXPECT_EQ(view.customDurationField()->text(), "30");
    EXPECT_EQ(view.summaryText(), "30 minutes");
    view.segmentButton(SessionLengthChoice::indefinitely)->click();
    EXPECT_EQ(view.summaryText(), "No limit");
    view.segmentButton(SessionLengthChoice::custom)->click();
    EXPECT_EQ(view.summaryText(), "30 minutes"); // the custom value and unit survive switching
}

// Four hours are 4 × 60 = 240 minutes. The backend must hold something as well, so a session that
// exists only in the model does not pass.
TEST_F(TrayPopoverViewTest, StartButtonStartsTheChosenLength)
{
    view.segmentButton(SessionLengthChoice::fourHours)->click();
    view.startButton()->click();
    ASSERT_TRUE(model->isSessionActive());
    EXPECT_EQ(sessionMinutes(), 240.0);
    EXPECT_TRUE(view.showsRunningSession());
    EXPECT_EQ(view.headerStatusText(), "Keep-awake session active");
    EXPECT_FALSE(fixture.powerBackend->held.empty());
}

TEST_F(TrayPopoverViewTest, NoLimitStartsASessionWithoutAnEnd)
{
    view.segmentButton(SessionLengthChoice::indefinitely)->click();
    view.startButton()->click();
    ASSERT_TRUE(model->isSessionActive());
    EXPECT_FALSE(model->session.peek()->endsAt.has_value());
    EXPECT_EQ(view.remainingText(), "Running indefinitely");
    EXPECT_TRUE(view.endTimeText().isEmpty());
}

// One typed text with its unit and the outcome. A null summary means the text depends on the
// locale and is built in the test.
struct CustomCase {
    const char* typed;
    CustomUnit unit;
    double expectedMinutes;
    const char* expectedSummary;
};

// Joins the view fixture with a parameter, so each case types into a field that still holds its
// first value of 30.
class CustomLengthTest : public TrayPopoverViewTest, public ::testing::WithParamInterface<CustomCase> { };

TEST_P(CustomLengthTest, StartsTheClampedCustomLength)
{
    const CustomCase& c = GetParam();
    view.segmentButton(SessionLengthChoice::custom)->click();
    view.setCustomUnit(c.unit);
    view.enterCustomDuration(QString::fromUtf8(c.typed));
    // The largest 64-bit number is written with the default locale's digit grouping, so it is
    // formatted at run time instead of being spelled out in the table.
    const QString summary = c.expectedSummary != nullptr
        ? QString::fromUtf8(c.expectedSummary)
        : QLocale().toString(qlonglong(std::numeric_limits<std::int64_t>::max())) + " hours";
    EXPECT_EQ(view.summaryText(), summary);
    view.startButton()->click();
    ASSERT_TRUE(model->isSessionActive());
    // The summary and the session are checked apart because they can differ: the summary shows the
    // number as entered, the session its bounded length.
    EXPECT_EQ(sessionMinutes(), c.expectedMinutes);
}

// Numbers below one are raised to one of the chosen unit, so 0 gives 1 minute or 60 minutes, and
// -5 minutes gives 1. The tests are named by index, because the typed texts hold characters that a
// test name may not have.
INSTANTIATE_TEST_SUITE_P(Lengths, CustomLengthTest,
    ::testing::Values(CustomCase{"0", CustomUnit::minutes, 1, "1 minutes"},
        CustomCase{"0", CustomUnit::hours, 60, "1 hours"}, CustomCase{"-5", CustomUnit::minutes, 1, "1 minutes"},
        CustomCase{"2", CustomUnit::hours, 120, "2 hours"}, CustomCase{"2", CustomUnit::minutes, 2, "2 minutes"},
        // Empty or unreadable input keeps the value the field had (30).
        CustomCase{"", CustomUnit::minutes, 30, "30 minutes"}, CustomCase{"abc", CustomUnit::minutes, 30, "30 minutes"},
        // Beyond the 64-bit range: unreadable, kept.
        CustomCase{"99999999999999999999999", CustomUnit::minutes, 30, "30 minutes"},
        // Huge but readable: the session is bounded to the longest the model takes.
        CustomCase{"9223372036854775807", CustomUnit::hours, 2147483647.0, nullptr}),
    [](const ::testing::TestParamInfo<CustomCase>& param) { return "case" + std::to_string(param.index); });

// The largest count of hours times 60 does not fit in 64 bits, so the bound has to be applied
// before multiplying. The smallest count is raised to 1 hour, 60 minutes. The last case is the
// largest whole number of hours under the maximum: 2147483647 / 60 is 35791394, which gives
// 2147483640 minutes and is not cut.
TEST(TrayPopoverSessionLengthTest, BoundsTheMinuteCountWithoutOverflow)
{
    TrayPopoverSessionLength length;
    length.sessionLength = SessionLengthChoice::custom;
    length.customUnit = CustomUnit::hours;
    length.customDuration = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(length.startMinutes(), TrayPopoverSessionLength::maximumMinutes);
    length.customDuration = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(length.startMinutes(), 60);
    length.customDuration = TrayPopoverSessionLength::maximumMinutes / 60;
    EXPECT_EQ(length.startMinutes(), TrayPopoverSessionLength::maximumMinutes / 60 * 60);
}

// Each button adds to the present end: 10 + 60 = 70, then 70 + 30 = 100. The result does not start
// again from the button's own length.
TEST_F(TrayPopoverViewTest, ExtendButtonsMoveTheEnd)
{
    view.segmentButton(SessionLengthChoice::custom)->click();
    view.enterCustomDuration("10");
    view.startButton()->click();
    ASSERT_EQ(sessionMinutes(), 10.0);
    view.extendHourButton()->click();
    EXPECT_EQ(sessionMinutes(), 70.0);
    view.extendHalfHourButton()->click();
    EXPECT_EQ(sessionMinutes(), 100.0);
}

TEST_F(TrayPopoverViewTest, ExtendingASessionWithoutAnEndGivesItOne)
{
    view.segmentButton(SessionLengthChoice::indefinitely)->click();
    view.startButton()->click();
    view.extendHalfHourButton()->click();
    const auto& session = model->session.peek();
    ASSERT_TRUE(session && session->endsAt);
    // Without an end to move, the half hour is counted from the model's present time: 30 × 60 =
    // 1800 seconds.
    EXPECT_EQ(session->endsAt->sinceReference - model->now.peek().sinceReference, 1800.0);
}

TEST_F(TrayPopoverViewTest, EndButtonReleasesThePowerStateAndEndsTheSession)
{
    // No length is chosen, so this starts the default hour.
    view.startButton()->click();
    ASSERT_TRUE(model->isSessionActive());
    view.endButton()->click();
    EXPECT_FALSE(model->isSessionActive());
    EXPECT_TRUE(fixture.powerBackend->held.empty());
    EXPECT_FALSE(view.showsRunningSession());
    EXPECT_EQ(view.headerStatusText(), "No keep-awake session active");
}

// Counts the style changes (a style sheet set again) of the widgets it watches.
class StyleChangeCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange) {
            ++count;
        }
        // The base class returns false, so the event still reaches the widget and counting does
        // not change what it does.
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(TrayPopoverViewTest, ClockTicksChangeOnlyTheSessionTimesAndSetNoStyleSheet)
{
    StyleChangeCounter styles;
    // The search goes through the whole tree under the view, but only over widgets that exist now.
    // Qt drops a filter when the filter object is destroyed, so the counter may go before the
    // view.
    QList<QWidget*> watched = view.findChildren<QWidget*>();
    for (QWidget* widget : watched) {
        widget->installEventFilter(&styles);
    }
    // Without a session, ticks change nothing at all.
    for (int i = 0; i < 5; ++i) {
        // Without a session the clock alone is not relied on to move the model's time, so the test
        // sets it too. During the session below, advancing the clock is enough.
        fixture.clock->advance(std::chrono::seconds(1));
        model->now.set(fixture.clock->now());
    }
    EXPECT_EQ(styles.count, 0);

    view.segmentButton(SessionLengthChoice::oneHour)->click();
    view.startButton()->click();
    ASSERT_TRUE(view.showsRunningSession());
    EXPECT_EQ(view.remainingText(), "1h");
    // Starting a session does restyle some widgets, so the ticks are measured from this count and
    // not from zero.
    const int afterStart = styles.count;
    EXPECT_GT(afterStart, 0) << "the dot and the accent follow the session";
    fixture.clock->advance(std::chrono::seconds(60));
    // Of 60 minutes, 60 seconds are gone, which leaves 59 minutes and changes the form from hours
    // to minutes.
    EXPECT_EQ(view.remainingText(), "59m") << "the session's clock moves the remaining time";
    EXPECT_EQ(styles.count, afterStart);

    model->halvaneThemeColor.set(*HalvaneThemeColor::fromColor(QColor(255, 45, 85)));
    EXPECT_GT(styles.count, afterStart) << "a new theme colour is a new style";
}

// The switches write the model's defaults, and the session started afterwards must report those
// same values, here the opposite of each other so that a swap would show.
TEST_F(TrayPopoverViewTest, RunningSessionShowsTheOptionsItWasStartedWith)
{
    view.closedLidSwitch()->setChecked(false);
    view.displaySleepSwitch()->setChecked(true);
    EXPECT_FALSE(model->closedLidByDefault.peek());
    EXPECT_TRUE(model->allowsDisplaySleepByDefault.peek());
    view.startButton()->click();
    EXPECT_EQ(view.sessionOptionTexts(), QStringList({"Keep running with lid closed: Off", "Allow display sleep: On"}));
}

// Under a desktop that prefers dark the popover is dark, as the dashboard's cards are, with its texts in
// the dark ground's ink; back to light, it takes the application's palette again.
TEST_F(TrayPopoverViewTest, ThePopoverFollowsTheDesktopsDarkAppearance)
{
    // Finds the caption by its translated text each time it is asked. The cast on the null gives
    // both returns the same type, which the lambda needs.
    const auto caption = [&] {
        for (QLabel* label : view.findChildren<QLabel*>()) {
            if (label->text() == shellText("Prevent system sleep for a chosen amount of time.")) {
                return label;
            }
        }
        return static_cast<QLabel*>(nullptr);
    };
    ASSERT_NE(caption(), nullptr);
    // The view is not shown, so nothing else gives it its natural size before the pictures are
    // taken.
    view.resize(view.sizeHint());
    model->usesDarkDesktopAppearance.set(true);
    QCoreApplication::processEvents();
    // Lightness runs from 0 to 255. The limits of 60 for the ground and 200 for the ink leave room
    // for a change of shade but not for a mix-up of dark and light.
    EXPECT_LT(view.palette().color(QPalette::Window).lightness(), 60) << "a dark ground";
    EXPECT_TRUE(view.autoFillBackground());
    const QColor ink = caption()->palette().color(QPalette::WindowText);
    EXPECT_GT(ink.lightness(), 200) << "the caption in the dark ground's ink";
    EXPECT_NEAR(ink.alphaF(), 0.55, 0.01);
    auto* history = view.findChild<QPushButton*>(QStringLiteral("temperatureHistory"));
    ASSERT_NE(history, nullptr);
    // A style sheet holds its colour as text and does not follow the palette by itself, so it must
    // have been written again. HexRgb leaves the alpha out of the comparison.
    EXPECT_TRUE(history->styleSheet().contains(view.palette().color(QPalette::WindowText).name(QColor::HexRgb)))
        << "the button's words in the dark ground's ink: " << history->styleSheet().toStdString();
    const auto artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    EXPECT_TRUE(view.grab().save(QString::fromStdString((artifacts / "tray-popover-dark.png").string())));

    model->usesDarkDesktopAppearance.set(false);
    QCoreApplication::processEvents();
    // Compared with the application's palette and not with a fixed colour, as the light ground
    // depends on the style in use.
    EXPECT_EQ(view.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    EXPECT_LT(caption()->palette().color(QPalette::WindowText).lightness(), 100) << "the light ground's ink";
    EXPECT_TRUE(view.grab().save(QString::fromStdString((artifacts / "tray-popover-light.png").string())));
}

TEST_F(TrayPopoverViewTest, FooterActions)
{
    // The starting state is read rather than assumed, so the expectations hold whichever way the
    // panel begins.
    const bool shown = model->showsDesktopTemperaturePanel.peek();
    EXPECT_EQ(view.monitorButton()->text(), shown ? "Hide Monitor" : "Show Monitor");
    view.monitorButton()->click();
    EXPECT_EQ(model->showsDesktopTemperaturePanel.peek(), !shown);
    EXPECT_EQ(view.monitorButton()->text(), shown ? "Show Monitor" : "Hide Monitor");
    model->showsDesktopTemperaturePanel.set(shown); // changed elsewhere: the label follows
    EXPECT_EQ(view.monitorButton()->text(), shown ? "Hide Monitor" : "Show Monitor");

    // The button shows its symbol before its words: an eye, struck through while the dashboard shows. Read
    // from the button as drawn, against the same button without a symbol, and from the two symbols drawn.
    const auto drawn = [&] {
        // Polishing applies the style before the first picture, so that a later difference comes
        // from the symbol alone.
        view.monitorButton()->ensurePolished();
        return view.monitorButton()->grab().toImage();
    };
    const QImage withSymbol = drawn();
    const QIcon symbol = view.monitorButton()->icon();
    ASSERT_FALSE(symbol.isNull());
    // The symbol is taken off for one picture and put back, because the comparison of the two
    // symbols below needs the button as it was.
    view.monitorButton()->setIcon(QIcon());
    EXPECT_NE(drawn(), withSymbol) << "the symbol is drawn";
    view.monitorButton()->setIcon(symbol);
    const QSize side = view.monitorButton()->iconSize();
    const QImage first = symbol.pixmap(side).toImage();
    view.monitorButton()->click();
    const QImage second = view.monitorButton()->icon().pixmap(side).toImage();
    EXPECT_NE(first, second) << "eye and eye.slash";
    // The click has switched the panel, so the second symbol belongs to the present state. If the
    // panel shows now, the second is the struck one, otherwise the first.
    const QImage struck = model->showsDesktopTemperaturePanel.peek() ? second : first;
    const QImage open = model->showsDesktopTemperaturePanel.peek() ? first : second;
    // The slash reaches the top left corner, where the open eye is clear.
    const QPoint corner(side.width() * 18 / 100, side.height() * 16 / 100);
    // The place is a share of the icon's size in whole numbers: for a side of 16 it is 16 × 18 /
    // 100 = 2 across and 16 × 16 / 100 = 2 down.
    EXPECT_GT(qAlpha(struck.pixel(corner)), 0);
    EXPECT_EQ(qAlpha(open.pixel(corner)), 0);
    view.monitorButton()->click();

    view.settingsButton()->click();
    EXPECT_EQ(settingsOpened, 1);
    view.batteryCard()->historyButton()->click();
    EXPECT_EQ(openedWindows, QStringList{"temperature-history"});
    view.aiMemoryButton()->click();
    // The list grows with each action, so it also proves that the earlier button was not answered
    // twice.
    EXPECT_EQ(openedWindows, (QStringList{"temperature-history", "ai-memory"}));

    // A session is started first, so that quitting has something to end.
    view.startButton()->click();
    view.quitButton()->click();
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(model->isSessionActive()); // the model prepared for termination first
}

TEST_F(TrayPopoverViewTest, ErrorMessageIsAnAlertThatClearsItWhenDismissed)
{
    view.show();
    // There is no alert object while the model has no message, so null is the resting state.
    EXPECT_EQ(view.errorAlert(), nullptr);
    model->errorMessage.set(std::string("The power state could not be changed."));
    QMessageBox* alert = view.errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Zentrova");
    EXPECT_EQ(alert->text(), "The power state could not be changed.");
    // The pointer is not used after the click, since dismissing ends the alert. The view is asked
    // again instead.
    alert->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(model->errorMessage.peek().has_value());
    EXPECT_EQ(view.errorAlert(), nullptr);

    // Closing the alert any other way clears the message too.
    model->errorMessage.set(std::string("Again"));
    ASSERT_NE(view.errorAlert(), nullptr);
    // reject is what a dialog does on Escape, so this takes a path without the OK button.
    view.errorAlert()->reject();
    EXPECT_FALSE(model->errorMessage.peek().has_value());
}

TEST_F(TrayPopoverViewTest, FailedStartShowsTheFailureAndLeavesNoSession)
{
    view.show();
    // The failure is queued before the click, so the start that follows meets it in the backend.
    fixture.powerBackend->createStatuses.push_back(PowerStatus::error);
    view.startButton()->click();
    EXPECT_FALSE(model->isSessionActive());
    ASSERT_NE(view.errorAlert(), nullptr);
    EXPECT_FALSE(view.errorAlert()->text().isEmpty());
}

TEST_F(TrayPopoverViewTest, AppFontSizeRescalesFixedSizeText)
{
    applyAppFontSize(view, AppFontSize::standard);
    // The button's title is a label inside it, so the font is read there and not from the button.
    // The factor is relative to the standard size: 10 points would become 13.6.
    const double standard = view.startButton()->findChild<QLabel*>()->font().pointSizeF();
    applyAppFontSize(view, AppFontSize::extraLarge);
    EXPECT_DOUBLE_EQ(view.startButton()->findChild<QLabel*>()->font().pointSizeF(), standard * 1.36);
}

TEST_F(TrayPopoverViewTest, EveryTextSizeShowsWholeWords)
{
    // As in the main window: the window follows its content's size.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Keeps the window at its layout's size hint, so larger text has to widen the window instead
    // of being squeezed into the old width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The window becomes the view's parent and would delete it, although it is a member of the
    // fixture.
    view.setParent(&window);
    layout->addWidget(&view);
    window.show();
    for (const AppFontSize size : allAppFontSizes) {
        SCOPED_TRACE(displayName(size).toStdString());
        model->appFontSize = size;
        applyAppFontSize(view, size);
        // A layout change can post further events, so several rounds let the sizes settle before
        // the words are measured.
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::processEvents();
        }
        testing::expectWholeWords(window);
    }
    // Must come before the window is destroyed, or the view would be destroyed twice. For the same
    // reason nothing above may return early.
    view.setParent(nullptr);
}

TEST_F(TrayPopoverViewTest, TheStartButtonShowsItsWholeTitleBesideEveryLength)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    view.setParent(&window);
    layout->addWidget(&view);
    window.show();
    // Keeps the present default locale. The default is shared by the whole process, so leaving it
    // changed would alter the number texts of later tests.
    const QLocale before;
    for (const char* locale : {"C", "de_DE", "fr_FR"}) {
        // The locale changes how the minutes are written, and with that the width beside the
        // button: 1440 has no separator in C, but is 1.440 in German.
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const AppFontSize size : {AppFontSize::standard, AppFontSize::large}) {
            applyAppFontSize(view, size);
            // The longest lengths: no limit, and the most minutes a custom length takes.
            for (const SessionLengthChoice choice : {SessionLengthChoice::indefinitely, SessionLengthChoice::custom}) {
                view.setSessionLength(choice);
                if (choice == SessionLengthChoice::custom) {
                    view.enterCustomDuration(QStringLiteral("1440"));
                }
                for (int round = 0; round < 5; ++round) {
                    QCoreApplication::processEvents();
                }
                SCOPED_TRACE(std::string(locale) + ", " + displayName(size).toStdString() + ", "
                    + view.summaryText().toStdString());
                const QLabel* title = view.startTitle();
                // Two checks, as a title can be cut in two ways: shortened in its shown text, or
                // complete but wider than its label.
                EXPECT_EQ(shownLabelText(*title), title->text()) << "the title is cut";
                EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
            }
        }
    }
    QLocale::setDefault(before);
    // Gives the view back to the fixture before the local window goes, as in the test above.
    view.setParent(nullptr);
}

} // namespace
} // namespace quillfen
