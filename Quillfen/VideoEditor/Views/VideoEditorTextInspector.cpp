/*
 * Builds the controls for one text overlay and carries values both ways between them and the
 * model. Each control's signal writes to the model under the clip's id, and `refresh` copies the
 * clip back into the controls, so a write must not set off another one on the way back. Typing
 * takes a longer path: the edit is found by comparing the field with `m_shownText`, spliced into
 * the stored text, and followed by a refresh. The field's keyboard focus is published in the
 * shared workbench state, which the text timeline lane also clears when a drag begins there.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorTextInspector.h"

#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Planner/NoteTextSplice.h"

#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Project/VideoEditorClipLookup.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Render/VideoEditorTextRendering.h"
#include "Quillfen/VideoEditor/Views/VideoEditorValueSlider.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace style = videoeditorinspector;

namespace {

// These four limits bound the sliders. The spacing range starts below zero, so characters can also
// be moved closer together.
constexpr double smallestFontSize = 18;
constexpr double largestFontSize = 180;
constexpr double smallestSpacing = -5;
constexpr double largestSpacing = 30;

// The id is part of the key, so the same property of two clips, or two properties of one clip,
// never share a key.
std::string undoKey(const char* property, const Uuid& id)
{
    return property + id.toString();
}

// `QColor::name()` gives "#rrggbb" without alpha, so the well is painted opaque whatever the
// colour's alpha is.
void paintSwatch(QPushButton& well, const QColor& colour)
{
    well.setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid rgba(128, 128, 128, 160); "
                                      "border-radius: 4px; }")
                           .arg(colour.name()));
}

} // namespace

// The text and the swatch are filled from the clip passed in; the closing `refresh` sets the font,
// size, spacing and shadow from the live clip, once all the controls it touches exist.
VideoEditorTextInspector::VideoEditorTextInspector(
    const VideoEditorInspectorContext& context, const VideoEditorTextClip& clip, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_clipID(clip.id)
{
    setObjectName(QStringLiteral("textInspector"));
    const QColor ink = context.ink;
    const double scale = context.fontScale;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);

    auto* header = new QHBoxLayout;
    header->addWidget(
        style::label(systemSymbolGlyph(QStringLiteral("textformat")) + QLatin1Char(' ') + style::text("Text"),
            style::font(10, QFont::Bold, scale), ink));
    header->addStretch();
    // The mark is made only here and only for a linked clip. Otherwise `m_linked` stays null, and
    // so does what `linkedMark()` returns.
    if (clip.linkedClipID) {
        m_linked = style::label(systemSymbolGlyph(QStringLiteral("link")) + QLatin1Char(' ') + style::text("Linked"),
            style::font(8, QFont::Bold, scale), palette().color(QPalette::Highlight));
        m_linked->setObjectName(QStringLiteral("textLinked"));
        header->addWidget(m_linked);
    }
    column->addLayout(header);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("textField"));
    m_text->setPlaceholderText(style::text("Enter text"));
    m_text->setAccessibleName(style::text("Enter text"));
    m_text->setTabChangesFocus(true);
    // The text is set before `textChanged` is connected, so this first fill is not taken for an
    // edit and written to the model.
    m_text->setPlainText(editorTextOf(clip.text));
    // The raw text keeps no-break spaces, which `toPlainText` would turn into ordinary ones. Both
    // sides of the later comparison are raw text, so such a character does not look like an edit.
    m_shownText = m_text->document()->toRawText();
    m_text->installEventFilter(this);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // Only what the user edited changes: a no-break space or a CR LF elsewhere in the text stays.
        const std::optional<VideoEditorTextClip> live = liveClip();
        if (!live)
            return;
        const QString now = m_text->document()->toRawText();
        // The splice counts in bytes of the stored string, as `std::string::replace` does. Typing
        // "r" into "cat" to make "cart" comes down to position 2, nothing removed, "r" inserted.
        if (const std::optional<NoteSplice> splice = noteSpliceFor(live->text, m_shownText, now)) {
            std::string changed = live->text;
            changed.replace(splice->at, splice->removed, splice->inserted);
            // Updated before the model is called, so that a refresh running during that call
            // already compares the model with what the field shows now.
            m_shownText = now;
            m_context.editor.setText(changed, m_clipID, undoKey("text:", m_clipID));
        }
        // A text past the limit may leave the model as it was: the field goes back to what it keeps.
        refresh();
        // `refresh` fits the height only when it replaces the text. After ordinary typing the two
        // agree, so the height has to be fitted here.
        fitTextField();
    });
    column->addWidget(m_text);
    fitTextField();

    m_font = new QComboBox(this);
    m_font->setObjectName(QStringLiteral("textFont"));
    m_font->setAccessibleName(style::text("Font"));
    // The item shows a display form of the name while its data holds the stored name. Writing and
    // looking up both go by the data.
    for (const std::string& name : videoEditorAvailableFontNames())
        m_font->addItem(displayText(name, DisplayTextKind::title), QString::fromStdString(name));
    // `activated` comes only from the user's choice, so `setCurrentIndex` in `refresh` does not
    // write the font back.
    connect(m_font, &QComboBox::activated, this, [this](int index) {
        m_context.editor.setTextFont(m_font->itemData(index).toString().toStdString(), m_clipID);
    });
    column->addWidget(m_font);

    const QFont rowFont = style::font(7.5, QFont::Bold, scale);
    const QColor rowColour = style::withOpacity(ink, 0.46);
    m_size = new VideoEditorAdjustmentBlock(
        QStringLiteral("FONT SIZE"), smallestFontSize, largestFontSize, rowFont, rowColour, this);
    m_size->setObjectName(QStringLiteral("textSize"));
    connect(m_size, &VideoEditorAdjustmentBlock::changed, this,
        [this](double size) { m_context.editor.setTextFontSize(size, m_clipID, undoKey("textSize:", m_clipID)); });
    // Each drag on this clip uses the same undo key, so the end of the drag, not the key, is what
    // separates one from the next.
    connect(m_size, &VideoEditorAdjustmentBlock::ended, this, [this] { m_context.editor.closeUndoCoalescing(); });
    column->addWidget(m_size);
    m_spacing = new VideoEditorAdjustmentBlock(
        QStringLiteral("CHARACTER SPACE"), smallestSpacing, largestSpacing, rowFont, rowColour, this);
    m_spacing->setObjectName(QStringLiteral("textSpacing"));
    connect(m_spacing, &VideoEditorAdjustmentBlock::changed, this, [this](double spacing) {
        m_context.editor.setTextCharacterSpacing(spacing, m_clipID, undoKey("textSpacing:", m_clipID));
    });
    connect(m_spacing, &VideoEditorAdjustmentBlock::ended, this, [this] { m_context.editor.closeUndoCoalescing(); });
    column->addWidget(m_spacing);

    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(style::label(style::text("FONT COLOR"), rowFont, ink));
    colorRow->addStretch();
    m_color = new QPushButton(this);
    m_color->setObjectName(QStringLiteral("textColor"));
    m_color->setAccessibleName(style::text("FONT COLOR"));
    m_color->setFixedSize(38, 20);
    paintSwatch(*m_color, videoEditorColor(clip.colorHex));
    connect(m_color, &QPushButton::clicked, this, [this] {
        const std::optional<VideoEditorTextClip> live = liveClip();
        const QColor picked = QColorDialog::getColor(
            videoEditorColor(live ? live->colorHex : std::string()), this, style::text("FONT COLOR"));
        // A cancelled dialog returns an invalid colour, which leaves the clip's colour alone.
        if (picked.isValid())
            pickColor(picked);
    });
    colorRow->addWidget(m_color);
    column->addLayout(colorRow);

    m_shadow = new QCheckBox(style::text("Drop Shadow"), this);
    m_shadow->setObjectName(QStringLiteral("textShadow"));
    QPalette shadowPalette = m_shadow->palette();
    shadowPalette.setColor(QPalette::WindowText, ink);
    m_shadow->setPalette(shadowPalette);
    // `clicked` is not emitted by `setChecked`, so only the user's own click reaches the model.
    connect(m_shadow, &QCheckBox::clicked, this, [this](bool on) { m_context.editor.setTextDropShadow(on, m_clipID); });
    column->addWidget(m_shadow);

    auto* hint = style::label(
        style::text("Drag the text in the viewer to position it. Right-click its timeline clip for fades."),
        style::font(8, QFont::Medium, scale), style::withOpacity(ink, 0.42));
    hint->setWordWrap(true);
    column->addWidget(hint);
    refresh();
}

// The child widgets are deleted later, in QWidget's destructor, so `m_text` can still be asked for
// its focus here.
VideoEditorTextInspector::~VideoEditorTextInspector()
{
    // A field that goes away while it has the keyboard gives the shortcuts back.
    if (m_text->hasFocus())
        setFocused(false);
}

// Returns a copy, so the text a caller works on does not change under it while it calls the model.
// With no clip found, `refresh` and the typing handler stop and leave the controls as they are.
std::optional<VideoEditorTextClip> VideoEditorTextInspector::liveClip() const
{
    if (auto selected = m_context.editor.selectedTextClip())
        return selected;
    if (const VideoEditorTextClip* own = videoeditor::findByID(m_context.editor.textClips.peek(), m_clipID))
        return *own;
    return std::nullopt;
}

void VideoEditorTextInspector::refresh()
{
    const std::optional<VideoEditorTextClip> live = liveClip();
    if (!live)
        return;
    // The field shows what the model keeps (a text cut at its limit included); the user's cursor stays
    // where it is while the two agree.
    if (!editorShows(m_shownText, live->text)) {
        // Without the blocker `setPlainText` would emit `textChanged` and enter the typing
        // handler, which calls `refresh` again. As the handler is kept out, the cursor,
        // `m_shownText` and the height are brought up to date here.
        const QSignalBlocker quiet(m_text);
        m_text->setPlainText(editorTextOf(live->text));
        m_shownText = m_text->document()->toRawText();
        m_text->moveCursor(QTextCursor::End);
        fitTextField();
    }
    const QString fontName = QString::fromStdString(live->fontName);
    // The lookup is by stored name. A name added below is found by the next refresh, so it is
    // added only once.
    int index = m_font->findData(fontName);
    if (index < 0) {
        // A family this computer lacks (or one the assistant set) is shown as it is stored.
        m_font->addItem(fontName, fontName);
        index = m_font->count() - 1;
    }
    m_font->setCurrentIndex(index);
    m_size->setValue(live->fontSize);
    m_spacing->setValue(live->characterSpacing);
    paintSwatch(*m_color, videoEditorColor(live->colorHex));
    const QSignalBlocker quiet(m_shadow);
    m_shadow->setChecked(live->dropShadow);
}

void VideoEditorTextInspector::pickColor(const QColor& color)
{
    m_context.editor.setTextColor(hexColorString(color).toStdString(), m_clipID);
}

// `toRgb` first converts colours given in another model, such as HSV. The clamp is for extended
// RGB, whose channels may lie outside 0...1. A channel of 0.5 becomes 127.5, rounds to 128 and is
// written as "80".
QString VideoEditorTextInspector::hexColorString(const QColor& color)
{
    const QColor srgb = color.toRgb();
    if (!srgb.isValid())
        return QStringLiteral("#FFFFFF");
    const auto channel = [](float value) { return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)); };
    return QString::asprintf("#%02X%02X%02X", channel(srgb.redF()), channel(srgb.greenF()), channel(srgb.blueF()));
}

// The layout of a QPlainTextEdit reports its document height in lines, not pixels, so the value
// can be clamped as a count. One line gives the height of two and seven give that of five. With a
// line spacing of 16 and a frame of 10, five lines make 5 * 16 + 10 = 90.
void VideoEditorTextInspector::fitTextField()
{
    // Two to five lines high, then the field scrolls.
    const int lines = std::clamp(static_cast<int>(m_text->document()->size().height()), 2, 5);
    // The frame and the document margin each take space above and below the text, hence the factor
    // of two.
    const int frame = 2 * (m_text->frameWidth() + static_cast<int>(m_text->document()->documentMargin()));
    m_text->setFixedHeight(lines * m_text->fontMetrics().lineSpacing() + frame);
}

// Listeners are notified only on a real change. The timeline lane may already have cleared the
// flag while the field still had the keyboard; the focus-out that follows then finds nothing to
// do.
void VideoEditorTextInspector::setFocused(bool focused)
{
    if (m_context.state.textEditorIsFocused == focused)
        return;
    m_context.state.textEditorIsFocused = focused;
    m_context.state.notify();
}

// The filter only watches. The event goes on to the base class, so the field still handles its own
// focus change.
bool VideoEditorTextInspector::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_text && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        setFocused(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

} // namespace quillfen
