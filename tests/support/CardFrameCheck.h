#pragma once

// Whether a card draws its controls inside its frame: the card shows whole where it is placed, every
// visible widget of the card lies within the card's rectangle and within the widget that holds it, no
// widget is squeezed below the height its content needs, every label shows its whole text, and the
// rows of its content do not overlap one another.

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QLabel>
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

// Whether `widget` sits in a scroll area's viewport under `card`, where content may reach past what is
// shown.
inline bool isScrolledContent(const QWidget* widget, const QWidget* card)
{
    for (const QWidget* parent = widget->parentWidget(); parent && parent != card; parent = parent->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(parent))
            return true;
    }
    return false;
}

// The height a layout may not go below for `widget`: its own minimum height when one is set, else the
// height its content asks for at least (none when it lets the layout ignore its size). Qt's own controls
// ask for their style's margins, which a row may trim, and labels are judged by their text: only
// holders of a layout and the program's own widgets are held to it.
inline int requiredHeight(const QWidget* widget)
{
    const bool qtControl = QByteArray(widget->metaObject()->className()).startsWith('Q') && !widget->layout();
    if (qtControl || widget->sizePolicy().verticalPolicy() == QSizePolicy::Ignored)
        return 0;
    if (widget->minimumHeight() > 0)
        return widget->minimumHeight();
    return std::max(widget->minimumSizeHint().height(), 0);
}

// Why the text of `label` does not show whole; empty when it does. A label that wraps needs the height
// of its text at its width; one that does not needs its text's width and one line's height.
inline std::string labelTextProblem(const QLabel* label)
{
    if (label->text().isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
        return {};
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height())
            return "needs " + std::to_string(needed) + " px of height for its text";
        return {};
    }
    const QSize needed = label->minimumSizeHint();
    if (needed.width() > label->width() || needed.height() > label->height())
        return "needs " + std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + " for its text";
    return {};
}

// Where `card` (when shown) is cut by what holds it, the visible widgets of `card` that reach outside it
// or outside the widget holding them, that are
// squeezed below their content's height, the labels whose text is cut, and the pairs of visible rows of
// `content`'s layout that overlap; empty when the card is drawn as it should be.
inline std::vector<std::string> cardFrameProblems(const QWidget* card, const QWidget* content)
{
    std::vector<std::string> problems;
    const QRect frame = card->rect();
    if (card->isVisible()) {
        const QRect shown = card->visibleRegion().boundingRect();
        if (shown != frame)
            problems.push_back(describe(card, frame) + " is cut to " + describe(card, shown) + " by what holds it");
    }
    for (const QWidget* widget : card->findChildren<QWidget*>()) {
        // A scroll area's content is clipped by the area, which is checked itself: rows scrolled out of
        // sight are no fault.
        if (!widget->isVisibleTo(card) || widget->isWindow() || widget->width() <= 0 || widget->height() <= 0
            || isScrolledContent(widget, card))
            continue;
        const QRect where(widget->mapTo(card, QPoint(0, 0)), widget->size());
        if (!frame.contains(where)) {
            problems.push_back(describe(widget, where) + " is outside the card's " + std::to_string(frame.width()) + "x"
                + std::to_string(frame.height()));
            continue;
        }
        const QWidget* parent = widget->parentWidget();
        if (parent && parent != card && !parent->rect().contains(widget->geometry())) {
            problems.push_back(describe(widget, where) + " reaches outside " + describe(parent, parent->rect()));
            continue;
        }
        if (const int needed = requiredHeight(widget); widget->height() < needed)
            problems.push_back(
                describe(widget, where) + " is squeezed below the " + std::to_string(needed) + " px its content needs");
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (const std::string cut = labelTextProblem(label); !cut.empty())
                problems.push_back(
                    describe(widget, where) + " cuts its text \"" + label->text().toStdString() + "\": it " + cut);
        }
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
