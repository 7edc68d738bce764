/*
 * Builds the small widgets and fonts that the inspector's sections share, and holds the logic that
 * keeps texts usable in a narrow column. Two mechanisms do the fitting: an event filter that
 * shortens a disclosure header's title on each resize, and FittingLabel, which breaks its text
 * into lines with QTextLayout and shows the joined result. Both keep the full text apart from what
 * is shown, so the words come back when the column widens.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorInspectorStyle.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/Foundation/AppFontSize.h"
#include "core/CLocaleNumbers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillfen::videoeditorinspector {

QString text(const char* english)
{
    return QCoreApplication::translate("VideoEditorInspector", english);
}

QFont font(double size, QFont::Weight weight, double fontScale, bool monospacedDigits)
{
    QFont result = monospacedDigits ? QFont(QStringLiteral("DejaVu Sans Mono")) : QFont();
    result.setPointSizeF(appScaledPointSize(size, fontScale));
    result.setWeight(weight);
    return result;
}

void setLabelColour(QLabel& label, const QColor& colour)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label.setPalette(palette);
}

QLabel* label(const QString& words, const QFont& labelFont, const QColor& colour, QWidget* parent)
{
    auto* result = new QLabel(words, parent);
    result->setTextFormat(Qt::PlainText);
    result->setFont(labelFont);
    setLabelColour(*result, colour);
    return result;
}

QWidget* divider(const QColor& colour, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // A plain widget does not fill itself from its palette, so without this the colour set below
    // would not show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    return line;
}

namespace {

// Keeps a button's title elided to the width the button is given.
class ElidingTitle final : public QObject {
public:
    // m_room is the width the size hint adds around the text: a hint of 120 for a text 90 wide
    // gives 30. It is measured once, here, so the button needs its text, font and style sheet
    // beforehand.
    ElidingTitle(QToolButton* button, QString title)
        : QObject(button)
        , m_title(std::move(title))
        , m_room(button->sizeHint().width() - button->fontMetrics().horizontalAdvance(button->text()))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            auto* button = static_cast<QToolButton*>(watched);
            // With m_room at 30, a button 100 wide leaves 70 for the title; one narrower than 30
            // leaves 0, not a negative width.
            const QString shown
                = button->fontMetrics().elidedText(m_title, Qt::ElideRight, std::max(button->width() - m_room, 0));
            if (shown != button->text())
                button->setText(shown);
        }
        return false;
    }

private:
    QString m_title;
    int m_room;
};

} // namespace

Disclosure disclosure(const QString& title, const QFont& headerFont, const QColor& colour, QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QToolButton(section);
    header->setText(title);
    header->setAccessibleName(title);
    header->setCheckable(true);
    header->setAutoRaise(true);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setArrowType(Qt::RightArrow);
    header->setFont(headerFont);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; "
                                         "text-align: left; padding: 0px; }")
                              .arg(colour.name(QColor::HexArgb)));
    // In a column narrower than the title, the title ends with an ellipsis instead of widening it.
    header->setMinimumWidth(1);
    // The filter is a child of the header and is deleted with it.
    header->installEventFilter(new ElidingTitle(header, title));
    column->addWidget(header);
    auto* content = new QWidget(section);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 8, 0, 0);
    content->setVisible(false);
    column->addWidget(content);
    // Following toggled rather than clicked means the section also opens when code checks the
    // header.
    QObject::connect(header, &QToolButton::toggled, content, [header, content](bool open) {
        header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        content->setVisible(open);
    });
    return {section, header, body};
}

// A line count below 1 becomes 1: fittedLines() compares its running count with m_lines and would
// never reach a last line at 0.
FittingLabel::FittingLabel(const QString& words, int lines, QWidget* parent)
    : QLabel(parent)
    , m_lines(std::max(lines, 1))
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFullText(words);
}

void FittingLabel::setFullText(const QString& words)
{
    // The second test lets the constructor's call through for empty words, which already equal
    // m_full.
    if (words == m_full && !text().isEmpty())
        return;
    m_full = words;
    setToolTip(displayTextForAutoFormat(words));
    setAccessibleName(words);
    updateGeometry();
    fit();
}

QStringList FittingLabel::fittedLines(int width) const
{
    const QFontMetrics metrics(font());
    QStringList lines;
    // Before a layout has given the label any width, the whole text stands as a single line.
    if (width <= 0 || m_full.isEmpty())
        return {m_full};
    QTextLayout layout(m_full, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With m_lines at 2, the first pass adds a wrapped line and the second finds one line
        // already there, so it takes all the text from its own start and elides that.
        if (lines.size() + 1 == m_lines) {
            // The last line allowed takes the rest, ending with an ellipsis when it does not fit.
            lines << metrics.elidedText(m_full.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << m_full.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void FittingLabel::fit()
{
    // Works from m_full and not from the text on show, so an earlier ellipsis never becomes part
    // of the words.
    const QString shown = fittedLines(contentsRect().width()).join(QLatin1Char('\n'));
    if (shown != text())
        QLabel::setText(shown);
}

QSize FittingLabel::sizeHint() const
{
    // Asks for the whole text on one line; the height of further lines comes from
    // heightForWidth().
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_full) + 1, metrics.lineSpacing()};
}

QSize FittingLabel::minimumSizeHint() const
{
    // Room for a letter and the ellipsis.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("W\u2026")), metrics.lineSpacing()};
}

int FittingLabel::heightForWidth(int width) const
{
    // Uses the same line breaking as fit(): three lines at a spacing of 17 ask for 51 pixels.
    return static_cast<int>(fittedLines(width).size()) * QFontMetrics(font()).lineSpacing();
}

void FittingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void FittingLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // Other metrics change both the size hints and where the lines break.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        fit();
    }
}

QString signedWhole(double value)
{
    // NaN and infinities read as "+0"; 12.6 gives "+13".
    if (!std::isfinite(value))
        value = 0;
    char buffer[32];
    formatCNumbers(buffer, sizeof buffer, "%+.0f", value);
    return QString::fromLatin1(buffer);
}

} // namespace quillfen::videoeditorinspector
