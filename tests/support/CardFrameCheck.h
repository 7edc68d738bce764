#pragma once

// Whether a card draws its controls inside its frame: every visible widget of the card lies within
// the card's rectangle, and the rows of its content do not overlap one another.

#include <QLayout>
#include <QWidget>

#include <string>
#include <vector>

namespace quillfen::testing {

inline std::string describe(const QWidget* widget, const QRect& where)
{
    const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                        : widget->objectName();
    return name.toStdString() + " at (" + std::to_string(where.x()) + "," + std::to_string(where.y()) + " "
        + std::to_string(where.width()) + "x" + std::to_string(where.height()) + ")";
}

// The visible widgets of `card` that reach outside it, and the pairs of visible rows of `content`'s
// layout that overlap; empty when the card is drawn as it should be.
inline std::vector<std::string> cardFrameProblems(const QWidget* card, const QWidget* content)
{
    std::vector<std::string> problems;
    const QRect frame = card->rect();
    for (const QWidget* widget : card->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(card) || widget->isWindow() || widget->width() <= 0 || widget->height() <= 0)
            continue;
        const QRect where(widget->mapTo(card, QPoint(0, 0)), widget->size());
        if (!frame.contains(where))
            problems.push_back(describe(widget, where) + " is outside the card's " + std::to_string(frame.width()) + "x"
                + std::to_string(frame.height()));
    }
    if (content && content->layout()) {
        std::vector<const QWidget*> rows;
        for (int i = 0; i < content->layout()->count(); ++i) {
            const QWidget* row = content->layout()->itemAt(i)->widget();
            if (row && row->isVisibleTo(content) && row->height() > 0)
                rows.push_back(row);
        }
        for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
            if (rows[i]->geometry().intersects(rows[i + 1]->geometry()))
                problems.push_back(describe(rows[i], rows[i]->geometry()) + " overlaps "
                    + describe(rows[i + 1], rows[i + 1]->geometry()));
        }
    }
    return problems;
}

} // namespace quillfen::testing
