/*
 * Keeps the caption fields and the project's captions in step in both directions. A user's edit
 * goes to the model, the model's observed values call refresh, and refresh redraws the fields from
 * what the model now holds. Two members link these steps: m_shownCue is the cue as last drawn and
 * the base of the next edit, and m_shownText is the raw text that the field had then. Import reads
 * its file on a worker pool and applies it on the application model's thread, while export formats
 * and writes on the calling thread.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorCaptionInspector.h"

#include "Quillfen/Foundation/Formatting.h"
#include "Quillfen/Planner/NoteTextSplice.h"
#include "Quillfen/VideoEditor/Render/VideoEditorWorkPool.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/SettingsFolders.h"
#include "Quillfen/VideoEditor/Model/VideoEditorSRT.h"
#include "Quillfen/VideoEditor/Project/VideoEditorClipLookup.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <variant>

namespace quillfen {

namespace style = videoeditorinspector;

namespace {

// One byte past the largest file the SubRip reader accepts, so that a longer file reads as too large.
constexpr qint64 importReadLimit = 2'000'001;

QString srtFilter()
{
    // setNameFilter takes the pattern from the parentheses, so any wording of this text has to
    // keep "(*.srt)" in it.
    return style::text("SubRip subtitles (*.srt)");
}

// The file the user picks in a modal panel; none when the panel is cancelled.
std::optional<QString> chooseSRTFile(QWidget* parent, bool saving)
{
    QFileDialog* panel = new QFileDialog(parent);
    // The import branch below adds a label to the panel's own grid layout, which Qt's widget
    // dialog has and a native one does not offer.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setNameFilter(srtFilter());
    if (saving) {
        panel->setAcceptMode(QFileDialog::AcceptSave);
        panel->setFileMode(QFileDialog::AnyFile);
        // Typing "talk" gives "talk.srt"; a name that already has a suffix keeps it.
        panel->setDefaultSuffix(QStringLiteral("srt"));
        panel->setDirectory(QString::fromStdString(userDocumentsFolder()));
        panel->selectFile(QStringLiteral("Zentrova-Captions.srt"));
    } else {
        panel->setAcceptMode(QFileDialog::AcceptOpen);
        panel->setFileMode(QFileDialog::ExistingFile);
        const QString message
            = style::text("Import SRT subtitles. This replaces the current caption lane; Undo restores it.");
        panel->setWindowTitle(message);
        // The message shows in the panel itself, under its own controls.
        if (auto* grid = qobject_cast<QGridLayout*>(panel->layout())) {
            // Spans every column of a new last row. Should the layout not be a grid, the window
            // title still carries the message.
            auto* label = new QLabel(message, panel);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    // exec runs until the panel closes. An accepted panel without a file counts as cancelled, and
    // the path is copied out before the panel is deleted.
    const bool chosen = panel->exec() == QDialog::Accepted && !panel->selectedFiles().isEmpty();
    const std::optional<QString> path = chosen ? std::optional<QString>(panel->selectedFiles().front()) : std::nullopt;
    delete panel;
    return path;
}

// The file's first bytes up to the limit, or the system's description of why it could not be read.
using ReadResult = std::variant<std::string, QString>;

// Runs on a pool thread, so it touches no widget and hands a failure back as text for the main
// thread to show.
ReadResult readCaptionFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray bytes = file.read(importReadLimit);
    // read returns no bytes both for an empty file and for a failure; error() tells them apart. An
    // empty file goes on as an empty string, left to the importer to judge.
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError)
        return file.errorString();
    // The length is passed along so that a zero byte in the file does not cut the string short.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QLineEdit* secondsField(const QString& placeholder, const QString& accessible, const QFont& font, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(accessible);
    field->setFont(font);
    return field;
}

} // namespace

// Builds the widgets once; later changes show, hide or refill them. The refresh at the end uses
// widgets from all over the column, so it has to stay after the last of them.
VideoEditorCaptionInspector::VideoEditorCaptionInspector(const VideoEditorInspectorContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("captionInspector"));
    const QColor& ink = context.ink;
    const double scale = context.fontScale;
    const QFont baseFont = style::font(9, QFont::Medium, scale);
    const QColor body = style::withOpacity(ink, 0.70);
    const QColor faint = style::withOpacity(ink, 0.40);
    // HexArgb writes the alpha into the colour text; plain name() would drop it and draw the 70
    // percent ink at full strength.
    setStyleSheet(QStringLiteral("QCheckBox, QLabel { color: %1; }").arg(body.name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);

    auto* header = new QHBoxLayout;
    header->addWidget(style::label(style::text("Captions"), style::font(10, QFont::DemiBold, scale), body, this));
    header->addStretch();
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("captionMenu"));
    m_menuButton->setText(QStringLiteral("\u2026"));
    m_menuButton->setAccessibleName(style::text("Caption actions"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    // A button with an instant popup gets a menu arrow from the style; the second rule removes it,
    // leaving the ellipsis alone.
    m_menuButton->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; } QToolButton::menu-indicator { image: none; }")
            .arg(body.name(QColor::HexArgb)));
    auto* menu = new QMenu(m_menuButton);
    // The lambda picks the overload without a path, the one that opens the panel.
    m_import = menu->addAction(style::text("Import SRT…"), this, [this] { importSRT(); });
    m_export = menu->addAction(style::text("Export SRT…"), this, [this] { exportSRT(); });
    m_menuButton->setMenu(menu);
    header->addWidget(m_menuButton);
    column->addLayout(header);

    m_body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(9);
    column->addWidget(m_body);

    m_burnIn = new QCheckBox(style::text("Burn into video"), m_body);
    m_burnIn->setObjectName(QStringLiteral("burnIntoVideo"));
    m_burnIn->setFont(baseFont);
    // clicked fires for the user's action but not for setChecked, so refresh can set the box
    // without writing the value back to the model.
    connect(m_burnIn, &QCheckBox::clicked, this, [this](bool on) { editor().setBurnsCaptions(on); });
    bodyColumn->addWidget(m_burnIn);

    auto* offsetRow = new QHBoxLayout;
    offsetRow->addWidget(style::label(style::text("Offset"), baseFont, body, m_body));
    m_offset = secondsField(style::text("Seconds"), style::text("Caption offset in seconds"), baseFont, m_body);
    m_offset->setObjectName(QStringLiteral("captionOffset"));
    m_offset->setFixedWidth(65);
    m_offset->setText(secondsText(0));
    // textEdited is silent for setText, so resetting the field does not come through here. Text
    // that does not parse yet, such as the lone "-" on the way to "-1.5", leaves the pending
    // offset as it was.
    connect(m_offset, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const auto seconds = parseSeconds(text))
            m_pendingOffset = *seconds;
    });
    offsetRow->addWidget(m_offset);
    offsetRow->addWidget(style::label(QStringLiteral("s"), baseFont, faint, m_body));
    offsetRow->addStretch();
    m_apply = new QToolButton(m_body);
    m_apply->setObjectName(QStringLiteral("applyOffset"));
    m_apply->setText(style::text("Apply"));
    m_apply->setFont(baseFont);
    m_apply->setAutoRaise(true);
    // Reads the field again, because text placed there by setText never reached m_pendingOffset;
    // if it does not parse, the last offset that did is used. Both are then zeroed, since the
    // shift is relative: after applying 1.5 the field reads 0 again, and a second click does not
    // move the cues by another 1.5 seconds.
    connect(m_apply, &QToolButton::clicked, this, [this] {
        if (const auto typed = parseSeconds(m_offset->text()))
            m_pendingOffset = *typed;
        editor().shiftCaptions(m_pendingOffset);
        m_pendingOffset = 0;
        m_offset->setText(secondsText(0));
    });
    offsetRow->addWidget(m_apply);
    bodyColumn->addLayout(offsetRow);

    m_cueEditor = new QWidget(m_body);
    auto* cueColumn = new QVBoxLayout(m_cueEditor);
    cueColumn->setContentsMargins(0, 0, 0, 0);
    cueColumn->setSpacing(9);
    m_text = new QPlainTextEdit(m_cueEditor);
    m_text->setObjectName(QStringLiteral("captionText"));
    m_text->setPlaceholderText(style::text("Caption"));
    m_text->setAccessibleName(style::text("Caption"));
    m_text->setFont(baseFont);
    // From two to five lines of text, plus 14 for the 7 px padding above and below. With a line
    // spacing of 12 the field may be 38 to 74 high.
    const int line = m_text->fontMetrics().lineSpacing();
    m_text->setMinimumHeight(2 * line + 14);
    m_text->setMaximumHeight(5 * line + 14);
    const QColor well = style::withOpacity(ink, 0.04);
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(%1, %2, %3, %4); color: %5; border: none; "
                                         "border-radius: 6px; padding: 7px; }")
                              .arg(well.red())
                              .arg(well.green())
                              .arg(well.blue())
                              .arg(well.alpha())
                              .arg(body.name(QColor::HexArgb)));
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // Only what the user edited changes: a no-break space or a CR LF elsewhere in the cue stays.
        if (!m_shownCue)
            return;
        // The raw text keeps no-break spaces, which toPlainText would turn into ordinary ones and
        // so make them look edited.
        const QString now = m_text->document()->toRawText();
        const std::optional<NoteSplice> splice = noteSpliceFor(m_shownCue->text, m_shownText, now);
        if (!splice)
            return;
        // Must come before writeCue, which ends in refresh. With the old text still here, refresh
        // would take the field for outdated and refill it, losing the undo history. Set
        // afterwards, it would overwrite what refresh stored when it put a refused edit back.
        m_shownText = now;
        // The splice's positions are applied to the cue's stored text, not to the field's.
        // Capturing by reference holds because writeCue runs the edit before it returns.
        writeCue([&](VideoEditorCaption& cue) { cue.text.replace(splice->at, splice->removed, splice->inserted); });
    });
    cueColumn->addWidget(m_text);
    auto* timing = new QHBoxLayout;
    m_start = secondsField(style::text("Start"), style::text("Caption start in seconds"), baseFont, m_cueEditor);
    m_start->setObjectName(QStringLiteral("captionStart"));
    m_end = secondsField(style::text("End"), style::text("Caption end in seconds"), baseFont, m_cueEditor);
    m_end->setObjectName(QStringLiteral("captionEnd"));
    for (QLineEdit* field : {m_start, m_end}) {
        // Fires on Return and when the focus leaves, not on each key, so half-typed times do not
        // reach the model. The field is captured by value because the loop variable is gone by
        // then.
        connect(field, &QLineEdit::editingFinished, this, [this, field] {
            const auto seconds = parseSeconds(field->text());
            if (!seconds) {
                // Unreadable input such as "abc" is dropped: the field goes back to the cue's own
                // time.
                refresh();
                return;
            }
            if (field == m_start)
                writeCue([&](VideoEditorCaption& cue) { cue.start = *seconds; });
            else
                writeCue([&](VideoEditorCaption& cue) { cue.end = *seconds; });
        });
    }
    timing->addWidget(m_start);
    timing->addWidget(style::label(QStringLiteral("\u2192"), baseFont, faint, m_cueEditor));
    timing->addWidget(m_end);
    m_delete = new QToolButton(m_cueEditor);
    m_delete->setObjectName(QStringLiteral("deleteCaption"));
    m_delete->setText(systemSymbolGlyph(QStringLiteral("trash")));
    m_delete->setToolTip(style::text("Delete caption"));
    m_delete->setAccessibleName(style::text("Delete caption"));
    m_delete->setAutoRaise(true);
    connect(m_delete, &QToolButton::clicked, this, [this] {
        if (m_shownCue)
            editor().deleteCaption(m_shownCue->id);
    });
    timing->addWidget(m_delete);
    cueColumn->addLayout(timing);
    bodyColumn->addWidget(m_cueEditor);
    m_hint = style::label(style::text("Select a caption in the lane to edit it."), baseFont, faint, m_body);
    m_hint->setObjectName(QStringLiteral("selectCaptionHint"));
    m_hint->setWordWrap(true);
    bodyColumn->addWidget(m_hint);

    const auto follow = [this] { refresh(); };
    // The list's type is spelled out because the three addresses have different types, from which
    // a bare braced list could not deduce a common one.
    for (const ObservableBase* value : std::initializer_list<const ObservableBase*>{
             &context.editor.captions, &context.editor.selectedCaptionID, &context.editor.burnsCaptions})
        value->observe(this, follow);
    refresh();
}

// 1.5 becomes "1.500" in an English locale and "1,500" in a German one. parseSeconds uses the same
// default locale, so it can read back what this wrote.
QString VideoEditorCaptionInspector::secondsText(double seconds)
{
    return QLocale().toString(seconds, 'f', 3);
}

// Spaces around the number are ignored; empty or other unreadable text gives none. A minus sign is
// accepted, as an offset that moves the cues earlier needs it, and no range is checked here.
std::optional<double> VideoEditorCaptionInspector::parseSeconds(const QString& text)
{
    bool ok = false;
    const double seconds = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return seconds;
}

// Edits a copy, so m_shownCue stays the last drawn state until refresh replaces it. For a cue from
// 1 to 3 seconds, typing 4 as its end sends the whole cue from 1 to 4 with its text and id
// unchanged. Without a shown cue nothing is written.
template <typename Edit> void VideoEditorCaptionInspector::writeCue(Edit&& edit)
{
    if (!m_shownCue)
        return;
    VideoEditorCaption cue = *m_shownCue;
    edit(cue);
    editor().updateCaption(cue);
    // A refused edit changes no caption: the fields go back to what the model keeps.
    refresh();
}

// Redraws everything from the model and takes a new copy of the selected cue. It writes nothing to
// the model, so it may run from any of the model's notifications, including those raised in the
// middle of writeCue.
void VideoEditorCaptionInspector::refresh()
{
    const std::vector<VideoEditorCaption>& captions = editor().captions.peek();
    m_export->setEnabled(!captions.empty());
    // Without captions the body is hidden, but the menu above it stays, so a file can still be
    // imported.
    m_body->setVisible(!captions.empty());
    m_burnIn->setChecked(editor().burnsCaptions.peek());
    const std::optional<Uuid> selected = editor().selectedCaptionID.peek();
    // No selection and a selection whose caption no longer exists both give null; the hint then
    // takes the cue editor's place.
    const VideoEditorCaption* cue = selected ? videoeditor::findByID(captions, *selected) : nullptr;
    m_shownCue = cue ? std::optional<VideoEditorCaption>(*cue) : std::nullopt;
    m_cueEditor->setVisible(cue != nullptr);
    m_hint->setVisible(cue == nullptr);
    // The hidden text field and m_shownText both keep their old content, so they still agree when
    // the next cue is compared with them.
    if (!cue)
        return;
    // The field is given the cue's text only when it shows another (another cue, a refused edit), so
    // that its undo history and its cursor stay while the user types.
    if (!editorShows(m_shownText, cue->text)) {
        // m_shownCue is already the new cue here. Unblocked, setPlainText would run the
        // textChanged handler, which would take the switch of text for the user's edit and write
        // it into that cue.
        const QSignalBlocker quiet(m_text);
        const QString text = editorTextOf(cue->text);
        const int caret = m_text->textCursor().position();
        m_text->setPlainText(text);
        // Read back from the document instead of copied from `text`: the handler compares raw
        // texts, where paragraph breaks are U+2029 and not line feeds.
        m_shownText = m_text->document()->toRawText();
        QTextCursor cursor = m_text->textCursor();
        // setPlainText sends the cursor to the start. It goes back to where it was, or to the end
        // of a shorter text: a caret at 20 lands at 12 in a text of 12 characters.
        cursor.setPosition(std::min(caret, static_cast<int>(text.size())));
        m_text->setTextCursor(cursor);
    }
    m_start->setText(secondsText(cue->start));
    m_end->setText(secondsText(cue->end));
}

void VideoEditorCaptionInspector::importSRT()
{
    if (const std::optional<QString> path = chooseSRTFile(this, false))
        importSRT(*path);
}

// Neither the watcher nor its handler refers to this widget: both hang on the application model,
// so an import under way still finishes when the inspector is destroyed.
void VideoEditorCaptionInspector::importSRT(const QString& path)
{
    AppModel* model = &m_context.model;
    QPointer<AppModel> weakModel(model);
    const Uuid project = editor().currentProjectID.peek();
    auto* watcher = new QFutureWatcher<ReadResult>(model);
    QObject::connect(watcher, &QFutureWatcher<ReadResult>::finished, model, [watcher, weakModel, project] {
        const ReadResult read = watcher->result();
        // Deleted later, not at once, because this handler runs inside the watcher's own signal.
        watcher->deleteLater();
        if (!weakModel)
            return;
        VideoEditorModel& editor = weakModel->videoEditor();
        // A file that could not be read says so, whichever project is open now.
        if (const auto* failure = std::get_if<QString>(&read)) {
            editor.feedback = failure->toStdString();
            return;
        }
        // The bytes belong to the project that was open when the file was chosen.
        if (editor.currentProjectID.peek() != project)
            return;
        const auto imported = editor.importCaptions(std::get<std::string>(read));
        if (!imported) {
            editor.feedback = VideoEditorSRT::message(imported.error());
            return;
        }
        // "Imported 1 caption." for a single cue: the plural alone would misread.
        editor.feedback = formatCount(static_cast<std::int64_t>(editor.captions.peek().size()),
            std::string("Imported %1 caption."), std::string("Imported %1 captions."));
    });
    // Set after the connection, so that even a read that ends at once is reported. The path is
    // copied into the task, and only the reading happens in the pool; parsing waits for the
    // handler above.
    watcher->setFuture(QtConcurrent::run(&videoEditorWorkPool(), [path] { return readCaptionFile(path); }));
}

void VideoEditorCaptionInspector::exportSRT()
{
    if (const std::optional<QString> path = chooseSRTFile(this, true))
        exportSRT(*path);
}

// QSaveFile writes to a temporary file, and commit puts it in the target's place. The chain
// reaches commit only after a successful open and a complete write: if 300 of 500 bytes are
// written, commit is skipped and an existing file stays as it was.
void VideoEditorCaptionInspector::exportSRT(const QString& path)
{
    const std::string text = VideoEditorSRT::format(editor().captions.peek());
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly)
        && file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size())
        && file.commit();
    if (!written)
        editor().feedback = file.errorString().toStdString();
}

} // namespace quillfen
