#include "PlannerTestSupport.h"

#include "Quillfen/Planner/TodoCompletionShards.h"
#include "Quillfen/Planner/Views/ReminderDatePicker.h"
#include "Quillfen/Planner/Views/TodoCompletionEffect.h"
#include "Quillfen/Planner/Views/TodoShardRaster.h"
#include "platform/Appearance/DesktopMotion.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quillfen::todocompletioneffecttest {

using namespace std::chrono_literals;
using plannertesting::localDate;

TEST(TodoCompletionShards, SeedsAndTargetsFollowTheSunflowerSpread)
{
    const auto shards = todoCompletionShards(100, 200, 300, 28, 1000, 800);
    ASSERT_EQ(shards.size(), 120u);
    EXPECT_DOUBLE_EQ(shards[0].seed, 19.0 / 127.0);
    EXPECT_EQ(shards[31].column, 1);
    EXPECT_EQ(shards[31].row, 1);
    EXPECT_DOUBLE_EQ(shards[0].start.x, 100 + 5);
    EXPECT_DOUBLE_EQ(shards[0].start.y, 200 + 3.5);
    // Shard 0 lands at the centre offset along angle 0 by √(0.5/120); shard 119 near the ellipse's edge.
    EXPECT_NEAR(shards[0].end.x, 500 + std::sqrt(0.5 / 120) * 1000 * 0.42, 1e-9);
    EXPECT_NEAR(shards[0].end.y, 400, 1e-9);
    const double rho = std::sqrt(119.5 / 120);
    EXPECT_NEAR(
        std::hypot((shards[119].end.x - 500) / (1000 * 0.42), (shards[119].end.y - 400) / (800 * 0.38)), rho, 1e-9);
    for (const auto& shard : shards) {
        EXPECT_GE(shard.duration, 3.2);
        EXPECT_LT(shard.duration, todoBurstLifetime);
        const ShardFrame first = todoShardFrame(shard, 0);
        const ShardFrame last = todoShardFrame(shard, shard.duration);
        EXPECT_DOUBLE_EQ(first.opacity, 1.0);
        EXPECT_DOUBLE_EQ(last.opacity, 0.0);
        EXPECT_NEAR(last.position.x, shard.end.x, 1e-9);
        EXPECT_NEAR(last.scale, 0.55, 1e-9);
    }
}

// A shard's picture drawn by hand matches the painter's smooth transformed drawing of it: placed, turned
// and shrunk as the burst moves it, at its opacity, with its shimmer over it; nothing outside the clip
// changes.
TEST(TodoShardRaster, DrawsAsThePainterDrawsTheSamePicture)
{
    // A 12 x 8 picture with a colour ramp and soft edges, in its transparent border of one pixel.
    QImage picture(14, 10, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QImage shimmer(14, 10, QImage::Format_Alpha8);
    shimmer.fill(0);
    for (int y = 1; y <= 8; ++y) {
        for (int x = 1; x <= 12; ++x) {
            const int alpha = x == 1 || y == 1 || x == 12 || y == 8 ? 128 : 255;
            picture.setPixelColor(x, y, QColor(20 * x, 255 - 25 * y, 90, alpha));
            shimmer.setPixel(x, y, static_cast<uint>(alpha));
        }
    }
    QImage shimmerARGB(shimmer.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < shimmer.height(); ++y) {
        for (int x = 0; x < shimmer.width(); ++x) {
            const int a = shimmer.constScanLine(y)[x];
            shimmerARGB.setPixel(x, y, qRgba(a, a, a, a));
        }
    }
    const QColor ground(30, 40, 60);
    const struct {
        const char* name;
        QTransform placement;
        double opacity;
        double glow;
    } cases[]{
        {"in place", QTransform::fromTranslate(20, 10), 1.0, 0},
        {"turned and shrunk", QTransform().translate(31.3, 22.6).rotate(37).scale(0.7, 0.7).translate(-6, -4), 0.8, 0},
        {"upside down at half size, shimmering", QTransform().translate(25.5, 18.2).rotate(200).scale(0.55, 0.55), 0.45,
            0.8},
        {"grown at twice the size", QTransform().translate(8.25, 5.75).rotate(-12).scale(2, 2), 0.9, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage expected(64, 48, QImage::Format_ARGB32_Premultiplied);
        expected.fill(ground);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setTransform(QTransform::fromTranslate(-1, -1) * c.placement);
            painter.setOpacity(c.opacity);
            painter.drawImage(QPointF(0, 0), picture);
            if (c.glow > 0) {
                painter.setOpacity(c.opacity * c.glow);
                painter.drawImage(QPointF(0, 0), shimmerARGB);
            }
        }
        // Drawn with the blends this processor uses, and with those for any processor.
        QImage drawn(64, 48, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(ground);
        drawShardTile(drawn, QPoint(0, 0), drawn.rect(), picture, &shimmer, c.placement, c.opacity, c.glow);
        QImage portable(64, 48, QImage::Format_ARGB32_Premultiplied);
        portable.fill(ground);
        drawShardTilePortably(
            portable, QPoint(0, 0), portable.rect(), picture, &shimmer, c.placement, c.opacity, c.glow);
        const auto largestDifference = [](QRgb a, QRgb b) {
            return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        };
        double total[2] = {0, 0};
        int largest[2] = {0, 0};
        int changed = 0;
        int largestBetween = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb b = expected.pixel(x, y);
                int k = 0;
                for (const QImage* image : {&drawn, &portable}) {
                    const int difference = largestDifference(image->pixel(x, y), b);
                    total[k] += difference;
                    largest[k] = std::max(largest[k], difference);
                    ++k;
                }
                largestBetween = std::max(largestBetween, largestDifference(drawn.pixel(x, y), portable.pixel(x, y)));
                changed += b != ground.rgb() ? 1 : 0;
            }
        }
        ASSERT_GT(changed, 20) << "the painter drew the picture";
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k == 0 ? "this processor's blends" : "the blends for any processor");
            EXPECT_LT(total[k] / changed, 3.0) << "the mean difference where the picture lies";
            // No pixel much more: the two round differently, and the painter cuts the picture's edge
            // where it fades here.
            EXPECT_LE(largest[k], 24);
        }
        // The two blends round their steps in another order, no more.
        EXPECT_LE(largestBetween, 2);
    }
    // Nothing beyond the clip; a target whose top-left pixel lies elsewhere gets the same pixels there.
    const auto drawnInto = [&](QPoint origin, QRect clip) {
        QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(ground);
        drawShardTile(image, origin, clip, picture, &shimmer,
            QTransform().translate(20.4, 10.7).rotate(15).translate(-6, -4), 1.0, 0.5);
        return image;
    };
    const QImage whole = drawnInto(QPoint(0, 0), QRect(0, 0, 64, 48));
    const QImage clipped = drawnInto(QPoint(0, 0), QRect(0, 0, 22, 48));
    const QImage moved = drawnInto(QPoint(10, 5), QRect(10, 5, 64, 48));
    bool drewInside = false;
    bool drewBeyond = false;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (x >= 22) {
                EXPECT_EQ(clipped.pixel(x, y), ground.rgb()) << x << "," << y;
                drewBeyond |= whole.pixel(x, y) != ground.rgb();
            } else {
                EXPECT_EQ(clipped.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
                drewInside |= clipped.pixel(x, y) != ground.rgb();
            }
            if (x >= 10 && y >= 5) {
                EXPECT_EQ(moved.pixel(x - 10, y - 5), whole.pixel(x, y)) << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(drewBeyond) << "the picture reaches beyond the clip";
    EXPECT_TRUE(drewInside);
}

TEST(TodoCompletionEffect, NoBurstForARowThatIsNotOnScreen)
{
    plannertesting::ensureWidgetApplication();
    QWidget hidden;
    hidden.resize(300, 28);
    TodoCompletionEffect::shared().burst(&hidden, Qt::cyan);
    EXPECT_EQ(TodoCompletionEffect::shared().liveBursts(), 0);
    TodoCompletionEffect::shared().burst(nullptr, Qt::cyan);
    EXPECT_EQ(TodoCompletionEffect::shared().liveBursts(), 0);
}

TEST(TodoCompletionEffect, AtMostThreeOverlaysLive)
{
    plannertesting::ensureWidgetApplication();
    QWidget row;
    row.resize(300, 28);
    row.show();
    plannertesting::processEvents();
    for (int burst = 0; burst < 4; ++burst) {
        TodoCompletionEffect::shared().burst(&row, Qt::cyan);
        EXPECT_LE(TodoCompletionEffect::shared().liveBursts(), 3);
    }
    EXPECT_EQ(TodoCompletionEffect::shared().liveBursts(), 3);
}

// The burst flies inside the window that holds the row (the column), over its content: no window of
// its own, which without a compositing manager would black the whole screen out.
TEST(TodoCompletionEffect, TheBurstFliesInsideTheRowsWindow)
{
    plannertesting::ensureWidgetApplication();
    QWidget column;
    column.resize(360, 600);
    auto* row = new QWidget(&column);
    row->setGeometry(20, 100, 300, 28);
    column.show();
    plannertesting::processEvents();
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    TodoCompletionEffect::shared().burst(row, Qt::cyan);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore) << "no window of its own";
    auto* overlay = column.findChild<QWidget*>(QStringLiteral("todoCompletionBurst"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isWindow());
    EXPECT_EQ(overlay->geometry(), column.rect());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(overlay->isVisible());
}

// A window's ground that keeps the region of every repaint it is asked for.
class PaintRecorder final : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        return false;
    }
};

long long areaOf(const QRegion& region)
{
    long long area = 0;
    for (const QRect& rect : region) {
        area += static_cast<long long>(rect.width()) * rect.height();
    }
    return area;
}

// Three rows burst at once in a column: one timer moves all their shards; the column beneath is painted
// once at the start, for the picture the frames are laid from, and not again at the frames; the timer
// stops once the last burst is over, and a burst whose window is hidden ends with its timer.
TEST(TodoCompletionEffect, ThreeBurstsShareOneTimerAndTheColumnBeneathPaintsOnlyForItsPicture)
{
    plannertesting::ensureWidgetApplication();
    testing::ScopedEnvironment noOverride("QUILLFEN_REDUCE_MOTION", std::nullopt);
    TodoCompletionEffect& effect = TodoCompletionEffect::shared();
    QWidget column;
    column.resize(900, 700);
    auto* ground = new QWidget(&column);
    ground->setGeometry(column.rect());
    ground->setAutoFillBackground(true);
    std::vector<QWidget*> rows;
    for (int n = 0; n < 3; ++n) {
        auto* row = new QWidget(ground);
        row->setGeometry(20, 100 + 40 * n, 270, 36);
        row->setAutoFillBackground(true);
        rows.push_back(row);
    }
    column.show();
    plannertesting::processEvents();
    PaintRecorder beneath(ground);
    effect.burst(rows[0], Qt::cyan);
    auto* overlay = column.findChild<QWidget*>(QStringLiteral("todoCompletionBurst"));
    ASSERT_NE(overlay, nullptr);
    PaintRecorder frames(overlay);
    for (QWidget* row : {rows[1], rows[2]}) {
        effect.burst(row, Qt::cyan);
    }
    ASSERT_EQ(effect.liveBursts(), 3);
    EXPECT_TRUE(effect.isRunning());
    quillfen::testing::runEventsFor(1s);
    int runningTimers = 0;
    for (QTimer* timer : column.findChildren<QTimer*>()) {
        runningTimers += timer->isActive() ? 1 : 0;
    }
    EXPECT_EQ(runningTimers, 0) << "no burst has a timer of its own";
    ASSERT_GT(frames.regions.size(), 10u) << "the shards moved over the ground";
    const long long whole = static_cast<long long>(ground->width()) * ground->height();
    // The overlay is asked to paint the whole window once, while the picture beneath is painted (it
    // draws nothing into it); a frame paints where the shards were and are.
    std::size_t large = 0;
    for (const QRegion& region : frames.regions) {
        large += areaOf(region) >= whole / 3 ? 1 : 0;
    }
    EXPECT_LE(large, 1u) << "paints of a third of the window or more, of " << frames.regions.size();
    // Painted for the picture (and where the first shards showed before it), not at each frame.
    EXPECT_LE(beneath.regions.size(), 3u);

    // Something that changes beneath is painted as it is.
    const std::size_t paintedBefore = beneath.regions.size();
    rows[2]->hide();
    quillfen::testing::runEventsFor(100ms);
    QRegion paintedSince;
    for (std::size_t n = paintedBefore; n < beneath.regions.size(); ++n) {
        paintedSince += beneath.regions[n];
    }
    EXPECT_TRUE(paintedSince.contains(rows[2]->geometry())) << "the row that left is painted over";

    ASSERT_TRUE(quillfen::testing::waitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return effect.liveBursts() == 0;
        },
        6s));
    EXPECT_FALSE(effect.isRunning()) << "no frames without a burst";
    EXPECT_EQ(column.findChild<QWidget*>(QStringLiteral("todoCompletionBurst")), nullptr);

    effect.burst(rows[0], Qt::cyan);
    EXPECT_TRUE(effect.isRunning());
    column.hide();
    quillfen::testing::runEventsFor(100ms);
    EXPECT_EQ(effect.liveBursts(), 0) << "a hidden card's burst ends";
    EXPECT_FALSE(effect.isRunning());
}

// The desktop comes to ask for less motion: the bursts in flight end, and no new one starts until it no
// longer asks.
TEST(TodoCompletionEffect, LessMotionAskedForEndsTheBurstsInFlight)
{
    plannertesting::ensureWidgetApplication();
    testing::ScopedEnvironment noOverride("QUILLFEN_REDUCE_MOTION", std::nullopt);
    TodoCompletionEffect& effect = TodoCompletionEffect::shared();
    QWidget column;
    column.resize(400, 500);
    auto* row = new QWidget(&column);
    row->setGeometry(20, 100, 300, 28);
    column.show();
    plannertesting::processEvents();
    effect.burst(row, Qt::cyan);
    ASSERT_EQ(effect.liveBursts(), 1);
    DesktopMotion::shared().setDesktopReducesMotion(true);
    plannertesting::processEvents();
    EXPECT_EQ(effect.liveBursts(), 0);
    EXPECT_FALSE(effect.isRunning());
    effect.burst(row, Qt::cyan);
    EXPECT_EQ(effect.liveBursts(), 0);
    DesktopMotion::shared().setDesktopReducesMotion(false);
    effect.burst(row, Qt::cyan);
    EXPECT_EQ(effect.liveBursts(), 1);
}

TEST(TodoCompletionAnchor, UntickingWithinTheWaitCancelsAndTickingAgainRestarts)
{
    plannertesting::ensureWidgetApplication();
    ManualClock clock;
    QWidget row;
    TodoCompletionAnchor anchor(&row, clock);
    anchor.reduceMotion = true;
    int dismissals = 0;
    anchor.dismiss = [&] { ++dismissals; };
    anchor.setCompleted(true);
    clock.advance(1900ms);
    anchor.setCompleted(false);
    clock.advance(1s);
    EXPECT_EQ(dismissals, 0);
    anchor.setCompleted(true);
    clock.advance(1900ms);
    EXPECT_EQ(dismissals, 0);
    anchor.setCompleted(true); // the same value changes nothing
    clock.advance(100ms);
    EXPECT_EQ(dismissals, 1);
    clock.advance(5s);
    EXPECT_EQ(dismissals, 1);
}

TEST(TodoReminderEditor, ProposesTheNextHourAndStaysOpenWhenSavingFails)
{
    plannertesting::PlannerTestModel fixture;
    AppModel& model = *fixture.model;
    fixture.clock->setNow(localDate(2026, 5, 4, 14, 23));
    model.now = fixture.clock->now();
    model.addTodoItem("Call the bank");
    TodoReminderEditor editor(model, model.todoItems.peek().front(), nullptr);
    bool dismissed = false;
    editor.onDismiss = [&] { dismissed = true; };
    EXPECT_FALSE(editor.picker()->setButton()->isHidden());
    editor.picker()->setDefaultReminder();
    EXPECT_EQ(editor.picker()->reminderDate(), localDate(2026, 5, 4, 15));
    EXPECT_TRUE(editor.picker()->setButton()->isHidden());

    // A moment in the past: the editor stays open with Save enabled, the model says why.
    editor.picker()->setReminderDate(localDate(2026, 5, 4, 14));
    editor.save();
    plannertesting::processEvents();
    EXPECT_FALSE(dismissed);
    EXPECT_TRUE(editor.saveButton()->isEnabled());
    EXPECT_EQ(editor.saveButton()->text(), "Save");
    EXPECT_EQ(model.errorMessage.peek(), "Choose a reminder time in the future.");

    // Return in the date field presses Save.
    editor.picker()->setReminderDate(localDate(2026, 5, 4, 15));
    auto* field = editor.picker()->findChild<QDateTimeEdit*>();
    ASSERT_NE(field, nullptr);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    plannertesting::processEvents();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(model.todoItems.peek().front().reminderDate, localDate(2026, 5, 4, 15));
}

} // namespace quillfen::todocompletioneffecttest
