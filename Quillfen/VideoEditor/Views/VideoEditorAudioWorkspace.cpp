/*
 * Shows the sound under the timeline cursor: the title and waveform of one clip, or a message when
 * no clip with sound is there. The constructor builds both displays and then observes the model
 * along two paths. Changes of time, clips, selection or tracks run updateContent, which picks the
 * clip anew through clipAtCursor; changes of appearance, theme colour or font size run
 * updateColors. Both also run once at the end of construction to fill the widgets.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorAudioWorkspace.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorCursorWaveform.h"
#include "Quillfen/VideoEditor/Views/VideoEditorInk.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewColors.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace quillfen {

namespace {

constexpr std::size_t maximumTracksBeforeLimit = 3;

} // namespace

VideoEditorAudioWorkspace::VideoEditorAudioWorkspace(AppModel& model, VideoEditorWorkbenchState&, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("videoEditorAudioWorkspace"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    m_header = new QLabel(systemSymbolGlyph(QStringLiteral("waveform")) + QStringLiteral(" ")
            + QCoreApplication::translate("VideoEditorAudioWorkspace", "AUDIO WORKSPACE"),
        this);
    m_header->setTextFormat(Qt::PlainText);
    m_addTrack = new QPushButton(systemSymbolGlyph(QStringLiteral("plus")) + QStringLiteral(" ")
            + QCoreApplication::translate("VideoEditorAudioWorkspace", "Add Audio Track"),
        this);
    m_addTrack->setObjectName(QStringLiteral("videoEditorAddAudioTrack"));
    m_addTrack->setFlat(true);
    // The result is dropped on purpose: the new track is noticed through the observer on the track
    // list.
    connect(m_addTrack, &QPushButton::clicked, this,
        [this] { static_cast<void>(m_model.videoEditor().addTrack(VideoEditorMediaKind::audio)); });
    header->addWidget(m_header);
    header->addStretch(1);
    header->addWidget(m_addTrack);
    column->addLayout(header);

    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    // Ignoring the width hint lets a long title be cut off instead of widening the whole
    // workspace.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_title);
    const VideoEditorModel& editor = model.videoEditor();
    // Starts with an empty clip; the updateContent call at the end of the constructor gives it the
    // real one.
    m_waveform = new VideoEditorCursorWaveform({}, 0, editor.currentTime.peek(), videoEditorThemeColor(model),
        model.clock(), {}, scale(model.appFontSize.peek()), this);
    m_waveform->setMinimumHeight(70);
    m_waveform->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(m_waveform, 1);
    m_empty = new QLabel(QCoreApplication::translate("VideoEditorAudioWorkspace", "No audio at the cursor"), this);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Has the same stretch as the waveform. One of the two is hidden at a time, so the message
    // fills the space the waveform leaves.
    column->addWidget(m_empty, 1);
    m_footer = new QLabel(
        QCoreApplication::translate("VideoEditorAudioWorkspace", "6-second detail · follows the timeline cursor"),
        this);
    m_footer->setTextFormat(Qt::PlainText);
    column->addWidget(m_footer);

    const auto content = [this] { updateContent(); };
    editor.currentTime.observe(this, content);
    editor.clips.observe(this, content);
    editor.selectedClipID.observe(this, content);
    editor.tracks.observe(this, content);
    const auto colors = [this] { updateColors(); };
    model.usesDarkDesktopAppearance.observe(this, colors);
    model.halvaneThemeColor.observe(this, colors);
    model.appFontSize.observe(this, colors);
    updateColors();
    updateContent();
}

VideoEditorAudioWorkspace::~VideoEditorAudioWorkspace() = default;

// Picks among the clips with sound that lie under the cursor: the selected one first, then the
// first of the audio kind in list order, then the first of another kind, such as a video clip with
// sound. The result is a copy, so it does not depend on the clip list staying unchanged.
std::optional<VideoEditorClip> VideoEditorAudioWorkspace::clipAtCursor(const VideoEditorModel& editor)
{
    const double time = editor.currentTime.peek();
    const std::optional<Uuid> selected = editor.selectedClipID.peek();
    std::optional<VideoEditorClip> firstAudio;
    std::optional<VideoEditorClip> first;
    for (const VideoEditorClip& clip : editor.clips.peek()) {
        if (!clip.hasAudio)
            continue;
        const std::optional<double> start = editor.timelineStart(clip.id);
        // The start counts as inside and the end does not. A clip that starts at 2 with a time map
        // ending at 3 covers 2 up to just below 5; at 5 a clip that follows directly is found
        // alone.
        if (!start || !(*start <= time && time < *start + clip.timeMap.end()))
            continue;
        // The selected clip wins at once, wherever it stands in the list; the other candidates
        // have to wait for the end of the loop.
        if (selected == clip.id)
            return clip;
        if (!firstAudio && clip.kind == VideoEditorMediaKind::audio)
            firstAudio = clip;
        if (!first)
            first = clip;
    }
    return firstAudio ? firstAudio : first;
}

void VideoEditorAudioWorkspace::updateColors()
{
    const double fontScale = scale(m_model.appFontSize.peek());
    const auto styled = [&](QWidget* widget, double size, QFont::Weight weight, double opacity) {
        QFont font = widget->font();
        font.setPointSizeF(appScaledPointSize(size, fontScale));
        font.setWeight(weight);
        widget->setFont(font);
        // The opacity travels in the colour's alpha, so the name has to be in the #AARRGGBB form;
        // the plain form would lose it.
        widget->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                                  .arg(videoEditorInk(m_model, opacity).name(QColor::HexArgb)));
    };
    styled(m_header, 10, QFont::Bold, 0.9);
    styled(m_addTrack, 10, QFont::Normal, 0.85);
    styled(m_title, 11, QFont::DemiBold, 0.9);
    styled(m_empty, 11, QFont::Medium, 0.5);
    styled(m_footer, 9, QFont::Medium, 0.5);
    // The waveform's outer time labels are in the plain ink; its middle one in the theme colour.
    setVideoEditorTextColour(m_waveform, videoEditorInk(m_model, 1));
    m_waveform->setColor(videoEditorThemeColor(m_model));
    // The backdrop is painted by this widget itself with the model's ink, so it needs a repaint of
    // its own.
    update();
}

void VideoEditorAudioWorkspace::updateContent()
{
    const VideoEditorModel& editor = m_model.videoEditor();
    // Tracks of both kinds count: with 3 in the project a fourth can still be added, and with 4
    // the button is disabled.
    m_addTrack->setEnabled(editor.tracks.peek().size() <= maximumTracksBeforeLimit);
    const std::optional<VideoEditorClip> clip = clipAtCursor(editor);
    m_title->setVisible(clip.has_value());
    m_waveform->setVisible(clip.has_value());
    m_empty->setVisible(!clip);
    if (clip) {
        m_title->setText(displayText(clip->title, DisplayTextKind::title));
        // clipAtCursor returns only clips that have a timeline start, so the 0 is a mere fallback.
        m_waveform->setClip(*clip, editor.timelineStart(clip->id).value_or(0));
    }
    // Set after the clip, and also while the waveform is hidden, so its time is current when it
    // appears again.
    m_waveform->setCurrentTime(editor.currentTime.peek());
}

void VideoEditorAudioWorkspace::paintEvent(QPaintEvent*)
{
    paintRoundedBackdrop(*this, videoEditorInk(m_model, 0.035), 14);
}

} // namespace quillfen
