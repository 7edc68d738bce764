/*
 * Builds the timeline's header row once, then keeps it in step with the editor. Construction
 * creates the buttons, shortcuts, meters and timecode, after which track() runs refresh() under
 * observation, so the editor values read there decide what causes the next pass. A change queues
 * one deferred call of track(), which refreshes the row and observes again. Clicks run the other
 * way: they call or write to the editor, and the row shows the result only when refresh() next
 * reads it. Shortcuts click the buttons, so a key is available only while its button is.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineToolbar.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/PaintedSymbols.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorOutputMeters.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineStyle.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace quillfen {

namespace {

QString text(const char* english)
{
    return QCoreApplication::translate("VideoEditorTimeline", english);
}

// A borderless button that draws its symbol: plain, on a round backing (play), or as a tool with its
// key letter beside the symbol.
class ToolbarButton final : public QAbstractButton {
public:
    ToolbarButton(const QString& name, const QString& symbolName, QSize size, QWidget* parent)
        : QAbstractButton(parent)
        , symbol(symbolName)
    {
        // The object name is what button() searches for, so the clicks, shortcuts and refresh()
        // depend on each name being used once in the row.
        setObjectName(name);
        setFixedSize(size);
        // A click must not take the keyboard focus away from the widget that has it.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }
    QString symbol;
    QString keyLetter;
    QColor colour;
    // Left invalid, no disc is drawn; refresh() gives one to the play button alone.
    QColor backing;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Set before anything is drawn, so the backing, the symbol and the key letter fade
        // together.
        if (!isEnabled())
            painter.setOpacity(0.35);
        if (backing.isValid()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(backing);
            // The half-pixel inset keeps the antialiased edge inside the widget: a 30 × 30 button
            // gets a circle from 0.5 to 29.5.
            painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        painter.setPen(colour);
        if (keyLetter.isEmpty()) {
            // The transport's symbols are painted, whatever fonts the machine has.
            const qreal side = std::min(width(), height()) * 0.46;
            // A true result means the symbol was painted; otherwise a font glyph is drawn below.
            // On a 20 × 24 button the side is 20 × 0.46 = 9.2, which centres the square at (5.4,
            // 7.4).
            if (paintNamedSymbol(
                    painter, symbol, QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side), colour))
                return;
            painter.setFont(videoEditorTimelineFont(13, QFont::Medium));
            painter.drawText(rect(), Qt::AlignCenter, systemSymbolGlyph(symbol));
            return;
        }
        // The tool's symbol, 17 × 20, and its key letter raised beside it.
        const double left = (width() - 17 - 2 - 6) / 2.0;
        painter.setFont(videoEditorTimelineFont(13, QFont::Medium));
        painter.drawText(QRectF(left, 2, 17, 20), Qt::AlignCenter, systemSymbolGlyph(symbol));
        painter.setFont(videoEditorTimelineFont(7, QFont::Bold));
        // The letter starts 2 after the symbol's 17. In a button 28 wide, left is 1.5, so the
        // symbol spans 1.5 to 18.5 and the letter begins at 20.5.
        painter.drawText(QRectF(left + 19, 0, 8, 12), Qt::AlignLeft | Qt::AlignTop, keyLetter);
    }
};

} // namespace

VideoEditorTimelineToolbar::VideoEditorTimelineToolbar(
    AppModel& model, VideoEditorWorkbenchState& state, QWidget* parent)
    : VideoEditorTimelineToolbar(model.videoEditor(), videoEditorTimelineColors(model), state, parent)
{
    m_model = &model;
    // The delegated constructor has already tracked once, but with m_model still null. Tracking
    // again makes refresh() take its colours from the model and puts that read under observation.
    track();
}

// Without a model the colours given here stay for the toolbar's lifetime, since refresh() replaces
// them only when m_model is set. The editor and the state are held by reference and must outlive
// the toolbar.
VideoEditorTimelineToolbar::VideoEditorTimelineToolbar(VideoEditorModel& editor,
    const VideoEditorTimelineColors& colors, VideoEditorWorkbenchState& state, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_state(state)
    , m_ink(colors.ink)
    , m_accent(colors.accent)
{
    // Must precede track(), because refresh() uses the meters, the text group, the timecode and
    // every named button without checking for null.
    build();
    // The workbench state reports through a signal instead of an observed value. The handler calls
    // track(), not refresh(), so the observation is renewed with the new pass.
    connect(&m_state, &VideoEditorWorkbenchState::changed, this, [this] { track(); });
    track();
}

VideoEditorTimelineToolbar::~VideoEditorTimelineToolbar() = default;

// A linear search by object name that gives null for an unknown one. The callers in this class use
// the result directly, so their names must match those passed to add() in build().
QAbstractButton* VideoEditorTimelineToolbar::button(const QString& name) const
{
    const auto found = std::find_if(
        m_buttons.begin(), m_buttons.end(), [&](QAbstractButton* button) { return button->objectName() == name; });
    return found == m_buttons.end() ? nullptr : *found;
}

void VideoEditorTimelineToolbar::build()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* items = new QHBoxLayout;
    items->setSpacing(10);
    row->addLayout(items);
    row->addStretch(1);

    // The click handlers outlive build(), so they copy this pointer instead of capturing a local
    // by reference.
    VideoEditorModel* editor = &m_editor;
    // Creates a button, connects it and records it in m_buttons. A null help or accessible text
    // leaves that property unset; `owner` becomes the button's parent, which decides what hides
    // it.
    const auto add = [&](QLayout* into, QWidget* owner, const char* name, const char* symbol, QSize size,
                         const char* help, const char* accessible, std::function<void()> action) {
        auto* button = new ToolbarButton(QString::fromLatin1(name), QString::fromLatin1(symbol), size, owner);
        if (help != nullptr)
            button->setToolTip(text(help));
        if (accessible != nullptr)
            button->setAccessibleName(text(accessible));
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        into->addWidget(button);
        m_buttons.push_back(button);
        return button;
    };
    const QSize small(20, 24);
    add(items, this, "previousFrame", "backward.end", small, "Previous frame (←)", "Previous frame",
        [editor] { editor->stepFrame(-1); });
    // The choice between playing and pausing is made at the click from the editor's current state,
    // not from the symbol on show.
    add(items, this, "playPause", "play.fill", QSize(30, 30), nullptr, nullptr, [editor] {
        if (editor->isPlaying.peek())
            editor->pause();
        else
            editor->play();
    });
    add(items, this, "nextFrame", "forward.end", small, "Next frame (→)", "Next frame",
        [editor] { editor->stepFrame(1); });
    add(items, this, "snapping", "point.topleft.down.curvedto.point.bottomright.up", small,
        "Snap to edges and playhead · hold Alt to bypass", "Timeline snapping",
        [editor] { editor->snappingEnabled = !editor->snappingEnabled.peek(); });
    add(items, this, "undo", "arrow.uturn.backward", small, "Undo (Ctrl-Z)", nullptr, [editor] { editor->undo(); });
    add(items, this, "selectTool", "cursorarrow", QSize(28, 24), "Select tool (A)", nullptr,
        [editor] { editor->tool = VideoEditorTool::select; });
    add(items, this, "splitTool", "rectangle.split.2x1", QSize(28, 24), "Split tool (S)", nullptr,
        [editor] { editor->tool = VideoEditorTool::split; });
    add(items, this, "duplicate", "plus.square.on.square", small, "Duplicate selected clip (Ctrl-D)", nullptr,
        [editor] { editor->duplicateSelection(); });
    // Adding text and interlinking come and go together.
    m_textGroup = new QWidget(this);
    // With no margins and the same spacing of 10 as the outer row, the nested buttons sit as
    // evenly as if they were in it directly.
    auto* textItems = new QHBoxLayout(m_textGroup);
    textItems->setContentsMargins(0, 0, 0, 0);
    textItems->setSpacing(10);
    add(textItems, m_textGroup, "addText", "textformat", QSize(24, 24), "Add text clip", "Add text clip",
        [editor] { editor->addTextClip(); });
    add(textItems, m_textGroup, "interlink", "link", small, "Interlink selected video and text clips", nullptr,
        [editor] { editor->interlinkSelectedClips(); });
    items->addWidget(m_textGroup);
    add(items, this, "delete", "trash", QSize(24, 24), "Delete selected clip or gap (Delete)",
        "Delete selected clip or gap", [editor] { editor->deleteSelection(); });
    // The downcast holds because add() is the only place that fills m_buttons, and it creates
    // nothing but ToolbarButton.
    static_cast<ToolbarButton*>(button(QStringLiteral("playPause")))->keyLetter.clear();
    static_cast<ToolbarButton*>(button(QStringLiteral("selectTool")))->keyLetter = QStringLiteral("A");
    static_cast<ToolbarButton*>(button(QStringLiteral("splitTool")))->keyLetter = QStringLiteral("S");

    // The keys, each pressing its button; Delete (forward delete) has no button of its own.
    const auto key = [this](QKeySequence sequence, const char* target) {
        auto* shortcut = new QShortcut(sequence, this);
        // With window context the key works wherever the focus is in the window, which it has to,
        // as the buttons never take focus.
        shortcut->setContext(Qt::WindowShortcut);
        // refresh() reads this name back to find the button whose enabled state the shortcut
        // copies.
        shortcut->setProperty("target", QString::fromLatin1(target));
        // Looked up once and captured, so the keys have to be set up after all the buttons have
        // been added.
        QAbstractButton* pressed = button(QString::fromLatin1(target));
        connect(shortcut, &QShortcut::activated, this, [pressed] {
            if (pressed->isEnabled())
                pressed->click();
        });
        m_shortcuts.push_back(shortcut);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_Z), "undo");
    key(QKeySequence(Qt::Key_A), "selectTool");
    key(QKeySequence(Qt::Key_S), "splitTool");
    key(QKeySequence(Qt::CTRL | Qt::Key_D), "duplicate");
    key(QKeySequence(Qt::Key_Backspace), "delete");
    key(QKeySequence(Qt::Key_Delete), "delete");

    // The timecode group: the output meters, then the timecode.
    auto* timecodeGroup = new QHBoxLayout;
    timecodeGroup->setSpacing(10);
    row->addLayout(timecodeGroup);
    m_meters = new VideoEditorOutputMeters(m_editor, m_ink, m_accent, this);
    timecodeGroup->addWidget(m_meters);
    m_timecode = new QLabel(this);
    m_timecode->setTextFormat(Qt::PlainText);
    m_timecode->setObjectName(QStringLiteral("timecode"));
    m_timecode->setToolTip(text("Project timecode · non-drop-frame"));
    m_timecode->setFont(videoEditorTimelineFont(9, QFont::Bold, true));
    // The fixed width and right alignment keep the meters beside it from shifting as the digits
    // change.
    m_timecode->setFixedWidth(110);
    m_timecode->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    timecodeGroup->addWidget(m_timecode);
}

void VideoEditorTimelineToolbar::track()
{
    // Runs refresh() at once and records the observed values it reads; the second function is
    // called when one of them changes. The result is kept in m_tracking, where each pass replaces
    // the last one.
    m_tracking = withObservationTracking([this] { refresh(); },
        [this] {
            // Several changes in a row share one refresh: if an edit alters the clips, the
            // selection and the duration, the first queues the timer and the other two return
            // here.
            if (m_refreshPending)
                return;
            m_refreshPending = true;
            QPointer<VideoEditorTimelineToolbar> self(this);
            // The zero delay puts the refresh off until control is back in the event loop, so it
            // reads the values after the whole edit and not halfway through.
            QTimer::singleShot(0, this, [self] {
                if (!self)
                    return;
                // Cleared before track(), so that a change arriving during that pass can queue
                // another one instead of being dropped.
                self->m_refreshPending = false;
                self->track();
            });
        });
}

// Copies the editor's state into the widgets and writes nothing back. What should cause another
// refresh has to be read in here, as track() observes just this call.
void VideoEditorTimelineToolbar::refresh()
{
    if (m_model) {
        const VideoEditorTimelineColors colors = videoEditorTimelineColors(*m_model);
        m_ink = colors.ink;
        m_accent = colors.accent;
    }
    m_meters->setColors(m_ink, m_accent);
    const bool audioMode = m_editor.isAudioMode.get();
    const bool hasClips = !m_editor.clips.get().empty();
    const bool rebuilding = m_editor.isRebuilding.get();
    const bool playing = m_editor.isPlaying.get();
    const bool snapping = m_editor.snappingEnabled.get();
    const VideoEditorTool tool = m_editor.tool.get();
    const bool anyClipSelection
        = m_editor.selectedClipID.get().has_value() || m_editor.selectedTextClipID.get().has_value();
    // A selected gap can be deleted but not duplicated, so it counts here and not in
    // anyClipSelection.
    const bool anySelection = anyClipSelection || m_editor.selectedGapBeforeClipID.get().has_value();
    // The value is dropped on purpose: the read alone makes a change of the text clips cause
    // another refresh.
    m_editor.textClips.get();
    const bool typing = m_state.shortcutsSuppressed();
    const QColor ink = m_ink;

    // Returns the button so that a caller can set more on it. The explicit update() is needed
    // because `colour` is a plain field, and assigning it repaints nothing.
    const auto set = [this](const char* name, bool enabled, QColor colour) {
        auto* button = static_cast<ToolbarButton*>(this->button(QString::fromLatin1(name)));
        button->setEnabled(enabled);
        button->colour = colour;
        button->update();
        return button;
    };
    set("previousFrame", hasClips && !rebuilding, ink)->setVisible(!audioMode);
    auto* play = set("playPause", hasClips && !rebuilding, ink);
    play->symbol = playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    play->backing = videoEditorOpacity(ink, 0.09);
    set("nextFrame", hasClips && !rebuilding, ink)->setVisible(!audioMode);
    auto* snap = set("snapping", true, snapping ? m_accent : videoEditorOpacity(ink, 0.4));
    // Snapping is always enabled and shows its state by colour alone, so the description carries
    // it to assistive technology.
    snap->setAccessibleDescription(snapping ? text("On") : text("Off"));
    set("undo", m_editor.canUndo.get(), ink);
    const QColor systemAccent = palette().color(QPalette::Highlight);
    set("selectTool", true, tool == VideoEditorTool::select ? systemAccent : videoEditorOpacity(ink, 0.48));
    set("splitTool", true, tool == VideoEditorTool::split ? systemAccent : videoEditorOpacity(ink, 0.48));
    set("duplicate", anyClipSelection, ink);
    set("addText", !m_editor.videoClips().empty(), ink);
    set("interlink", m_editor.canInterlinkSelection(), ink);
    set("delete", anySelection, ink);
    m_textGroup->setVisible(!audioMode);

    // Has to follow the set() calls, whose enabled states it copies. While the user types, all the
    // shortcuts go off, so that A, S or Backspace reaches the text field.
    for (QShortcut* shortcut : m_shortcuts)
        shortcut->setEnabled(!typing && button(shortcut->property("target").toString())->isEnabled());

    const double duration = std::max(m_editor.duration.get(), 0.0);
    // Fractions of a second are cut off and minutes are not split into hours: 125.9 shows as 2:05
    // and 3725 as 62:05.
    const auto seconds = static_cast<long long>(duration);
    // Reading the current time here makes the whole row refresh as the playhead moves.
    m_timecode->setText(QString::fromStdString(quillfen::timecode(m_editor.frameRate.get(), m_editor.currentTime.get()))
        + QStringLiteral(" / ") + QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60));
    // HexArgb writes the alpha into the colour (#AARRGGBB); the default form would lose the
    // reduced opacity.
    m_timecode->setStyleSheet(
        QStringLiteral("color: %1;").arg(videoEditorOpacity(ink, secondaryTextOpacity).name(QColor::HexArgb)));
}

} // namespace quillfen
