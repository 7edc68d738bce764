#include "Quillfen/Planner/Views/DesktopNoteContent.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DashboardHeightEstimates.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Planner/NoteTextSplice.h"
#include "Quillfen/Planner/Views/PlannerViewStyle.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <string_view>

namespace quillfen {

namespace {

// The read-only note: plain text from the top-left corner, at most `lineLimit` lines, wrapped between
// words and inside a word only when it is wider than the card (as the card's height is measured); a
// click begins editing. Only the lines it shows are laid out, once for each text, width and font, so
// that a note whose lead is one long word costs a paint no more than a short one.
class NoteDisplay final : public QWidget {
public:
    NoteDisplay(const DesktopDashboardPalette& palette, double fontScale, int lineLimit, QWidget* parent)
        : QWidget(parent)
        , m_palette(palette)
        , m_fontScale(fontScale)
        , m_lineLimit(lineLimit)
    {
        setCursor(Qt::IBeamCursor);
        setAccessibleName(plannerText("Click to edit note"));
    }
    void setNote(const QString& note)
    {
        if (note == m_note) {
            return;
        }
        m_note = note;
        m_laidOutWidth = -1;
        update();
    }
    void setStyle(const DesktopDashboardPalette& palette, double fontScale)
    {
        m_palette = palette;
        m_fontScale = fontScale;
        m_laidOutWidth = -1;
        update();
    }
    QString shownText() const { return m_note.isEmpty() ? plannerText("Click to edit note") : m_note; }
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        if (onClick) {
            onClick();
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        layOut();
        QPainter painter(this);
        painter.setPen(inkAt(m_palette, m_note.isEmpty() ? secondaryTextOpacity : 0.72));
        painter.setClipRect(QRectF(0, 0, width(), std::min<double>(height(), m_shownHeight)));
        m_layout.draw(&painter, QPointF(0, 0));
    }

private:
    void layOut()
    {
        if (m_laidOutWidth == width()) {
            return;
        }
        m_laidOutWidth = width();
        QString text = shownText();
        // Line breaks are paragraph separators for the layout.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        const QFont font = plannerFont(12, QFont::Normal, m_fontScale, true);
        m_layout.clearLayout();
        m_layout.setText(text);
        m_layout.setFont(font);
        QTextOption option(Qt::AlignLeft | Qt::AlignTop);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout.setTextOption(option);
        m_layout.setCacheEnabled(true);
        const double lineSpacing = QFontMetricsF(font).lineSpacing();
        double top = 0;
        m_layout.beginLayout();
        // (A line made and not laid out would take the rest of the text at endLayout.)
        for (int lines = 0; lines < m_lineLimit; ++lines) {
            QTextLine line = m_layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(std::max(width(), 1));
            line.setPosition(QPointF(0, top));
            top += lineSpacing;
        }
        m_layout.endLayout();
        m_shownHeight = lineSpacing * m_lineLimit;
    }

    DesktopDashboardPalette m_palette;
    double m_fontScale;
    int m_lineLimit;
    QString m_note;
    QTextLayout m_layout;
    int m_laidOutWidth = -1;
    double m_shownHeight = 0;
};

// The note's editor: a paste or drop is given to `onInsert`, which makes it in the note, and its
// menu's Undo and Redo are the note's (the editor keeps no history of its own).
class NoteEditor final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    std::function<void(const QString&)> onInsert;
    std::function<void()> onUndo;
    std::function<void()> onRedo;
    std::function<bool()> canUndo;
    std::function<bool()> canRedo;

protected:
    void insertFromMimeData(const QMimeData* source) override
    {
        if (source->hasText() && onInsert) {
            onInsert(source->text());
            return;
        }
        QPlainTextEdit::insertFromMimeData(source);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu* menu = createStandardContextMenu(event->pos());
        for (QAction* standard : menu->actions()) {
            const bool isUndo = standard->objectName() == QStringLiteral("edit-undo");
            if (!isUndo && standard->objectName() != QStringLiteral("edit-redo")) {
                continue;
            }
            auto* action = new QAction(standard->text(), menu);
            action->setObjectName(standard->objectName());
            action->setEnabled(isUndo ? canUndo() : canRedo());
            connect(action, &QAction::triggered, this, isUndo ? onUndo : onRedo);
            menu->insertAction(standard, action);
            delete standard;
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
};

// Where the character at `at` in `note` starts (`at` itself, or before it when it is inside one).
std::size_t characterStart(std::string_view note, std::size_t at)
{
    while (at > 0 && at < note.size() && (static_cast<unsigned char>(note[at]) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

// Where the edited part of `note` ends: inside the first line longer than `editedLineBytes`, before
// the character there (a very long line, one word as a pasted log or a data dump may be, costs the
// editor's layout far more than its length); else the whole note when it is at most
// `editedNoteBytes` long; else after the last line break in the second half of that many bytes, else
// before the character at it.
std::size_t editedLength(std::string_view note)
{
    const std::string_view lead = note.substr(0, std::min(note.size(), DesktopNoteContent::editedNoteBytes + 1));
    for (std::size_t start = 0; start < lead.size();) {
        const std::size_t end = std::min(lead.find('\n', start), lead.size());
        if (end - start > DesktopNoteContent::editedLineBytes) {
            return characterStart(note, start + DesktopNoteContent::editedLineBytes);
        }
        start = end + 1;
    }
    if (note.size() <= DesktopNoteContent::editedNoteBytes) {
        return note.size();
    }
    const std::size_t limit = DesktopNoteContent::editedNoteBytes;
    const std::size_t lineEnd = note.rfind('\n', limit - 1);
    if (lineEnd != std::string_view::npos && lineEnd >= limit / 2) {
        return lineEnd + 1;
    }
    return characterStart(note, limit);
}

// Whether the editor may take a change of `note` in place, its first `edited` bytes after it, the
// bytes from `at`, `inserted` long, new: it then holds no more than `heldNoteBytes`, and no line of it
// that the change made is longer than the editor holds.
bool fitsInEditor(std::string_view note, std::size_t at, std::size_t inserted, std::size_t edited)
{
    if (edited > DesktopNoteContent::heldNoteBytes) {
        return false;
    }
    const std::size_t lineStart = at == 0 ? 0 : note.rfind('\n', at - 1) + 1; // (npos + 1 is 0)
    for (std::size_t start = lineStart; start <= at + inserted && start < edited;) {
        const std::size_t end = std::min(note.find('\n', start), edited);
        if (end - start > DesktopNoteContent::editedLineBytes) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

DesktopNoteContent::DesktopNoteContent(
    AppModel& model, const DesktopDashboardPalette& palette, double fontScale, int lineLimit, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_palette(palette)
    , m_fontScale(fontScale)
    , m_lineLimit(lineLimit)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* header = new QHBoxLayout;
    header->setSpacing(5);
    m_title = new DesktopModuleTitle(plannerText("NOTE"), QStringLiteral("note.text"), m_palette, m_fontScale, this);
    header->addWidget(m_title);
    header->addStretch(1);
    m_editButton = new PlannerIconButton(QStringLiteral("pencil"), plannerText("Edit note"), QColor(), 18, this);
    connect(m_editButton, &QAbstractButton::clicked, this, [this] { toggleEditing(); });
    header->addWidget(m_editButton);
    layout->addLayout(header);

    m_noteArea = new QWidget(this);
    auto* area = new QVBoxLayout(m_noteArea);
    area->setContentsMargins(0, 0, 0, 0);
    auto* display = new NoteDisplay(m_palette, m_fontScale, m_lineLimit, m_noteArea);
    display->onClick = [this] { beginEditing(); };
    m_display = display;
    auto* editor = new NoteEditor(m_noteArea);
    editor->onInsert = [this](const QString& text) { insertIntoNote(text); };
    editor->onUndo = [this] { undo(); };
    editor->onRedo = [this] { redo(); };
    editor->canUndo = [this] { return m_history.undoEdit().has_value(); };
    editor->canRedo = [this] { return m_history.redoEdit().has_value(); };
    m_editor = editor;
    m_editor->setUndoRedoEnabled(false);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setPlaceholderText(plannerText("Type a note\u2026"));
    m_editor->setAccessibleName(plannerText("Desktop note"));
    styleEditor();
    m_editor->installEventFilter(this);
    connect(m_editor->document(), &QTextDocument::contentsChange, this, [this](int position, int, int) {
        m_changedFrom = m_changedFrom < 0 ? position : std::min<qsizetype>(m_changedFrom, position);
    });
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { takeEditorChange(); });
    m_restNotice
        = new QLabel(plannerText("Only the start of this long note can be edited here; the rest is kept."), m_noteArea);
    m_restNotice->setTextFormat(Qt::PlainText);
    m_restNotice->setWordWrap(true);
    m_restNotice->hide();
    m_fullNotice = new QLabel(
        plannerText("This note is full: what was just added is not kept. Remove some text to add more."), m_noteArea);
    m_fullNotice->setTextFormat(Qt::PlainText);
    m_fullNotice->setWordWrap(true);
    m_fullNotice->hide();
    area->addWidget(m_display);
    area->addWidget(m_editor, 1);
    area->addWidget(m_restNotice);
    area->addWidget(m_fullNotice);
    layout->addWidget(m_noteArea);

    m_clickAway = new DesktopClickAwayObserver(this);
    m_clickAway->onClickAway = [this] { endEditing(); };
    m_model.desktopNote.observe(this, [this] {
        if (m_editorIsFilled && !m_storingNote) {
            takeNote(); // changed elsewhere
        }
        showState();
    });
    m_model.desktopNoteIsFull.observe(this, [this] { showState(); });
    m_model.appFontSize.observe(this, [this] { showState(); });
    showState();
}

DesktopNoteContent::~DesktopNoteContent()
{
    *m_alive = false;
}

void DesktopNoteContent::restyle(const DesktopDashboardPalette& palette, double fontScale)
{
    m_palette = palette;
    m_fontScale = fontScale;
    m_title->setStyle(m_palette, m_fontScale);
    static_cast<NoteDisplay*>(m_display)->setStyle(m_palette, m_fontScale);
    styleEditor();
    showState();
}

void DesktopNoteContent::styleEditor()
{
    m_editor->setFont(plannerFont(12, QFont::Normal, m_fontScale, true));
    QPalette editorPalette = m_editor->palette();
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    editorPalette.setColor(QPalette::Text, inkAt(m_palette, 0.78));
    editorPalette.setColor(QPalette::PlaceholderText, inkAt(m_palette, 0.35));
    m_editor->setPalette(editorPalette);
}

double DesktopNoteContent::scale() const
{
    return quillfen::scale(m_model.appFontSize.peek());
}

DesktopNoteContent::NoteHeights DesktopNoteContent::noteHeights() const
{
    return {measuredLineStackHeight(m_lineLimit, scale()),
        measuredNoteHeight(noteLead(m_model.desktopNote.peek(), m_lineLimit), scale(), m_lineLimit)};
}

double DesktopNoteContent::noteContentHeight() const
{
    const NoteHeights heights = noteHeights();
    return std::min(heights.lines, heights.note);
}

bool DesktopNoteContent::noteNeedsScrolling() const
{
    const NoteHeights heights = noteHeights();
    return heights.lines < heights.note;
}

QString DesktopNoteContent::displayedText() const
{
    return static_cast<NoteDisplay*>(m_display)->shownText();
}

void DesktopNoteContent::showState()
{
    // The read-only area paints what it can show; the editor takes the note only once the user edits
    // it, and after that follows changes made elsewhere.
    static_cast<NoteDisplay*>(m_display)->setNote(displayText(noteLead(m_model.desktopNote.peek(), m_lineLimit)));
    if (m_isEditing && !m_editorIsFilled) {
        takeNote();
    }
    // The note laid out once for both its height and whether it scrolls.
    const NoteHeights heights = noteHeights();
    m_noteArea->setFixedHeight(static_cast<int>(std::ceil(std::min(heights.lines, heights.note))));
    m_editor->setVerticalScrollBarPolicy(heights.lines < heights.note ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_display->setVisible(!m_isEditing);
    m_editor->setVisible(m_isEditing);
    m_restNotice->setVisible(m_isEditing && m_editedBytes < m_model.desktopNote.peek().size());
    m_fullNotice->setVisible(m_model.desktopNoteIsFull.peek());
    QColor tint = m_palette.appKitInk;
    tint.setAlphaF(0.48F);
    m_editButton->setSymbol(m_isEditing ? QStringLiteral("checkmark") : QStringLiteral("pencil"),
        m_isEditing ? plannerText("Done") : plannerText("Edit note"), tint);
    m_clickAway->setMonitoring(m_isEditing);
}

void DesktopNoteContent::takeNote()
{
    m_history.clear();
    fillEditor();
    m_editorIsFilled = true;
}

void DesktopNoteContent::fillEditor()
{
    const std::string& note = m_model.desktopNote.peek();
    const std::size_t edited = editedLength(note);
    const std::string_view head(note.data(), edited);
    if (m_editorIsFilled && editorShows(m_shown, head)) {
        m_editedBytes = edited;
        return;
    }
    // (The cursor stays where it was, as far as the new text reaches.)
    const int cursor = m_editor->textCursor().position();
    m_fillingEditor = true;
    m_editor->setPlainText(editorTextOf(head));
    m_fillingEditor = false;
    m_changedFrom = -1;
    m_editedBytes = edited;
    m_shown = m_editor->document()->toRawText();
    QTextCursor kept = m_editor->textCursor();
    kept.setPosition(std::min(cursor, m_editor->document()->characterCount() - 1));
    m_editor->setTextCursor(kept);
}

bool DesktopNoteContent::storeNote(std::string note, std::size_t editedBytes)
{
    const std::size_t shown = std::exchange(m_editedBytes, editedBytes);
    m_storingNote = true;
    m_model.desktopNote = std::move(note);
    m_storingNote = false;
    if (m_model.desktopNoteIsFull.peek()) {
        m_editedBytes = shown;
        return false;
    }
    return true;
}

void DesktopNoteContent::takeEditorChange()
{
    const qsizetype changedFrom = std::exchange(m_changedFrom, -1);
    if (m_fillingEditor || !m_editorIsFilled) {
        return;
    }
    const QString shown = m_editor->document()->toRawText();
    const std::string& note = m_model.desktopNote.peek();
    std::optional<NoteSplice> splice
        = noteSpliceFor(std::string_view(note.data(), m_editedBytes), m_shown, shown, changedFrom);
    if (!splice) {
        return;
    }
    NoteEdit edit{splice->at, note.substr(splice->at, splice->removed), std::move(splice->inserted)};
    std::string changed = note;
    changed.replace(edit.at, edit.removed.size(), edit.inserted);
    if (!storeNote(std::move(changed), m_editedBytes + edit.inserted.size() - edit.removed.size())) {
        // Refused, the note being full: the editor shows what it showed, its cursor where the change was.
        const EditorTextChange change = editorTextChange(m_shown, shown);
        QTextCursor back(m_editor->document());
        back.setPosition(static_cast<int>(change.from));
        back.setPosition(static_cast<int>(change.from + change.inserted), QTextCursor::KeepAnchor);
        m_fillingEditor = true;
        back.insertText(m_shown.mid(change.from, change.removed));
        m_fillingEditor = false;
        m_changedFrom = -1;
        m_shown = m_editor->document()->toRawText();
        return;
    }
    m_shown = shown;
    const bool showsAsIs = keepsLineBreaksAt(m_model.desktopNote.peek(), edit.at, edit.inserted.size());
    m_history.record(std::move(edit), NoteEditHistory::Kind::key);
    if (!showsAsIs) {
        fillEditor(); // a CR and a LF the editor showed apart have met
        showState();
    }
}

bool DesktopNoteContent::applyEdit(const NoteEdit& edit)
{
    const std::string& note = m_model.desktopNote.peek();
    if (edit.at > note.size() || note.compare(edit.at, edit.removed.size(), edit.removed) != 0) {
        m_history.clear(); // (the note is no longer the one the history was made of)
        return false;
    }
    const std::string_view head(note.data(), m_editedBytes);
    const bool inHead = edit.at + edit.removed.size() <= m_editedBytes;
    const qsizetype from = editorPositionOf(head, edit.at);
    const qsizetype to = editorPositionOf(head, edit.at + edit.removed.size());
    const std::size_t edited = inHead ? m_editedBytes + edit.inserted.size() - edit.removed.size() : m_editedBytes;
    std::string changed = note;
    changed.replace(edit.at, edit.removed.size(), edit.inserted);
    if (!storeNote(std::move(changed), edited)) {
        return false;
    }
    const std::string& now = m_model.desktopNote.peek();
    if (inHead && fitsInEditor(now, edit.at, edit.inserted.size(), edited)
        && keepsLineBreaksAt(now, edit.at, edit.inserted.size())) {
        // The editor takes the change in place: its scroll and the rest of its text stay.
        QTextCursor cursor(m_editor->document());
        cursor.setPosition(static_cast<int>(from));
        cursor.setPosition(static_cast<int>(to), QTextCursor::KeepAnchor);
        m_fillingEditor = true;
        cursor.insertText(editorTextOf(edit.inserted));
        m_fillingEditor = false;
        m_changedFrom = -1;
        m_shown = m_editor->document()->toRawText();
        m_editor->setTextCursor(cursor);
    } else {
        // The editor holds the new note's start; the cursor goes after what was put in, where that is
        // in it.
        fillEditor();
        QTextCursor moved = m_editor->textCursor();
        const qsizetype after
            = editorPositionOf(std::string_view(now.data(), m_editedBytes), edit.at + edit.inserted.size());
        moved.setPosition(std::min(static_cast<int>(after), m_editor->document()->characterCount() - 1));
        m_editor->setTextCursor(moved);
        showState();
    }
    return true;
}

void DesktopNoteContent::insertIntoNote(const QString& text)
{
    takeEditorChange(); // (a drop that moves text has taken it away first)
    const QTextCursor cursor = m_editor->textCursor();
    const std::string& note = m_model.desktopNote.peek();
    const std::string_view head(note.data(), m_editedBytes);
    const std::size_t from = noteOffsetOf(head, cursor.selectionStart());
    const std::size_t to = noteOffsetOf(head, cursor.selectionEnd());
    NoteEdit edit{from, note.substr(from, to - from), text.toStdString()};
    if ((!edit.removed.empty() || !edit.inserted.empty()) && applyEdit(edit)) {
        m_history.record(std::move(edit), NoteEditHistory::Kind::step);
    }
}

void DesktopNoteContent::undo()
{
    takeEditorChange();
    if (const std::optional<NoteEdit> edit = m_history.undoEdit(); edit && applyEdit(*edit)) {
        m_history.undone();
    }
}

void DesktopNoteContent::redo()
{
    takeEditorChange();
    if (const std::optional<NoteEdit> edit = m_history.redoEdit(); edit && applyEdit(*edit)) {
        m_history.redone();
    }
}

void DesktopNoteContent::beginEditing()
{
    m_isEditing = true;
    showState();
    std::weak_ptr<bool> alive = m_alive;
    QMetaObject::invokeMethod(
        this,
        [this, alive] {
            if (!alive.expired() && m_isEditing) {
                m_editor->setFocus(Qt::OtherFocusReason);
            }
        },
        Qt::QueuedConnection);
}

void DesktopNoteContent::endEditing()
{
    if (!m_isEditing) {
        return;
    }
    m_isEditing = false;
    m_editor->clearFocus();
    showState();
}

void DesktopNoteContent::toggleEditing()
{
    if (m_isEditing) {
        endEditing();
    } else {
        beginEditing();
    }
}

bool DesktopNoteContent::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            // Undo and redo are the note's: the editor keeps no history of its own.
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool isUndo = key->matches(QKeySequence::Undo);
            if (isUndo || key->matches(QKeySequence::Redo)) {
                event->accept();
                if (event->type() == QEvent::KeyPress && isUndo) {
                    undo();
                } else if (event->type() == QEvent::KeyPress) {
                    redo();
                }
                return true;
            }
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            endEditing();
            return true;
        }
        if (event->type() == QEvent::FocusOut && m_isEditing) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                QMetaObject::invokeMethod(
                    this, [this] { endEditing(); }, Qt::QueuedConnection);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillfen
