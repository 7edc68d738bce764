/*
 * Holds the draft in two forms at once: the caller's exact bytes and the text the editor displays.
 * Edits made in the widget are carried back into the bytes as a splice, while text set from
 * outside replaces the document under a flag that mutes that path. Changes of text, font, line
 * limit or width all lead to remeasure, which fixes the widget's height and signals it when it
 * really changed.
 */
#include "Quillfen/AIChatWindow/Views/PersistentAIChatComposer.h"

#include "Quillfen/Planner/NoteTextSplice.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPointer>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quillfen {

PersistentAIChatComposer::PersistentAIChatComposer(int focusRequest, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_lastHandledFocusRequest(focusRequest)
{
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // setPlainText fires textChanged as well, so m_settingText keeps a draft loaded from outside
    // from being reported as a user edit. The height is measured again in both cases.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText) {
            const QString shown = document()->toRawText();
            if (const std::optional<NoteSplice> splice = noteSpliceFor(m_draft, m_shown, shown)) {
                // Draft and shown text move together before the signal goes out, so a slot that
                // reads or sets the draft from draftEdited already meets the new state.
                m_draft.replace(splice->at, splice->removed, splice->inserted);
                m_shown = shown;
                emit draftEdited(m_draft);
            }
        }
        remeasure();
    });
    // One line height serves until the viewport has a width and remeasure can work out the real
    // one.
    setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(font()).height())));
}

void PersistentAIChatComposer::setDraftText(const std::string& text)
{
    if (text == m_draft && editorShows(m_shown, text)) {
        return;
    }
    m_draft = text;
    // The bytes may differ while the display stays the same. Storing them is then enough, and the
    // caret and undo history survive.
    if (editorShows(m_shown, text)) {
        return;
    }
    m_settingText = true;
    setPlainText(editorTextOf(text));
    m_settingText = false;
    // Read back from the document, not taken from the converted input, because the next edit is
    // compared with what toRawText returns.
    m_shown = document()->toRawText();
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

std::string PersistentAIChatComposer::draftText() const
{
    return m_draft;
}

void PersistentAIChatComposer::setFontSize(double pixels)
{
    QFont f = font();
    // A pixel size must be positive: 0.4 rounds to 0 and is raised to 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    setFont(f);
    remeasure();
    fitPlaceholderLine();
}

void PersistentAIChatComposer::setPlaceholderLine(const QString& line)
{
    m_placeholderLine = line;
    fitPlaceholderLine();
}

void PersistentAIChatComposer::fitPlaceholderLine()
{
    // The width a line of text has in the field: its viewport less the document's margins.
    const int room = viewport()->width() - 2 * static_cast<int>(std::ceil(document()->documentMargin()));
    // Shortens the full stored line each time, not the one on display, so a field that grows wider
    // gets its words back.
    const QString fitted = QFontMetrics(font()).elidedText(m_placeholderLine, Qt::ElideRight, std::max(room, 0));
    if (placeholderText() != fitted) {
        setPlaceholderText(fitted);
    }
}

void PersistentAIChatComposer::setMaximumLines(int lines)
{
    m_maximumLines = std::max(1, lines);
    remeasure();
}

void PersistentAIChatComposer::setEditable(bool editable)
{
    setReadOnly(!editable);
    // Must follow setReadOnly, which sets interaction flags of its own and would leave the text
    // selectable by mouse.
    setTextInteractionFlags(editable ? Qt::TextEditorInteraction : Qt::NoTextInteraction);
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    if (!editable && hasFocus()) {
        clearFocus();
    }
}

void PersistentAIChatComposer::setFocusRequest(int request)
{
    if (request == m_lastHandledFocusRequest) {
        return;
    }
    // Recorded before the timer runs, so a request that finds its window inactive is used up and
    // not repeated later.
    m_lastHandledFocusRequest = request;
    QTimer::singleShot(0, this, [field = QPointer<PersistentAIChatComposer>(this)] {
        // A field in a background window never pulls the focus into it.
        if (field && field->window()->isActiveWindow()) {
            field->setFocus(Qt::OtherFocusReason);
        }
    });
}

double PersistentAIChatComposer::heightForText(double width) const
{
    const QFontMetricsF metrics(font());
    const double lineHeight = std::ceil(metrics.height());
    QString text = toPlainText();
    // A final line break opens a line with nothing on it to measure. The added space gives it
    // height, so "a\n" counts as two lines.
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n'))) {
        text += QLatin1Char(' ');
    }
    const QRectF bounds
        = metrics.boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e7), Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
    const double textHeight = std::ceil(bounds.height());
    // With 17-pixel lines and a limit of 4, six lines need 102 but the result is 68.
    return std::min(std::max(lineHeight, textHeight), lineHeight * m_maximumLines);
}

void PersistentAIChatComposer::remeasure()
{
    const double width = viewport()->width();
    if (width <= 0) {
        return;
    }
    const double height = heightForText(width);
    // Rounding differences are ignored, so measuring never starts an endless round of layouts.
    if (std::abs(height - m_measuredHeight) > 0.5) {
        m_measuredHeight = height;
        setFixedHeight(static_cast<int>(std::ceil(height)));
        emit measuredHeightChanged(height);
    }
}

void PersistentAIChatComposer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ShiftModifier) {
            if (!isReadOnly()) {
                insertPlainText(QStringLiteral("\n"));
            }
        } else {
            emit submitted();
        }
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PersistentAIChatComposer::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text differently. The resize caused by setFixedHeight comes back here
    // too and ends in remeasure's tolerance check.
    remeasure();
    fitPlaceholderLine();
}

} // namespace quillfen
