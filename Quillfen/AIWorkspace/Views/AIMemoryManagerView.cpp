/*
 * Builds a modal dialog of memory rows and redraws it from two observed session properties: the
 * item list drives updateRows and the diagnostics drive refreshFooter. A click on a row calls the
 * session or changes the local edit state, and the result comes back through updateRows, which
 * reuses row widgets where it can. The edit text is held twice, as the stored bytes in m_editValue
 * and as a QString in m_editDraft, and both are set together. The state must be set before
 * updateRows runs, because buildRow reads it. Showing the dialog starts a refresh of the session
 * and hiding it cancels that refresh.
 */
#include "Quillfen/AIWorkspace/Views/AIMemoryManagerView.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Foundation/Formatting.h"

#include "Quillfen/AIWorkspace/Views/AIMemoryManagerSymbols.h"
#include "Quillfen/Dashboard/Views/DesktopModuleCardParts.h"
#include "Quillfen/Planner/NoteTextSplice.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace quillfen {

namespace {

// The tint of the mark beside a pinned memory's kind; the red below it is for the trash button.
const QColor orange(255, 149, 0);
const QColor destructive(255, 59, 48);

// The system's text styles, relative to the application's font (13 points on the reference system).
enum class TextStyle { title2, body, caption, caption2 };

// Scales the widget's own font so that the sheet follows the application's text size. With a base
// of 13 points a title gets 17 and both caption styles get 10.
QFont styledFont(const QWidget& widget, TextStyle style, QFont::Weight weight = QFont::Normal)
{
    QFont font = widget.font();
    // pointSizeF() is -1 when the font was sized in pixels, so 10 points stand in and the scaled
    // size stays positive.
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    const double factor = style == TextStyle::title2 ? 17.0 / 13.0 : style == TextStyle::body ? 1.0 : 10.0 / 13.0;
    font.setPointSizeF(base * factor);
    font.setWeight(weight);
    return font;
}

// The text colour at the opacity of the secondary (55 %) or tertiary (30 %) style.
QColor ink(const QWidget& widget, double opacity)
{
    QColor color = widget.palette().color(QPalette::WindowText);
    // Replaces the alpha of the palette colour and doesn't multiply it, so the result has exactly
    // the given opacity.
    color.setAlphaF(opacity);
    return color;
}

// Sets both text roles, WindowText as labels use it and Text as edit fields do, on a copy of the
// palette, so the other roles stay as they were.
void setTextColor(QWidget& widget, const QColor& color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

QLabel* symbolLabel(QWidget* parent, const QString& symbol, const QColor& color, int size)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // The object name comes from the symbol, so two labels with the same symbol share a name;
    // updateRow gives the pinned mark a name of its own.
    label->setObjectName(QStringLiteral("symbol.") + symbol);
    label->setPixmap(memoryManagerSymbol(symbol, color, size));
    label->setFixedSize(size, size);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    // A plain-shadow line frame is painted in WindowText, so this role alone sets how faint the
    // line is.
    palette.setColor(QPalette::WindowText, ink(*parent, 0.12));
    line->setPalette(palette);
    return line;
}

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// later without a symbol. The return after it only serves a value outside the enumerators.
QString kindSymbol(AIMemoryKind kind)
{
    switch (kind) {
    case AIMemoryKind::profile:
        return QStringLiteral("person.crop.circle");
    case AIMemoryKind::preference:
        return QStringLiteral("slider.horizontal.3");
    case AIMemoryKind::project:
        return QStringLiteral("folder");
    case AIMemoryKind::decision:
        return QStringLiteral("checkmark.seal");
    case AIMemoryKind::commitment:
        return QStringLiteral("checklist");
    }
    return {};
}

// Serves both the label in a row and the search in filteredItems, so a search finds a kind by the
// name the user sees. The label's capitals don't matter there, as the search ignores case.
QString kindName(AIMemoryKind kind)
{
    return QString::fromStdString(displayName(kind));
}

QToolButton* iconButton(
    QWidget* parent, const QString& name, const QString& symbol, const QString& help, const QColor& color)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(QIcon(memoryManagerSymbol(symbol, color, 16)));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(help);
    button->setAccessibleName(help);
    // Records which symbol the icon shows, since a QIcon can't be asked for it. updateRow compares
    // this property to decide whether the pin button needs a new icon.
    button->setProperty("symbol", symbol);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A footer item: a symbol and its text.
QWidget* footerItem(QWidget* parent, const QString& symbol, QLabel*& text)
{
    auto* item = new QWidget(parent);
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(symbolLabel(item, symbol, ink(*parent, 0.55), 12));
    text = new QLabel(item);
    text->setTextFormat(Qt::PlainText);
    text->setFont(styledFont(*parent, TextStyle::caption));
    setTextColor(*text, ink(*parent, 0.55));
    layout->addWidget(text);
    return item;
}

// The edit field: grows with its text from two to five lines.
class MemoryEditor final : public QPlainTextEdit {
public:
    explicit MemoryEditor(QWidget* parent)
        : QPlainTextEdit(parent)
    {
        setObjectName(QStringLiteral("editor"));
        setPlaceholderText(QStringLiteral("Memory"));
        // Tab moves on to the next control, so a tab character can't be typed into a memory.
        setTabChangesFocus(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(128,128,128,0.45); border-radius: 5px; "
                                     "padding: 2px; }"));
        // Listens to the document and not to the editor, so the height still follows the text
        // while showEditValue has the editor's own signals blocked.
        connect(document(), &QTextDocument::contentsChanged, this, [this] { fitHeight(); });
        fitHeight();
    }

    void fitHeight()
    {
        // The layout of a plain text edit gives its document height in lines, not pixels. One line
        // is raised to 2 and nine are cut to 5, after which the scroll bar takes over.
        const int lines = std::clamp(static_cast<int>(std::ceil(document()->size().height())), 2, 5);
        // The space around the lines. With a frame of 1, a document margin of 4 and a line spacing
        // of 16 this is 2 + 8 + 6 = 16, so two lines make the field 48 pixels high.
        const int frame = 2 * frameWidth() + static_cast<int>(2 * document()->documentMargin()) + 6;
        setFixedHeight(lines * fontMetrics().lineSpacing() + frame);
    }
};

} // namespace

// Picks the unit by magnitude, so a negative count gets the same unit as its positive one and
// keeps its sign. Digits and separators follow the default locale, while the unit words are fixed
// English.
QString formatFileByteCount(std::int64_t bytes)
{
    const QLocale locale;
    if (bytes == 0) {
        return QStringLiteral("Zero KB");
    }
    if (std::llabs(bytes) < 1000) {
        return bytes == 1 ? QStringLiteral("1 byte")
                          : locale.toString(static_cast<qlonglong>(bytes)) + QStringLiteral(" bytes");
    }
    const double value = static_cast<double>(bytes);
    // Kilobytes are rounded to whole numbers: 12,345 bytes become 12.345 and read "12 KB".
    // Megabytes keep one decimal and gigabytes two, so 3,450,000,000 bytes read "3.45 GB" in an
    // English locale.
    if (std::fabs(value) < 1e6) {
        return locale.toString(value / 1e3, 'f', 0) + QStringLiteral(" KB");
    }
    if (std::fabs(value) < 1e9) {
        return locale.toString(value / 1e6, 'f', 1) + QStringLiteral(" MB");
    }
    return locale.toString(value / 1e9, 'f', 2) + QStringLiteral(" GB");
}

// Creates all widgets first and observes the session last, because updateRows and refreshFooter
// use the stack, the search field, the row layout and the footer labels without checking them for
// null. The session is held by reference and must outlive the sheet.
AIMemoryManagerView::AIMemoryManagerView(AIMemoryManagerSession& session, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("ai-memory"));
    setWindowTitle(QStringLiteral("AI Memory"));
    setFixedSize(sheetWidth, sheetHeight);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(divider(this));

    m_body = new QStackedWidget(this);
    m_emptyState = new QWidget(m_body);
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    {
        auto* empty = new QVBoxLayout(m_emptyState);
        empty->setSpacing(8);
        empty->addStretch();
        auto* symbol = symbolLabel(m_emptyState, QStringLiteral("brain"), ink(*this, 0.55), 40);
        empty->addWidget(symbol, 0, Qt::AlignHCenter);
        auto* title = new QLabel(QStringLiteral("No Saved Memories"), m_emptyState);
        title->setTextFormat(Qt::PlainText);
        title->setObjectName(QStringLiteral("emptyTitle"));
        title->setFont(styledFont(*this, TextStyle::title2, QFont::Bold));
        empty->addWidget(title, 0, Qt::AlignHCenter);
        auto* description = new QLabel(
            QStringLiteral("Zentrova saves durable details only when local history and learning is enabled."),
            m_emptyState);
        description->setTextFormat(Qt::PlainText);
        description->setObjectName(QStringLiteral("emptyDescription"));
        description->setWordWrap(true);
        description->setAlignment(Qt::AlignHCenter);
        setTextColor(*description, ink(*this, 0.55));
        empty->addWidget(description);
        empty->addStretch();
        empty->setContentsMargins(60, 0, 60, 0);
    }
    m_body->addWidget(m_emptyState);

    m_listPage = new QWidget(m_body);
    {
        auto* list = new QVBoxLayout(m_listPage);
        list->setContentsMargins(16, 10, 16, 0);
        list->setSpacing(8);
        m_searchField = new QLineEdit(m_listPage);
        m_searchField->setObjectName(QStringLiteral("search"));
        m_searchField->setPlaceholderText(QStringLiteral("Search memories"));
        m_searchField->setClearButtonEnabled(true);
        // Typing and calls from code both end in setSearchText, which ignores text it already
        // holds.
        connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) { setSearchText(text); });
        list->addWidget(m_searchField);
        auto* scroll = new QScrollArea(m_listPage);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_rowsHost = new QWidget(scroll);
        m_rowsHost->setObjectName(QStringLiteral("rows"));
        m_rows = new QVBoxLayout(m_rowsHost);
        m_rows->setContentsMargins(0, 0, 4, 0);
        m_rows->setSpacing(0);
        // This stretch stays the last item of the layout. Rows are inserted before it at places
        // counted from 0, so a short list sits at the top and isn't spread over the height.
        m_rows->addStretch();
        scroll->setWidget(m_rowsHost);
        list->addWidget(scroll, 1);
    }
    m_body->addWidget(m_listPage);
    layout->addWidget(m_body, 1);

    layout->addWidget(divider(this));
    layout->addWidget(buildFooter());

    m_session.memoryItems.observe(this, [this] { updateRows(); });
    m_session.memoryDiagnostics.observe(this, [this] { refreshFooter(); });
    // The observers report changes; these two calls give the sheet its first content.
    updateRows();
    refreshFooter();
}

AIMemoryManagerView::~AIMemoryManagerView()
{
    // When the sheet is destroyed while it shows, hiding it from the base destructor no longer
    // reaches this class's hideEvent, so the refresh is cancelled here as well.
    m_refreshTask.cancel();
}

QWidget* AIMemoryManagerView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(20, 16, 20, 16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto* title = new QLabel(QStringLiteral("AI Memory"), header);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(styledFont(*this, TextStyle::title2, QFont::DemiBold));
    auto* subtitle
        = new QLabel(QStringLiteral("Review and control durable details used across conversations."), header);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setFont(styledFont(*this, TextStyle::caption));
    setTextColor(*subtitle, ink(*this, 0.55));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    layout->addLayout(titles);
    layout->addStretch();
    m_doneButton = new QPushButton(QStringLiteral("Done"), header);
    m_doneButton->setObjectName(QStringLiteral("done"));
    // Enter presses Done unless a focused widget uses the key itself. The row buttons for
    // cancelling and saving turn autoDefault off so that they don't take this role when focused.
    m_doneButton->setDefault(true);
    m_doneButton->setAutoDefault(true);
    // Accepting only closes the sheet. It doesn't save an open edit, whose text stays in the
    // members until the sheet is destroyed or the edit ends.
    connect(m_doneButton, &QPushButton::clicked, this, [this] { accept(); });
    layout->addWidget(m_doneButton, 0, Qt::AlignVCenter);
    return header;
}

QWidget* AIMemoryManagerView::buildFooter()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->setSpacing(14);
    layout->addWidget(footerItem(this, QStringLiteral("brain"), m_activeCount));
    layout->addWidget(footerItem(this, QStringLiteral("pin"), m_pinnedCount));
    layout->addWidget(footerItem(this, QStringLiteral("internaldrive"), m_databaseSize));
    layout->addStretch();
    m_lastRequest = new QLabel(footer);
    m_lastRequest->setTextFormat(Qt::PlainText);
    m_lastRequest->setFont(styledFont(*this, TextStyle::caption));
    setTextColor(*m_lastRequest, ink(*this, 0.55));
    layout->addWidget(m_lastRequest);
    return footer;
}

void AIMemoryManagerView::refreshFooter()
{
    const AIMemoryDiagnostics& diagnostics = m_session.memoryDiagnostics.get();
    m_activeCount->setText(
        formatCount(diagnostics.activeCount, QStringLiteral("%1 memory"), QStringLiteral("%1 memories")));
    m_pinnedCount->setText(QStringLiteral("%1 pinned").arg(diagnostics.pinnedCount));
    m_databaseSize->setText(formatFileByteCount(diagnostics.databaseBytes));
    // Any count below 1 gives the plain sentence. Otherwise the first arg fills %1 with the worded
    // count and the second fills %2, as in "Last request: 3 memories · ~120 tokens".
    m_lastRequest->setText(diagnostics.lastRetrievedCount < 1
            ? QStringLiteral("No memories used by the last request")
            : QStringLiteral("Last request: %1 · ~%2 tokens")
                  .arg(formatCount(
                      diagnostics.lastRetrievedCount, QStringLiteral("%1 memory"), QStringLiteral("%1 memories")))
                  .arg(diagnostics.lastEstimatedTokens));
}

QStringList AIMemoryManagerView::footerTexts() const
{
    return {m_activeCount->text(), m_pinnedCount->text(), m_databaseSize->text(), m_lastRequest->text()};
}

// Returns copies, so the caller can go through the list without holding on to the session's
// vector. A search for " Tea " is trimmed to "Tea" and finds a value containing "steam".
std::vector<AIMemoryItem> AIMemoryManagerView::filteredItems() const
{
    const std::vector<AIMemoryItem>& items = m_session.memoryItems.get();
    const QString wanted = m_searchText.trimmed();
    if (wanted.isEmpty()) {
        return items;
    }
    std::vector<AIMemoryItem> matching;
    for (const auto& item : items) {
        if (QString::fromStdString(item.value).contains(wanted, Qt::CaseInsensitive)
            || kindName(item.kind).contains(wanted, Qt::CaseInsensitive)) {
            matching.push_back(item);
        }
    }
    return matching;
}

void AIMemoryManagerView::setSearchText(const QString& text)
{
    if (text == m_searchText) {
        return;
    }
    // Stored before the field is touched: setText emits textChanged, which calls this method
    // again, and that inner call must find the text equal and return. The rows are then updated
    // once.
    m_searchText = text;
    if (m_searchField->text() != text) {
        m_searchField->setText(text);
    }
    updateRows();
}

// Replaces the whole edit text from code, both copies of it, where takeEditorChange carries over
// only what was typed. Without a listed row in editing there is no editor to fill and only the
// members change.
void AIMemoryManagerView::setEditDraft(const QString& text)
{
    m_editValue = text.toStdString();
    m_editDraft = text;
    if (m_saveButton) {
        m_saveButton->setEnabled(canSave());
    }
    if (m_editingID) {
        // The editor is left alone if it already shows this value, because setPlainText would move
        // the cursor to the start and clear the undo history. The row is null while the search
        // hides it.
        if (auto* editor = row(*m_editingID) ? row(*m_editingID)->findChild<QPlainTextEdit*>() : nullptr;
            editor && !editorShows(m_editorShown, m_editValue)) {
            showEditValue(*editor);
        }
    }
}

void AIMemoryManagerView::showEditValue(QPlainTextEdit& editor)
{
    // Blocks the editor's textChanged, so filling it from code isn't taken for typing by
    // takeEditorChange.
    const QSignalBlocker blocker(&editor);
    editor.setPlainText(editorTextOf(m_editValue));
    // Read back from the document and not taken from the text passed in, so that the next
    // comparison starts from exactly what the document holds.
    m_editorShown = editor.document()->toRawText();
}

void AIMemoryManagerView::takeEditorChange(const QPlainTextEdit& editor)
{
    // Only the characters the user edited change: every other one stays as the memory holds it (a
    // no-break space, a CR LF).
    const QString shown = editor.document()->toRawText();
    // The splice is applied to the stored bytes, so its position and length count bytes of the
    // UTF-8 text, not characters. Typing "s" after a text with a CR LF inside it inserts one byte
    // and leaves the CR LF. Without a splice the value, the draft and the remembered text all stay
    // as they are, which keeps them in step.
    if (const std::optional<NoteSplice> splice = noteSpliceFor(m_editValue, m_editorShown, shown)) {
        m_editValue.replace(splice->at, splice->removed, splice->inserted);
        m_editorShown = shown;
        m_editDraft = QString::fromStdString(m_editValue);
        if (m_saveButton) {
            m_saveButton->setEnabled(canSave());
        }
    }
}

bool AIMemoryManagerView::canSave() const
{
    // Spaces around the text don't count: "  ab " has 2 characters left and can't be saved, while
    // "abc" can. The size is in UTF-16 units, so a character outside the basic plane counts as 2.
    return m_editDraft.trimmed().size() >= saveMinimumCharacters;
}

// Only one memory is edited at a time. Starting on a second one drops the unsaved text of the
// first, whose row updateRows then builds again for display.
void AIMemoryManagerView::beginEditing(const AIMemoryItem& item)
{
    m_editingID = item.id;
    m_editValue = item.value;
    m_editDraft = QString::fromStdString(item.value);
    updateRows();
}

// Ends the edit whether or not it was saved. With the ID empty, updateRows finds that the editing
// row no longer matches its state and replaces it with a display row.
void AIMemoryManagerView::cancelEditing()
{
    m_editingID.reset();
    m_editValue.clear();
    m_editDraft.clear();
    updateRows();
}

void AIMemoryManagerView::saveEditing()
{
    // Checked here too, since this method is public and can be called without the Save button,
    // whose enabled state guards only clicks.
    if (!m_editingID || !canSave()) {
        return;
    }
    // Must come before cancelEditing, which clears both the ID and the text that are passed here.
    m_session.updateMemory(*m_editingID, m_editValue);
    cancelEditing();
}

void AIMemoryManagerView::togglePinned(const AIMemoryItem& item)
{
    // Sends the opposite of the item's pin state, so the item has to be current. The row's pin
    // changes once the session's list does, not here.
    m_session.setMemoryPinned(!item.isPinned, item.id);
}

void AIMemoryManagerView::forget(const AIMemoryItem& item)
{
    m_session.forgetMemory(item.id);
}

// Knows only the rows now listed, so a memory that the search filters out gives null although the
// session still holds it.
QWidget* AIMemoryManagerView::row(const QUuid& id) const
{
    const auto it = m_rowWidgets.find(id);
    return it == m_rowWidgets.end() ? nullptr : it->second.widget;
}

// Creates one of two forms: an editor with Cancel and Save, or labels with three buttons. In the
// editing form value, updated and pin stay null. Text and pin state that can change later are left
// to updateRow, which has to run before the row is complete.
AIMemoryManagerView::MemoryRow AIMemoryManagerView::buildRow(const AIMemoryItem& item)
{
    // An empty optional equals no ID, so no row is in editing when nothing is being edited.
    const bool editing = m_editingID == item.id;
    MemoryRow made;
    made.editing = editing;
    made.kind = item.kind;
    auto* rowWidget = new QWidget(m_rowsHost);
    made.widget = rowWidget;
    rowWidget->setObjectName(QStringLiteral("memory.") + item.id.toString(QUuid::WithoutBraces));
    auto* layout = new QHBoxLayout(rowWidget);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignTop);

    auto* kindIcon = symbolLabel(rowWidget, kindSymbol(item.kind), ink(*this, 0.55), 16);
    kindIcon->setFixedWidth(18);
    layout->addWidget(kindIcon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* kindLine = new QHBoxLayout;
    kindLine->setSpacing(6);
    auto* kindLabel = new QLabel(kindName(item.kind).toUpper(), rowWidget);
    kindLabel->setTextFormat(Qt::PlainText);
    kindLabel->setObjectName(QStringLiteral("kind"));
    kindLabel->setFont(styledFont(*this, TextStyle::caption2, QFont::DemiBold));
    setTextColor(*kindLabel, ink(*this, 0.55));
    kindLine->addWidget(kindLabel);
    // The pinned mark comes after the kind's name while the memory is pinned.
    made.kindLine = kindLine;
    kindLine->addStretch();
    column->addLayout(kindLine);

    if (editing) {
        auto* editor = new MemoryEditor(rowWidget);
        // Takes the text from m_editValue and not from the item, so an edit whose row was filtered
        // out by the search comes back with its unsaved changes.
        showEditValue(*editor);
        connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] { takeEditorChange(*editor); });
        column->addWidget(editor);
        auto* controls = new QHBoxLayout;
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), rowWidget);
        cancel->setObjectName(QStringLiteral("cancel"));
        cancel->setAutoDefault(false);
        m_saveButton = new QPushButton(QStringLiteral("Save"), rowWidget);
        m_saveButton->setObjectName(QStringLiteral("save"));
        m_saveButton->setAutoDefault(false);
        m_saveButton->setEnabled(canSave());
        // The QPointer is unwrapped because both entries of the list must have the same type.
        for (QPushButton* button : {cancel, m_saveButton.data()}) {
            button->setFont(styledFont(*this, TextStyle::caption));
        }
        connect(cancel, &QPushButton::clicked, this, [this] { cancelEditing(); });
        connect(m_saveButton, &QPushButton::clicked, this, [this] { saveEditing(); });
        controls->addWidget(cancel);
        controls->addWidget(m_saveButton);
        controls->addStretch();
        column->addLayout(controls);
    } else {
        auto* value = new QLabel(rowWidget);
        made.value = value;
        // Plain text keeps a memory that contains something like "<b>" from being shown as
        // formatting.
        value->setTextFormat(Qt::PlainText);
        value->setObjectName(QStringLiteral("value"));
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(value);
        // The abbreviated date in the user's own order ("Mar 6, 2026", "6. März 2026").
        auto* updatedLabel = new QLabel(rowWidget);
        made.updated = updatedLabel;
        updatedLabel->setTextFormat(Qt::PlainText);
        updatedLabel->setObjectName(QStringLiteral("updated"));
        updatedLabel->setFont(styledFont(*this, TextStyle::caption2));
        setTextColor(*updatedLabel, ink(*this, 0.3));
        column->addWidget(updatedLabel);
    }
    layout->addLayout(column, 1);
    layout->addSpacing(8);

    if (!editing) {
        const QColor buttonInk = ink(*this, 0.7);
        auto* edit = iconButton(
            rowWidget, QStringLiteral("edit"), QStringLiteral("pencil"), QStringLiteral("Edit memory"), buttonInk);
        // The help text is left empty on purpose: updateRow reads an empty tooltip as a button not
        // yet set up.
        auto* pin = iconButton(rowWidget, QStringLiteral("pin"), QStringLiteral("pin"), QString(), buttonInk);
        made.pin = pin;
        auto* trash = iconButton(
            rowWidget, QStringLiteral("trash"), QStringLiteral("trash"), QStringLiteral("Forget memory"), destructive);
        // Each acts on the memory as it is when clicked.
        const auto onItem = [this, id = item.id](void (AIMemoryManagerView::*action)(const AIMemoryItem&)) {
            return [this, id, action] {
                for (const AIMemoryItem& listed : m_session.memoryItems.peek()) {
                    if (listed.id == id) {
                        // A copy, since the action can make the session replace its list, and a
                        // reference into the old one would dangle while the action still runs.
                        const AIMemoryItem current = listed;
                        (this->*action)(current);
                        return;
                    }
                }
            };
        };
        connect(edit, &QToolButton::clicked, this, onItem(&AIMemoryManagerView::beginEditing));
        connect(pin, &QToolButton::clicked, this, onItem(&AIMemoryManagerView::togglePinned));
        connect(trash, &QToolButton::clicked, this, onItem(&AIMemoryManagerView::forget));
        for (QToolButton* button : {edit, pin, trash}) {
            layout->addWidget(button, 0, Qt::AlignTop);
        }
    }
    return made;
}

// Brings a new or a kept row up to date. The row is passed by reference because the pinned mark
// comes and goes here, and updateRows stores the row only afterwards, with the new pointer in it.
void AIMemoryManagerView::updateRow(MemoryRow& row, const AIMemoryItem& item)
{
    if (item.isPinned && !row.pinnedMark) {
        row.pinnedMark = symbolLabel(row.widget, QStringLiteral("pin.fill"), orange, 10);
        row.pinnedMark->setObjectName(QStringLiteral("pinnedMark"));
        // Place 1 lies between the kind's label at 0 and the stretch, which keeps the mark next to
        // the name.
        row.kindLine->insertWidget(1, row.pinnedMark);
    } else if (!item.isPinned && row.pinnedMark) {
        delete row.pinnedMark;
        // Cleared so that the next update sees no mark and can create one again.
        row.pinnedMark = nullptr;
    }
    // The labels and the pin button used below are null in an editing row. A refresh therefore
    // changes only its pinned mark and leaves the text being typed alone.
    if (row.editing) {
        return;
    }
    row.value->setText(displayText(item.value));
    row.updated->setText(QStringLiteral("Updated ") + formatDateFromSkeleton(item.updatedAt, "yyyyMMMd"));
    const QString symbol = item.isPinned ? QStringLiteral("pin.slash") : QStringLiteral("pin");
    // A new button already carries "pin", so for an unpinned memory the symbols match and only the
    // empty tooltip leads to its help text being set. After that the icon is redrawn only when the
    // pin state changes.
    if (row.pin->property("symbol").toString() != symbol || row.pin->toolTip().isEmpty()) {
        const QString help = item.isPinned ? QStringLiteral("Unpin memory") : QStringLiteral("Pin memory");
        row.pin->setIcon(QIcon(memoryManagerSymbol(symbol, ink(*this, 0.7), 16)));
        row.pin->setToolTip(help);
        row.pin->setAccessibleName(help);
        row.pin->setProperty("symbol", symbol);
    }
}

// Takes the widget out of the list but leaves the entry in m_rowWidgets, which the caller erases
// or replaces.
void AIMemoryManagerView::removeRow(const MemoryRow& row)
{
    if (row.editing) {
        m_saveButton = nullptr;
    }
    retireFromLayout(*m_rows, *row.widget);
}

void AIMemoryManagerView::updateRows()
{
    const bool hasItems = !m_session.memoryItems.get().empty();
    // Decided by the session's whole list, not by the search. A search without a match leaves the
    // list page open with its field, so that the user can change the text.
    m_body->setCurrentWidget(hasItems ? m_listPage : m_emptyState);
    m_searchField->setVisible(hasItems);

    // The row of a memory that stays listed is kept in its new place and takes its new text and pin; a
    // row is made again only when it starts or ends editing.
    std::map<QUuid, MemoryRow> rows;
    QWidget* editorToFocus = nullptr;
    int place = 0;
    for (const auto& item : hasItems ? filteredItems() : std::vector<AIMemoryItem>()) {
        const bool editing = m_editingID == item.id;
        MemoryRow row;
        const auto kept = m_rowWidgets.find(item.id);
        // The kind has to match as well, because its symbol and name are set in buildRow alone. A
        // row still in editing is reused too, so its cursor and undo history survive a refresh.
        if (kept != m_rowWidgets.end() && kept->second.editing == editing && kept->second.kind == item.kind) {
            row = kept->second;
            // Each reused row leaves the old map, so what remains after the loop is exactly the
            // rows that are no longer listed.
            m_rowWidgets.erase(kept);
        } else {
            if (kept != m_rowWidgets.end()) {
                removeRow(kept->second);
                m_rowWidgets.erase(kept);
            }
            row = buildRow(item);
            if (editing) {
                editorToFocus = row.widget->findChild<QPlainTextEdit*>();
            }
        }
        updateRow(row, item);
        // Moves a widget only if it isn't in place already. With rows A, B, C and a search that
        // leaves A and C, A stays at 0, C moves from 2 to 1, and B, pushed behind it, is removed
        // after the loop.
        if (m_rows->indexOf(row.widget) != place) {
            m_rows->removeWidget(row.widget);
            m_rows->insertWidget(place, row.widget);
        }
        ++place;
        rows.emplace(item.id, row);
    }
    for (const auto& [id, gone] : m_rowWidgets) {
        removeRow(gone);
    }
    m_rowWidgets = std::move(rows);
    // Focus waits until the rows are in place and goes only to an editor that was just built. A
    // reused editor isn't focused again, so a change in the session doesn't pull the user out of
    // the search field.
    if (editorToFocus) {
        editorToFocus->setFocus();
    }
}

void AIMemoryManagerView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Ends a refresh left from an earlier show, so that the handle never has to stand for two.
    m_refreshTask.cancel();
    // The task gets a pointer to the session and not to the view, so the coroutine doesn't use the
    // view. Its results arrive through the observed properties.
    AIMemoryManagerSession* session = &m_session;
    m_refreshTask
        = TaskHandle::start([session](CancellationToken) -> QCoro::Task<> { co_await session->refreshMemories(); });
}

void AIMemoryManagerView::hideEvent(QHideEvent* event)
{
    // A hidden sheet has no use for the refresh; the next show starts a new one.
    m_refreshTask.cancel();
    QDialog::hideEvent(event);
}

} // namespace quillfen
