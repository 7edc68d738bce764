/*
 * Checks the calculator card, the battery temperature card and the keep-awake section by changing
 * an AppModel and reading back what the widgets show. A typical test builds the fixture,
 * constructs a widget on its model, sets model members, and then queries texts, colours, geometry
 * or timers. Events are processed only where showing, layout or painting has to happen first, so
 * elsewhere a widget must already be up to date when the model's setter returns. The fixture is
 * declared before the widgets, so it outlives them.
 */
#include "SystemCardsTestModel.h"

#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/SystemCards/Views/BatteryTemperatureCard.h"
#include "Quillfen/SystemCards/Views/DesktopCalculatorModule.h"
#include "Quillfen/SystemCards/Views/KeepAwakeSessionSection.h"
#include "Quillfen/SystemCards/Views/SystemCardStyle.h"
#include "Quillfen/SystemCards/Views/SystemCardsRegistration.h"

#include <QFontInfo>
#include <QLocale>
#include <QPaintEvent>
#include <QRegion>
#include <QTime>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace quillfen {
namespace systemcardsviewstest {

using systemcardstesting::processEvents;
using systemcardstesting::SystemCardsTestModel;

// A calculator card laid out at the dashboard's card width.
struct CalculatorFixture : SystemCardsTestModel {
    // The base class is constructed first, so `model` already exists when the card is built on it.
    explicit CalculatorFixture(double fontScale = 1.0)
        : card(std::make_unique<DesktopCalculatorModule>(
            *model, DesktopDashboardPalette::darkWallpaper(), fontScale, nullptr))
    {
        card->resize(330, 232);
        card->show();
        processEvents();
    }

    void press(const QString& key)
    {
        // Keys are looked up by name, such as "Add" or "Divide", not by the symbol they show. The
        // ASSERT below leaves only this helper when a key is missing; the calling test goes on
        // with its next key.
        CalculatorKey* found = card->key(key);
        ASSERT_NE(found, nullptr) << key.toStdString();
        found->click();
    }

    QString display() const { return card->displayLines()->displayText(); }
    QString expression() const { return card->displayLines()->expressionText(); }

    // As a member of the derived struct, the card is destroyed before the base destructor resets
    // the model it was built on.
    std::unique_ptr<DesktopCalculatorModule> card;
};

TEST(DesktopCalculatorModule, KeysApplyTheirOperationsToTheModel)
{
    CalculatorFixture f;
    // Five rows of four cells make 20, and "0" takes two of them, which leaves 19 keys.
    ASSERT_EQ(f.card->keys().size(), 19u);
    for (const CalculatorKey* key : f.card->keys()) {
        EXPECT_EQ(key->focusPolicy(), Qt::NoFocus);
    }
    // An empty expression keeps its line as a blank one.
    EXPECT_EQ(f.expression(), " ");
    EXPECT_EQ(f.display(), "0");
    // Operations apply in the order they are pressed, without precedence: Multiply first completes
    // 12 + 3 = 15, then 15 × 2 gives 30. With precedence the result would be 18. The expression
    // line therefore starts from 15.
    for (const char* key : {"1", "2", "Add", "3", "Multiply", "2", "Equals"}) {
        f.press(QString::fromUtf8(key));
    }
    EXPECT_EQ(f.display(), "30");
    EXPECT_EQ(f.expression(), "15 \u00D7 2 =");
    EXPECT_EQ(f.model->calculator.peek().display, "30");
    // Continues from the result on display: 30 becomes -30, and subtracting 4.5 gives -34.5.
    for (const char* key : {"Change sign", "Subtract", "4", "Decimal point", "5", "Equals"}) {
        f.press(QString::fromUtf8(key));
    }
    EXPECT_EQ(f.display(), "-34.5");
    // Percent acts on the -34.5 left by the previous step. Whatever it yields, the division by
    // zero replaces the display with the error.
    for (const char* key : {"%", "Divide", "0", "Equals"}) {
        f.press(QString::fromUtf8(key));
    }
    EXPECT_EQ(f.display(), "Error");
    EXPECT_EQ(f.expression(), "Cannot divide by zero");
    // In the error state percent, sign and equals change nothing; AC leaves it.
    for (const char* key : {"%", "Change sign", "Equals"}) {
        // Checked after each key rather than once at the end, so a key that left the error state
        // could not be hidden by a later one.
        f.press(QString::fromUtf8(key));
        EXPECT_EQ(f.display(), "Error");
    }
    f.press("AC");
    EXPECT_EQ(f.display(), "0");
    EXPECT_EQ(f.expression(), " ");

    // A change made elsewhere (the assistant's commands) shows at once.
    CalculatorState state;
    state.display = "42";
    state.expression = "40 +";
    // No events are processed before the checks, so the card's texts have to be current as soon as
    // this call returns.
    f.model->calculator.set(state);
    EXPECT_EQ(f.display(), "42");
    EXPECT_EQ(f.expression(), "40 +");
}

TEST(DesktopCalculatorModule, KeypadIsAGridOfFiveRowsAndFourColumns)
{
    CalculatorFixture f;
    const QRect seven = f.card->key("7")->geometry();
    const QRect eight = f.card->key("8")->geometry();
    const QRect zero = f.card->key("0")->geometry();
    const QRect point = f.card->key("Decimal point")->geometry();
    const QRect clear = f.card->key("AC")->geometry();
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1. A key from 0 to 9
    // followed by one starting at 16 has 16 - 9 - 1 = 6 free pixels between them. The vertical
    // check with bottom() works the same way.
    EXPECT_EQ(eight.left() - seven.right() - 1, 6);
    EXPECT_EQ(f.card->key("4")->geometry().top() - seven.bottom() - 1, 6);
    // Five rows of 30 and four gaps of 6 take 174 of the card's 232 pixels, which leaves 58 for
    // the display lines and the spacing around them.
    EXPECT_EQ(seven.height(), 30);
    // "0" spans two cells and the gap between them.
    EXPECT_EQ(zero.left(), seven.left());
    EXPECT_EQ(zero.right(), eight.right());
    EXPECT_EQ(point.left(), f.card->key("9")->geometry().left());
    EXPECT_EQ(f.card->key("Equals")->geometry().left(), f.card->key("Add")->geometry().left());
    // The whole card stays inside its height at the standard size.
    EXPECT_LE(zero.bottom(), 232);
    EXPECT_GT(clear.top(), f.card->displayLines()->geometry().bottom());
    // The shown signs are typographic ones: the minus is U+2212, not the ASCII hyphen, so
    // comparing with "-" would fail.
    EXPECT_EQ(f.card->key("Divide")->text(), "\u00F7");
    EXPECT_EQ(f.card->key("Subtract")->text(), "\u2212");
    EXPECT_EQ(f.card->key("Change sign")->text(), "\u00B1");
}

TEST(DesktopCalculatorModule, SizesFollowTheAppFontSize)
{
    struct Case {
        double scale;
        int keyHeight;
        int displayFont;
        double cardHeight;
    };
    // Key heights and display fonts are 30 times the scale, rounded to the nearest pixel: 26.4
    // gives 26, 35.4 gives 35 and 40.8 gives 41. The card height is 252 times the scale and stays
    // unrounded, as in 252 × 1.18 = 297.36.
    for (const Case& c :
        {Case{0.88, 26, 26, 221.76}, Case{1.0, 30, 30, 252}, Case{1.18, 35, 35, 297.36}, Case{1.36, 41, 41, 342.72}}) {
        CalculatorFixture f(c.scale);
        EXPECT_EQ(f.card->key("5")->height(), c.keyHeight) << c.scale;
        EXPECT_EQ(f.card->displayLines()->displayFont().pixelSize(), c.displayFont) << c.scale;
        EXPECT_DOUBLE_EQ(DesktopCalculatorModule::cardHeight(c.scale), c.cardHeight);
        // Operation labels scale from 12 and function labels from 10, each rounded by itself. At
        // 1.36 they are 16.32, so 16, and 13.6, so 14.
        EXPECT_EQ(f.card->key("Add")->labelFont().pixelSize(), static_cast<int>(std::lround(12 * c.scale)));
        EXPECT_EQ(f.card->key("AC")->labelFont().pixelSize(), static_cast<int>(std::lround(10 * c.scale)));
        // The keypad stays inside the card below its title row, whose share of the card does not change.
        const int content = static_cast<int>(std::floor(c.cardHeight * 232 / 252));
        // The height available is rounded down while key heights may round up, so large scales are
        // the tight case. At 1.36 the content is 315 pixels high and the five rows alone take 5 ×
        // 41 = 205.
        f.card->resize(330, content);
        processEvents();
        EXPECT_LE(f.card->key("0")->geometry().bottom(), content) << c.scale;
    }
}

TEST(DesktopCalculatorModule, LongDisplaysShrinkBeforeTheyAreCut)
{
    CalculatorFixture f;
    CalculatorDisplayLines* lines = f.card->displayLines();
    // Size and position are taken before any narrowing, as the reference for the later
    // comparisons.
    const int full = lines->displayFont().pixelSize();
    const QRectF displayLine = lines->displayRect();

    CalculatorState state;
    state.display = "-1234567890.12";
    f.model->calculator.set(state);
    // Starts as true so that the check for false proves the call wrote to it.
    bool elided = true;
    EXPECT_EQ(lines->fittedDisplayFont(&elided).pixelSize(), full);
    EXPECT_FALSE(elided);

    // Narrower, the same text shrinks but stays whole; the expression line does not move the display.
    f.card->resize(180, 232);
    processEvents();
    const int shrunk = lines->fittedDisplayFont(&elided).pixelSize();
    EXPECT_LT(shrunk, full);
    // The smallest size allowed is 0.48 of the full one, rounded up: for 30 pixels that is 14.4,
    // so 15. This width has to be met by a size from 15 to 29.
    EXPECT_GE(shrunk, static_cast<int>(std::ceil(full * 0.48)));
    EXPECT_FALSE(elided);
    // Measured with the card's own advance function, because its digits are laid out at one common
    // width and plain font metrics could give another result.
    EXPECT_LE(CalculatorDisplayLines::displayAdvance(lines->fittedDisplayFont(), lines->displayText()),
        lines->displayRect().width());
    // Only the top is compared, since the resize has changed the width.
    EXPECT_EQ(lines->displayRect().top(), displayLine.top());

    // Too narrow even at 0.48 of the size: cut short.
    f.card->resize(90, 232);
    processEvents();
    // The font stops at 15 of 30 pixels, and what still does not fit is removed from the text. The
    // flag was false after the previous step, so this call must have set it.
    EXPECT_EQ(lines->fittedDisplayFont(&elided).pixelSize(), static_cast<int>(std::ceil(full * 0.48)));
    EXPECT_TRUE(elided);
}

// The display line is in the rounded face (Quicksand on Linux), light, at the display size; its digits
// take one width each, so that 1111 and 8888 are as wide and a number keeps its place as it changes.
TEST(DesktopCalculatorModule, TheDisplayLineIsRoundedWithDigitsOfOneWidth)
{
    for (const double scale : {1.0, 1.36}) {
        CalculatorFixture f(scale);
        const QFont font = f.card->displayLines()->displayFont();
        // QFontInfo names the face that was really matched, while QFont::family() would only
        // repeat the request. The check therefore fails if the font is not available and another
        // one stands in.
        EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Quicksand"));
        EXPECT_EQ(font.weight(), QFont::Light);
        EXPECT_EQ(font.pixelSize(), static_cast<int>(std::lround(30 * scale)));
        EXPECT_DOUBLE_EQ(CalculatorDisplayLines::displayAdvance(font, QStringLiteral("1111")),
            CalculatorDisplayLines::displayAdvance(font, QStringLiteral("8888")));
        // Between the digits, the point and the sign keep their own widths.
        EXPECT_LT(CalculatorDisplayLines::displayAdvance(font, QStringLiteral("1.1")),
            CalculatorDisplayLines::displayAdvance(font, QStringLiteral("111")));
    }
}

TEST(DesktopCalculatorModule, OperationKeysFollowTheThemeColour)
{
    CalculatorFixture f;
    f.model->halvaneThemeColor.set(HalvaneThemeColor{1, 0, 0});
    // These pointers are kept across the theme change below, so the existing keys must be
    // recoloured, not replaced.
    CalculatorKey* add = f.card->key("Add");
    CalculatorKey* equals = f.card->key("Equals");
    CalculatorKey* digit = f.card->key("5");
    CalculatorKey* function = f.card->key("AC");
    EXPECT_EQ(add->labelColor(), QColor::fromRgbF(1, 0, 0, 1));
    // The tolerance is slightly more than half of 1/255, so an alpha rounded to eight bits still
    // passes: 0.09 becomes 23/255, about 0.0902.
    EXPECT_NEAR(add->fillColor().alphaF(), 0.09, 0.002);
    EXPECT_NEAR(equals->fillColor().alphaF(), 0.16, 0.002);
    f.model->halvaneThemeColor.set(HalvaneThemeColor{0, 0, 1});
    // rgb() leaves the alpha out, which lets the translucent fill of Equals be compared with
    // opaque blue.
    EXPECT_EQ(add->labelColor().rgb(), QColor(Qt::blue).rgb());
    EXPECT_EQ(equals->fillColor().rgb(), QColor(Qt::blue).rgb());
    // Digit and function keys use the palette's ink.
    EXPECT_EQ(digit->labelColor().rgb(), DesktopDashboardPalette::darkWallpaper().ink.rgb());
    EXPECT_NEAR(digit->labelColor().alphaF(), 0.82, 0.002);
    EXPECT_NEAR(digit->fillColor().alphaF(), 0.045, 0.002);
    EXPECT_NEAR(function->labelColor().alphaF(), 0.62, 0.002);
    EXPECT_NEAR(function->fillColor().alphaF(), 0.075, 0.002);
}

TEST(SystemCardsRegistration, TheDashboardMakesTheCalculatorAndTemperatureCards)
{
    SystemCardsTestModel f;
    // Must come before makeDesktopModuleContent, which is expected to find both cards by their
    // module.
    registerCalculatorAndTemperatureCards();
    // Declared after the fixture, so the cards parented to it are destroyed while the model still
    // exists.
    QWidget parent;
    const DesktopModuleContentContext context{*f.model, DesktopDashboardPalette::lightWallpaper(), 1.18};
    auto* calculator
        = dynamic_cast<DesktopCalculatorModule*>(makeDesktopModuleContent(DesktopModule::calculator, context, &parent));
    ASSERT_NE(calculator, nullptr);
    EXPECT_EQ(calculator->key("1")->labelColor().rgb(), DesktopDashboardPalette::lightWallpaper().ink.rgb());
    // Shows that the context's scale reaches the card: 30 × 1.18 = 35.4, rounded to 35.
    EXPECT_EQ(calculator->key("1")->height(), 35);
    EXPECT_NE(
        dynamic_cast<BatteryTemperatureCard*>(makeDesktopModuleContent(DesktopModule::temperature, context, &parent)),
        nullptr);
}

TEST(BatteryTemperatureCard, FollowsTheModelsSamples)
{
    SystemCardsTestModel f;
    AppModel& model = *f.model;
    // The fixture has already run the model's start-up work, so anything that left in these
    // members is cleared before the card is built.
    model.latestSample.set(std::nullopt);
    model.samples.set(TemperatureHistory{});
    model.now.set(Date::fromReference(800000000));
    BatteryTemperatureCard card(model, 1.0, nullptr);
    card.resize(330, card.sizeHint().height());
    EXPECT_EQ(card.state().latestTemperatureText, "\u2014");
    EXPECT_FALSE(card.state().showsGraph());
    // Computed with the card's own formatter, so the expectation holds in any time zone and
    // locale.
    const QString hourAgo = BatteryTemperatureCard::graphTimeText(Date::fromReference(800000000 - 3600));
    EXPECT_EQ(card.footerTexts(),
        (QStringList{hourAgo, "1 HOUR", BatteryTemperatureCard::graphTimeText(Date::fromReference(800000000))}));
    // Without samples the footer's hour follows the clock.
    model.now.set(Date::fromReference(800000000 + 60));
    EXPECT_EQ(card.state().rangeEnd, Date::fromReference(800000000 + 60));

    const Date t = Date::fromReference(800000000);
    model.samples.set(systemcardstesting::temperatureHistory(
        {systemcardstesting::batteryReading(t - 300, 30.0), systemcardstesting::batteryReading(t, 30.5)}));
    model.latestSample.set(systemcardstesting::batteryReading(t, 30.5));
    EXPECT_EQ(card.state().latestTemperatureText, "30.5");
    // Half a degree more within five minutes is enough to count as rising.
    EXPECT_EQ(card.state().trend, TemperatureTrend::rising);
    EXPECT_TRUE(card.state().showsGraph());
    // The hour is now anchored at the newest sample, not at the clock.
    model.now.set(t + 500);
    // A range that still followed the clock would end at t + 500 here.
    EXPECT_EQ(card.state().rangeEnd, t);
    // The footer fits in the card's height.
    EXPECT_LE(card.sizeHint().height() + 20, 125);
}

// A new sample redraws the rows it changes: the graph and the footer every minute, the reading row
// only when the reading or the trend changes.
TEST(BatteryTemperatureCard, ASampleRedrawsOnlyTheRowsItChanges)
{
    struct PaintedRegion : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(event)->region();
            }
            // Returning false lets the card handle the event as usual; the filter only records it.
            return false;
        }
    };
    SystemCardsTestModel f;
    AppModel& model = *f.model;
    const Date t = Date::fromReference(800000000);
    std::vector<TemperatureSample> samples;
    // Twenty equal readings, one a minute from t to t + 19 minutes, give a flat trend before the
    // test adds anything.
    for (int minute = 0; minute < 20; ++minute) {
        samples.push_back(systemcardstesting::batteryReading(t + minute * 60.0, 30.0));
    }
    model.samples.set(systemcardstesting::temperatureHistory(samples));
    model.latestSample.set(samples.back());
    BatteryTemperatureCard card(model, 1.0, nullptr);
    card.resize(330, card.sizeHint().height());
    card.show();
    processEvents();
    PaintedRegion region;
    // Installed after the first paint has been handled, so the region collects only what later
    // samples cause.
    card.installEventFilter(&region);
    const QRectF graph = card.graphRect();
    // Both strips stay 4 pixels clear of the graph, so a graph repaint that spills a little over
    // its edges is not mistaken for a repaint of the row or the footer.
    const QRect readingRow(0, 0, card.width(), static_cast<int>(graph.top()) - 4);
    const QRect footer(0, static_cast<int>(graph.bottom()) + 4, card.width(), 1);

    // Same reading, same trend: the graph gains a point and the hour moves on.
    samples.push_back(systemcardstesting::batteryReading(t + 20 * 60.0, 30.0));
    model.samples.set(systemcardstesting::temperatureHistory(samples));
    model.latestSample.set(samples.back());
    // A scheduled repaint is delivered from the event loop, so the region means nothing until this
    // has run.
    processEvents();
    EXPECT_TRUE(region.painted.intersects(graph.toAlignedRect()));
    EXPECT_TRUE(region.painted.intersects(footer));
    EXPECT_FALSE(region.painted.intersects(readingRow));

    // A new reading that makes the trend rise redraws the reading row too.
    region.painted = QRegion();
    samples.push_back(systemcardstesting::batteryReading(t + 21 * 60.0, 31.0));
    // One degree above the 21 earlier samples changes both the text and the trend, either of which
    // is a reason to redraw the reading row.
    model.samples.set(systemcardstesting::temperatureHistory(samples));
    model.latestSample.set(samples.back());
    processEvents();
    EXPECT_EQ(card.state().latestTemperatureText, "31.0");
    EXPECT_TRUE(region.painted.intersects(readingRow));
}

// The placeholder's spinner turns while it can be seen: not while the card is hidden or the screens are
// dark, nor once the graph replaces it.
TEST(BatteryTemperatureCard, TheSpinnerTurnsOnlyWhileItCanBeSeen)
{
    SystemCardsTestModel f;
    AppModel& model = *f.model;
    model.samples.set(TemperatureHistory{});
    model.latestSample.set(std::nullopt);
    BatteryTemperatureCard card(model, 1.0, nullptr);
    // Takes the first QTimer found below the card as the spinner's. A second timer added to the
    // card could be picked up here instead.
    auto* spinner = card.findChild<QTimer*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(spinner->isActive()) << "hidden";
    card.show();
    processEvents();
    EXPECT_TRUE(spinner->isActive());
    model.screensAreDark.set(true);
    EXPECT_FALSE(spinner->isActive()) << "the screens are dark";
    model.screensAreDark.set(false);
    EXPECT_TRUE(spinner->isActive());
    const Date t = Date::fromReference(800000000);
    // `latestSample` is still empty at this point, so the two points of history must stop the
    // spinner by themselves.
    model.samples.set(systemcardstesting::temperatureHistory(
        {systemcardstesting::batteryReading(t - 60, 30.0), systemcardstesting::batteryReading(t, 30.1)}));
    EXPECT_FALSE(spinner->isActive()) << "the graph is shown";
}

// Every timer of a widget and its children that is running.
int runningTimers(const QWidget& widget)
{
    int running = 0;
    // findChildren searches at every depth by default, so timers of nested widgets count too.
    for (const QTimer* timer : widget.findChildren<QTimer*>()) {
        running += timer->isActive() ? 1 : 0;
    }
    return running;
}

// On a computer whose battery source reports no sensor, no reading will come: the placeholder says so
// and nothing turns. Readings already in the hour are still drawn, and a sensor that appears brings
// the spinner back while its first readings are awaited.
TEST(BatteryTemperatureCard, WithoutASensorItSaysSoAndStandsStill)
{
    SystemCardsTestModel f(systemcardstesting::sensorWithoutBatteryTemperature());
    AppModel& model = *f.model;
    ASSERT_FALSE(model.hasBatteryTemperatureSensor.peek());
    ASSERT_TRUE(model.latestSample.peek()) << "the start takes a sample";
    BatteryTemperatureCard card(model, 1.0, nullptr);
    card.resize(330, card.sizeHint().height());
    card.show();
    processEvents();
    EXPECT_FALSE(card.state().hasSensor);
    EXPECT_FALSE(card.state().showsGraph());
    EXPECT_FALSE(card.state().showsSpinner());
    // The dash has to appear although the model does hold a latest sample, as asserted above.
    EXPECT_EQ(card.state().latestTemperatureText, "\u2014");
    EXPECT_FALSE(card.state().showsTrend()) << "no \"Collecting\" beside the message";
    EXPECT_EQ(runningTimers(card), 0);

    const Date t = f.clock->now();
    // The newest sample carries no temperature, so the graph has to come from the two older ones,
    // with the sensor still reported absent.
    model.samples.set(systemcardstesting::temperatureHistory({systemcardstesting::batteryReading(t - 120, 30.0),
        systemcardstesting::batteryReading(t - 60, 30.2), systemcardstesting::batteryReading(t, std::nullopt)}));
    EXPECT_TRUE(card.state().showsGraph());

    // A single sample without a temperature gives nothing to draw, which brings the placeholder
    // back. Only then can the sensor flag decide between the spinner and the message.
    model.samples.set(systemcardstesting::temperatureHistory({systemcardstesting::batteryReading(t, std::nullopt)}));
    model.hasBatteryTemperatureSensor.set(true);
    EXPECT_TRUE(card.state().showsSpinner());
    EXPECT_TRUE(card.state().showsTrend());
    EXPECT_EQ(runningTimers(card), 1);
    model.hasBatteryTemperatureSensor.set(false);
    EXPECT_EQ(runningTimers(card), 0);
}

TEST(BatteryTemperatureCard, FooterWritesHoursAndMinutesInTheLocalesStyle)
{
    systemcardstesting::ensureWidgetApplication();
    // A default-constructed QLocale copies the current default, which is restored at the end. The
    // checks in between use EXPECT because an ASSERT would return early and leave the changed
    // locale to later tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Taken in local time, so the 24-hour check holds in any zone; in UTC it is 22:13. The
    // American check looks only at the AM or PM ending for the same reason.
    const QTime time = QDateTime::fromSecsSinceEpoch(1'700'000'000).time();
    const QString american = BatteryTemperatureCard::graphTimeText(Date::fromUnix(1'700'000'000));
    EXPECT_TRUE(american.endsWith("AM") || american.endsWith("PM")) << american.toStdString();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(BatteryTemperatureCard::graphTimeText(Date::fromUnix(1'700'000'000)), time.toString("HH:mm"));
    QLocale::setDefault(previous);
}

TEST(BatteryTemperatureCard, SmoothCurvePassesThroughEveryPoint)
{
    const std::vector<QPointF> points = {{0, 10}, {10, 0}, {20, 8}, {30, 4}};
    const QPainterPath path = BatteryTemperatureCard::smoothCurve(points);
    // QPainterPath stores one element for the start and three for each cubic curve, two control
    // points and the end. Four points give three curves, so 10 elements.
    ASSERT_EQ(path.elementCount(), 1 + 3 * 3);
    EXPECT_EQ(QPointF(path.elementAt(0)), points[0]);
    for (int segment = 1; segment <= 3; ++segment) {
        // The curve ends sit at elements 3, 6 and 9; the elements between them are control points,
        // which need not lie on the data.
        EXPECT_EQ(QPointF(path.elementAt(segment * 3)), points[static_cast<std::size_t>(segment)]);
    }
    EXPECT_TRUE(BatteryTemperatureCard::smoothCurve({}).isEmpty());
}

TEST(KeepAwakeSessionSection, ShowsTheRunningSession)
{
    SystemCardsTestModel f;
    AppModel& model = *f.model;
    model.usesDarkDesktopAppearance.set(true);
    QWidget host;
    // Owned by `host`, which is declared after the fixture and so deletes the section before the
    // model goes.
    auto* section = new KeepAwakeSessionSection(model, 1.0, &host);
    section->resize(310, section->sizeHint().height());
    // isVisible() is true only when the parents are shown as well, so without this the checks for
    // a visible section could not pass.
    host.show();
    processEvents();
    EXPECT_FALSE(section->isVisible());

    // A session without end, closed-lid mode on, display sleep not allowed.
    const Date start = model.now.peek();
    model.session.set(Session(start, Session::Duration::indefinitely(), true, false));
    EXPECT_TRUE(section->isVisible());
    EXPECT_EQ(section->statusText(), "Running indefinitely");
    EXPECT_TRUE(section->endsAtText().isEmpty());
    EXPECT_EQ(section->closedLidSymbol()->toolTip(), "Closed-lid mode enabled");
    EXPECT_EQ(section->closedLidSymbol()->accessibleName(), "Closed-lid mode enabled");
    EXPECT_EQ(section->closedLidSymbol()->color().rgb(), systemGreen().rgb());
    EXPECT_NEAR(section->closedLidSymbol()->color().alphaF(), 0.72, 0.002);
    EXPECT_EQ(section->displaySleepSymbol()->toolTip(), "Display sleep not allowed");
    // A setting that is on is drawn in green at 0.72, one that is off in the palette's ink at
    // 0.25.
    EXPECT_EQ(section->displaySleepSymbol()->color().rgb(), DesktopDashboardPalette::darkWallpaper().ink.rgb());
    EXPECT_NEAR(section->displaySleepSymbol()->color().alphaF(), 0.25, 0.002);

    // A timed session counts down with the model's clock, and follows an extension.
    model.session.set(Session(start, Session::Duration::until(start + 3600), false, true));
    // Of 3600 seconds 2700 remain, written as "45m" without seconds. Thirty seconds later 2670
    // remain, which reads "44m 30s".
    model.now.set(start + 900);
    EXPECT_EQ(section->statusText().toStdString(), model.sessionStatusText());
    EXPECT_EQ(section->statusText(), "45m");
    EXPECT_EQ(section->endsAtText().toStdString(), "Ends at " + *model.sessionEndTimeText());
    EXPECT_EQ(section->closedLidSymbol()->toolTip(), "Closed-lid mode disabled");
    EXPECT_EQ(section->displaySleepSymbol()->toolTip(), "Display sleep allowed");
    model.now.set(start + 900 + 30);
    EXPECT_EQ(section->statusText(), "44m 30s");
    // The extension is made on a copy that is then set as a whole, so the model sees a change of
    // session and the section can follow it.
    Session extended = *model.session.peek();
    extended.endsAt = start + 7200;
    model.session.set(extended);
    EXPECT_EQ(section->statusText().toStdString(), model.sessionStatusText());
    EXPECT_EQ(section->endsAtText().toStdString(), "Ends at " + *model.sessionEndTimeText());

    // Light wallpaper: the ink turns dark.
    model.usesDarkDesktopAppearance.set(false);
    // Display sleep is off in this session, so its symbol takes the ink and shows which palette is
    // in use.
    model.session.set(Session(start, Session::Duration::indefinitely(), false, false));
    EXPECT_EQ(section->displaySleepSymbol()->color().rgb(), DesktopDashboardPalette::lightWallpaper().ink.rgb());

    // The host is still shown, so only the missing session can hide the section.
    model.session.set(std::nullopt);
    EXPECT_FALSE(section->isVisible());
}

} // namespace systemcardsviewstest
} // namespace quillfen
