#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace quillfen::testing {

// The characters of `shown`, laid out on one line in `font` as a view lays it out, in the order they
// stand on the screen from left to right: how the text reads to the eye. Formatting characters
// (directional controls, joiners) take no place and are left out.
inline QString visualTextOrder(const QString& shown, const QFont& font)
{
    QTextLayout layout(shown, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(std::numeric_limits<int>::max() / 4);
    layout.endLayout();
    std::vector<std::pair<double, qsizetype>> places;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        if (c.isLowSurrogate() || c.category() == QChar::Other_Format) {
            continue;
        }
        // The character's two edges: where it starts in its own direction and where it ends.
        const int at = static_cast<int>(i);
        const double left = std::min(line.cursorToX(at, QTextLine::Leading), line.cursorToX(at, QTextLine::Trailing));
        places.emplace_back(left, i);
    }
    std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QString order;
    for (const auto& [left, i] : places) {
        order += shown[i];
        if (shown[i].isHighSurrogate()) {
            order += shown[i + 1];
        }
    }
    return order;
}

} // namespace quillfen::testing
