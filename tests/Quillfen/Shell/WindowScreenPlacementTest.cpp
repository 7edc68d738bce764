// Windows and popovers open inside the screen they belong to: the placement the program's windows (the
// Temperature History window among them) and the cards' popovers take before they are shown.
#include "Quillfen/Dashboard/Views/ScreenPlacement.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillfen {
namespace {

TEST(ScreenPlacement, ARectangleMovesTheLeastIntoItsArea)
{
    const QRect area(0, 0, 1280, 800);
    struct Case {
        QRect frame;
        QPoint expected;
    };
    const Case cases[] = {
        {{100, 100, 300, 200}, {100, 100}}, // inside: stays
        {{1057, 40, 300, 200}, {980, 40}}, // 77 past the right edge
        {{200, 635, 980, 180}, {200, 620}}, // 15 below the bottom
        {{-50, -20, 300, 200}, {0, 0}}, // above and left
        {{900, 100, 1400, 200}, {0, 100}}, // wider than the area: its left edge on the area's
        {{100, 300, 300, 900}, {100, 0}}, // taller: its top on the area's
    };
    for (const Case& c : cases) {
        const QRect moved = movedInside(c.frame, area);
        EXPECT_EQ(moved.topLeft(), c.expected) << c.frame.x() << "," << c.frame.y();
        EXPECT_EQ(moved.size(), c.frame.size());
    }
    EXPECT_EQ(movedInside(QRect(5000, 5000, 10, 10), QRect()), QRect(5000, 5000, 10, 10)) << "no area, no move";
    // A second screen to the right: its own area counts, not the first's.
    EXPECT_EQ(movedInside(QRect(2500, 700, 400, 300), QRect(1280, 0, 1920, 1080)).topLeft(), QPoint(2500, 700));
    EXPECT_EQ(movedInside(QRect(3100, 900, 400, 300), QRect(1280, 0, 1920, 1080)).topLeft(), QPoint(2800, 780));
}

TEST(ScreenPlacement, AWindowOpensInsideItsScreen)
{
    testing::ensureWidgetApplication("shell_tests", "offscreen");
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();

    // Larger than the screen (the Temperature History window's size on a small screen): made to fit and
    // centred.
    QWidget history;
    history.resize(area.width() + 180, area.height() + 80);
    placeWindowOnScreen(history);
    history.show();
    EXPECT_TRUE(area.contains(history.frameGeometry()))
        << "frame " << history.frameGeometry().x() << "," << history.frameGeometry().y() << " "
        << history.frameGeometry().width() << "x" << history.frameGeometry().height();
    history.hide();

    // A smaller window opens centred.
    QWidget small;
    small.resize(300, 200);
    placeWindowOnScreen(small);
    small.show();
    EXPECT_TRUE(area.contains(small.frameGeometry()));
    // (Its frame, not known before it shows, is reckoned as a title bar and thin borders.)
    EXPECT_LE(std::abs(small.frameGeometry().center().x() - area.center().x()), 20);
    EXPECT_LE(std::abs(small.frameGeometry().center().y() - area.center().y()), 20);
    small.hide();

    // A window that was put partly off the screen comes back only as far as it must; one inside stays.
    QWidget moved;
    moved.resize(300, 200);
    moved.move(area.right() - 100, area.top() + 40);
    placeWindowOnScreen(moved);
    // Its frame, not yet known, is reckoned as a title bar and thin borders.
    EXPECT_LE(moved.pos().x() + 300, area.right() + 1);
    EXPECT_GE(moved.pos().x() + 300, area.right() + 1 - 16);
    EXPECT_EQ(moved.pos().y(), area.top() + 40);
    moved.move(area.left() + 10, area.top() + 20);
    placeWindowOnScreen(moved);
    EXPECT_EQ(moved.pos(), QPoint(area.left() + 10, area.top() + 20));

    // A window whose minimum is larger than the screen keeps its minimum, its top left corner in view.
    QWidget large;
    large.setMinimumSize(area.width() + 100, 100);
    large.resize(area.width() + 100, 150);
    placeWindowOnScreen(large);
    EXPECT_EQ(large.width(), area.width() + 100);
    EXPECT_EQ(large.pos().x(), area.left());

    // A popover that would open past the right edge opens at it.
    EXPECT_EQ(popoverOriginOnScreen(QPoint(area.right() - 203, area.top() + 50), QSize(280, 300)),
        QPoint(area.right() + 1 - 280, area.top() + 50));
    EXPECT_EQ(popoverOriginOnScreen(QPoint(area.left() + 20, area.top() + 50), QSize(280, 300)),
        QPoint(area.left() + 20, area.top() + 50));
}

} // namespace
} // namespace quillfen
