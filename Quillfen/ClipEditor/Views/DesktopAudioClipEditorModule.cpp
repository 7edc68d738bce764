/*
 * Shows the audio clip editor as a dashboard card, with a trimmable waveform and buttons for
 * adding, playing, fading and exporting, and registers the card and its full-desktop page. The
 * state lives in the AudioClipEditorModel: clicks and drags call the model, and a change to a
 * value read under observation tracking queues refresh() or a repaint, which reads the model
 * again. Handlers therefore do not update widgets themselves. The widgets are made once in the
 * constructor, and refresh() uses them without null checks, so it must run after they are all
 * built.
 */
#include "Quillfen/ClipEditor/Views/DesktopAudioClipEditorModule.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/AccessibleParts.h"
#include "Quillfen/Dashboard/Views/DesktopModuleCardParts.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Foundation/Formatting.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"
#include "Quillfen/ClipEditor/AudioTimelineLayout.h"
#include "Quillfen/ClipEditor/Views/AudioClipEditorViewSupport.h"
#include "Quillfen/ClipEditor/Views/AudioClipTimelineEditorView.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quillfen {

using namespace clipeditorviews;

namespace {

// Distance in pixels, to either side of a trim handle, within which a press grabs that handle
// instead of moving the playhead.
constexpr double handleReach = 16;

// The capsule of a card button: its text in `foreground` on `fill`, `height` high.
void styleCapsule(QPushButton& button, const QColor& foreground, const QColor& fill, int height)
{
    // HexArgb keeps the alpha of the translucent ink colours, which a plain colour name would
    // drop. The radius is half the height in whole pixels, so 27 gives 13, and disabled text keeps
    // its colour at alpha 60 of 255.
    button.setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: %3px; "
                       "padding: 0 7px; } QPushButton:disabled { color: %4; }")
            .arg(foreground.name(QColor::HexArgb), fill.name(QColor::HexArgb))
            .arg(height / 2)
            .arg(QColor(foreground.red(), foreground.green(), foreground.blue(), 60).name(QColor::HexArgb)));
}

QPushButton* capsuleButton(
    const QString& label, const QFont& font, const QColor& foreground, const QColor& fill, int height, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setFont(font);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(height);
    styleCapsule(*button, foreground, fill, height);
    return button;
}

} // namespace

// A one-line label that shows as much of its text as its width allows, ending with an ellipsis, and
// the whole text as its tooltip.
class AudioClipCardStatusLabel final : public QLabel {
public:
    explicit AudioClipCardStatusLabel(QWidget* parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
    }
    // Stores the whole text and leaves the shortening to paintEvent(), so the ellipsis follows
    // each change of width. Tooltips have no plain-text setting and Qt guesses their format, hence
    // the conversion for the tooltip alone.
    void setStatus(const QString& status)
    {
        setText(status);
        setToolTip(displayTextForAutoFormat(status));
    }
    // A minimum width of zero lets the layout squeeze the label below the width of its text;
    // QLabel's own hint would hold the row open.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect area = contentsRect();
        painter.drawText(
            area, Qt::AlignRight | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

// Keeps a reference to the editor, which must outlive this widget.
AudioClipCardWaveform::AudioClipCardWaveform(
    AudioClipEditorModel& editor, const DesktopDashboardPalette& palette, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_palette(palette)
{
    // paintEvent() has sizes that rely on this height: the 54-pixel playhead leaves 3 pixels above
    // and below it.
    setFixedHeight(60);
    // Read as the selection's start and end.
    setAccessibleValue(this, [this] {
        // Without a selected clip both ends are given as time 0.
        const auto clip = m_editor.selectedClip();
        return text("%1 to %2")
            .arg(qs(audioTimelineTimeText(clip ? clip->selection.start : 0)),
                qs(audioTimelineTimeText(clip ? clip->selection.end : 0)));
    });
    setAccessibleName(text("Audio waveform and trim selection"));
}

void AudioClipCardWaveform::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Painting happens inside the tracking call, so the model values read for drawing are the ones
    // whose change asks for a repaint. Each paint replaces the tracking. The update is put off to
    // the event loop with this widget as context, so it is dropped if the widget is destroyed
    // first.
    m_tracking = withObservationTracking(
        [&] {
            // The lower limits on width and duration keep the divisions below, and those in
            // dragTo(), away from zero. With 300 pixels and a 10-second clip, a selection from 2
            // to 5 seconds spans x = 60 to 150.
            const double w = std::max(width(), 1);
            const double h = height();
            const auto clip = m_editor.selectedClip();
            const double d = std::max(clip ? clip->duration : 0.0, 0.001);
            const double startX = clip ? w * clip->selection.start / d : 0;
            const double endX = clip ? w * clip->selection.end / d : 0;
            const double playheadX = w * m_editor.selectedClipPlayheadTime() / d;

            QPainterPath background;
            background.addRoundedRect(QRectF(0, 0, w, h), 10, 10);
            painter.fillPath(background, ink(m_palette, 0.045));

            if (clip && !clip->waveformPeaks.empty()) {
                const auto n = static_cast<double>(clip->waveformPeaks.size());
                // Each peak gets a slot of w / n pixels, with 1.4 of them left as a gap: 100 peaks
                // over 300 pixels give slots of 3 and bars of 1.6. With 300 peaks the slot is 1
                // pixel and the bar stays at the 0.75 minimum.
                const double b = std::max(w / n - 1.4, 0.75);
                for (std::size_t i = 0; i < clip->waveformPeaks.size(); ++i) {
                    // A peak of 1 fills 46 of the 60 pixels and 0.5 fills 23; silence still shows
                    // as a 1.5-pixel mark.
                    const double barHeight = std::max((h - 14) * clip->waveformPeaks[i], 1.5);
                    const double x = w * static_cast<double>(i) / n;
                    const double centre = x + b / 2;
                    QPainterPath bar;
                    bar.addRoundedRect(QRectF(x, (h - barHeight) / 2, b, barHeight), b / 2, b / 2);
                    // The bar's centre decides whether it counts as selected. With 3-pixel slots
                    // and a selection from x = 60 to 150, bar 20 (centre 60.8) is strong and bar
                    // 19 (centre 57.8) is faint.
                    painter.fillPath(bar, ink(m_palette, centre >= startX && centre <= endX ? 0.68 : 0.14));
                }
            }
            if (m_editor.isAnalyzingWaveforms()) {
                painter.setPen(ink(m_palette, secondaryTextOpacity));
                painter.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, QStringLiteral("\u2026"));
            }
            // The shade outside the selection, the handles and the playhead.
            painter.fillRect(QRectF(0, 0, startX, h), ink(m_palette, 0.12));
            // The limit avoids a negative width if the selection ends past the right edge. Without
            // a clip both edges are 0, so this shade covers the whole widget.
            painter.fillRect(QRectF(endX, 0, std::max(w - endX, 0.0), h), ink(m_palette, 0.12));
            for (const double x : {startX, endX}) {
                QPainterPath handle;
                handle.addRoundedRect(QRectF(x - 2, 5, 4, h - 10), 2, 2);
                painter.fillPath(handle, ink(m_palette, 0.88));
                // A short line in the surface colour serves as the grip in the middle of the
                // handle.
                painter.fillRect(QRectF(x - 0.5, h / 2 - 5, 1, 10), m_palette.surface);
            }
            painter.fillRect(QRectF(playheadX - 0.75, (h - 54) / 2, 1.5, 54), ink(m_palette, 0.792));
        },
        [this] { QTimer::singleShot(0, this, [this] { update(); }); });
}

// Clearing the target makes dragTo() choose a new one for this gesture. The press counts as a drag
// of zero length, so a simple click already moves the playhead, or the handle in reach, to the
// pointer.
void AudioClipCardWaveform::mousePressEvent(QMouseEvent* event)
{
    m_dragTarget.reset();
    m_pressX = event->position().x();
    dragTo(m_pressX, m_pressX);
}

void AudioClipCardWaveform::mouseMoveEvent(QMouseEvent* event)
{
    // Passes the original press position along with the current one, because the target is judged
    // by where the gesture began.
    if (event->buttons() & Qt::LeftButton)
        dragTo(m_pressX, event->position().x());
}

void AudioClipCardWaveform::mouseReleaseEvent(QMouseEvent*)
{
    m_dragTarget.reset();
}

// Chooses what to move on the first call of a gesture and keeps that choice until release, so
// crossing the other handle does not switch targets. With handles at x = 60 and 150, a press at 70
// takes the start, one at 140 the end and one at 100 the playhead. The start is tested first and
// wins when both are in reach.
void AudioClipCardWaveform::dragTo(double startX, double x)
{
    const auto clip = m_editor.selectedClip();
    const double w = std::max(width(), 1);
    const double d = std::max(clip ? clip->duration : 0.0, 0.001);
    if (!m_dragTarget) {
        const double start = clip ? w * clip->selection.start / d : 0;
        const double end = clip ? w * clip->selection.end / d : 0;
        m_dragTarget = std::fabs(startX - start) <= handleReach ? DragTarget::selectionStart
            : std::fabs(startX - end) <= handleReach            ? DragTarget::selectionEnd
                                                                : DragTarget::playhead;
    }
    // Qt keeps sending moves to the pressed widget when the pointer leaves it, so x can be
    // negative or beyond the width; clamping keeps the time between 0 and d.
    const double t = d * std::clamp(x / w, 0.0, 1.0);
    switch (*m_dragTarget) {
    case DragTarget::selectionStart:
        m_editor.setSelectionStart(t);
        break;
    case DragTarget::selectionEnd:
        m_editor.setSelectionEnd(t);
        break;
    case DragTarget::playhead:
        // seek() is given a timeline position, while t counts from the beginning of the clip's
        // audio. For a clip placed at 30 seconds whose selection starts at 2, a click at 4 seconds
        // seeks to 30 + 4 - 2 = 32.
        if (clip)
            m_editor.seek(t + clip->timelineStart - clip->selection.start);
        break;
    }
}

DesktopAudioClipEditorModule::DesktopAudioClipEditorModule(
    AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_editor(model.audioClipEditor())
    , m_palette(palette)
    , m_fontScale(fontScale)
{
    setObjectName(QStringLiteral("audioClipEditorCard"));
    setAccessibleName(text("Audio Clip Editor"));
    m_drop = new AudioFileDropTarget(this, m_editor);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    // In a dashboard card the header's buttons share the card's title row, and the card's height (the
    // dashboard's estimate) holds the title row and the content; elsewhere the card is 136 high.
    m_titleRowControls = makeCardTitleRowControls(parent, text("CLIP EDITOR"));
    // Null means there is no card title row to share. This has to be settled before
    // editorContent() runs, which picks its row spacing by it. The cast relies on the controls'
    // container having a horizontal box layout.
    if (m_titleRowControls) {
        m_layout->setContentsMargins(8, 0, 8, 2);
        addHeaderControls(static_cast<QHBoxLayout*>(m_titleRowControls->layout()), m_titleRowControls);
    } else {
        // The height grows with the font scale: 136 at a scale of 1.25 gives 170.
        setFixedHeight(static_cast<int>(std::lround(136 * fontScale)));
        m_layout->addWidget(header());
    }
    // Both bodies are made once; what the editor holds shows in them as it changes.
    m_layout->addWidget(emptyState());
    m_layout->addWidget(editorContent());
    m_layout->addStretch(1);
    // Fills in the first state and starts the observation; every widget it touches has been
    // created by the calls above.
    refresh();
}

DesktopAudioClipEditorModule::~DesktopAudioClipEditorModule()
{
    // These controls sit in the card's title row, not inside this widget, so they are removed
    // here. Their buttons have handlers and state tied to this object. Deleting null does nothing,
    // which covers the case without a title row.
    delete m_titleRowControls.data();
}

QFont DesktopAudioClipEditorModule::font(double size, QFont::Weight weight, bool monospacedDigits) const
{
    return dashboardPixelFont(size, weight, m_fontScale, monospacedDigits);
}

// Copies the editor's state into the widgets and renews the observation. The flag is cleared
// first, so a change that comes after this point can queue another run.
void DesktopAudioClipEditorModule::refresh()
{
    m_refreshQueued = false;
    m_tracking = withObservationTracking(
        [this] {
            const auto& clips = m_editor.clips.get();
            const bool empty = clips.empty();
            const auto& feedback = m_editor.feedback.get();
            // While there are no clips the drop area itself opens the file chooser, so the add
            // button is needed only once it is hidden.
            m_addButton->setVisible(!empty);
            updateExpandableModuleButtons(m_headerButtons, m_model, DesktopModule::audioClipEditor,
                m_model.audioClipEditorIsExpanded.get(), m_palette, expandableHelps());
            // Exactly one of the two bodies is visible at a time.
            m_emptyState->setVisible(empty);
            m_content->setVisible(!empty);
            m_hint->setText(feedback ? qs(*feedback) : text("Arrange multiple clips in the expanded timeline"));

            const auto clip = m_editor.selectedClip();
            // With no clip or one, the title is the selected clip's name or "Audio clip". From two
            // on the count is added, as in "Intro · 3 clips", with "Timeline" in place of the name
            // when nothing is selected. Both values go into one arg() call, so a "%2" inside a
            // clip's name is not replaced.
            m_titleLabel->setText(clips.size() < 2
                    ? (clip ? displayText(clip->title, DisplayTextKind::title) : text("Audio clip"))
                    : text("%1 · %2").arg(clip ? displayText(clip->title, DisplayTextKind::title) : text("Timeline"),
                        formatCount(static_cast<std::int64_t>(clips.size()), text("%1 clip"), text("%1 clips"))));
            // Feedback takes the place of the selection's length for as long as the editor holds
            // any.
            m_statusLabel->setStatus(
                feedback ? qs(*feedback) : qs(audioTimelineTimeText(m_editor.selectedSelectionDuration())));

            const bool playing = m_editor.isPlaying.get();
            m_playButton->setText(playing ? QStringLiteral("\u275A\u275A") : QStringLiteral("\u25B6"));
            m_playButton->setAccessibleName(playing ? text("Pause selection") : text("Play selection"));
            // Index 0 is the fade in and 1 the fade out, the order in which editorContent() fills
            // m_fadeButtons. Without a selected clip both show as off.
            const bool fades[] = {clip && clip->usesFadeIn, clip && clip->usesFadeOut};
            for (std::size_t i = 0; i < 2; ++i) {
                // The height must match the 27 the buttons were made with, since the corner radius
                // is worked out from it.
                styleCapsule(*m_fadeButtons[i], ink(m_palette, fades[i] ? 0.9 : 0.46),
                    ink(m_palette, fades[i] ? 0.13 : 0.055), 27);
                m_fadeButtons[i]->setAccessibleDescription(fades[i] ? text("On") : text("Off"));
            }
            const bool exporting = m_editor.exporting.get();
            m_exportButton->setText(
                (exporting ? QStringLiteral("\u2026 ") : QStringLiteral("\u2191 ")) + text("EXPORT"));
            // Disabled while an export runs, so this button cannot start a second one.
            m_exportButton->setEnabled(!exporting);
        },
        [this] {
            // One model action can change several values, and the flag folds their notices into
            // one refresh. Waiting for the event loop also lets the code that made the change
            // finish before the widgets are updated.
            if (!m_refreshQueued) {
                m_refreshQueued = true;
                QTimer::singleShot(0, this, [this] { refresh(); });
            }
        });
}

// Used both when the buttons are made and on each refresh, so their help texts stay the same.
ExpandableModuleHelps DesktopAudioClipEditorModule::expandableHelps()
{
    return {text("Expand clip editor"), text("Close expanded clip editor"), text("Open clip editor in Dera Dovodov")};
}

// Builds the title row for use outside a dashboard card; in a card only addHeaderControls() is
// used, on the card's own row.
QWidget* DesktopAudioClipEditorModule::header()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(
        new DesktopModuleTitle(text("CLIP EDITOR"), QStringLiteral("scissors"), m_palette, m_fontScale, row));
    addHeaderControls(layout, row);
    return row;
}

// The leading stretch pushes the buttons to the right edge. `row` becomes the parent of the
// buttons, and in a card that is the title row's container and not this widget.
void DesktopAudioClipEditorModule::addHeaderControls(QHBoxLayout* layout, QWidget* row)
{
    layout->addStretch(1);
    m_addButton = capsuleButton(text("ADD"), font(7, QFont::Bold), ink(m_palette, 0.52), Qt::transparent, 18, row);
    m_addButton->setObjectName(QStringLiteral("audioClipEditorAddButton"));
    connect(m_addButton, &QPushButton::clicked, this, [this] { chooseAudioFiles(this, m_editor); });
    layout->addWidget(m_addButton);
    // peek() is enough here because this runs outside the tracking call; refresh() reads the same
    // value with get() and follows its changes.
    m_headerButtons = addExpandableModuleButtons(*layout, row, m_model, DesktopModule::audioClipEditor,
        m_model.audioClipEditorIsExpanded.peek(), m_palette, expandableHelps());
}

// The whole empty area is one button, so a click anywhere on it, or the keyboard, opens the file
// chooser.
QWidget* DesktopAudioClipEditorModule::emptyState()
{
    auto* button = new QPushButton(this);
    m_emptyState = button;
    button->setObjectName(QStringLiteral("audioClipEditorDropArea"));
    button->setAccessibleName(text("Drop or choose audio files"));
    button->setMinimumHeight(104);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: 1px dashed %2; border-radius: 12px; }")
            .arg(ink(m_palette, 0.045).name(QColor::HexArgb), ink(m_palette, 0.12).name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(button);
    layout->setSpacing(2);
    layout->addStretch(1);
    auto* symbol = new QLabel(QStringLiteral("\u223F+"), button);
    symbol->setTextFormat(Qt::PlainText);
    QFont symbolFont = scaledFont(22, QFont::Light, 1);
    // A fixed pixel size keeps the symbol the same at every font scale, unlike the two texts below
    // it.
    symbolFont.setPixelSize(22);
    symbol->setFont(symbolFont);
    auto* title = new QLabel(text("Drop or choose audio files"), button);
    title->setTextFormat(Qt::PlainText);
    title->setFont(font(11, QFont::DemiBold));
    m_hint = new QLabel(button);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setObjectName(QStringLiteral("audioClipEditorHint"));
    m_hint->setFont(font(8, QFont::Medium));
    for (QLabel* label : {symbol, title, m_hint}) {
        label->setAlignment(Qt::AlignCenter);
        // Lets clicks, hovering and the pointer shape go through to the button underneath;
        // otherwise the labels would take the mouse over the text.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setStyleSheet(
            QStringLiteral("color: %1; background: transparent; border: none;")
                .arg(ink(m_palette, label == m_hint ? secondaryTextOpacity : 0.68).name(QColor::HexArgb)));
        layout->addWidget(label);
    }
    layout->addStretch(1);
    connect(button, &QPushButton::clicked, this, [this] { chooseAudioFiles(this, m_editor); });
    return button;
}

// Builds the body shown when there are clips: the status row, the waveform and the controls. Texts
// and colours that depend on the editor are only placeholders here, as refresh() sets them.
QWidget* DesktopAudioClipEditorModule::editorContent()
{
    auto* content = new QWidget(this);
    m_content = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // Below the card's title row the rows sit closer, so that the 60-pixel waveform keeps its height.
    column->setSpacing(m_titleRowControls ? 4 : 7);

    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    m_titleLabel = new QLabel(content);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setObjectName(QStringLiteral("audioClipEditorTitle"));
    m_titleLabel->setFont(font(10, QFont::DemiBold));
    m_titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(ink(m_palette, 0.82).name(QColor::HexArgb)));
    // Ignoring the text's width keeps a long clip name from widening the card; the stretch factor
    // gives the title the space the status label leaves.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status->addWidget(m_titleLabel, 1);
    // A long message ends with an ellipsis before it would push the title out (its tooltip holds it all).
    m_statusLabel = new AudioClipCardStatusLabel(content);
    m_statusLabel->setMaximumWidth(static_cast<int>(std::lround(180 * m_fontScale)));
    m_statusLabel->setObjectName(QStringLiteral("audioClipEditorStatus"));
    // Digits of equal width keep the time from shifting sideways as its value changes.
    m_statusLabel->setFont(font(7, QFont::Bold, true));
    m_statusLabel->setStyleSheet(
        QStringLiteral("color: %1;").arg(ink(m_palette, secondaryTextOpacity).name(QColor::HexArgb)));
    status->addWidget(m_statusLabel);
    column->addLayout(status);

    m_waveform = new AudioClipCardWaveform(m_editor, m_palette, content);
    column->addWidget(m_waveform);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(7);
    m_playButton = capsuleButton(
        QStringLiteral("\u25B6"), font(9, QFont::DemiBold), ink(m_palette, 0.9), ink(m_palette, 0.09), 27, content);
    m_playButton->setObjectName(QStringLiteral("audioClipEditorPlayButton"));
    m_playButton->setFixedWidth(27);
    // Decides by the model's state at the moment of the click, not by the symbol shown, which can
    // lag behind until the queued refresh.
    connect(m_playButton, &QPushButton::clicked, this, [this] {
        if (m_editor.isPlaying.peek())
            m_editor.pause();
        else
            m_editor.play();
    });
    controls->addWidget(m_playButton);
    const struct {
        const char* label;
        const char* help;
        const char* name;
        bool fadeIn;
    } fades[] = {{"IN", "Fade in", "audioClipEditorFadeInButton", true},
        {"OUT", "Fade out", "audioClipEditorFadeOutButton", false}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& fade = fades[i];
        auto* button = capsuleButton(QStringLiteral("\u223F ") + text(fade.label), font(6.5, QFont::Bold),
            ink(m_palette, 0.46), ink(m_palette, 0.055), 27, content);
        button->setObjectName(QString::fromLatin1(fade.name));
        button->setToolTip(text(fade.help));
        button->setAccessibleName(text(fade.help));
        // The handler keeps its own copy, because the local `fades` array is gone by the time the
        // button is clicked.
        const bool fadeIn = fade.fadeIn;
        // The button is not checkable: it sends the opposite of what the selected clip has now,
        // and refresh() then shows the result.
        connect(button, &QPushButton::clicked, this, [this, fadeIn] {
            const auto selected = m_editor.selectedClip();
            if (fadeIn)
                m_editor.setUsesFadeIn(!(selected && selected->usesFadeIn));
            else
                m_editor.setUsesFadeOut(!(selected && selected->usesFadeOut));
        });
        controls->addWidget(button);
        m_fadeButtons[i] = button;
    }
    controls->addStretch(1);
    m_exportButton = capsuleButton(QStringLiteral("\u2191 ") + text("EXPORT"), font(7, QFont::Bold),
        ink(m_palette, 0.8), ink(m_palette, 0.09), 27, content);
    m_exportButton->setObjectName(QStringLiteral("audioClipEditorExportButton"));
    m_exportButton->setAccessibleName(text("Export selected clip"));
    connect(m_exportButton, &QPushButton::clicked, this, [this] { exportWithSavePanel(this, m_editor); });
    controls->addWidget(m_exportButton);
    column->addLayout(controls);
    return content;
}

// Tints the card while a drag is targeted at it. Child widgets are painted after their parent, so
// the tint lies behind them.
void DesktopAudioClipEditorModule::paintEvent(QPaintEvent*)
{
    if (!m_drop->isTargeted())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, ink(m_palette, 0.07));
}

// Ties the module to its two forms: the small card and the full-desktop page with its file and
// export actions. The lambdas capture nothing and get the model on each call, so they hold no
// reference that could go stale.
void registerAudioClipEditorCards()
{
    registerDesktopModuleContent(
        DesktopModule::audioClipEditor,
        [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            return new DesktopAudioClipEditorModule(context.model, context.palette, context.fontScale, parent);
        },
        DesktopModuleCardHeading{text("CLIP EDITOR"), false, QStringLiteral("scissors")});
    FullDesktopModuleContent fullDesktop;
    fullDesktop.makePage = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new FullDesktopAudioClipEditorView(model, parent);
    };
    fullDesktop.acceptsFileDrop = [](AppModel&) { return true; };
    fullDesktop.onFileDrop = [](AppModel& model, const std::vector<std::string>& paths) {
        // An empty list is reported as not handled. Otherwise the result is true as soon as the
        // import call returns, so it tells that the drop was taken, not that each file could be
        // read.
        if (paths.empty())
            return false;
        clipeditorviews::importAudioFiles(model.audioClipEditor(), paths);
        return true;
    };
    fullDesktop.chooseFiles
        = [](AppModel& model, QWidget* parent) { clipeditorviews::chooseAudioFiles(parent, model.audioClipEditor()); };
    // Exports the mix as WAV, whereas the card's export button is for the selected clip.
    fullDesktop.exportWithSavePanel = [](AppModel& model, QWidget* parent) {
        clipeditorviews::exportMixToWAVWithSavePanel(parent, model.audioClipEditor());
    };
    registerFullDesktopModuleContent(DesktopModule::audioClipEditor, std::move(fullDesktop));
}

} // namespace quillfen
