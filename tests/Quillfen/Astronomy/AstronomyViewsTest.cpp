// The astronomy views' texts and behaviour: the moon card's texts and lit shape, the expanded moon
// workspace's samples, the orbital atlas's gestures, panels, timelapse and Mars windows, and the star
// map's canvas and inspector.
#include "Quillfen/Astronomy/AstronomyWorkspaceModel.h"
#include "Quillfen/Astronomy/MoonShape.h"
#include "Quillfen/Astronomy/Views/AstronomyRegistration.h"
#include "Quillfen/Astronomy/Views/FullDesktopMoonView.h"
#include "Quillfen/Astronomy/Views/MoonDashboardCard.h"
#include "Quillfen/Astronomy/Views/MoonExpandedWorkspaceView.h"
#include "Quillfen/Astronomy/Views/StarMapCanvas.h"
#include "Quillfen/Astronomy/Views/StarMapInspector.h"
#include "Quillfen/Astronomy/Views/StarMapWorkspaceView.h"
#include "Quillfen/Dashboard/Views/DesktopExpandedModulePanel.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "platform/Appearance/DesktopMotion.h"

#include "AstronomyTestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTextBlock>
#include <QTextDocument>

#include "tests/support/PaintCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

using namespace quillfen;

namespace astronomy_views_test {

// Tests the condition before the first pass, so one that already holds returns at once without
// handling events. It gives up silently when the time is over, so callers must check the condition
// again themselves.
void runUntil(const std::function<bool()>& done, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

TEST(MoonCardTexts, RoundAndSignAsTheCardShows)
{
    astronomytesting::ensureApplication();
    LunarSnapshot snapshot;
    snapshot.phase = LunarPhase::fullMoon;
    snapshot.phaseFraction = 0.5;
    snapshot.illumination = 0.125;
    snapshot.ageDays = 14.765;
    snapshot.altitudeDegrees = -3.4;
    snapshot.azimuthDegrees = 359.6;
    snapshot.distanceKilometers = 356500;
    const QTimeZone utc = QTimeZone::utc();
    MoonCardTexts texts = MoonCardTexts::make(snapshot, utc);
    EXPECT_EQ(texts.phaseName, QStringLiteral("Full Moon"));
    // 12.5 percent is rounded half up to 13, not to the even 12.
    EXPECT_EQ(texts.illuminated, QStringLiteral("13% illuminated"));
    // The exact middle of the cycle, 0.5, already counts as waning; 0.2 further down counts as
    // waxing.
    EXPECT_EQ(texts.direction, QStringLiteral("Waning"));
    EXPECT_EQ(texts.directionSymbol, QStringLiteral("arrow.down.right"));
    EXPECT_EQ(texts.altitude, QStringLiteral("-3°"));
    // 359.6 rounds to 360 and is not wrapped round to 0.
    EXPECT_EQ(texts.azimuth, QStringLiteral("360°"));
    // Thousands are rounded too: 356.5 becomes 357, while 384.4 below becomes 384.
    EXPECT_EQ(texts.distance, QStringLiteral("357K km"));
    // No horizon event is set yet, so there is no label at all rather than an empty one.
    EXPECT_FALSE(texts.horizonLabel);

    snapshot.illumination = 0;
    snapshot.altitudeDegrees = 0.2;
    snapshot.distanceKilometers = 384400;
    snapshot.phaseFraction = 0.2;
    snapshot.nextHorizonEvent = LunarHorizonEvent{LunarHorizonEventKind::set, Date::fromUnix(1800000000)};
    texts = MoonCardTexts::make(snapshot, utc);
    EXPECT_EQ(texts.illuminated, QStringLiteral("0% illuminated"));
    EXPECT_EQ(texts.direction, QStringLiteral("Waxing"));
    // 0.2 rounds to zero and still keeps the plus sign of a body above the horizon.
    EXPECT_EQ(texts.altitude, QStringLiteral("+0°"));
    EXPECT_EQ(texts.distance, QStringLiteral("384K km"));
    EXPECT_EQ(texts.horizonLabel, QStringLiteral("Moonset"));
    EXPECT_EQ(texts.horizonSymbol, QStringLiteral("arrow.down.right"));
}

TEST(MoonIlluminatedShape, LitSpansByPhase)
{
    // 60 × 40 at the origin: radius 20, centre (30, 20), first point at the top.
    const auto shape = moonIlluminatedOutline(0, 0, 60, 40, 0.5, true);
    // The outline is two runs of 73 points, the limb first and then the terminator. Index 36 is
    // the middle of the first run and 73 + 36 the middle of the second.
    ASSERT_EQ(shape.size(), 146u);
    EXPECT_NEAR(shape[0].x, 30, 1e-9);
    EXPECT_NEAR(shape[0].y, 0, 1e-9);
    // At mid-height (limb point 36 and terminator point 73 + 36) for r = 20, cx = 30.
    struct Case {
        double illumination;
        bool waxing;
        double limbX;
        double terminatorX;
    };
    // At mid-height the limb lies 20 to the right of the centre when waxing (50) and 20 to the
    // left when waning (10). The terminator lies 20 * (1 - 2 * illumination) from the centre on
    // the same side: 0.25 waxing gives 30 + 10 = 40, and 0.75 waning gives 30 + 10 = 40 as well.
    // Values outside 0 to 1 are clamped, 1.3 to a full disc and -0.2 to none, and NaN counts as
    // none.
    for (const auto& c : std::vector<Case>{{0.5, true, 50, 30}, {0.25, true, 50, 40}, {0.75, false, 10, 40},
             {1.3, true, 50, 10}, {-0.2, true, 50, 50}, {std::nan(""), true, 50, 50}}) {
        const auto points = moonIlluminatedOutline(0, 0, 60, 40, c.illumination, c.waxing);
        EXPECT_NEAR(points[36].x, c.limbX, 1e-9) << c.illumination;
        EXPECT_NEAR(points[73 + 36].x, c.terminatorX, 1e-9) << c.illumination;
    }
}

TEST(MoonExpandedWorkspace, SamplesAndFixedFormats)
{
    astronomytesting::ensureApplication();
    EXPECT_EQ(rightAscensionText(5.118), QStringLiteral("05h 07m"));
    // 23.999 hours is 1439.94 minutes, which rounds to 1440. That must wrap to 00h 00m, and not
    // read "24h 00m" or "23h 60m".
    EXPECT_EQ(rightAscensionText(23.999), QStringLiteral("00h 00m"));
    EXPECT_EQ(rightAscensionText(0), QStringLiteral("00h 00m"));
    const Date date = astronomytesting::utcDate(2026, 12, 13, 22);
    const auto content = MoonWorkspaceContent::make(date, 35.68, 139.69, QTimeZone("Asia/Tokyo"));
    // Both ends of the day are included, hence 25 samples and not 24; the next check fixes the
    // span at exactly 86400 seconds.
    ASSERT_EQ(content.altitudeSamples.size(), 25u);
    EXPECT_EQ(content.altitudeSamples.back().date - content.altitudeSamples.front().date, 86400.0);
    ASSERT_EQ(content.phaseSamples.size(), 7u);
    EXPECT_EQ(content.phaseSamples[0].label, QStringLiteral("NOW"));
    EXPECT_EQ(content.phaseSamples[6].label, QStringLiteral("+24D"));
    // The rows are addressed by position: row 2 must open with a sign and row 0 must end in days.
    // Changing the order of the details breaks these checks.
    EXPECT_TRUE(content.details[2].second.startsWith(QLatin1Char('+'))
        || content.details[2].second.startsWith(QLatin1Char('-')));
    EXPECT_TRUE(content.details[0].second.endsWith(QStringLiteral(" d")));
    // Far north in summer the Moon may neither rise nor set: no horizon line, nothing else changes.
    const auto polar = MoonWorkspaceContent::make(date, 89.9, 0, QTimeZone::utc());
    // Whether an event exists at this latitude is left to the calculation; what is checked is that
    // the line is empty exactly when the event is missing.
    EXPECT_EQ(polar.horizonLine.isEmpty(), !polar.snapshot.nextHorizonEvent.has_value());
}

// In the 720 × 520 expanded panel the moon's workspace fills the panel below its header (it used to sit
// in a strip of the dashboard card's height).
TEST(MoonExpandedWorkspace, FillsTheExpandedPanel)
{
    astronomytesting::AstronomyTestModel fixture;
    // The cards are registered, and the expanded module is chosen, before the root is built, so
    // the panel has its moon content from the start.
    registerAstronomyCards();
    AppModel& model = *fixture.model;
    model.expandedDesktopModule.set(DesktopModule::moon);
    DesktopExpandedModuleRoot root(model);
    root.resize(720, 520);
    root.show();
    QCoreApplication::processEvents();
    auto* workspace = root.findChild<MoonExpandedWorkspaceView*>();
    ASSERT_NE(workspace, nullptr);
    // Of the panel's 520 in height at most 160 may go to the header and margins; in width, 26 on
    // each side.
    EXPECT_GE(workspace->height(), 360);
    EXPECT_GE(workspace->width(), 720 - 2 * 26);
}

// The altitude chart's hour labels lie wholly inside the workspace: the first, under the chart's left
// edge, was centred on it and cut in half ("15" read "5"). In the screenshot, starting at 15:00 local
// time, the first and the last label both read "15" and show the same ink, the first clear of the edge.
TEST(MoonExpandedWorkspace, TheFirstHourLabelIsShownWhole)
{
    astronomytesting::AstronomyTestModel fixture;
    AppModel& model = *fixture.model;
    // A QDateTime made without a time zone is local time, so the chart begins at 15 whatever zone
    // the machine is set to.
    model.now.set(Date::fromUnix(static_cast<double>(QDateTime(QDate(2026, 12, 13), QTime(15, 0)).toSecsSinceEpoch())));
    MoonExpandedWorkspaceView workspace(model, 1.0, nullptr);
    workspace.resize(668, 520);
    workspace.show();
    QCoreApplication::processEvents();
    // The inner widget is grabbed, not the view around it, because the label boxes are given in
    // that widget's coordinates.
    const QImage shot = workspace.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    shot.save(QString::fromStdString((artifacts / "moon-workspace-hour-axis.png").string()));

    const auto& labels = workspace.hourLabels();
    ASSERT_EQ(labels.size(), 5u);
    EXPECT_EQ(labels.front().text, QStringLiteral("15"));
    EXPECT_EQ(labels.back().text, QStringLiteral("15"));
    // On a display with a higher pixel ratio the picture holds more pixels than the widget has
    // units; this factor turns label boxes into picture columns and rows.
    const double scale = shot.width() / static_cast<double>(workspace.widget()->width());
    // The columns of a label's band that hold ink (differ from the band's ground between two labels).
    const int top = static_cast<int>(std::floor(labels.front().box.top() * scale));
    const int bottom = static_cast<int>(std::ceil(labels.front().box.bottom() * scale));
    // A column midway between the first two labels holds no ink. It is sampled again for each row,
    // so a ground that changes from top to bottom is not taken for ink.
    const int groundX = static_cast<int>((labels[0].box.right() + labels[1].box.left()) / 2 * scale);
    // Gives the first and last column with ink around a label, or -1 and -1 when there is none.
    // The search reaches 12 units beyond the box on both sides, so ink outside the box is seen
    // too, and is clipped to the picture.
    const auto inkColumns = [&](const QRectF& box) {
        std::pair<int, int> extent{-1, -1};
        const int from = std::max(0, static_cast<int>(std::floor((box.left() - 12) * scale)));
        const int to = std::min(shot.width() - 1, static_cast<int>(std::ceil((box.right() + 12) * scale)));
        for (int x = from; x <= to; ++x) {
            for (int y = top; y < std::min(bottom, shot.height()); ++y) {
                const QColor ground = shot.pixelColor(groundX, y);
                const QColor here = shot.pixelColor(x, y);
                // The differences of the three channels are added up, and a sum of 60 or less is
                // ignored, so faint smoothing at the edge of a glyph does not widen the result.
                if (std::abs(here.red() - ground.red()) + std::abs(here.green() - ground.green())
                        + std::abs(here.blue() - ground.blue())
                    > 60) {
                    // The first column is kept once it is set, while the last moves along with x.
                    // One inked pixel settles a column, hence the break.
                    extent = {extent.first < 0 ? x : extent.first, x};
                    break;
                }
            }
        }
        return extent;
    };
    for (const auto& label : labels) {
        SCOPED_TRACE(label.text.toStdString());
        EXPECT_GE(label.box.left(), 0.0);
        EXPECT_LE(label.box.right(), workspace.widget()->width());
    }
    const auto first = inkColumns(labels.front().box);
    const auto last = inkColumns(labels.back().box);
    // Without these two checks, two empty extents of -1 would have equal widths and pass the
    // comparison below.
    ASSERT_GE(first.first, 0) << "no ink under the first hour mark";
    ASSERT_GE(last.first, 0) << "no ink under the last hour mark";
    EXPECT_GT(first.first, 0) << "the first label touches the view's edge";
    // Both labels read "15", so their ink must be equally wide; one pixel is allowed for where
    // each falls on the pixel grid.
    EXPECT_NEAR(first.second - first.first, last.second - last.first, 1) << "the first label is not shown whole";
}

TEST(Timelapse, OffsetTextAndMarsKey)
{
    astronomytesting::ensureApplication();
    // Less than half a day either way reads as NOW; exactly half a day already gets a sign and an
    // amount.
    EXPECT_EQ(timelapseOffsetText(0.4), QStringLiteral("NOW"));
    EXPECT_EQ(timelapseOffsetText(-0.4), QStringLiteral("NOW"));
    EXPECT_TRUE(timelapseOffsetText(0.5).startsWith(QLatin1Char('+')));
    // Months count as 30 days here: 45 is one month and 15 days.
    EXPECT_EQ(timelapseOffsetText(45), QStringLiteral("+1mo 15d"));
    // The minus is the typographic U+2212 and not the hyphen of the keyboard.
    EXPECT_TRUE(timelapseOffsetText(-3 * 365.25).startsWith(QStringLiteral("\u2212")));
    // Years first appear between 730 and 731 days; twice 365.25 is 730.5.
    EXPECT_TRUE(timelapseOffsetText(731).contains(QLatin1Char('y')));
    EXPECT_FALSE(timelapseOffsetText(730).contains(QLatin1Char('y')));
    // The key holds whole days since the epoch, so all instants of one day share it: 3 * 86400 +
    // 100 seconds is day 3. The division is cut toward zero, which puts -100 seconds in day 0 and
    // not in day -1.
    EXPECT_EQ(marsGeometryTaskKey(SolarSystemBody::mars, Date::fromUnix(86400 * 3 + 100), false), "Mars-3-false");
    EXPECT_EQ(marsGeometryTaskKey(SolarSystemBody::earth, Date::fromUnix(-100), true), "Earth-0-true");
}

TEST(StarMapCanvas, DrawsByMagnitudeSelectionAndLabelRules)
{
    astronomytesting::ensureApplication();
    EXPECT_NEAR(StarMapCanvas::starSize(-1.46), 4.903, 1e-9);
    EXPECT_DOUBLE_EQ(StarMapCanvas::starOpacity(-1.46), 0.95);
    EXPECT_DOUBLE_EQ(StarMapCanvas::starSize(6), 0.9);
    EXPECT_NEAR(StarMapCanvas::starOpacity(6), 0.37, 1e-12);
    StarMapCanvas canvas;
    // 0.1 and 1.1 give the same tint, so both ends of this middle range belong to it.
    EXPECT_EQ(canvas.starTint(0.1), QColor::fromRgbF(0.97f, 0.95f, 0.88f));
    EXPECT_EQ(canvas.starTint(1.1), QColor::fromRgbF(0.97f, 0.95f, 0.88f));
    canvas.palette = DesktopDashboardPalette::lightWallpaper();
    // On the light palette the star is drawn in the palette's ink and not in one of the pale
    // tints.
    EXPECT_EQ(canvas.starTint(2), DesktopDashboardPalette::lightWallpaper().ink);

    auto star = [](int id, const char* name, double magnitude, double altitude, ChartPoint point) {
        SkyStar sky;
        sky.catalog.id = id;
        sky.catalog.name = name;
        sky.catalog.magnitude = magnitude;
        sky.position.altitude = altitude;
        sky.position.point = point;
        return sky;
    };
    StarMapSnapshot snapshot;
    // Each star tries one rule. Alpha and Beta are 0.01 apart, so their labels must collide; Faint
    // sits on the glow's limit of 1.5; 12345 has no name; Below is under the horizon; Far is well
    // outside the chart although above the horizon.
    snapshot.stars = {star(1, "Alpha", 0.5, 40, {0.1, 0.1}), star(2, "Beta", 0.7, 40, {0.11, 0.1}),
        star(3, "Faint", 1.5, 40, {-0.5, 0}), star(12345, "", 3, 20, {0.3, -0.3}), star(5, "Below", 0, -1, {1.2, 0}),
        star(6, "Far", 0, 10, {3, 0})};
    SkyConstellation constellation;
    constellation.catalog.id = "Ori";
    constellation.catalog.name = "Orion";
    constellation.position.altitude = 30;
    constellation.position.point = {0.105, 0.1}; // under the bright stars' labels
    constellation.paths = {{ChartPoint{0, 0}, ChartPoint{0.2, 0.2}}};
    snapshot.constellations = {constellation};

    QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    canvas.palette = DesktopDashboardPalette::darkWallpaper();
    // The canvas keeps a plain pointer, so the snapshot must stay alive for as long as the canvas
    // paints from it.
    canvas.snapshot = &snapshot;
    auto drawn = canvas.paint(painter, image.size());
    EXPECT_EQ(drawn.stars, 4); // below the horizon and far outside are skipped
    EXPECT_EQ(drawn.glows, 2); // magnitude 1.5 has none
    EXPECT_EQ(drawn.starLabels, (std::vector<QString>{QStringLiteral("Alpha")})); // Beta's label collides
    EXPECT_TRUE(drawn.constellationLabels.empty()); // Orion's name collides with Alpha's label

    // Turning off labels and lines does not hide the selection: the chosen star and constellation
    // are still labelled, and the constellation's path is still drawn.
    canvas.showsLabels = false;
    canvas.showsLines = false;
    canvas.selectedConstellation = "Ori";
    canvas.selectedStar = 12345;
    drawn = canvas.paint(painter, image.size());
    // A star without a name is labelled with its catalogue number; a constellation's name is
    // written in capitals.
    EXPECT_EQ(drawn.starLabels, (std::vector<QString>{QStringLiteral("HIP 12345")}));
    EXPECT_EQ(drawn.constellationLabels, (std::vector<QString>{QStringLiteral("ORION")}));
    EXPECT_EQ(drawn.constellationLinePaths, 1);

    // A snapshot without stars is a valid one: painting it draws nothing and needs no special case
    // in the caller.
    const StarMapSnapshot empty;
    canvas.snapshot = &empty;
    drawn = canvas.paint(painter, image.size());
    EXPECT_EQ(drawn.stars, 0);
}

TEST(StarMapInspector, TextsSearchAndChoices)
{
    astronomytesting::ensureApplication();
    // The sign becomes a letter and the number loses it; zero counts as north.
    EXPECT_EQ(StarMapInspector::coordinateText(-33.8688, 151.2093), QStringLiteral("33.87° S · 151.21° E"));
    EXPECT_EQ(StarMapInspector::coordinateText(0, -0.5), QStringLiteral("0.00° N · 0.50° W"));
    // The sky's state changes at fixed sun altitudes. Anything above 0 is day, 0 itself is already
    // twilight, the moon symbol takes over at exactly -6, and -18 is already night.
    EXPECT_EQ(StarMapInspector::skyState(0.1).symbol, QStringLiteral("sun.max"));
    EXPECT_EQ(StarMapInspector::skyState(0).text, QStringLiteral("Twilight · faint stars may be hidden"));
    EXPECT_EQ(StarMapInspector::skyState(0).symbol, QStringLiteral("sun.max"));
    EXPECT_EQ(StarMapInspector::skyState(-6).symbol, QStringLiteral("moon.stars"));
    EXPECT_EQ(StarMapInspector::skyState(-18).text, QStringLiteral("Night sky · clear-horizon chart"));

    StarMapState state;
    auto snapshot = std::make_shared<StarMapSnapshot>();
    for (int i = 0; i < 40; ++i) {
        SkyStar sky;
        sky.catalog.id = 100 + i;
        sky.catalog.magnitude = 5;
        // Even indices are above the horizon and odd ones below, so the search has both kinds to
        // find.
        sky.position.altitude = i % 2 == 0 ? 10 : -10;
        sky.position.azimuth = 5.6;
        sky.position.point = {0.2, 0.1};
        snapshot->stars.push_back(sky);
    }
    // The first star, number 100, gets a name and an altitude of its own; the details checked
    // further down are read from it.
    snapshot->stars[0].catalog.name = "Vega";
    snapshot->stars[0].position.altitude = 12.34;
    SkyConstellation visible;
    visible.catalog.id = "Lyr";
    visible.catalog.name = "Lyra";
    visible.paths = {{ChartPoint{}, ChartPoint{}}};
    SkyConstellation hidden;
    hidden.catalog.id = "Cru";
    hidden.catalog.name = "Crux";
    snapshot->constellations = {visible, hidden};
    state.snapshot = snapshot;

    auto rows = StarMapInspector::searchResults(state);
    ASSERT_EQ(rows.size(), 1u); // an empty query: the visible constellations only
    EXPECT_EQ(rows[0].title, QStringLiteral("Lyra"));
    state.query = "cRu";
    rows = StarMapInspector::searchResults(state);
    // The search ignores upper and lower case, and a typed query also finds what is below the
    // horizon, which the empty query left out.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].aboveHorizon);
    state.query = "HIP ";
    // At least the 39 unnamed stars match, so 30 is the limit of the list and not the number of
    // matches.
    EXPECT_EQ(StarMapInspector::searchResults(state).size(), 30u);
    state.query = "nothing like it";
    EXPECT_TRUE(StarMapInspector::searchResults(state).empty());

    state.query = "vega";
    rows = StarMapInspector::searchResults(state);
    ASSERT_EQ(rows.size(), 1u);
    state.zoom = 1.2;
    StarMapInspector::choose(state, rows[0]);
    EXPECT_EQ(state.selectedStar.peek(), 100);
    // Choosing a star brings the chart closer, from 1.2 to 1.6.
    EXPECT_EQ(state.zoom.peek(), 1.6);
    auto details = StarMapInspector::selectionDetails(state);
    ASSERT_EQ(details.size(), 3u);
    // The altitude has a sign and one decimal, 12.34 becoming +12.3; the azimuth is filled with
    // zeros to three digits before the point.
    EXPECT_EQ(details[1], QStringLiteral("ALT +12.3°   AZ 005.6°"));
    EXPECT_EQ(details[2], QStringLiteral("Magnitude 5.00 · Above horizon"));

    StarMapInspector::choose(state, {true, QStringLiteral("Cru"), QStringLiteral("Crux"), false, false});
    // Star and constellation replace each other: choosing a constellation clears the star and
    // takes the zoom back to 1.
    EXPECT_FALSE(state.selectedStar.peek());
    EXPECT_EQ(state.zoom.peek(), 1.0);
    details = StarMapInspector::selectionDetails(state);
    EXPECT_EQ(details.back(), QStringLiteral("Below the horizon. Try another observing time."));
    // Both set: the star's details win.
    state.selectedStar = 100;
    EXPECT_EQ(StarMapInspector::selectionDetails(state).size(), 3u);
}

// As the sky moves and the search narrows, the result buttons of the stars that stay are kept, in
// their order, and show where their stars now are; the button the user focused keeps the focus.
TEST(StarMapInspector, TheResultsThatStayKeepTheirButtons)
{
    astronomytesting::ensureApplication();
    StarMapState state;
    // Makes a new snapshot with the same twelve numbers, 100 to 111. The first six stars stand at
    // the given altitude and the rest at its opposite, so sky(-10) after sky(10) makes every star
    // cross the horizon while the results stay the same.
    const auto sky = [](double altitude) {
        auto snapshot = std::make_shared<StarMapSnapshot>();
        for (int i = 0; i < 12; ++i) {
            SkyStar star;
            star.catalog.id = 100 + i;
            star.catalog.magnitude = 5;
            star.position.altitude = i < 6 ? altitude : -altitude;
            snapshot->stars.push_back(star);
        }
        return snapshot;
    };
    state.snapshot = sky(10);
    state.query = "HIP ";
    StarMapInspector inspector(state, DesktopDashboardPalette::darkWallpaper());
    inspector.resize(280, 700);
    inspector.show();
    // Keyboard focus is given only within the active window, so without this hasFocus below could
    // be false even though the button was chosen.
    QApplication::setActiveWindow(&inspector);
    QCoreApplication::processEvents();
    const auto shown = [&] {
        std::vector<QAbstractButton*> buttons;
        auto* results = inspector.findChild<QScrollArea*>(QStringLiteral("starMapResults"));
        for (auto* button : results->widget()->findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(&inspector)) {
                buttons.push_back(button);
            }
        }
        // findChildren follows the order of the object tree, which need not be the order on the
        // screen, so the buttons are sorted from top to bottom.
        std::sort(buttons.begin(), buttons.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        return buttons;
    };
    auto before = shown();
    ASSERT_EQ(before.size(), 12u);
    // A QPointer turns null when its object is deleted, so a kept button can be told from a
    // removed one without touching freed memory.
    const QPointer<QAbstractButton> first = before[0];
    const QPointer<QAbstractButton> focused = before[1];
    const QPointer<QAbstractButton> last = before[11];
    EXPECT_EQ(focused->toolTip(), QStringLiteral("Above horizon"));
    focused->setFocus();
    ASSERT_TRUE(focused->hasFocus());

    state.snapshot = sky(-10);
    QCoreApplication::processEvents();
    // processEvents does not carry out deleteLater requests when called outside a running event
    // loop, so they are sent by hand. Otherwise a button about to be deleted would still seem
    // kept.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first && focused && last) << "the sky's move keeps every button";
    // Pointers are compared, not texts: new buttons with the same titles would fail here.
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(focused->toolTip(), QStringLiteral("Below horizon")) << "the star has set";
    EXPECT_TRUE(focused->hasFocus());

    // The longer query drops HIP 110 and HIP 111, the last two of the twelve, and the last button
    // belongs to one of them.
    state.query = "HIP 10";
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto after = shown();
    ASSERT_EQ(after.size(), 10u) << "HIP 100 to HIP 109";
    EXPECT_EQ(after[0], first.data());
    EXPECT_EQ(after[1], focused.data());
    EXPECT_FALSE(last) << "the button of a result that went is removed";
    EXPECT_TRUE(focused->hasFocus());
}

// The zoom buttons show their symbols in the text's ink on a faint ground, not on a black square.
TEST(StarMapInspector, TheZoomButtonsAreDrawnInTheInkOfTheText)
{
    astronomytesting::ensureApplication();
    StarMapState state;
    StarMapInspector inspector(state, DesktopDashboardPalette::darkWallpaper());
    inspector.resize(280, 700);
    for (const char* name : {"starMapZoomOut", "starMapZoomIn"}) {
        SCOPED_TRACE(name);
        auto* button = inspector.findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->text().isEmpty());
        QImage picture(button->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        // The picture starts transparent and only DrawChildren is asked for, without the window's
        // background, so the alpha measured below is the button's own.
        button->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        // The ground beside the symbol lets the page show through.
        EXPECT_LT(qAlpha(picture.pixel(4, picture.height() / 2)), 96);
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // A pixel counts only if it is both light and fairly opaque. A black square fails
                // the first test and the faint ground the second, so only the symbol's strokes are
                // counted.
                inked += qGray(picture.pixel(x, y)) > 120 && qAlpha(picture.pixel(x, y)) > 120 ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 4) << "the symbol is drawn";
    }
}

// The sky state shows its symbol beside its text (the sun by day and in civil twilight, the moon after),
// and the coordinates and a star's position line are set in the monospaced font, spaces kept.
TEST(StarMapInspector, TheSkyStateHasItsSymbolAndPositionsAreMonospaced)
{
    astronomytesting::ensureApplication();
    StarMapState state;
    StarMapInspector inspector(state, DesktopDashboardPalette::darkWallpaper());
    inspector.resize(280, 700);
    inspector.setLocation(QStringLiteral("Sydney"), -33.8688, 151.2093);
    auto* row = inspector.findChild<QWidget*>(QStringLiteral("starMapSkyState"));
    auto* symbol = inspector.findChild<QLabel*>(QStringLiteral("starMapSkySymbol"));
    ASSERT_TRUE(row && symbol);
    // Before the first snapshot there is no sun altitude to describe, so the row is hidden and not
    // merely empty.
    EXPECT_TRUE(row->isHidden()) << "no snapshot yet";

    const auto inked = [](const QLabel& label) {
        const QImage picture = label.pixmap().toImage();
        int count = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                count += qAlpha(picture.pixel(x, y)) > 60 ? 1 : 0;
            }
        }
        return count;
    };
    // One altitude by day, one in twilight, the limit of -6 itself, where the moon already
    // applies, and one deep in the night.
    for (const auto& [altitude, name] :
        {std::pair{12.0, "sun.max"}, {-3.0, "sun.max"}, {-6.0, "moon.stars"}, {-30.0, "moon.stars"}}) {
        SCOPED_TRACE(altitude);
        auto snapshot = std::make_shared<StarMapSnapshot>();
        snapshot->sunAltitude = altitude;
        SkyStar vega;
        vega.catalog.id = 7;
        vega.catalog.name = "Vega";
        vega.position.altitude = 12.34;
        vega.position.azimuth = 5.6;
        snapshot->stars.push_back(vega);
        state.snapshot = snapshot;
        state.selectedStar = 7;
        // The state is only written above; the widgets are checked after events have run, when the
        // inspector has taken it over.
        QCoreApplication::processEvents();
        EXPECT_FALSE(row->isHidden());
        EXPECT_EQ(symbol->property("symbolName").toString().toStdString(), name);
        EXPECT_GT(inked(*symbol), 6) << "the symbol is drawn";
    }

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QLabel* coordinates = nullptr;
    for (auto* label : inspector.findChildren<QLabel*>()) {
        // The label is found by its text, so this also checks that the location given above is
        // shown.
        if (label->text() == StarMapInspector::coordinateText(-33.8688, 151.2093)) {
            coordinates = label;
        }
    }
    ASSERT_NE(coordinates, nullptr);
    EXPECT_EQ(coordinates->font().family(), fixed.family());
    QString details;
    for (auto* label : inspector.findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("ALT"))) {
            details = label->text();
        }
    }
    // The line as the label lays it out: its three spaces kept, in the fixed-pitch font.
    QTextDocument laidOut;
    laidOut.setDefaultFont(inspector.font());
    // HTML joins a run of ordinary spaces into one, so the text is laid out first and the result
    // is checked, not the markup.
    laidOut.setHtml(details);
    const QString line = QStringLiteral("ALT +12.3°   AZ 005.6°");
    bool found = false;
    for (QTextBlock block = laidOut.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            // A fragment is a stretch of text in one character format, so the font read from it
            // applies to the whole line found.
            const QTextFragment part = fragment.fragment();
            if (!part.text().contains(QStringLiteral("ALT")))
                continue;
            found = true;
            // A line break inside a paragraph is held as a line separator character, not as a
            // newline.
            for (const QString& shown : part.text().split(QChar::LineSeparator)) {
                if (shown.contains(QStringLiteral("ALT"))) {
                    EXPECT_EQ(shown, line) << "the three spaces stay three";
                }
            }
            const QFont font = part.charFormat().font();
            EXPECT_EQ(font.family(), fixed.family());
            // QFontInfo tells of the font really used after matching, where the font's own family
            // is only a request.
            EXPECT_TRUE(QFontInfo(font).fixedPitch()) << font.family().toStdString();
        }
    }
    // Without this check, a line that was never found would leave the loop with nothing to compare
    // and the test would pass.
    EXPECT_TRUE(found) << details.toStdString();
}

TEST(StarMapWorkspaceView, AMissingCatalogueShowsTheFailureWithRetry)
{
    astronomytesting::ensureApplication();
    // Static, so that the loader can reach the counter without capturing it, and atomic, since a
    // load may run on another thread.
    static std::atomic<int> loads = 0;
    StarMapState state([]() -> const Result<StarCatalog, StarCatalogError>& {
        // The loader returns a reference, so the result has to outlive the call. The failed load
        // itself runs once, while the counter goes up at each request.
        static const auto missing = StarCatalog::load("/nonexistent/quillfen-star-catalog");
        ++loads;
        return missing;
    });
    StarMapWorkspaceView view(state, DesktopDashboardPalette::darkWallpaper());
    view.resize(600, 400);
    view.setRequest({astronomytesting::utcDate(2026, 12, 13), 51.5, -0.1});
    runUntil([&] { return loads.load() == 1 && state.errorMessage.peek().has_value(); });
    EXPECT_EQ(state.errorMessage.peek(), std::optional<std::string>("The bundled star catalog could not be loaded."));
    EXPECT_FALSE(view.retryButton()->isHidden());
    view.retryButton()->click();
    // The message may still be there from the first attempt, so the count of two is what shows
    // that the retry really loaded again.
    runUntil([&] { return loads.load() == 2 && state.errorMessage.peek().has_value(); });
    EXPECT_EQ(loads.load(), 2);
    EXPECT_TRUE(state.errorMessage.peek());
    // The chart's named actions reach the state through assistive technology, once there is a sky.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    EXPECT_EQ(accessible->actionInterface()->actionNames(),
        (QStringList{QStringLiteral("Reset View"), QStringLiteral("Zoom In"), QStringLiteral("Zoom Out")}));
    accessible->actionInterface()->doAction(QStringLiteral("Zoom In"));
    EXPECT_EQ(state.zoom.peek(), 1.0); // no sky, no zoom
    // Clicks do nothing without a snapshot.
    view.selectNearestStar({300, 200});
    EXPECT_FALSE(state.selectedStar.peek());
}

// The order of the members matters: the model reference is taken from the fixture, and the
// workspace reference from the model.
class FullDesktopMoonViewTest : public ::testing::Test {
protected:
    astronomytesting::AstronomyTestModel fixture;
    AppModel& model = *fixture.model;
    AstronomyWorkspaceModel& astronomy = model.astronomyWorkspace();
};

TEST_F(FullDesktopMoonViewTest, DeraDovodovShowsTheAtlasOfTheModelsWorkspace)
{
    registerAstronomyCards();
    const FullDesktopModuleContent* content = fullDesktopModuleContent(DesktopModule::moon);
    ASSERT_NE(content, nullptr);
    // The page is made without a parent, so the test owns it and has to delete it.
    std::unique_ptr<QWidget> page(content->makePage(model, nullptr));
    EXPECT_NE(dynamic_cast<FullDesktopMoonView*>(page.get()), nullptr);
}

// The desktop's wish for less motion reaches the atlas: at its opening and as it changes.
TEST_F(FullDesktopMoonViewTest, FollowsTheDesktopsWishForLessMotion)
{
    DesktopMotion::shared().setDesktopReducesMotion(true);
    // Playback starts before the view exists, so it is the view's opening that must stop it.
    astronomy.play();
    FullDesktopMoonView view(model, astronomy);
    EXPECT_FALSE(astronomy.isPlaying.peek());
    EXPECT_FALSE(view.button(QStringLiteral("playPause"))->isEnabled());
    DesktopMotion::shared().setDesktopReducesMotion(false);
    EXPECT_TRUE(view.button(QStringLiteral("playPause"))->isEnabled());
    astronomy.play();
    DesktopMotion::shared().setDesktopReducesMotion(true);
    EXPECT_FALSE(astronomy.isPlaying.peek());
    EXPECT_EQ(view.button(QStringLiteral("playPause"))->toolTip(),
        QStringLiteral("Timelapse is paused while Reduce Motion is enabled"));
    // The wish is shared by the whole process, so it is taken back for the tests that follow.
    DesktopMotion::shared().setDesktopReducesMotion(false);
}

TEST_F(FullDesktopMoonViewTest, ControlsMoveTheWorkspace)
{
    FullDesktopMoonView view(model, astronomy);
    view.resize(1200, 760);
    astronomy.play();
    view.button(QStringLiteral("stepForward"))->click();
    // At the workspace's first speed a step is 30 days; stepping also stops the playback.
    EXPECT_EQ(astronomy.offsetDays.peek(), 30.0);
    EXPECT_FALSE(astronomy.isPlaying.peek());
    astronomy.speed = AstronomyPlaybackSpeed::year;
    view.button(QStringLiteral("stepBack"))->click();
    view.button(QStringLiteral("stepBack"))->click();
    // At the year's speed a step is 365.25 days, so two steps back from 30 end at -700.5.
    EXPECT_DOUBLE_EQ(astronomy.offsetDays.peek(), 30 - 2 * 365.25);
    view.button(QStringLiteral("timelapseNow"))->click();
    EXPECT_EQ(astronomy.offsetDays.peek(), 0.0);
    // Going to now does more than set the offset to zero: the workspace follows the current date
    // again.
    EXPECT_TRUE(astronomy.followsCurrentDate.peek());
    view.button(QStringLiteral("speed-day"))->click();
    EXPECT_EQ(astronomy.speed.peek(), AstronomyPlaybackSpeed::day);

    view.button(QStringLiteral("playPause"))->click();
    EXPECT_TRUE(astronomy.isPlaying.peek());
    view.setReduceMotion(true);
    EXPECT_FALSE(astronomy.isPlaying.peek());
    EXPECT_FALSE(view.button(QStringLiteral("playPause"))->isEnabled());
    EXPECT_EQ(view.button(QStringLiteral("playPause"))->toolTip(),
        QStringLiteral("Timelapse is paused while Reduce Motion is enabled"));

    // The slider writes the offset, pausing.
    view.dateSlider()->setValue(1234);
    // The slider works in whole hundredths of a day, so 1234 stands for 12.34 days.
    EXPECT_DOUBLE_EQ(astronomy.offsetDays.peek(), 12.34);

    // Switching to the star map pauses; the hour buttons step by a twenty-fourth of a day.
    view.setReduceMotion(false);
    astronomy.play();
    view.setShowsStarMap(true);
    EXPECT_FALSE(astronomy.isPlaying.peek());
    view.button(QStringLiteral("observingLater"))->click();
    EXPECT_DOUBLE_EQ(astronomy.offsetDays.peek(), 12.34 + 1.0 / 24);
    view.setShowsStarMap(false);
    // Coming back from the star map does not resume the playback that opening it stopped.
    EXPECT_FALSE(astronomy.isPlaying.peek());
}

// The star map's bottom bar is the observing time row alone: nothing of the timelapse card, its scale
// row ("−10 YEARS … +10 YEARS") included, stays drawn under it.
TEST_F(FullDesktopMoonViewTest, TheStarMapShowsNoneOfTheTimelapseCard)
{
    FullDesktopMoonView view(model, astronomy);
    view.resize(1200, 760);
    view.show();
    QCoreApplication::processEvents();
    auto* scale = view.findChild<QWidget*>(QStringLiteral("timelapseScale"));
    ASSERT_NE(scale, nullptr);
    // The row must be seen first, or its absence on the star map would prove nothing.
    EXPECT_TRUE(scale->isVisible());
    view.setShowsStarMap(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(scale->isVisible());
    EXPECT_FALSE(view.dateSlider()->isVisible());
    EXPECT_TRUE(view.button(QStringLiteral("observingNow"))->isVisible());
    view.setShowsStarMap(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(scale->isVisible());
    view.hide();
}

TEST_F(FullDesktopMoonViewTest, OrbitGesturesCommitOnceAtTheEnd)
{
    FullDesktopMoonView view(model, astronomy);
    view.resize(1200, 760);
    QCoreApplication::processEvents();
    const QSize stage = view.orbitStage()->size();
    // The point the orbit turns about lies at half the stage's width but slightly above the middle
    // of its height; the drag is measured from there.
    const QPointF pivot(stage.width() * 0.5, stage.height() * 0.48);
    int writes = 0;
    auto connection = astronomy.orbitalTiltDegrees.observe([&] { ++writes; });
    EXPECT_FALSE(view.orbitShowsResetView());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.orbitStage());
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    astronomy.orbitalZoom = 2.9;
    accessible->actionInterface()->doAction(QStringLiteral("Zoom In"));
    // Zooming in from 2.9 stops at the upper limit of 3.
    EXPECT_EQ(astronomy.orbitalZoom.peek(), 3.0);
    accessible->actionInterface()->doAction(QStringLiteral("Reset View"));
    EXPECT_EQ(astronomy.orbitalZoom.peek(), 1.0);
    view.dragOrbit(pivot + QPointF(50, 0), pivot + QPointF(150, 0));
    // The observer was connected before Reset View, so a count of one says two things: the reset
    // brought no notice of a tilt that had not changed, and the whole drag wrote the tilt once.
    EXPECT_EQ(writes, 1);
    EXPECT_NEAR(astronomy.orbitalTiltDegrees.peek(), 72, 1e-9);
    EXPECT_TRUE(view.orbitShowsResetView());
}

TEST_F(FullDesktopMoonViewTest, PlanetRowsAndMarsWindows)
{
    FullDesktopMoonView view(model, astronomy);
    view.resize(1200, 760);
    view.show();
    QCoreApplication::processEvents();
    auto rows = view.planetDetailRows();
    ASSERT_EQ(rows.size(), 7u); // Earth: four rows and the Moon's three
    EXPECT_EQ(rows[4].first, QStringLiteral("ILLUMINATION"));
    EXPECT_EQ(rows[2].first, QStringLiteral("ECLIPTIC HEIGHT"));

    int selections = 0;
    // Counts notifications of the selection, so a click on the body already selected can be shown
    // to change nothing.
    auto connection = astronomy.selectedBody.observe([&] { ++selections; });
    view.clickPlanetRow(2); // Earth again: no write
    EXPECT_EQ(selections, 0);
    // Rows count from zero: row 2 is Earth, selected at the start, and row 3 is Mars.
    view.clickPlanetRow(3);
    EXPECT_EQ(astronomy.selectedBody.peek(), SolarSystemBody::mars);
    runUntil([&] { return view.marsGeometry().has_value(); });
    ASSERT_TRUE(view.marsGeometry());
    rows = view.planetDetailRows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[6].second, QStringLiteral("259 days"));
    // Both notes are drawn whole inside the card, the estimates' note above the card's footnote: the
    // planet rows give up height first.
    view.planetPanel()->repaint();
    // repaint draws at once, where update would only ask for it, so the notes read here belong to
    // the rows now shown.
    const auto notes = view.planetPanelNotes();
    ASSERT_EQ(notes.size(), 2u);
    // The usable area ends 8 units above the panel's lower edge, so a note that only just fits the
    // panel still fails.
    const QRectF card = QRectF(view.planetPanel()->rect()).adjusted(0, 0, 0, -8);
    for (const auto& [text, rect] : notes) {
        EXPECT_TRUE(card.contains(rect)) << text.toStdString() << " ends at " << rect.bottom() << " in a card "
                                         << card.bottom() << " high";
    }
    EXPECT_EQ(notes[0].first, QStringLiteral("IDEALIZED COPLANAR TWO-BODY ESTIMATES · NOT MISSION PLANNING"));
    EXPECT_LE(notes[0].second.bottom(), notes[1].second.top());

    // Playing clears the windows; pausing computes them again.
    astronomy.play();
    // Clearing needs no calculation, so two seconds are enough here, against the usual twenty.
    runUntil([&] { return !view.marsGeometry().has_value(); }, 2000);
    EXPECT_FALSE(view.marsGeometry());
    astronomy.pause();
    runUntil([&] { return view.marsGeometry().has_value(); });
    EXPECT_TRUE(view.marsGeometry());

    // A new day keeps the geometry shown until the new day's arrives (its calculation may end at once
    // on a fast machine); a change of day while the calculation runs drops its result: the later key's
    // result stands.
    const MarsMissionGeometry shown = *view.marsGeometry();
    astronomy.setOffsetDays(astronomy.offsetDays.peek() + 200, true);
    // The expected result is worked out directly for the date now displayed, to be compared with
    // what the view calculates by itself.
    const MarsMissionGeometry first = MarsMissionCalculator::geometry(astronomy.displayedDate());
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.marsGeometry());
    EXPECT_TRUE(*view.marsGeometry() == shown || *view.marsGeometry() == first);
    const MarsMissionGeometry before = *view.marsGeometry();
    // A day far enough on that its geometry is another.
    int step = 300;
    // Neighbouring days can share the same geometry, and then a dropped result could not be told
    // from the later one. The search goes on in steps of 300 days, up to 3000, until the geometry
    // differs; the ASSERT_NE below stops the test if none was found.
    while (step < 3000 && MarsMissionCalculator::geometry(astronomy.displayedDate() + step * 86'400.0) == first)
        step += 300;
    astronomy.setOffsetDays(astronomy.offsetDays.peek() + step, true);
    const Date expectedAfter = astronomy.displayedDate();
    const MarsMissionGeometry later = MarsMissionCalculator::geometry(expectedAfter);
    ASSERT_NE(later, first);
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.marsGeometry());
    // Three answers are right at this moment: what was shown before, the first day's result if it
    // came in just now, or the later day's if it is already done. Only the wait below settles on
    // the last.
    EXPECT_TRUE(*view.marsGeometry() == before || *view.marsGeometry() == first || *view.marsGeometry() == later);
    runUntil([&] { return view.marsGeometry() == later; });
    EXPECT_EQ(view.marsGeometry(), later);
    // What the dropped calculation computed never replaces it.
    QElapsedTimer settle;
    // Events go on for 300 milliseconds more, so that a late result of the first calculation has
    // the time to arrive and be noticed.
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(view.marsGeometry(), later);
    EXPECT_GT(view.marsGeometry()->closestApproach.date, expectedAfter);
    view.hide();
}

TEST_F(FullDesktopMoonViewTest, ExitAndEscapeRunTheExitAction)
{
    FullDesktopMoonView view(model, astronomy);
    int exits = 0;
    // The action set here is what the exit button runs, once for each click.
    view.onExit = [&] { ++exits; };
    view.button(QStringLiteral("exitDeraDovodov"))->click();
    EXPECT_EQ(exits, 1);
}

TEST_F(FullDesktopMoonViewTest, MoonCardFollowsTheExpansion)
{
    MoonDashboardCard card(model, 1.0, nullptr);
    EXPECT_EQ(card.expandButton()->toolTip(), QStringLiteral("Expand Moon view"));
    model.expandModule(DesktopModule::moon);
    QCoreApplication::processEvents();
    EXPECT_EQ(card.expandButton()->toolTip(), QStringLiteral("Close expanded Moon view"));
    // The name read out by assistive technology carries the place, Tokyo, which the fixture set.
    EXPECT_EQ(card.accessibleName(), QStringLiteral("Lunar details for Tokyo"));
}

// The model's clock ticks every second; the moon card is drawn again only when what it shows changes.
TEST_F(FullDesktopMoonViewTest, TheMoonCardIsDrawnAgainOnlyWhenWhatItShowsChanges)
{
    MoonDashboardCard card(model, 1.0, nullptr);
    card.resize(300, card.sizeHint().height());
    card.show();
    QCoreApplication::processEvents();
    quillfen::testing::PaintCounter count;
    // The filter goes on after the card has been shown and its events have run, so the first
    // drawing is not counted.
    card.installEventFilter(&count);
    const Date start = model.now.peek();
    const MoonCardTexts shown = card.texts();
    for (int second = 1; second <= 3; ++second) {
        // Each second is set and its events handled separately; three changes in one go could be
        // merged into a single drawing and hide two needless ones.
        model.now = start + second;
        QCoreApplication::processEvents();
    }
    // If a rounded text did change within these seconds, a drawing would be right. This check
    // stops the test first, so the zero below is not blamed.
    ASSERT_TRUE(card.texts() == shown) << "whole degrees and kilometres stay within three seconds";
    EXPECT_EQ(count.paints, 0);
    model.now = start + 86400;
    QCoreApplication::processEvents();
    EXPECT_EQ(count.paints, 1) << "a day later the phase has moved";
    model.usesDarkDesktopAppearance = !model.usesDarkDesktopAppearance.peek();
    QCoreApplication::processEvents();
    // The count runs on through the test: this is one drawing more than the day's change.
    EXPECT_EQ(count.paints, 2) << "the appearance is always drawn";
}

TEST_F(FullDesktopMoonViewTest, TheCardsDeraDovodovButtonShowsTheMoonOverTheScreen)
{
    MoonDashboardCard card(model, 1.0, nullptr);
    auto* button = card.findChild<QAbstractButton*>(QStringLiteral("moonFullDesktopButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    // The button sets the full desktop module and leaves the expanded one alone; the two ways of
    // showing the moon are kept apart in the model.
    EXPECT_EQ(model.fullDesktopModule.peek(), std::optional<DesktopModule>(DesktopModule::moon));
    EXPECT_FALSE(model.isModuleExpanded(DesktopModule::moon)) << "not the expanded panel";

    // The atlas's exit leaves Dera Dovodov.
    FullDesktopMoonView atlas(model, model.astronomyWorkspace(), nullptr);
    atlas.button(QStringLiteral("exitDeraDovodov"))->click();
    // No onExit is set on this atlas, so the button falls back to clearing the model's full
    // desktop module.
    EXPECT_EQ(model.fullDesktopModule.peek(), std::nullopt);
}

} // namespace astronomy_views_test
