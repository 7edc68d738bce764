/*
 * Lays out the sampler panel once, in the constructor, and afterwards only changes what the
 * widgets show. Control and data run in a circle: a click or slider move calls the service or
 * writes one of its values, and refresh() reads those values back and sets texts, checks,
 * visibility and enabled states. refresh() runs inside the refresher's tracking, so a change to a
 * value it read brings the next run. Handlers that need the current state look at the service at
 * that moment, not at the widgets.
 */
#include "Quillfen/SynthStudio/Views/SynthSamplerPanel.h"

#include "Quillfen/Synth/SynthesizerService.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

// Turns a linear level into decibels: 0.5 gives 20 * log10(0.5), shown as "RMS -6.0 dB". The floor
// keeps zero away from log10, which would return minus infinity.
QString SynthSamplerPanel::levelText(double level)
{
    return studioText("RMS %1 dB").arg(QString::asprintf("%.1f", 20 * std::log10(std::max(level, 0.000001))));
}

// The plus sign is fixed text, which fits the input gain slider's range of 0 to 24: a gain of 6
// reads "+6.0 dB".
QString SynthSamplerPanel::gainText(double gainDB)
{
    return QString::asprintf("+%.1f ", gainDB) + QStringLiteral("dB");
}

// Divides the frames by 24000 to get seconds, so 12000 frames read "0.50 s". Only the leading
// words go through translation; the length and the note name are appended as they are.
QString SynthSamplerPanel::savedTextureText(int micFrames)
{
    return studioText("Saved mic texture") + QString::asprintf(" · %.2f s · C4", micFrames / 24000.0);
}

// The refresher gets its callback before the widgets exist, which works because the callback first
// runs at the refreshNow() that ends this constructor. refresh() uses every widget pointer without
// a null check, so a new widget must be created above that call.
SynthSamplerPanel::SynthSamplerPanel(SynthesizerService& synthesizer, const SynthStudioStyle& style, QWidget* parent)
    : QWidget(parent)
    , m_synth(synthesizer)
    , m_style(style)
    , m_refresher(this, [this] { refresh(); })
{
    // Palette and font set on the panel pass down to its child widgets, so below only the
    // exceptions are styled: the bolder title and the secondary labels.
    m_style.apply(this);
    auto* column = studioColumn(this, 10);

    auto* mic = new QVBoxLayout;
    mic->setSpacing(8);
    auto* header = new QHBoxLayout;
    m_micTitle = studioLabel(this, "microphoneTitle");
    m_micTitle->setFont(m_style.caption(QFont::DemiBold));
    header->addWidget(m_micTitle);
    header->addStretch(1);
    m_micButton = new QPushButton(this);
    m_micButton->setObjectName(QStringLiteral("microphoneButton"));
    header->addWidget(m_micButton);
    mic->addLayout(header);
    auto* about = new QLabel(studioText("Swipe or tap near the mic. Capture a texture for the keys, or monitor it live "
                                        "through this track's effects."),
        this);
    about->setTextFormat(Qt::PlainText);
    about->setWordWrap(true);
    m_style.makeSecondary(about);
    mic->addWidget(about);

    // The row is a widget and not a bare layout, because a layout cannot be hidden: refresh()
    // shows or hides the whole group with one call. The gain block and the imprint row are built
    // the same way.
    m_levelRow = new QWidget(this);
    auto* level = studioRow(m_levelRow);
    m_levelText = studioLabel(m_levelRow, "levelText");
    m_levelBar = new QProgressBar(m_levelRow);
    m_levelBar->setObjectName(QStringLiteral("levelBar"));
    // The bar counts in whole numbers, so the level is scaled to thousandths; refresh() uses the
    // same 1000.
    m_levelBar->setRange(0, 1000);
    m_levelBar->setTextVisible(false);
    m_levelBar->setMaximumHeight(8);
    m_levelBar->setAccessibleName(studioText("Microphone level"));
    m_captureTexture = new QPushButton(studioText("Capture last second"), m_levelRow);
    m_captureTexture->setObjectName(QStringLiteral("captureTexture"));
    level->addWidget(m_levelText);
    level->addWidget(m_levelBar, 1);
    level->addWidget(m_captureTexture);
    mic->addWidget(m_levelRow);
    m_monitor = new QCheckBox(studioText("Monitor live · use headphones"), this);
    m_monitor->setObjectName(QStringLiteral("monitorToggle"));
    mic->addWidget(m_monitor);

    m_gainBlock = new QWidget(this);
    auto* gainColumn = new QVBoxLayout(m_gainBlock);
    gainColumn->setContentsMargins(0, 0, 0, 0);
    auto* gain = new QHBoxLayout;
    auto* inputGainLabel = new QLabel(studioText("Input gain"), m_gainBlock);
    inputGainLabel->setTextFormat(Qt::PlainText);
    gain->addWidget(inputGainLabel);
    m_gain = new StudioSlider(0, 24, m_gainBlock);
    m_gain->setObjectName(QStringLiteral("inputGainSlider"));
    m_gain->setAccessibleName(studioText("Input gain"));
    gain->addWidget(m_gain, 1);
    m_gainText = studioLabel(m_gainBlock, "inputGainText");
    gain->addWidget(m_gainText);
    gainColumn->addLayout(gain);
    auto* notMIDI = new QLabel(
        studioText("Live input is not MIDI. Capture the texture before recording a MIDI part."), m_gainBlock);
    notMIDI->setTextFormat(Qt::PlainText);
    notMIDI->setWordWrap(true);
    m_style.makeSecondary(notMIDI);
    gainColumn->addWidget(notMIDI);
    mic->addWidget(m_gainBlock);
    m_savedTexture = studioLabel(this, "savedTexture");
    m_style.makeSecondary(m_savedTexture);
    mic->addWidget(m_savedTexture);
    column->addLayout(mic);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto* imprintHeader = new QHBoxLayout;
    m_imprint = new QCheckBox(studioText("Imprint sampler"), this);
    m_imprint->setObjectName(QStringLiteral("imprintToggle"));
    imprintHeader->addWidget(m_imprint);
    imprintHeader->addStretch(1);
    m_captureTone = new QPushButton(studioText("Capture track tone"), this);
    m_captureTone->setObjectName(QStringLiteral("captureTone"));
    imprintHeader->addWidget(m_captureTone);
    column->addLayout(imprintHeader);
    m_imprintRow = new QWidget(this);
    auto* imprintRow = studioRow(m_imprintRow);
    auto* blendLabel = new QLabel(studioText("Blend"), m_imprintRow);
    blendLabel->setTextFormat(Qt::PlainText);
    imprintRow->addWidget(blendLabel);
    m_blend = new StudioSlider(0, 1, m_imprintRow);
    m_blend->setObjectName(QStringLiteral("imprintBlendSlider"));
    m_blend->setAccessibleName(studioText("Imprint blend"));
    imprintRow->addWidget(m_blend, 1);
    auto* formantLabel = new QLabel(studioText("Formant"), m_imprintRow);
    formantLabel->setTextFormat(Qt::PlainText);
    imprintRow->addWidget(formantLabel);
    m_formant = new StudioSlider(-24, 24, m_imprintRow);
    m_formant->setObjectName(QStringLiteral("imprintFormantSlider"));
    m_formant->setAccessibleName(studioText("Imprint formant"));
    imprintRow->addWidget(m_formant, 1);
    column->addWidget(m_imprintRow);

    // A microphone that is still starting counts as on, so a second click calls the start off
    // instead of asking for another one. The button text in refresh() follows the same rule.
    connect(m_micButton, &QPushButton::clicked, this, [this] {
        if (m_synth.microphoneEnabled.peek() || m_synth.microphoneStarting.peek())
            m_synth.stopMicrophone();
        else
            m_synth.startMicrophone();
    });
    connect(m_captureTexture, &QPushButton::clicked, this, [this] { m_synth.captureMicTexture(); });
    // The click has already flipped the box. If the service leaves monitoring as it was, no value
    // changes and no refresh would follow, so one is scheduled by hand to set the box back to the
    // service's state.
    connect(m_monitor, &QCheckBox::clicked, this, [this](bool on) {
        m_synth.setMicrophoneMonitoring(on);
        m_refresher.schedule();
    });
    // Runs for each step of a drag, so the service hears the new gain before the slider is
    // released.
    m_gain->onEdit = [this](double value) { m_synth.microphoneGainDB = value; };
    connect(m_imprint, &QCheckBox::clicked, this, [this](bool on) { m_synth.imprintEnabled = on; });
    connect(m_captureTone, &QPushButton::clicked, this, [this] { m_synth.captureImprint(); });
    m_blend->onEdit = [this](double value) { m_synth.imprintBlend = value; };
    m_formant->onEdit = [this](double value) { m_synth.imprintFormant = value; };
    // Fills in the first values and starts the tracking; without this call no later change in the
    // service would reach the panel.
    m_refresher.refreshNow();
}

// Tracking covers just the values read during this run. A value the panel depends on must
// therefore be read here, and not kept from an earlier run.
void SynthSamplerPanel::refresh()
{
    const bool enabled = m_synth.microphoneEnabled.get();
    const bool starting = m_synth.microphoneStarting.get();
    const bool monitoring = m_synth.microphoneMonitoring.get();
    const bool busy = m_synth.studioBusy.get();
    const auto& status = m_synth.studioStatus.get();
    // A take, whether running or waiting for its start, on any track locks the microphone switch,
    // the monitor box and the tone capture.
    const bool takeLock = std::any_of(
        status.tracks.begin(), status.tracks.end(), [](const auto& t) { return t.isRecording || t.isQueued; });
    // A negative selection becomes a huge unsigned number, so the one comparison with the track
    // count catches it as well; an empty track then stands in.
    const auto index = static_cast<std::size_t>(m_synth.selectedTrack.get());
    const SynthTrackInfo track = index < status.tracks.size() ? status.tracks[index] : SynthTrackInfo{};
    const bool audioOnly = track.hasAudio && track.noteCount == 0;

    m_micTitle->setText((enabled ? QStringLiteral("● ") : QStringLiteral("○ ")) + studioText("Microphone instrument"));
    m_micTitle->setAccessibleDescription(enabled ? QStringLiteral("mic.fill") : QStringLiteral("mic"));
    m_micButton->setText(enabled || starting ? studioText("Turn mic off") : studioText("Enable built-in mic"));
    // Stays disabled during a take even when the microphone is on, so it cannot be switched off
    // here in the middle of a recording.
    m_micButton->setEnabled(!takeLock && !busy);

    m_levelRow->setVisible(enabled);
    m_monitor->setVisible(enabled);
    const double level = m_synth.microphoneLevel.get();
    m_levelText->setText(levelText(level));
    // The level is multiplied by 4 and capped at 1, so quiet input still moves the bar: 0.1 gives
    // 400 of 1000, and 0.25 or more fills it.
    m_levelBar->setValue(static_cast<int>(std::lround(std::min(level * 4, 1.0) * 1000)));
    // Needs at least 240 microphone frames, and a selected track that is not audio without notes.
    m_captureTexture->setEnabled(m_synth.microphoneFrames.get() >= 240 && !busy && !audioOnly);
    // setChecked() does not emit clicked, so showing the service's state does not send a command
    // back to it.
    m_monitor->setChecked(monitoring);
    m_monitor->setEnabled(!takeLock);
    m_gainBlock->setVisible(enabled && monitoring);
    // Read outside the slider check because the text needs it too: during a drag the number keeps
    // following while the slider is left alone.
    const double gain = m_synth.microphoneGainDB.get();
    // A slider held by the user is not moved, or the refresh caused by its own edit would pull the
    // handle to the rounded position.
    if (!m_gain->isSliderDown())
        m_gain->setValueQuietly(gain);
    m_gainText->setText(gainText(gain));
    m_savedTexture->setVisible(track.micFrames >= 1);
    m_savedTexture->setText(savedTextureText(track.micFrames));

    // Until a tone has been captured the imprint box is disabled and the blend and formant sliders
    // stay hidden.
    const bool captured = m_synth.capturedImprint.get().has_value();
    m_imprint->setChecked(m_synth.imprintEnabled.get());
    m_imprint->setEnabled(captured);
    // The tone is taken from the selected track, which must hold audio; a take, other work in the
    // service or live monitoring rules it out.
    m_captureTone->setEnabled(track.hasAudio && !takeLock && !busy && !monitoring);
    m_imprintRow->setVisible(captured);
    if (!m_blend->isSliderDown())
        m_blend->setValueQuietly(m_synth.imprintBlend.get());
    if (!m_formant->isSliderDown())
        m_formant->setValueQuietly(m_synth.imprintFormant.get());
}

} // namespace quillfen
