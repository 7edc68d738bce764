#pragma once

#include <QCoreApplication>
#include <QPointingDevice>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <vector>

namespace quillfen::testing {

// A touchscreen pinch on `target` (shown in a window): two fingers put down `spread` points apart across
// `centre`, moved in turn to each multiple of that spread in `spreads`, and lifted. The first move
// repeats the starting spread, as a real touchscreen reports the fingers' first update.
inline void touchPinch(QWidget& target, QPoint centre, int spread, const std::vector<double>& spreads)
{
    static QPointingDevice* const touchscreen = QTest::createTouchDevice();
    const auto finger = [&](double factor, int side) {
        return centre + QPoint(side * static_cast<int>(std::lround(spread * factor / 2)), 0);
    };
    QTest::touchEvent(&target, touchscreen).press(0, finger(1, -1)).press(1, finger(1, 1));
    QCoreApplication::processEvents();
    std::vector<double> moves{1.0};
    moves.insert(moves.end(), spreads.begin(), spreads.end());
    for (const double factor : moves) {
        QTest::touchEvent(&target, touchscreen).move(0, finger(factor, -1)).move(1, finger(factor, 1));
        QCoreApplication::processEvents();
    }
    QTest::touchEvent(&target, touchscreen).release(0, finger(moves.back(), -1)).release(1, finger(moves.back(), 1));
    QCoreApplication::processEvents();
}

} // namespace quillfen::testing
