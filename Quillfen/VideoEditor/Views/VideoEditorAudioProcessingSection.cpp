/*
 * Builds the inspector's sound controls for one clip and keeps them in line with the model. The
 * clip is remembered by its ID and looked up again for each read, so edits go to the model and
 * `refresh` brings the resulting values back to the dial, sliders, readouts and graph. Whether the
 * 31-band popover is open is held in the workbench's state: the button flips that flag, `refresh`
 * applies it, and closing the popover from outside clears it. The popover and its graph are made
 * at the first opening and reused afterwards.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorAudioProcessingSection.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Project/VideoEditorClipLookup.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorCompressionKnob.h"
#include "Quillfen/VideoEditor/Views/VideoEditorEqualizerGraph.h"
#include "Quillfen/VideoEditor/Views/VideoEditorValueSlider.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QToolButton>

#include <algorithm>

namespace quillfen {

namespace style = videoeditorinspector;

namespace {

// The graph's own size; with the padding on both sides the popover becomes 548 × 273.
constexpr QSize popoverGraphSize(520, 245);
constexpr int popoverPadding = 14;

// The 31-band popover: the graph on the palette's surface; closing it in any way tells the owner.
class EqualizerPopover final : public QWidget {
public:
    // A Qt::Popup window closes by itself on a click outside it, so `closed` is how the owner
    // learns of a closing it did not ask for.
    EqualizerPopover(QWidget* owner, std::function<void()> closed)
        : QWidget(owner, Qt::Popup)
        , m_closed(std::move(closed))
    {
        // A click on the button that opened the popover only closes it, instead of opening it again.
        setAttribute(Qt::WA_NoMouseReplay);
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        if (m_closed)
            m_closed();
    }

public:
    // Its closing tells no one any more.
    void forget() { m_closed = nullptr; }

private:
    // May be empty, either from the start or after `forget`, so it is tested before each call.
    std::function<void()> m_closed;
};

} // namespace

VideoEditorAudioProcessingSection::VideoEditorAudioProcessingSection(
    const VideoEditorInspectorContext& context, const VideoEditorClip& clip, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_clipID(clip.id)
{
    setObjectName(QStringLiteral("audioProcessingSection"));
    const QColor ink = context.ink;
    const double scale = context.fontScale;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    auto* compression = new QHBoxLayout;
    // The caption gives way to the dial where the column is narrow.
    auto* caption = new style::FittingLabel(style::text("COMPRESSION"), 1, this);
    caption->setFont(style::font(8, QFont::Bold, scale));
    style::setLabelColour(*caption, style::withOpacity(ink, smallSecondaryTextOpacity));
    compression->addWidget(caption);
    compression->addStretch();
    m_knob = new VideoEditorCompressionKnob(ink, context.accent, this);
    m_knob->setFontScale(scale);
    // The dial's change goes straight to the model with no commit after it, unlike the equalizer's
    // drags.
    connect(m_knob, &VideoEditorCompressionKnob::selectionChanged, this,
        [this](VideoEditorCompression value) { m_context.editor.setCompression(value, m_clipID); });
    compression->addWidget(m_knob);
    column->addLayout(compression);
    // The caption wraps: the inspector's column is narrower than its one line.
    auto* peaks = style::label(style::text("Smooth loud peaks · no automatic gain boost"),
        style::font(8, QFont::Medium, scale), style::withOpacity(ink, smallSecondaryTextOpacity));
    peaks->setObjectName(QStringLiteral("compressionCaption"));
    peaks->setWordWrap(true);
    column->addWidget(peaks);
    column->addWidget(style::divider(style::withOpacity(ink, 0.25)));

    auto* header = new QHBoxLayout;
    header->addWidget(style::label(style::text("5-BAND EQ"), style::font(7.5, QFont::Bold, scale),
        style::withOpacity(ink, smallSecondaryTextOpacity)));
    header->addStretch();
    m_graphButton = new QToolButton(this);
    m_graphButton->setObjectName(QStringLiteral("openDetailedEqualizer"));
    m_graphButton->setAutoRaise(true);
    m_graphButton->setFixedSize(24, 20);
    m_graphButton->setText(systemSymbolGlyph(QStringLiteral("chart.xyaxis.line")));
    m_graphButton->setToolTip(style::text("Open 31-band equalizer"));
    m_graphButton->setAccessibleName(style::text("Open 31-band equalizer"));
    QPalette buttonPalette = m_graphButton->palette();
    buttonPalette.setColor(QPalette::ButtonText, ink);
    m_graphButton->setPalette(buttonPalette);
    // The flag is changed first, then its observers are told, and `refresh` opens or closes the
    // popover to match. Should a notified observer have refreshed this section already, the second
    // call finds the popover in the wanted state and leaves it alone.
    connect(m_graphButton, &QToolButton::clicked, this, [this] {
        m_context.state.showsDetailedEqualizer = !m_context.state.showsDetailedEqualizer;
        m_context.state.notify();
        refresh();
    });
    header->addWidget(m_graphButton);
    column->addLayout(header);

    auto* bands = new QWidget(this);
    bands->setFixedHeight(80);
    auto* bandRow = new QHBoxLayout(bands);
    bandRow->setContentsMargins(0, 0, 0, 0);
    bandRow->setSpacing(6);
    const QFont columnFont = style::font(7.5, QFont::Bold, scale);
    const QColor columnInk = style::withOpacity(ink, smallSecondaryTextOpacity);
    for (int position = 0; position < 5; ++position) {
        auto* bandColumn = new QVBoxLayout;
        bandColumn->setSpacing(4);
        auto* name
            = style::label(style::text(positionLabels[static_cast<std::size_t>(position)]), columnFont, columnInk);
        name->setAlignment(Qt::AlignCenter);
        bandColumn->addWidget(name);
        // The range is symmetric, so a flat band of 0 dB sits in the middle of the slider.
        auto* slider = new VideoEditorValueSlider(
            Qt::Vertical, -VideoEditorEqualizer::maximumGain, VideoEditorEqualizer::maximumGain, bands);
        slider->setObjectName(QStringLiteral("equalizerBand%1").arg(position));
        slider->setAccessibleName(
            style::text("%1 equalizer band").arg(style::text(positionLabels[static_cast<std::size_t>(position)])));
        // Each movement of a drag writes to the model at once; the commit on release closes the
        // run of edits, so that the next drag becomes an undo step of its own.
        connect(slider, &VideoEditorValueSlider::dragged, this,
            [this, position](double gain) { m_context.editor.setEqualizerPosition(position, m_clipID, gain); });
        connect(slider, &VideoEditorValueSlider::dragEnded, this, [this] { m_context.editor.commitAudioEdit(); });
        connect(slider, &VideoEditorValueSlider::doubleClicked, this, [this, position] { resetPosition(position); });
        bandColumn->addWidget(slider, 1, Qt::AlignHCenter);
        auto* readout = style::label(QString(), style::font(7.5, QFont::Bold, scale, true), columnInk);
        readout->setAlignment(Qt::AlignCenter);
        readout->setObjectName(QStringLiteral("equalizerReadout%1").arg(position));
        // QLabel has no double-click signal, so eventFilter catches the double click that resets a
        // band from its readout.
        readout->installEventFilter(this);
        bandColumn->addWidget(readout);
        bandRow->addLayout(bandColumn, 1);
        m_sliders[static_cast<std::size_t>(position)] = slider;
        m_readouts[static_cast<std::size_t>(position)] = readout;
    }
    column->addWidget(bands);
    refresh();
}

// The popover is deleted here, while the members its callback uses still exist, instead of being
// left to the child clean-up of ~QWidget, which runs after they are gone.
VideoEditorAudioProcessingSection::~VideoEditorAudioProcessingSection()
{
    // A popover closed with its section leaves the workbench's state as it is.
    if (m_popover) {
        // The cast holds because m_popover is only ever set to an EqualizerPopover, in
        // showPopover.
        static_cast<EqualizerPopover*>(m_popover)->forget();
        delete m_popover;
    }
}

// Gives null once the clip has left the project. The pointer leads into the editor's own list, so
// use it at once and look the clip up again after an edit.
const VideoEditorClip* VideoEditorAudioProcessingSection::ownClip() const
{
    // The selected clip, when it is this one, is the same entry of the clip list.
    return videoeditor::findByID(m_context.editor.clips.peek(), m_clipID);
}

double VideoEditorAudioProcessingSection::liveGain(int band) const
{
    const VideoEditorClip* live = ownClip();
    return live ? VideoEditorEqualizerGraph::gain(live->equalizer, band) : 0.0;
}

// Reads everything anew from the model and writes it to the widgets, so it can be called at any
// time and as often as needed. With the clip gone the sliders and readouts show 0.
void VideoEditorAudioProcessingSection::refresh()
{
    const VideoEditorClip* selected = m_context.editor.selectedClip();
    const VideoEditorClip* own = ownClip();
    // The dial follows whichever clip is selected; the equaliser only the clip it was made for.
    if (const VideoEditorClip* compressionClip = selected ? selected : own)
        m_knob->setSelection(compressionClip->compression);
    for (int position = 0; position < 5; ++position) {
        // Each slider stands for one anchor band of the 31: position 2, labelled 1K, reads band
        // 17. The other bands show only in the graph.
        const double gain = liveGain(positionBands[static_cast<std::size_t>(position)]);
        m_sliders[static_cast<std::size_t>(position)]->showValue(gain);
        m_sliders[static_cast<std::size_t>(position)]->setAccessibleDescription(
            style::text("%1 decibels").arg(style::signedWhole(gain)));
        m_readouts[static_cast<std::size_t>(position)]->setText(style::signedWhole(gain));
    }
    updateGraph();
    // Comes last, so that a graph that already exists has its new values before the popover
    // appears.
    setPopoverShown(m_context.state.showsDetailedEqualizer);
}

// Does nothing before the first opening, when there is no graph yet. If the clip is gone, the
// graph gets a default equalizer.
void VideoEditorAudioProcessingSection::updateGraph()
{
    if (!m_graph)
        return;
    // The popover edits the clip it was opened for, as it stands now.
    const VideoEditorClip* live = ownClip();
    m_graph->setEqualizer(live ? live->equalizer : VideoEditorEqualizer{});
}

// A reset is a complete edit in itself, so it commits right after setting 0 dB; otherwise it would
// stay open and could merge with the next drag.
void VideoEditorAudioProcessingSection::resetPosition(int position)
{
    m_context.editor.setEqualizerPosition(position, m_clipID, 0);
    m_context.editor.commitAudioEdit();
}

bool VideoEditorAudioProcessingSection::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int position = 0; position < 5; ++position) {
            if (watched == m_readouts[static_cast<std::size_t>(position)]) {
                resetPosition(position);
                // Ends the event here, so that the label does not handle it as well.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Acts only when the wanted state differs from what is visible. Frequent refreshes therefore
// neither move an open popover nor hide a closed one again.
void VideoEditorAudioProcessingSection::setPopoverShown(bool shown)
{
    if (shown && !(m_popover && m_popover->isVisible()))
        showPopover();
    else if (!shown && m_popover && m_popover->isVisible())
        m_popover->hide();
}

void VideoEditorAudioProcessingSection::showPopover()
{
    if (!m_popover) {
        m_popover = new EqualizerPopover(this, [this] {
            // When the button or `refresh` closes the popover, the flag is already false and
            // nobody needs telling. Only a closing by the user, such as a click outside, gets past
            // this test and clears the flag.
            if (!m_context.state.showsDetailedEqualizer)
                return;
            m_context.state.showsDetailedEqualizer = false;
            m_context.state.notify();
        });
        m_popover->setObjectName(QStringLiteral("detailedEqualizerPopover"));
        m_popover->setAutoFillBackground(true);
        QPalette palette = m_popover->palette();
        palette.setColor(QPalette::Window, m_context.surface);
        m_popover->setPalette(palette);
        auto* padding = new QVBoxLayout(m_popover);
        padding->setContentsMargins(popoverPadding, popoverPadding, popoverPadding, popoverPadding);
        m_graph = new VideoEditorEqualizerGraph(m_popover);
        m_graph->setFixedSize(popoverGraphSize);
        m_graph->setColors(m_context.ink, m_context.accent);
        m_graph->onSetGain = [this](int band, double gain) { m_context.editor.setEqualizerGain(band, m_clipID, gain); };
        m_graph->onCommit = [this] { m_context.editor.commitAudioEdit(); };
        m_graph->onReset = [this] { m_context.editor.resetEqualizer(m_clipID); };
        padding->addWidget(m_graph);
        m_popover->setFixedSize(popoverGraphSize + QSize(2 * popoverPadding, 2 * popoverPadding));
        // Needed on the first opening: the updateGraph call in `refresh` ran before the graph
        // existed.
        updateGraph();
    }
    // Beside the button, on its leading side, kept on the button's screen.
    const QPoint anchor = m_graphButton->mapToGlobal(QPoint(0, m_graphButton->height() / 2));
    // With the button's left edge at x 1200 and its middle at y 400, the popover's corner lands at
    // 1200 - 548 - 4 = 648 and 400 - 136 = 264.
    QPoint topLeft(anchor.x() - m_popover->width() - 4, anchor.y() - m_popover->height() / 2);
    if (const QScreen* screen = m_graphButton->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner std::max keeps the upper bound from falling below the lower one, which
        // std::clamp does not allow. On a screen narrower than the popover the left edge wins, and
        // the right side runs off the screen.
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - m_popover->width())));
        topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - m_popover->height())));
    }
    m_popover->move(topLeft);
    m_popover->show();
}

} // namespace quillfen
