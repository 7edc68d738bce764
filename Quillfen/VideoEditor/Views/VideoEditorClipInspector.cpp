/*
 * Builds the inspector for one clip in a layout chosen at construction, then keeps its readouts
 * current. Audio mode, the clip's kind and a shared flag decide between the audio page and the
 * colour and adjustment page; widgets that do not belong to the layout stay null, and refresh
 * skips them. The clip is remembered by its id and looked up again at each refresh, as the model's
 * list may have changed. Edits go straight to the model with that id. refresh never swaps pages,
 * so another page needs a new inspector.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorClipInspector.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/VideoEditor/Views/VideoEditorKeyframeInspector.h"

#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Project/VideoEditorClipLookup.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorAudioProcessingSection.h"
#include "Quillfen/VideoEditor/Views/VideoEditorColorInspector.h"
#include "Quillfen/VideoEditor/Views/VideoEditorSoundInspector.h"
#include "Quillfen/VideoEditor/Views/VideoEditorValueSlider.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QToolButton>

#include <functional>

namespace quillfen {

namespace style = videoeditorinspector;

namespace {

// The upper end of the level slider, which the readout shows as 300 percent.
constexpr double maximumVolume = 3;

// The video page's sliders: title, range and the clip's value (set by `applyAdjustment`).
struct AdjustmentRow {
    const char* title;
    double minimum;
    double maximum;
    // A member pointer lets refresh read the value of each row in one loop instead of naming the
    // three fields.
    double VideoEditorClip::*value;
};

// The order is shared with applyAdjustment, which maps row 0 to brightness, 1 to exposure and the
// rest to saturation. A new row also needs a case there and a higher count in the loops over the
// rows and in m_adjustments. The titles in lower case serve as object names.
constexpr AdjustmentRow adjustmentRows[3] = {
    {"BRIGHTNESS", -1, 1, &VideoEditorClip::brightness},
    {"EXPOSURE", -2, 2, &VideoEditorClip::exposure},
    {"SATURATION", 0, 2, &VideoEditorClip::saturation},
};

// A button whose menu offers five fixed lengths, labelled in the user's locale, as "0.25 s" or
// "0,25 s". It shows no current length. Each item holds its own copy of `apply`, so the caller's
// function object need not outlive this call.
QToolButton* fadeMenu(
    const QString& title, const QFont& font, QWidget* parent, const std::function<void(double seconds)>& apply)
{
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setFont(font);
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    for (const double seconds : {0.0, 0.25, 0.5, 1.0, 2.0}) {
        QAction* item = menu->addAction(style::text("%1 s").arg(QLocale().toString(seconds)));
        item->setData(seconds);
        QObject::connect(item, &QAction::triggered, button, [apply, seconds] { apply(seconds); });
    }
    button->setMenu(menu);
    return button;
}

} // namespace

// The id is copied into the handlers but the model is held by reference, so the model has to
// outlive the returned widget. This is a free function because it needs nothing of the inspector,
// just a model, a clip's id and a font.
QWidget* makeVideoEditorFadeMenus(VideoEditorModel& editor, const Uuid& clipID, const QFont& font, QWidget* parent)
{
    auto* menus = new QWidget(parent);
    menus->setObjectName(QStringLiteral("fadeMenus"));
    auto* row = new QHBoxLayout(menus);
    row->setContentsMargins(0, 0, 0, 0);
    auto* fadeIn = fadeMenu(
        style::text("Fade In"), font, menus, [&editor, clipID](double seconds) { editor.setFadeIn(seconds, clipID); });
    fadeIn->setObjectName(QStringLiteral("fadeIn"));
    auto* fadeOut = fadeMenu(style::text("Fade Out"), font, menus,
        [&editor, clipID](double seconds) { editor.setFadeOut(seconds, clipID); });
    fadeOut->setObjectName(QStringLiteral("fadeOut"));
    row->addWidget(fadeIn);
    row->addWidget(fadeOut);
    row->addStretch();
    return menus;
}

// Any one of the three is enough. The flag in the shared state is the user's own choice; the other
// two force the audio page whatever the flag says.
bool VideoEditorClipInspector::showsAudioPage(const VideoEditorInspectorContext& context, const VideoEditorClip& clip)
{
    return context.editor.isAudioMode.peek() || clip.kind == VideoEditorMediaKind::audio
        || context.state.inspectorShowsAudio;
}

// The switch appears where both pages make sense. In audio mode or for an audio clip,
// showsAudioPage is true regardless of the flag, so a button that flips the flag would change
// nothing.
bool VideoEditorClipInspector::showsPageSwitch(const VideoEditorInspectorContext& context, const VideoEditorClip& clip)
{
    return !context.editor.isAudioMode.peek() && clip.kind == VideoEditorMediaKind::video && clip.hasAudio
        && clip.includesAudio;
}

// `clip` is read during construction; what stays is its id, and later reads go through liveClip.
VideoEditorClipInspector::VideoEditorClipInspector(
    const VideoEditorInspectorContext& context, const VideoEditorClip& clip, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_clipID(clip.id)
{
    setObjectName(QStringLiteral("clipInspector"));
    const QColor ink = context.ink;
    const double scale = context.fontScale;
    const bool audioMode = context.editor.isAudioMode.peek();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    // At most two lines, however narrow the column and however long the file's name.
    auto* title = new style::FittingLabel(displayText(clip.title, DisplayTextKind::title), 2, this);
    title->setFont(style::font(11, QFont::DemiBold, scale));
    style::setLabelColour(*title, ink);
    title->setObjectName(QStringLiteral("clipTitle"));
    header->addWidget(title, 1);
    header->addSpacing(2);
    if (showsPageSwitch(context, clip)) {
        const bool audio = context.state.inspectorShowsAudio;
        m_pageSwitch = new QToolButton(this);
        m_pageSwitch->setObjectName(QStringLiteral("inspectorPageSwitch"));
        m_pageSwitch->setFixedSize(24, 22);
        // The glyph stands for the page now shown, while the tooltip names the page that a click
        // leads to.
        m_pageSwitch->setText(systemSymbolGlyph(audio ? QStringLiteral("waveform") : QStringLiteral("film")));
        const QString help = audio ? style::text("Show video settings") : style::text("Show audio settings");
        m_pageSwitch->setToolTip(help);
        m_pageSwitch->setAccessibleName(help);
        m_pageSwitch->setStyleSheet(QStringLiteral("QToolButton { background: rgba(%1, %2, %3, 18); border: none; "
                                                   "border-radius: 6px; color: %4; }")
                                        .arg(ink.red())
                                        .arg(ink.green())
                                        .arg(ink.blue())
                                        .arg(ink.name()));
        // Flips the flag and tells the listeners of the shared state; the inspector does not
        // rebuild its own page. As the flag is not stored here, the choice also holds for the next
        // clip's inspector.
        connect(m_pageSwitch, &QToolButton::clicked, this, [this] {
            m_context.state.inspectorShowsAudio = !m_context.state.inspectorShowsAudio;
            m_context.state.notify();
        });
        header->addWidget(m_pageSwitch);
    }
    column->addLayout(header);

    // Created without text, like the level readout below; refresh fills both in.
    if (!audioMode && clip.kind == VideoEditorMediaKind::video) {
        m_position = style::label(
            QString(), style::font(8, QFont::Bold, scale, true), style::withOpacity(ink, smallSecondaryTextOpacity));
        m_position->setObjectName(QStringLiteral("positionReadout"));
        column->addWidget(m_position);
    }
    m_level = style::label(
        QString(), style::font(8, QFont::Bold, scale), style::withOpacity(ink, smallSecondaryTextOpacity));
    m_level->setObjectName(QStringLiteral("levelReadout"));
    column->addWidget(m_level);

    // Audio mode puts the level slider and the fade menus here, above the page itself.
    if (audioMode) {
        m_levelSlider = new VideoEditorValueSlider(Qt::Horizontal, 0, maximumVolume, this);
        m_levelSlider->setObjectName(QStringLiteral("audioLevel"));
        m_levelSlider->setAccessibleName(style::text("Audio level"));
        connect(m_levelSlider, &VideoEditorValueSlider::dragged, this,
            [this](double volume) { m_context.editor.setVolume(volume, m_clipID); });
        column->addWidget(m_levelSlider);
        column->addWidget(
            makeVideoEditorFadeMenus(context.editor, clip.id, style::font(9, QFont::Normal, scale), this));
    }

    if (showsAudioPage(context, clip)) {
        // The clip's sound settings go here, above its audio processing.
        m_soundInspector = new VideoEditorSoundInspector(context, clip, this);
        column->addWidget(m_soundInspector);
        m_audioProcessing = new VideoEditorAudioProcessingSection(context, clip, this);
        column->addWidget(m_audioProcessing);
    } else {
        // This page has the colour section and three sliders. On the audio page these pointers
        // stay null, just as the two audio sections do here.
        column->addWidget(style::divider(style::withOpacity(ink, 0.25)));
        m_colorInspector = new VideoEditorColorInspector(context, clip, this);
        column->addWidget(m_colorInspector);
        const QFont rowFont = style::font(7.5, QFont::Bold, scale);
        for (int row = 0; row < 3; ++row) {
            const AdjustmentRow& entry = adjustmentRows[row];
            auto* block = new VideoEditorAdjustmentBlock(QString::fromLatin1(entry.title), entry.minimum, entry.maximum,
                rowFont, style::withOpacity(ink, smallSecondaryTextOpacity), this);
            block->setObjectName(QString::fromLatin1(entry.title).toLower());
            // The row is captured by value, since the loop's counter is gone when the slider
            // moves.
            connect(block, &VideoEditorAdjustmentBlock::changed, this,
                [this, row](double value) { applyAdjustment(row, value); });
            // One drag can bring many changes; its end closes their undo group, so that the next
            // drag becomes a step of its own.
            connect(
                block, &VideoEditorAdjustmentBlock::ended, this, [this] { m_context.editor.closeUndoCoalescing(); });
            column->addWidget(block);
            m_adjustments[row] = block;
        }
    }

    auto* hint = style::label(audioMode ? style::text("Right-click for audio level, fades, copy and paste. Video "
                                                      "soundtrack edits also affect the video clip.")
                                        : style::text("Right-click for audio, fades, opacity, duplicate, and detach."),
        style::font(8, QFont::Medium, scale), style::withOpacity(ink, smallSecondaryTextOpacity));
    hint->setObjectName(QStringLiteral("clipHint"));
    hint->setWordWrap(true);
    column->addWidget(hint);

    // The keyframe inspector of the clip (audio keyframes only in audio mode) goes here, last.
    m_keyframeInspectorSlot = new QVBoxLayout;
    m_keyframeInspectorSlot->setObjectName(QStringLiteral("keyframeInspectorSlot"));
    column->addLayout(m_keyframeInspectorSlot);
    // No pointer to it is kept, so refresh does not reach it; it works from the model it is given.
    m_keyframeInspectorSlot->addWidget(
        new VideoEditorKeyframeInspector(context.editor, ink, context.accent, scale, this));
    // The readouts were created empty, and here they get their first values.
    refresh();
}

// The counterpart of adjustmentRows for writing: the table can read a field directly, but a change
// has to pass through the model's setter.
void VideoEditorClipInspector::applyAdjustment(int row, double value)
{
    switch (row) {
    case 0:
        m_context.editor.setBrightness(value, m_clipID);
        break;
    case 1:
        m_context.editor.setExposure(value, m_clipID);
        break;
    default:
        m_context.editor.setSaturation(value, m_clipID);
        break;
    }
}

// Points into the model's list, so use it at once and do not keep it across a change of the clips.
// Null once the clip has been deleted.
const VideoEditorClip* VideoEditorClipInspector::liveClip() const
{
    return videoeditor::findByID(m_context.editor.clips.peek(), m_clipID);
}

// Updates values, never the layout. If the clip is gone, it leaves everything as last drawn.
void VideoEditorClipInspector::refresh()
{
    const VideoEditorClip* clip = liveClip();
    if (!clip)
        return;
    VideoEditorModel& editor = m_context.editor;
    if (m_position) {
        const double scale = editor.previewScale.peek();
        const VideoEditorCropOffset offset = editor.previewOffset.peek();
        // The position is shown only while the preview is enlarged; at a scale of 1 or below the
        // line is hidden.
        m_position->setVisible(scale > 1);
        // An offset of 0.25 is shown as 25 percent. Both values go into one arg call, so the text
        // put in first is not searched for place markers.
        m_position->setText(style::text("POSITION  X %1%  ·  Y %2%")
                                .arg(style::signedWhole(offset.x * 100), style::signedWhole(offset.y * 100)));
    }
    // The cast cuts the fraction off instead of rounding: a volume of 1.259 reads as 125 percent.
    m_level->setText(style::text("LEVEL %1%").arg(QLocale().toString(static_cast<int>(clip->volume * 100))));
    if (m_levelSlider) {
        const VideoEditorClip* selected = editor.selectedClip();
        m_levelSlider->showValue(selected ? selected->volume : clip->volume);
    }
    for (int row = 0; row < 3; ++row) {
        // The rows are missing on the audio page; where they exist, the table's member pointer
        // picks the field that belongs to each.
        if (m_adjustments[row])
            m_adjustments[row]->setValue(clip->*adjustmentRows[row].value);
    }
    if (m_audioProcessing)
        m_audioProcessing->refresh();
    if (m_soundInspector)
        m_soundInspector->refresh();
    if (m_colorInspector)
        m_colorInspector->refresh();
}

} // namespace quillfen
