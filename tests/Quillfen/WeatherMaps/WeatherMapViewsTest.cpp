// The wind map, the radar views and the precipitation timeline with a manual clock and scripted
// services.
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "Quillfen/WeatherMaps/Views/JMAPrecipitationRadarView.h"
#include "Quillfen/WeatherMaps/Views/WeatherLayerButtons.h"
#include "Quillfen/WeatherMaps/Views/WeatherMapViewSupport.h"
#include "Quillfen/WeatherMaps/Views/WorldwidePrecipitationTimelineView.h"

#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/WeatherMaps/GFSWindClient.h"
#include "WeatherMapsTestSupport.h"

#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/ClockedHttpTransport.h"
#include "tests/support/PaintCounter.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSupport.h"
#include <QAccessible>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace quillfen;
using namespace std::chrono_literals;

namespace weather_map_views_test {

// Drives the map views through their inputs and reads back their state, texts, pictures and
// requests. Most tests share the fixture's manual clock and fake transport: advancing the clock
// makes timed work due, and running the event loop afterwards lets the views act on it. FlatMaps
// gives the views a plain grey base map of the size they ask for. Some tests need more: real
// windows grabbed from the screen, a loopback server, or the system clock.
class FlatMaps final : public MapSnapshotter {
public:
    Result<MapSnapshot, WeatherMapsURLError> snapshot(const MapRect& rect, PictureSize size) override
    {
        MapSnapshot snapshot{
            QImage(static_cast<int>(size.width), static_cast<int>(size.height), QImage::Format_ARGB32_Premultiplied),
            rect};
        // QImage leaves a new picture's pixels uninitialised, so without the fill two snapshots of
        // one rectangle could differ.
        snapshot.image.fill(QColor(180, 190, 200));
        return snapshot;
    }
};

// Handling one event can post further ones, so several passes give that follow-up work its turn.
// The number is fixed, so a view that keeps scheduling frames cannot hold the test here. It does
// not wait: work due later on the machine's clock needs a loop with a deadline instead.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

class WeatherMapViews : public ::testing::Test {
protected:
    // Widgets need an application object, so this call is made in the constructor, before a test
    // body can create a view.
    WeatherMapViews() { quillfen::testing::weatherMapsApplication(); }
    // The destructor's body runs before the members are destroyed, so tasks still under way when
    // the test ends can finish while the clock, the transport and the wind client exist.
    ~WeatherMapViews() override { TaskHandle::drain(2s); }

    // The result holds pointers to the fixture's clock, wind client and maps, so a view made with
    // it must be gone before the fixture is. The radar client is new on each call but sends
    // through the same transport, which is why m_transport's request list covers wind and radar
    // together.
    GFSWindMapServices windServices()
    {
        return {&m_clock, &m_windClient, JMARadarClient(m_transport, std::string("https://jma.test")), &m_maps, false};
    }
    GFSWindMapInputs inputs(bool refreshes)
    {
        GFSWindMapInputs in;
        in.latitude = 35.68;
        in.longitude = 139.77;
        in.refreshesData = refreshes;
        return in;
    }
    // The order matters: the clock moves first so that waits fall due, then the event loop runs
    // what they released. The clock moves in one jump, so a wait begun while settling counts from
    // the new time. Tests that need two waits in a row therefore advance twice.
    void advance(std::chrono::milliseconds by)
    {
        m_clock.advance(by);
        settle();
    }

    ManualClock m_clock;
    std::shared_ptr<FakeHttpTransport> m_transport = std::make_shared<FakeHttpTransport>();
    // Declared after m_transport because members are initialised in declaration order and this one
    // takes the transport.
    GFSWindClient m_windClient{m_transport, std::string("https://gfs.test"), std::nullopt};
    FlatMaps m_maps;
};

TEST_F(WeatherMapViews, InitialValuesWithoutRefreshingMakeNoRequest)
{
    GFSWindMapInputs in = inputs(false);
    in.initialField = quillfen::testing::tokyoSwirlField();
    in.initialBaseMap = QImage(10, 10, QImage::Format_ARGB32);
    GFSWindMapView map(in, windServices());
    // A second of clock time gives an unwanted fetch the chance to start, so the empty request
    // list below means more than that nothing had run yet.
    advance(1s);
    EXPECT_TRUE(map.field().has_value());
    EXPECT_TRUE(map.hasBaseMap());
    EXPECT_EQ(map.validityBadgeText(), weatherClockText(in.initialField->validAt));
    EXPECT_TRUE(m_transport->requests().empty());

    // With no field and no refreshing nothing was attempted, so the badge falls back to its plain
    // text and the map does not count as failed.
    GFSWindMapView empty(inputs(false), windServices());
    advance(1s);
    EXPECT_EQ(empty.validityBadgeText(), "GFS");
    EXPECT_FALSE(empty.failed());
}

TEST_F(WeatherMapViews, FailedWindShowsItsStateAndRetriesAfterThreeHours)
{
    m_transport->setHandler([](const HttpRequest&) {
        return HttpResult(Failure(HttpError{HttpError::Kind::connectionFailed, "down"}));
    });
    GFSWindMapView map(inputs(true), windServices());
    settle();
    EXPECT_TRUE(map.failed());
    EXPECT_EQ(map.validityBadgeText(), weatherSymbolGlyph(QStringLiteral("wifi.slash")));
    // One round of trying to get the wind takes four requests before the map gives up, all of them
    // without the clock moving. The next round comes after 10,799 s + 1 s = 10,800 s, three hours
    // to the second, and brings the total to 8.
    EXPECT_EQ(m_transport->requests().size(), 4u);
    advance(10'799s);
    EXPECT_EQ(m_transport->requests().size(), 4u);
    advance(1s);
    EXPECT_EQ(m_transport->requests().size(), 8u);
}

TEST_F(WeatherMapViews, LayerTitlesAndTheHybridRule)
{
    GFSWindMapInputs in = inputs(false);
    in.selectedLayer = WeatherMapLayer::hybrid;
    in.precipitationTitle = QStringLiteral("PRECIP");
    std::vector<WeatherMapLayer> told;
    in.onSelectedLayerChange = [&told](WeatherMapLayer layer) { told.push_back(layer); };
    GFSWindMapView map(in, windServices());
    // The title PRECIP offers no hybrid layer, so a map created with hybrid selected falls back to
    // wind. The fallback is reported through the callback during construction, so the owner's idea
    // of the selection stays in step with the map's.
    EXPECT_EQ(map.selectedLayer(), WeatherMapLayer::wind);
    EXPECT_EQ(told, std::vector<WeatherMapLayer>{WeatherMapLayer::wind});
    ASSERT_EQ(map.layerButtons()->buttons().size(), 2u);
    EXPECT_EQ(map.layerButtons()->buttons()[1].title, "PRECIP");
    EXPECT_EQ(map.layerButtons()->buttons()[1].accessibilityLabel, "Show PRECIP weather layer");

    // The title RAIN adds the third button but does not bring back the hybrid selection given at
    // the start; the test has to select it again.
    map.setPrecipitationTitle(QStringLiteral("RAIN"));
    ASSERT_EQ(map.layerButtons()->buttons().size(), 3u);
    EXPECT_EQ(map.layerButtons()->buttons()[2].title, "HYBRID");
    map.setSelectedLayer(WeatherMapLayer::hybrid);
    EXPECT_TRUE(map.showsRainOverlay());
    EXPECT_EQ(map.accessibleName(), "Wind and rain map");

    // Assistive technology meets three push buttons, the selected one described as such, and presses them.
    QAccessibleInterface* row
        = QAccessible::queryAccessibleInterface(const_cast<WeatherLayerButtons*>(map.layerButtons()));
    ASSERT_NE(row, nullptr);
    std::vector<QAccessibleInterface*> pressable;
    for (int i = 0; i < row->childCount(); ++i) {
        QAccessibleInterface* child = row->child(i);
        const auto* widget = child == nullptr ? nullptr : qobject_cast<QWidget*>(child->object());
        // The map is never shown in this test, so isVisible() would be false for all of its
        // buttons. isHidden() is true just for those that would stay away even if the map were
        // shown.
        if (widget != nullptr && child->role() == QAccessible::Button && !widget->isHidden()) {
            pressable.push_back(child);
        }
    }
    ASSERT_EQ(pressable.size(), 3u) << row->childCount() << " children, the first of role "
                                    << (row->childCount() > 0 && row->child(0) ? int(row->child(0)->role()) : -1);
    EXPECT_EQ(pressable[0]->text(QAccessible::Name), "Show WIND weather layer");
    EXPECT_EQ(pressable[1]->text(QAccessible::Name), "Show RAIN weather layer");
    EXPECT_EQ(pressable[2]->text(QAccessible::Name), "Show HYBRID weather layer");
    EXPECT_EQ(pressable[2]->text(QAccessible::Description), "Selected");
    EXPECT_EQ(pressable[0]->text(QAccessible::Description), "");
    // Drops the earlier notices, so the one expected below can come only from the press.
    told.clear();
    ASSERT_NE(pressable[0]->actionInterface(), nullptr);
    pressable[0]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // A press is an animated click: it comes a moment later.
    QElapsedTimer pressed;
    pressed.start();
    // The click's animation runs on the machine's time, not on the manual clock, so the loop
    // handles events until the callback fires. The 5 s limit turns a press that never arrives into
    // failed expectations instead of a hang.
    while (told.empty() && pressed.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(map.selectedLayer(), WeatherMapLayer::wind);
    EXPECT_EQ(told, std::vector<WeatherMapLayer>{WeatherMapLayer::wind});
    EXPECT_EQ(pressable[0]->text(QAccessible::Description), "Selected");
    EXPECT_EQ(pressable[2]->text(QAccessible::Description), "");

    // Back to a title without HYBRID: its button goes from the row, the others stay.
    map.setPrecipitationTitle(QStringLiteral("PRECIP"));
    int shown = 0;
    for (int i = 0; i < row->childCount(); ++i) {
        const auto* widget = row->child(i) == nullptr ? nullptr : qobject_cast<QWidget*>(row->child(i)->object());
        shown += widget != nullptr && !widget->isHidden() ? 1 : 0;
    }
    EXPECT_EQ(shown, 2);
}

TEST_F(WeatherMapViews, HybridWithAFailingRadarSaysItRetries)
{
    // The frame list gets a 500 and all other requests a 404. Telling them apart by the URL lets
    // one handler serve both the wind and the radar client.
    m_transport->setHandler([](const HttpRequest& request) {
        return HttpResult(
            HttpResponse{true, request.url.find("targetTimes") != std::string::npos ? 500 : 404, {}, "", request.url});
    });
    GFSWindMapInputs in = inputs(true);
    in.selectedLayer = WeatherMapLayer::hybrid;
    GFSWindMapView map(in, windServices());
    // Read before any event has been handled, while the radar fetch cannot have come to an end.
    EXPECT_EQ(map.rainStatusText(), "Loading\u2026");
    advance(200ms);
    EXPECT_TRUE(map.rainFailed());
    EXPECT_EQ(map.rainStatusText(), "Rain unavailable \u00B7 retrying");
}

TEST_F(WeatherMapViews, ZoomStepsAndTheirLimits)
{
    GFSWindMapInputs in = inputs(false);
    in.zoomStep = 1;
    GFSWindMapView map(in, windServices());
    // 1 frames as 2, but neither button is disabled until a button sets a limit.
    const MapRegion one = map.mapRegion();
    EXPECT_TRUE(map.zoomControl()->zoomInEnabled());
    EXPECT_TRUE(map.zoomControl()->zoomOutEnabled());
    // The buttons move by two and stop at 2 and -2: from 1 the step goes up to 2, then down to 0
    // and -2. The picture does not change from 1 to 2, which the equal latitude spans show, and
    // the button is disabled once the limit is reached.
    map.zoomIn();
    EXPECT_EQ(map.zoomStep(), 2);
    EXPECT_DOUBLE_EQ(map.mapRegion().latitudeSpan, one.latitudeSpan);
    EXPECT_FALSE(map.zoomControl()->zoomInEnabled());
    map.zoomOut();
    EXPECT_EQ(map.zoomStep(), 0);
    map.zoomOut();
    EXPECT_EQ(map.zoomStep(), -2);
    EXPECT_FALSE(map.zoomControl()->zoomOutEnabled());
    EXPECT_TRUE(map.zoomControl()->zoomInEnabled());
}

// While the field loads, the map's loading indicator turns (its frames were drawn only once a field
// had come); a map that failed shows its message and draws no more frames.
TEST_F(WeatherMapViews, TheLoadingIndicatorTurnsUntilTheFieldFails)
{
    auto slow = std::make_shared<quillfen::testing::ClockedHttpTransport>(m_clock);
    // The delay runs on the manual clock, so the request stays open while the first expectations
    // are checked, however long the machine takes.
    slow->delay = 1h;
    slow->status = 503;
    GFSWindClient client{slow, std::string("https://gfs.test"), std::nullopt};
    GFSWindMapServices services = windServices();
    // The services hold a pointer, so the client is declared before the map and outlives it.
    services.windClient = &client;
    GFSWindMapView map(inputs(true), services);
    map.resize(330, 230);
    map.show();
    settle();
    EXPECT_FALSE(map.field().has_value());
    EXPECT_TRUE(map.isAnimating()) << "the loading indicator turns";
    // A request made after an earlier one failed waits its own hour from that moment, so the hours
    // pass one at a time with events handled in between. Twelve is an upper bound that ends the
    // loop if the map never fails.
    for (int hour = 0; hour < 12 && !map.failed(); ++hour) {
        advance(1h);
    }
    // Stops here if the map is still loading, since the check below is about a map that has
    // failed.
    ASSERT_TRUE(map.failed());
    EXPECT_FALSE(map.isAnimating());
}

TEST_F(WeatherMapViews, AnimatesOnlyWhileShownAndActive)
{
    GFSWindMapInputs in = inputs(false);
    in.initialField = quillfen::testing::tokyoSwirlField();
    GFSWindMapView map(in, windServices());
    // Having a field is not enough: the map must also be shown, active and free of reduced motion.
    // The steps below take away one of these at a time while the others hold, so each false result
    // has a single cause.
    EXPECT_FALSE(map.isAnimating());
    map.resize(330, 230);
    map.show();
    settle();
    EXPECT_TRUE(map.isAnimating());
    map.setActive(false);
    EXPECT_FALSE(map.isAnimating());
    map.setActive(true);
    map.setReducesMotion(true);
    EXPECT_FALSE(map.isAnimating());
    map.setReducesMotion(false);
    EXPECT_TRUE(map.isAnimating());
    map.hide();
    EXPECT_FALSE(map.isAnimating());
}

TEST_F(WeatherMapViews, ReducedMotionFreezesTheFrameAndTheWallpaperHasNoControls)
{
    GFSWindMapInputs in = inputs(false);
    in.initialField = quillfen::testing::tokyoSwirlField();
    GFSWindMapView map(in, windServices());
    // Paints the map for a given moment, independent of the clock. The black fill gives both
    // pictures the same ground, so they can differ only by what the map paints.
    const auto frameAt = [&map](double seconds) {
        QImage image(330, 180, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        map.paintMap(painter, QRectF(0, 0, 330, 180), Date::fromReference(seconds));
        return image;
    };
    // Shows first that one second changes the picture; without this, the equality under reduced
    // motion could hold for a map that never moves.
    EXPECT_NE(frameAt(800'000'000), frameAt(800'000'001));
    map.setReducesMotion(true);
    EXPECT_EQ(frameAt(800'000'000), frameAt(800'000'001));

    in.isWallpaper = true;
    GFSWindMapView wallpaper(in, windServices());
    // A wallpaper map creates no controls, so callers of these two getters have to expect null.
    EXPECT_EQ(wallpaper.layerButtons(), nullptr);
    EXPECT_EQ(wallpaper.zoomControl(), nullptr);
    EXPECT_EQ(wallpaper.sizeHint(), QSize(330, 180));
}

// The wallpaper's band gives way to the program's columns: it shows whole in the widest stretch between
// them, and nothing of it (no sliver of its ground, no cut end of a text) in a narrow strip beside a
// column.
TEST_F(WeatherMapViews, TheWallpaperBandShowsOnlyInTheWidestStretchBetweenTheColumns)
{
    GFSWindMapInputs in = inputs(false);
    in.isWallpaper = true;
    in.initialField = quillfen::testing::tokyoSwirlField();
    in.mapSize = QSizeF(1000, 400);
    GFSWindMapView wallpaper(in, windServices());
    // Two pictures are compared below, and particles moving between them would count as
    // differences of the band.
    wallpaper.setReducesMotion(true);
    wallpaper.resize(1000, 400);
    const auto shown = [&wallpaper](const QRegion& covered) {
        wallpaper.setCoveredArea(covered);
        QImage image(wallpaper.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        wallpaper.render(&image);
        return image;
    };
    // A left column, and a right one that ends 40 points before the edge: a strip of 16 points of the
    // band (it ends 24 points from the edge) lies beside it.
    const QRect left(0, 0, 360, 400);
    const QRect right(600, 0, 360, 400);
    // The columns cover x 0 to 359 and 600 to 959, which leaves a stretch of 240 points between
    // them and one of 40 at the right edge.
    const QImage columns = shown(QRegion(left) + QRegion(right));
    // The same columns with the lower half covered as well, which takes the band away. Comparing
    // the two pictures finds where the band is painted without knowing its colours or texts.
    const QImage bandCovered = shown(QRegion(left) + QRegion(right) + QRegion(QRect(0, 200, 1000, 200)));
    // Looks at the lower half, y 200 to 399, for columns from x0 up to but not including x1. One
    // differing pixel is enough, so the false expected at the right edge means that all of the
    // strip is identical.
    const auto differs = [&](int x0, int x1) {
        for (int y = 200; y < 400; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (columns.pixel(x, y) != bandCovered.pixel(x, y)) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(differs(360, 600)) << "the band shows between the columns";
    EXPECT_FALSE(differs(960, 1000)) << "nothing of the band beside the right column";
}

// The widgets a card's map lies on: a window of stripes (a ground whose every column differs) and a card
// with a see-through rounded fill whose colour can change.
class StripedGround final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // x runs through multiples of 7, so x / 7 is the stripe's number: 0 is dark, 7 light, 14
        // dark again. A map that showed its ground shifted by a few points would differ strongly
        // at the stripes' edges.
        for (int x = 0; x < width(); x += 7) {
            painter.fillRect(QRect(x, 0, 7, height()), (x / 7) % 2 == 0 ? QColor(30, 40, 60) : QColor(200, 170, 90));
        }
    }
};

class FilledCard final : public QWidget {
public:
    using QWidget::QWidget;
    // update() only schedules the repaint, so the new colour is on the screen after events have
    // run, not when this returns.
    void setFill(const QColor& fill)
    {
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Moving the edge in by half a point keeps the smoothed outline inside the widget, where
        // it is not cut off.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(shape, m_fill);
    }

private:
    // An alpha of 60 out of 255 lets about three quarters of the stripes' colour through, so the
    // map has to get both the card and the ground right.
    QColor m_fill{120, 200, 255, 60};
};

// A ground with a card, and the card's map where one is asked for.
struct CardWindow {
    // Declared first because the card is created as its child. The ground owns the card, and the
    // card the map, so both raw pointers below are deleted by their Qt parents and must not be
    // deleted here.
    StripedGround ground;
    FilledCard* card = new FilledCard(&ground);
    GFSWindMapView* map = nullptr;

    explicit CardWindow(std::function<GFSWindMapView*(QWidget*)> makeMap)
    {
        ground.resize(400, 280);
        card->setGeometry(20, 16, 360, 246);
        // An empty function leaves map null; that window is the one to compare against.
        if (makeMap) {
            map = makeMap(card);
            // Relative to the card, which itself lies at (20, 16), so the map begins at (24, 20)
            // in the window.
            map->setGeometry(4, 4, 352, 220);
        }
        // Shown last: children that exist by then appear with their parent, while one added to a
        // visible parent would need its own show().
        ground.show();
    }
    QImage shown()
    {
        // Takes what is on the screen. Rendering the widgets into an image would paint the card
        // and the ground afresh and so hide a map that had left wrong pixels in the window.
        return ground.screen()->grabWindow(ground.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// The largest difference of a channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    // The loops run over the first picture's size, so the second must be at least as large. Alpha
    // is left out of the comparison, and two equal pictures give 0.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

// In a card the map paints its rectangle whole, its frames without its card and window painted again
// under them, and it looks as if it were drawn over them: the window without the map with the map's own
// picture laid over it, after the first paint, after frames, after the card's colour changed and after
// the map moved. No base map: the card and the stripes show through the whole map.
TEST_F(WeatherMapViews, AMapInACardLooksAsIfDrawnOverItsCardWithoutRepaintingIt)
{
    GFSWindMapInputs in = inputs(false);
    in.initialField = quillfen::testing::tokyoSwirlField();
    const auto makeMap = [&](QWidget* parent) { return new GFSWindMapView(in, windServices(), parent); };
    CardWindow real(makeMap);
    CardWindow withoutMap(nullptr);
    // The map alone over nothing, at the real one's size.
    GFSWindMapView alone(in, windServices());
    alone.resize(real.map->size());
    // Builds the wanted picture from parts: the window without a map, with the separate map laid
    // over it at the place the real one has now. Because the position is asked for on each call,
    // the same function still fits after the map has moved.
    const auto expected = [&] {
        QImage picture = withoutMap.shown();
        QImage map(alone.size(), QImage::Format_ARGB32_Premultiplied);
        map.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps the unshown map's window background out,
        // so the picture stays transparent wherever the map paints nothing.
        alone.render(&map, QPoint(), QRegion(), QWidget::DrawChildren);
        QPainter painter(&picture);
        painter.drawImage(real.map->mapTo(&real.ground, QPoint(0, 0)), map);
        painter.end();
        return picture;
    };
    // Grabbing a window before it is exposed could yield a picture without its content.
    quillfen::testing::runEventsWhile([&] { return !real.ground.windowHandle()->isExposed(); });
    quillfen::testing::runEventsFor(200ms);
    // Frames must be running, or the paint counts below would say nothing. The real map and the
    // separate one share the manual clock, which stands still in this test, so they can be
    // compared although the real one goes on painting.
    ASSERT_TRUE(real.map->isAnimating());
    EXPECT_LE(largestDifference(real.shown(), expected()), 3);

    // The filters go on after the first paints, so the counts cover just the half second that
    // follows. At least 3 paints of the map with none of the card show that a frame does not make
    // the card paint again.
    quillfen::testing::PaintCounter cardPaints;
    real.card->installEventFilter(&cardPaints);
    quillfen::testing::PaintCounter mapPaints;
    real.map->installEventFilter(&mapPaints);
    quillfen::testing::runEventsFor(500ms);
    EXPECT_GE(mapPaints.paints, 3);
    EXPECT_EQ(cardPaints.paints, 0);
    EXPECT_LE(largestDifference(real.shown(), expected()), 3);

    // Both cards change, so the comparison window stays the right model. This shows that the map
    // does not go on using what it knew of the old colour.
    for (FilledCard* card : {real.card, withoutMap.card}) {
        card->setFill(QColor(255, 60, 20, 170));
    }
    quillfen::testing::runEventsFor(200ms);
    EXPECT_LE(largestDifference(real.shown(), expected()), 3);

    real.map->move(8, 7);
    quillfen::testing::runEventsFor(200ms);
    EXPECT_LE(largestDifference(real.shown(), expected()), 3);
    // The counters are declared after the windows and are destroyed before them, so they are taken
    // off first.
    real.card->removeEventFilter(&cardPaints);
    real.map->removeEventFilter(&mapPaints);
}

// A frame is composed by hand where the corners cut the particles and where the credit and the frame lie
// over them: it is what the painter composes from the same layers, to a level of rounding.
TEST(WindMapFrame, IsThePicturesAndTheParticlesCutToTheCornersComposedAsThePainterWould)
{
    const QSize size(64, 44);
    const QRectF local(QPointF(0, 0), QSizeF(size));
    QPainterPath rounded;
    rounded.addRoundedRect(local, 9, 9);
    const auto layer = [&size] {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    };
    // The picture beneath the particles, already cut to the rounded corners. Its gradient ends at
    // alpha 200, so composing over a ground that is not fully opaque is tested as well.
    QImage under = layer();
    {
        // The inner blocks end each painter before its image is read or copied; an image should
        // not be used while a painter is still active on it.
        QPainter painter(&under);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(rounded);
        QLinearGradient gradient(0, 0, 64, 44);
        gradient.setColorAt(0, QColor(120, 130, 140));
        gradient.setColorAt(1, QColor(40, 60, 90, 200));
        painter.fillRect(local, gradient);
    }
    // White inside the rounded shape and transparent outside, with partial alpha along the
    // smoothed corners. That alpha is the share of a particle's pixel that may remain.
    QImage mask = layer();
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(rounded, Qt::white);
    }
    QImage over = layer();
    {
        QPainter painter(&over);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 40), 0.5));
        // Half the pen's width of 0.5 is 0.25, so moving the outline in by that much keeps the
        // whole stroke inside the picture.
        painter.drawRoundedRect(local.adjusted(0.25, 0.25, -0.25, -0.25), 9, 9);
        painter.fillRect(QRectF(3, 30, 20, 8), QColor(0, 0, 0, 97));
    }
    // Streaks through every corner and across the credit.
    QImage particles = layer();
    {
        QPainter painter(&particles);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(60, 220, 250, 150), 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(-3, 5), QPointF(12, -2));
        painter.drawLine(QPointF(55, -1), QPointF(66, 10));
        painter.drawLine(QPointF(-2, 36), QPointF(30, 46));
        painter.drawLine(QPointF(50, 46), QPointF(66, 30));
        painter.drawLine(QPointF(0, 33), QPointF(64, 33));
    }

    QImage cut = particles;
    {
        QPainter painter(&cut);
        // DestinationIn multiplies the streaks by the mask's alpha: they stay whole inside, vanish
        // outside and fade along the smoothed edge.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, mask);
    }
    QImage expected = layer();
    {
        QPainter painter(&expected);
        painter.drawImage(0, 0, under);
        painter.drawImage(0, 0, cut);
        painter.drawImage(0, 0, over);
    }
    // The frame starts as a copy because the untouched picture is needed again when the corners
    // are composed. The streaks go on uncut and without the top layer; putting both right is the
    // work of finishWindMapFrame.
    QImage frame = under.copy();
    {
        QPainter painter(&frame);
        painter.drawImage(0, 0, particles);
    }
    // The mask's runs say where the corners affect the particles, and the top layer's where the
    // credit and the outline lie. They are computed from the layers beforehand and passed in with
    // them, so they must belong to these same images.
    const auto cornerRuns = windMapPixelRuns(mask, true);
    const auto overRuns = windMapPixelRuns(over, false);
    // With no runs there would be nothing to compose by hand, and the comparison below would not
    // test it.
    ASSERT_FALSE(cornerRuns.empty());
    ASSERT_FALSE(overRuns.empty());
    finishWindMapFrame(frame, under, mask, cornerRuns, over, overRuns);

    int worst = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb a = frame.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            // Alpha counts here, unlike in the comparison of windows, since the frame is
            // see-through at its corners.
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    EXPECT_LE(worst, 3);
    // Outside the rounded corners nothing is left of the streaks.
    EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(frame.pixel(63, 0)), 0);
    EXPECT_EQ(qAlpha(frame.pixel(0, 43)), 0);
    EXPECT_EQ(qAlpha(frame.pixel(63, 43)), 0);
}

TEST_F(WeatherMapViews, AViewDeletedWhileItsBaseMapIsOnItsWayTouchesNothing)
{
    // On the machine's clock: the view goes in a timer event handled just before the one that ends its
    // base map's pause, both due in one turn of the event loop (a busy program).
    m_transport->setHandler([](const HttpRequest&) {
        return HttpResult(Failure(HttpError{HttpError::Kind::connectionFailed, "down"}));
    });
    // Declared before the view is created, so it outlives the view that points to it.
    SystemClock clock;
    GFSWindMapServices services = windServices();
    services.clock = &clock;
    auto* map = new GFSWindMapView(inputs(true), services);
    // Setting the pointer to null records that the timer really fired, which is checked after the
    // events have run.
    QTimer::singleShot(100ms, Qt::PreciseTimer, [&map] {
        delete map;
        map = nullptr;
    });
    const auto busyUntil = std::chrono::steady_clock::now() + 300ms;
    // No events are handled in this loop on purpose: handling them would let the timers fire one
    // by one as they fall due.
    while (std::chrono::steady_clock::now() < busyUntil) {
        // the program is busy elsewhere while both timers fall due
    }
    settle();
    EXPECT_EQ(map, nullptr);
    // True means that the remaining tasks ended within the 2 s.
    EXPECT_TRUE(TaskHandle::drain(2s));
}

// Answers a request for the frame list with a single frame whose base and valid times are equal.
// The text goes into the JSON as it is, so it must hold no quotes or backslashes.
std::string frameList(const std::string& valid)
{
    return R"([{"basetime":")" + valid + R"(","validtime":")" + valid + R"(","elements":["hrpns"]}])";
}

TEST_F(WeatherMapViews, RadarViewLoadsRendersOnceAndKeepsItsFrame)
{
    bool reachable = false;
    // The handler reads the flag through a reference, so the test can bring the service back
    // between two attempts without setting a new handler. Tiles get a 404 even then.
    m_transport->setHandler([&reachable](const HttpRequest& request) {
        if (!reachable) {
            return HttpResult(Failure(HttpError{HttpError::Kind::connectionFailed, "down"}));
        }
        if (request.url.find("targetTimes") != std::string::npos) {
            return HttpResult(HttpResponse{true, 200, {}, frameList("20260310051000"), request.url});
        }
        return HttpResult(HttpResponse{true, 404, {}, "", request.url});
    });
    JMAPrecipitationRadarView::Inputs in;
    in.latitude = 35.68;
    in.longitude = 139.77;
    std::vector<Date> updates;
    in.onFrameUpdate = [&updates](const JMARadarFrame&, Date at) { updates.push_back(at); };
    JMAPrecipitationRadarView view(
        in, {&m_clock, JMARadarClient(m_transport, std::string("https://jma.test")), &m_maps});
    view.resize(330, 220);
    settle();
    EXPECT_EQ(view.state(), JMAPrecipitationRadarView::LoadState::failed);
    EXPECT_EQ(view.statusText(), weatherSymbolGlyph(QStringLiteral("wifi.slash")));
    // The map is created with the first frame, so it is null as long as nothing has loaded.
    EXPECT_EQ(view.map(), nullptr);

    reachable = true;
    advance(300s);
    ASSERT_EQ(view.state(), JMAPrecipitationRadarView::LoadState::loaded);
    ASSERT_NE(view.map(), nullptr);
    EXPECT_EQ(updates.size(), 1u);
    // Loaded and rendered are separate steps: the frame is known and reported, but its picture
    // comes up to 200 ms later. Missing tiles do not prevent it.
    EXPECT_FALSE(view.renderedFrameID().has_value());
    advance(200ms);
    EXPECT_EQ(view.map()->renderCount(), 1);
    EXPECT_TRUE(view.map()->hasImage());
    EXPECT_EQ(view.renderedFrameID(), "20260310051000");

    // The same frame again: told again with the new time, no new render.
    advance(300s);
    EXPECT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1] - updates[0], 300.0);
    // Leaves time for a render to begin and end, so the unchanged count means that none was
    // started.
    advance(1s);
    EXPECT_EQ(view.map()->renderCount(), 1);

    // Zooming out with a picture: buttons disabled while rendering, the spinner after 0.18 s.
    JapanRadarMap& map = *view.map();
    map.zoomOut();
    EXPECT_TRUE(map.isRendering());
    EXPECT_FALSE(map.zoomControl()->zoomInEnabled());
    EXPECT_FALSE(map.showsZoomLoadingIndicator());
    // The indicator comes at 180 ms and the render is over at 180 + 20 = 200 ms, so the two short
    // steps catch the brief time in which it shows.
    advance(180ms);
    EXPECT_TRUE(map.showsZoomLoadingIndicator());
    EXPECT_EQ(map.accessibleDescription(), QStringLiteral("Loading radar zoom\u2026")) << "the spinner is said";
    advance(20ms);
    EXPECT_FALSE(map.isRendering());
    EXPECT_FALSE(map.showsZoomLoadingIndicator());
    EXPECT_TRUE(map.accessibleDescription().isEmpty());
    EXPECT_EQ(map.zoomStep(), 0);
    EXPECT_EQ(map.renderCount(), 2);

    // Two changes within 0.2 s start one renderer call.
    map.zoomOut();
    advance(100ms);
    // Comes 100 ms after the zoom, before its render could start. After 200 ms more both changes
    // are in one picture, and the count goes from 2 to 3, not 4.
    map.setPalette(DesktopDashboardPalette::lightWallpaper());
    advance(200ms);
    EXPECT_EQ(map.renderCount(), 3);
    EXPECT_EQ(map.zoomStep(), -2);
    EXPECT_FALSE(map.zoomControl()->zoomOutEnabled());
}

// The dashboard makes its weather card again (a column changed, the card was hidden and shown): the new
// radar view and the new wind map show what the last ones fetched within its interval, and the loopback
// services are asked nothing before the interval ends.
TEST_F(WeatherMapViews, ViewsMadeAgainWithinTheIntervalAskForNoFrameListNorWindField)
{
    quillfen::testing::LoopbackHttpPeer services;
    // A constant wind over the whole box the map asks for (a field that covers it is reused).
    const MapRegion region = windMapRegion(35.68, 139.77, 2, 330, 180);
    const GFSWindRequestBox box
        = GFSWindClient::requestBox(region.latitude, region.longitude, region.latitudeSpan, region.longitudeSpan);
    quillfen::testing::Grib2MessageBuilder u;
    // The grid has four points to a degree and includes both edges, hence the added 1: a box 10
    // degrees wide has 10 * 4 + 1 = 41 columns.
    u.columns = static_cast<std::uint32_t>(std::lround((box.east - box.west) * 4)) + 1;
    u.rows = static_cast<std::uint32_t>(std::lround((box.north - box.south) * 4)) + 1;
    // Coordinates are written in millionths of a degree, so 35.5 becomes 35,500,000. Rows run from
    // north to south.
    u.firstLatitude = static_cast<std::int32_t>(std::lround(box.north * 1e6));
    u.lastLatitude = static_cast<std::int32_t>(std::lround(box.south * 1e6));
    u.firstLongitude = static_cast<std::int32_t>(std::lround(box.west * 1e6));
    u.lastLongitude = static_cast<std::int32_t>(std::lround(box.east * 1e6));
    // With 0 bits per value there is no packed data, and all points take the reference value 3.
    // That keeps the body small whatever the box's size.
    u.bitsPerValue = 0;
    u.referenceValue = 3;
    u.valueCount = u.columns * u.rows;
    u.packed = {};
    quillfen::testing::Grib2MessageBuilder v = u;
    // The second message has the same grid and values; its number alone marks it as the other wind
    // component.
    v.number = 3;
    const auto wind = quillfen::testing::concatenate({u.bytes(), v.bytes()});
    services.setHandler(
        [body = std::string(wind.begin(), wind.end())](const quillfen::testing::RecordedHttpRequest& request) {
            if (request.target.find("targetTimes") != std::string::npos) {
                return quillfen::testing::PeerResponse{200, {}, frameList("20260310051000")};
            }
            if (request.target.find("filter_gfs") != std::string::npos) {
                return quillfen::testing::PeerResponse{200, {{"Content-Type", "application/octet-stream"}}, body};
            }
            return quillfen::testing::PeerResponse{404, {}, ""};
        });
    const auto transport = std::make_shared<NetworkHttpTransport>();
    const JMARadarClient radar(transport, services.baseUrl());
    GFSWindClient windClient(transport, services.baseUrl(), std::nullopt);
    // Counts from the start of the test, so the expected numbers below are running totals.
    const auto asked = [&services](const char* what) {
        return std::count_if(services.requests().begin(), services.requests().end(),
            [what](const auto& request) { return request.target.find(what) != std::string::npos; });
    };
    // The answers come over a real connection and take machine time, while the views' clock stands
    // still until the test advances it. The loop therefore handles events again and again, for up
    // to 10 s.
    const auto serveUntil = [this](const std::function<bool()>& condition) {
        return quillfen::testing::waitUntil(
            [&] {
                settle();
                return condition();
            },
            10s);
    };
    // What the model keeps of the newest frame.
    std::optional<JMARadarFrame> kept;
    std::optional<Date> keptAt;
    JMAPrecipitationRadarView::Inputs radarInputs;
    radarInputs.latitude = 35.68;
    radarInputs.longitude = 139.77;
    radarInputs.onFrameUpdate = [&](const JMARadarFrame& frame, Date at) {
        kept = frame;
        keptAt = at;
    };
    const auto radarView = [&] {
        JMAPrecipitationRadarView::Inputs in = radarInputs;
        in.initialFrame = kept;
        in.initialFrameFetchedAt = keptAt;
        return std::make_unique<JMAPrecipitationRadarView>(in, JMAPrecipitationRadarServices{&m_clock, radar, &m_maps});
    };
    const auto windMap = [&] {
        GFSWindMapInputs in = inputs(true);
        in.selectedLayer = WeatherMapLayer::hybrid;
        in.initialRainFrame = kept;
        in.initialRainFrameFetchedAt = keptAt;
        // Both kinds of view report to the same callback, so a list fetched by either one is kept
        // for both.
        in.onRadarUpdate = radarInputs.onFrameUpdate;
        return std::make_unique<GFSWindMapView>(in, GFSWindMapServices{&m_clock, &windClient, radar, &m_maps, true});
    };

    auto first = radarView();
    ASSERT_TRUE(serveUntil([&] { return first->state() == JMAPrecipitationRadarView::LoadState::loaded; }));
    EXPECT_EQ(asked("targetTimes"), 1);
    const std::optional<Date> fetchedAt = keptAt;
    // Created after the radar view has loaded, so it already receives the kept frame and does not
    // ask for the list itself.
    auto firstMap = windMap();
    ASSERT_TRUE(serveUntil([&] { return firstMap->field().has_value(); }))
        << (services.requests().empty() ? std::string("nothing asked") : services.requests().back().target);
    const auto windFields = asked("filter_gfs");
    EXPECT_GE(windFields, 1);
    // The first views go before the clock moves; otherwise their own refreshes would fall due as
    // well and raise the counts.
    first.reset();
    firstMap.reset();

    // 100 s later the card is made again: both show what they had at once, nothing is asked.
    advance(100s);
    auto second = radarView();
    auto secondMap = windMap();
    settle();
    EXPECT_EQ(second->state(), JMAPrecipitationRadarView::LoadState::loaded);
    ASSERT_TRUE(second->frame().has_value());
    EXPECT_EQ(second->frame()->validTime, "20260310051000");
    // Gives delayed work of the new views time to begin before the requests are counted.
    advance(300ms);
    EXPECT_TRUE(secondMap->field().has_value());
    // The overlay is drawn from the kept frame (its tiles are missing here).
    EXPECT_TRUE(serveUntil([&] { return secondMap->rainFrame().has_value() || secondMap->rainFailed(); }));
    EXPECT_EQ(asked("targetTimes"), 1) << "a view made again asked for the frame list";
    EXPECT_EQ(asked("filter_gfs"), windFields) << "a map made again asked for the wind field";
    EXPECT_EQ(keptAt, fetchedAt) << "a kept frame was told as a new fetch";

    // The rest of the interval passes: each view asks once.
    advance(199s);
    // Since the fetch 100 + 0.3 + 199 = 299.3 s have passed, just short of the 300 s interval.
    // Counting from the creation of the second views would put the end 100 s later, so the next
    // step also shows that the kept fetch time is what counts.
    EXPECT_EQ(asked("targetTimes"), 1);
    advance(1s);
    advance(500ms);
    // One request from before and one from each of the two views make 3. The wait accepts more,
    // and the exact check after settling catches an extra request.
    EXPECT_TRUE(serveUntil([&] { return asked("targetTimes") >= 3; })) << asked("targetTimes");
    settle();
    EXPECT_EQ(asked("targetTimes"), 3);
}

TEST_F(WeatherMapViews, RadarLegendSwatches)
{
    const QColor dark = radarLegendSwatchColor(RadarIntensityBand::heavy, true);
    // The heavy swatch is opaque when the flag is true, with red at 1 - 0.7052 = 0.2948. With
    // false, the light swatch keeps its own colour and carries its strength in the alpha, 0.25.
    EXPECT_NEAR(dark.redF(), 1 - 0.82 * 0.86, 1e-3);
    EXPECT_NEAR(dark.alphaF(), 1, 1e-6);
    const QColor light = radarLegendSwatchColor(RadarIntensityBand::light, false);
    EXPECT_NEAR(light.greenF(), 0.68, 1e-3);
    EXPECT_NEAR(light.alphaF(), 0.25, 1e-3);
}

TEST_F(WeatherMapViews, PrecipitationTimelineShowsTheNextEightHours)
{
    const Date now = m_clock.now();
    std::vector<PrecipitationPeriod> hourly;
    // One second in the past, so it must be left out, while the period that begins exactly now
    // counts as upcoming. Ten follow, of which the first eight are kept, with chances from 0 to
    // 70.
    hourly.push_back({now - 1, 90});
    for (int h = 0; h < 10; ++h) {
        hourly.push_back({now + 3600.0 * h, h * 10});
    }
    WorldwidePrecipitationTimelineView::Inputs in;
    in.hourly = hourly;
    WorldwidePrecipitationTimelineView view(in, m_clock);
    const auto upcoming = view.upcomingPeriods();
    ASSERT_EQ(upcoming.size(), 8u);
    EXPECT_EQ(upcoming.front().date, now);
    EXPECT_EQ(upcomingPrecipitationPeriods({}, now).size(), 0u);
    // The bar gets the height less 18, in proportion to the chance, and never less than 3. At 66
    // that leaves 48, so 50 gives 24; at 18 nothing is left and even 100 gives the minimum.
    EXPECT_DOUBLE_EQ(precipitationBarHeight(0, 66), 3);
    EXPECT_DOUBLE_EQ(precipitationBarHeight(100, 66), 48);
    EXPECT_DOUBLE_EQ(precipitationBarHeight(50, 66), 24);
    EXPECT_DOUBLE_EQ(precipitationBarHeight(100, 18), 3);
    // A chance of 0 still has some opacity, so together with the minimum height its bar stays
    // faintly visible.
    EXPECT_DOUBLE_EQ(precipitationBarOpacity(0), 0.12);
    EXPECT_NEAR(precipitationBarOpacity(100), 0.889, 1e-3);
}

} // namespace weather_map_views_test
