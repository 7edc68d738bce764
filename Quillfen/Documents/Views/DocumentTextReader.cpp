/*
 * Turns an extraction report into formatted blocks of a read-only text box and runs a find row
 * over them. Each new report and each change in the find field leads to a full search, which fills
 * a list of start and length pairs and makes the first match current. Stepping moves the current
 * index alone, and both paths end in one redraw that derives the label, the buttons, the marks and
 * the scroll position from that list. The pairs are positions in the laid-out text, so a new
 * layout has to be followed by a new search. Separately, an event filter on another widget keeps
 * the text box's minimum height in line with that widget's height.
 */
#include "Quillfen/Documents/Views/DocumentTextReader.h"

#include "Quillfen/Documents/Views/DocumentsViewSupport.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillfen {

namespace {

// Lays `report` out in `document`: "# " and "## " lines as headings, "> " lines (the document's own
// text, quoted) as plain lines, everything else as it stands. Nothing in the text is read as markup.
void layOut(const QString& report, QTextDocument& document)
{
    document.clear();
    QTextCursor cursor(&document);
    // One change to lay out, not one a line.
    cursor.beginEditBlock();
    const QTextCharFormat plain;
    QTextBlockFormat spaced;
    spaced.setTopMargin(6);
    spaced.setBottomMargin(2);
    bool first = true;
    // Empty parts are kept, so a blank line in the report stays a blank block, and a report ending
    // in a line break gets an empty block at its end.
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        QString text = line;
        QTextCharFormat format = plain;
        QTextBlockFormat block;
        if (line.startsWith(QLatin1String("# ")) || line.startsWith(QLatin1String("## "))) {
            const bool top = line.startsWith(QLatin1String("# "));
            // The marker goes with its space: two characters for "# ", three for "## ". "## Dates"
            // becomes "Dates", one size step up instead of two.
            text = line.mid(top ? 2 : 3);
            format.setFontWeight(QFont::DemiBold);
            format.setProperty(QTextFormat::FontSizeAdjustment, top ? 2 : 1);
            block = spaced;
        } else if (line == QLatin1String(">")) {
            // A quoted blank line may come without the space after its mark, which the "> " test
            // below would miss.
            text.clear();
        } else if (line.startsWith(QLatin1String("> "))) {
            text = line.mid(2);
        }
        // A cleared document still holds one empty block. The first line takes that block over and
        // gives it its formats; inserting a block for it too would leave a blank line on top.
        if (!first)
            cursor.insertBlock(block, format);
        else {
            cursor.setBlockFormat(block);
            cursor.setBlockCharFormat(format);
        }
        cursor.insertText(text, format);
        first = false;
    }
    cursor.endEditBlock();
}

} // namespace

DocumentTextReader::DocumentTextReader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("documentsTextReader"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("documentsTextFind"));
    m_find->setPlaceholderText(documentsText("Find in text"));
    m_find->setClearButtonEnabled(true);
    row->addWidget(m_find, 1);
    m_matches = new QLabel(this);
    m_matches->setTextFormat(Qt::PlainText);
    m_matches->setObjectName(QStringLiteral("documentsTextMatches"));
    row->addWidget(m_matches);
    m_previous = new QToolButton(this);
    m_previous->setObjectName(QStringLiteral("documentsTextPrevious"));
    m_previous->setText(QStringLiteral("\u25B2"));
    m_previous->setToolTip(documentsText("Previous match"));
    m_previous->setAccessibleName(documentsText("Previous match"));
    m_next = new QToolButton(this);
    m_next->setObjectName(QStringLiteral("documentsTextNext"));
    m_next->setText(QStringLiteral("\u25BC"));
    m_next->setToolTip(documentsText("Next match"));
    m_next->setAccessibleName(documentsText("Next match"));
    row->addWidget(m_previous);
    row->addWidget(m_next);
    stack->addLayout(row);

    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("documentsExtractedTextReport"));
    m_text->setReadOnly(true);
    m_text->setUndoRedoEnabled(false); // read only: no second copy of a long report to undo
    m_text->setAcceptRichText(false);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setMinimumHeight(smallestTextHeight);
    stack->addWidget(m_text, 1);

    connect(m_find, &QLineEdit::textChanged, this, [this] { search(); });
    connect(m_find, &QLineEdit::returnPressed, this, [this] { step(true); });
    connect(m_next, &QToolButton::clicked, this, [this] { step(true); });
    connect(m_previous, &QToolButton::clicked, this, [this] { step(false); });
    // With the field still empty this hides the count and disables both step buttons, so the row
    // starts in the state that later searches also leave it in.
    search();
}

void DocumentTextReader::setReport(const QString& report)
{
    // Setting the same report again keeps the match the user has stepped to, because a new search
    // would go back to the first one. The emptiness test lets a report through while nothing is
    // laid out yet.
    if (report == m_report && !m_text->document()->isEmpty())
        return;
    m_report = report;
    layOut(report, *m_text->document());
    search();
}

void DocumentTextReader::followRoom(QWidget* room, int reserve)
{
    // The filter must leave the former widget first, or its resizes would go on reaching this
    // reader.
    if (m_room)
        m_room->removeEventFilter(this);
    m_room = room;
    m_reserve = reserve;
    if (m_room)
        m_room->installEventFilter(this);
    fitRoom();
}

bool DocumentTextReader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_room && event->type() == QEvent::Resize)
        fitRoom();
    return QWidget::eventFilter(watched, event);
}

void DocumentTextReader::fitRoom()
{
    // A room of 700 pixels with 72 in reserve gives 628. A room of 300 gives 228, which the floor
    // of 240 replaces, and without a room the floor applies as well.
    const int room = m_room ? m_room->height() - m_reserve : 0;
    m_text->setMinimumHeight(std::max(smallestTextHeight, room));
}

void DocumentTextReader::search()
{
    m_found.clear();
    m_moreFound = false;
    m_current = -1;
    const QString wanted = m_find->text();
    if (!wanted.isEmpty()) {
        QTextDocument* document = m_text->document();
        QTextCursor at(document);
        while (true) {
            // The search goes on after the selection that the last hit left in the cursor, so
            // matches do not overlap: "aa" is found twice in "aaaa". Without find flags, upper and
            // lower case count as equal.
            at = document->find(wanted, at);
            if (at.isNull())
                break;
            // Tested before the hit is stored, so the "+" needs a 1001st match. Exactly 1000
            // matches read as "1 of 1000".
            if (static_cast<int>(m_found.size()) == largestMatchCount) {
                m_moreFound = true;
                break;
            }
            m_found.emplace_back(at.selectionStart(), at.selectionEnd() - at.selectionStart());
        }
        if (!m_found.empty())
            m_current = 0;
    }
    showMatches();
}

void DocumentTextReader::step(bool forward)
{
    if (m_found.empty())
        return;
    const int count = matchCount();
    // Going back adds count - 1 instead of subtracting 1, which keeps the left side of % from
    // turning negative. With 3 matches, back from 0 is (0 + 2) % 3 = 2, the last one.
    m_current = (m_current + (forward ? 1 : count - 1)) % count;
    showMatches();
}

void DocumentTextReader::showMatches()
{
    const bool searching = !m_find->text().isEmpty();
    m_previous->setEnabled(m_found.size() > 1);
    m_next->setEnabled(m_found.size() > 1);
    m_matches->setVisible(searching);
    if (!searching)
        m_matches->clear();
    else if (m_found.empty())
        m_matches->setText(documentsText("No matches"));
    else
        m_matches->setText(documentsText("%1 of %2")
                               .arg(m_current + 1)
                               .arg(m_moreFound ? QString::number(largestMatchCount) + QLatin1Char('+')
                                                : QString::number(matchCount())));

    // Every match marked, the current one more strongly and in view.
    QList<QTextEdit::ExtraSelection> marks;
    QColor all = palette().color(QPalette::Highlight);
    all.setAlphaF(0.3F);
    for (std::size_t i = 0; i < m_found.size(); ++i) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_text->document());
        mark.cursor.setPosition(m_found[i].first);
        mark.cursor.setPosition(m_found[i].first + m_found[i].second, QTextCursor::KeepAnchor);
        const bool current = static_cast<int>(i) == m_current;
        mark.format.setBackground(current ? palette().color(QPalette::Highlight) : all);
        if (current)
            mark.format.setForeground(palette().color(QPalette::HighlightedText));
        marks.append(mark);
    }
    // The new list replaces the marks set before, so an empty one wipes those of the last search.
    m_text->setExtraSelections(marks);
    if (m_current >= 0) {
        QTextCursor cursor(m_text->document());
        // The cursor is placed without a selection, so the box's own selection colour does not
        // cover the mark of the current match.
        cursor.setPosition(m_found[static_cast<std::size_t>(m_current)].first);
        m_text->setTextCursor(cursor);
        m_text->ensureCursorVisible();
    }
}

} // namespace quillfen
