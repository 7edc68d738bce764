/*
 * Builds the dashboard's compact synthesizer card and keeps it in step with the synthesizer
 * service and the app model. The constructor lays out the controls and subscribes to the observed
 * values, whose changes then run the small refresh methods. Showing and hiding the card drive
 * updateMeter, which connects the signal line and keyboard to live data only while they can be
 * seen and tells the service whether this card is watching. The key range functions turn one
 * octave setting into the spans of keys for three keyboard sizes.
 */
#include "Quillfen/Synth/Views/DesktopSynthesizerModule.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/Synth/Views/SynthControls.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// Keeps the octave within 1 to 7, so that even the widest range below stays inside MIDI's 0 to
// 127.
int clampedOctave(int octave)
{
    return std::clamp(octave, 1, 7);
}

QToolButton* plainButton(
    const QString& symbol, const QString& help, const QColor& colour, const QFont& font, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(synthSymbol(symbol));
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
                              .arg(colour.name(QColor::HexArgb)));
    return button;
}

} // namespace

// One octave of keys: octave 4 gives 60 to 72, which starts at middle C.
std::pair<int, int> synthCardKeyRange(int keyboardOctave)
{
    const int base = (clampedOctave(keyboardOctave) + 1) * 12;
    return {base, base + 12};
}

// Two octaves, starting one below the card's: octave 4 gives 48 to 72, so the upper half matches
// the card's keys.
std::pair<int, int> synthExpandedKeyRange(int keyboardOctave)
{
    const int c = clampedOctave(keyboardOctave);
    return {c * 12, c * 12 + 24};
}

// Four octaves around the same keys: octave 4 gives 36 to 84. The limits are reached at octave 1,
// with 0 to 48, and at octave 7, with 72 to 120.
std::pair<int, int> synthFullDesktopKeyRange(int keyboardOctave)
{
    const int c = clampedOctave(keyboardOctave);
    return {c * 12 - 12, c * 12 + 36};
}

// Availability matters only when no source is connected; with two sources the text is the
// localized count followed by MIDI, whatever the flag says.
QString synthCardMIDIStatus(const std::vector<std::string>& sources, bool available)
{
    if (sources.empty()) {
        return available ? synthText("MIDI READY") : synthText("MIDI UNAVAILABLE");
    }
    return synthText("%1 MIDI").arg(QLocale().toString(static_cast<int>(sources.size())));
}

// The model and its synthesizer are kept by reference and used until destruction, so both must
// outlive this widget.
DesktopSynthesizerModule::DesktopSynthesizerModule(
    AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_synthesizer(model.synthesizer())
    , m_palette(palette)
    , m_fontScale(fontScale)
{
    setObjectName(QStringLiteral("synthesizerCard"));
    setAccessibleName(synthText("MIDI synthesizer"));
    // As tall as the rows: under the card's title row, which holds the header, they fit the card's
    // height whatever the fonts are.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignTop);

    // Header.
    const QColor headerInk = withOpacity(palette.ink, 0.58);
    const QFont headerFont = synthFont(10, fontScale, QFont::DemiBold);
    // The dashboard's title row names the module and holds the header's controls.
    auto* headerRow = new QWidget(this);
    headerRow->setObjectName(QStringLiteral("synthesizerHeader"));
    auto* header = new QHBoxLayout(headerRow);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(7);
    header->addStretch(1);
    header->addWidget(new SynthOctaveButton(m_synthesizer, palette.ink, fontScale, headerRow));
    m_tracks = plainButton(
        QStringLiteral("rectangle.stack"), synthText("Tracks and effects"), headerInk, headerFont, headerRow);
    m_tracks->setObjectName(QStringLiteral("synthTracksButton"));
    connect(m_tracks, &QToolButton::clicked, this, [this] {
        m_synthesizer.keptStudioNotice = std::nullopt; // the tracks say it in full
        // Set before the expansion is requested, so whatever reacts to the expansion already finds
        // the tracks chosen. If the synthesizer is already expanded, setting this is enough.
        m_synthesizer.showsTracks = true;
        if (!m_model.synthesizerIsExpanded.peek()) {
            m_model.expandModule(DesktopModule::synthesizer);
        }
    });
    header->addWidget(m_tracks);
    m_expand = plainButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), synthText("Expand synthesizer"),
        headerInk, headerFont, headerRow);
    m_expand->setObjectName(QStringLiteral("synthExpandButton"));
    connect(m_expand, &QToolButton::clicked, this, [this] {
        if (m_model.synthesizerIsExpanded.peek()) {
            m_model.collapseModule(DesktopModule::synthesizer);
        } else {
            m_model.expandModule(DesktopModule::synthesizer);
        }
    });
    header->addWidget(m_expand);
    AppModel* modelPointer = &m_model;
    // The callback captures the model and not this widget, since the button sits in a header that
    // may be placed outside the widget.
    m_fullDesktop = new DesktopIconButton(
        QStringLiteral("rectangle.inset.filled"), synthText("Open synthesizer in Dera Dovodov"),
        withOpacity(palette.appKitInk, 0.56),
        [modelPointer] { modelPointer->showFullDesktopModule(DesktopModule::synthesizer); }, headerRow);
    m_fullDesktop->setObjectName(QStringLiteral("synthFullDesktopButton"));
    m_fullDesktop->setFixedSize(18, 18);
    header->addWidget(m_fullDesktop);
    m_header = headerRow;
    // When the parent offers no title row, the header becomes the first row of this widget's own
    // column. The destructor tells the two cases apart by the header's parent.
    if (!placeInCardTitleRow(parent, headerRow))
        column->addWidget(headerRow);

    // Sound and MIDI.
    auto* sound = new QHBoxLayout;
    sound->setSpacing(10);
    sound->addWidget(
        new SynthPresetMenu(m_synthesizer, palette.ink, fontScale, false, model.usesDarkDesktopAppearance.peek(), this),
        1, Qt::AlignLeft);
    auto* midi = new QHBoxLayout;
    midi->setSpacing(5);
    m_midiDot = new QLabel(this);
    m_midiDot->setTextFormat(Qt::PlainText);
    m_midiDot->setFixedSize(5, 5);
    m_midiText = new QLabel(this);
    m_midiText->setTextFormat(Qt::PlainText);
    m_midiText->setObjectName(QStringLiteral("synthMIDIStatus"));
    m_midiText->setFont(synthFont(7, fontScale, QFont::Bold, 0.45));
    m_midiText->setStyleSheet(
        QStringLiteral("color: %1;").arg(withOpacity(palette.ink, secondaryTextOpacity).name(QColor::HexArgb)));
    midi->addWidget(m_midiDot);
    midi->addWidget(m_midiText);
    sound->addLayout(midi);
    column->addLayout(sound);

    // Signal line.
    m_signalLine = new SynthSignalLine(palette.ink, this);
    m_signalLine->setFixedHeight(34);
    column->addWidget(m_signalLine);
    m_notice = new QLabel(this);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setObjectName(QStringLiteral("synthKeptStudioNotice"));
    // As tall as the signal line, whose place it takes in refreshNotice, so the card keeps its
    // height when a notice comes or goes.
    m_notice->setFixedHeight(34);
    m_notice->setWordWrap(true);
    m_notice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_notice->setFont(synthFont(7, fontScale, QFont::Medium, 0));
    m_notice->setStyleSheet(QStringLiteral("color: %1;").arg(withOpacity(palette.ink, 0.78).name(QColor::HexArgb)));
    m_notice->hide();
    column->addWidget(m_notice);

    // Sound sliders.
    auto* sliders = new QHBoxLayout;
    sliders->setSpacing(10);
    sliders->addWidget(
        new SynthCompactParameter(synthText("TONE"), m_synthesizer.brightness, palette.ink, fontScale, this));
    sliders->addWidget(
        new SynthCompactParameter(synthText("TEXTURE"), m_synthesizer.texture, palette.ink, fontScale, this));
    sliders->addWidget(
        new SynthCompactParameter(synthText("SPACE"), m_synthesizer.space, palette.ink, fontScale, this));
    column->addLayout(sliders);

    // Keyboard.
    SynthesizerService& synthesizer = m_synthesizer;
    // The range is passed as a function that reads the octave whenever it is called, so the
    // keyboard is not tied to the octave at construction.
    m_keyboard = new SynthMiniKeyboard(
        m_synthesizer, [&synthesizer] { return synthCardKeyRange(synthesizer.keyboardOctave.peek()); }, this);
    m_keyboard->setFixedHeight(34);
    column->addWidget(m_keyboard);

    m_synthesizer.midiSourceNames.observe(this, [this] { refreshMIDI(); });
    m_synthesizer.midiAvailable.observe(this, [this] { refreshMIDI(); });
    model.halvaneThemeColor.observe(this, [this] { refreshMIDI(); });
    model.synthesizerIsExpanded.observe(this, [this] { refreshExpand(); });
    m_synthesizer.keptStudioNotice.observe(this, [this] { refreshNotice(); });
    model.screensAreDark.observe(this, [this] { updateMeter(); });
    model.fullDesktopModule.observe(this, [this] { updateMeter(); });
    // Fills in the values that are already set at construction. The meter is not started here,
    // because the widget is not on screen yet; showEvent does that.
    refreshMIDI();
    refreshExpand();
    refreshNotice();
}

// The notice and the signal line are never shown together: a notice hides the line, and clearing
// it brings the line back.
void DesktopSynthesizerModule::refreshNotice()
{
    const auto& notice = m_synthesizer.keptStudioNotice.peek();
    m_notice->setText(notice ? QString::fromStdString(*notice) : QString());
    m_notice->setVisible(notice.has_value());
    m_signalLine->setVisible(!notice.has_value());
}

void DesktopSynthesizerModule::refreshMIDI()
{
    const auto& sources = m_synthesizer.midiSourceNames.peek();
    m_midiText->setText(synthCardMIDIStatus(sources, m_synthesizer.midiAvailable.peek()));
    QStringList names;
    for (const std::string& name : sources) {
        names << displayText(name, DisplayTextKind::title);
    }
    // The card has room only for a count, so the names of the sources go in the tooltip, on the
    // text and on the dot alike. With no sources it is empty.
    const QString tooltip = names.join(QStringLiteral(", "));
    m_midiText->setToolTip(displayTextForAutoFormat(tooltip));
    m_midiDot->setToolTip(displayTextForAutoFormat(tooltip));
    // A faint ink dot means no source; with a source it takes the theme colour, which is why a
    // theme change also runs this method.
    const QColor dot = sources.empty() ? withOpacity(m_palette.ink, 0.2)
                                       : withOpacity(m_model.halvaneThemeColor.peek().color(), 0.9);
    m_midiDot->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(dot.name(QColor::HexArgb)));
}

void DesktopSynthesizerModule::refreshExpand()
{
    m_expand->setText(
        synthSymbol(m_model.synthesizerIsExpanded.peek() ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                                         : QStringLiteral("arrow.up.left.and.arrow.down.right")));
}

// Works out the wanted state afresh and acts only on differences, so it can be called on any show,
// hide, screen or module change. Drawing needs a visible card and lit screens; counting as a
// viewer also needs that no full desktop module is open.
void DesktopSynthesizerModule::updateMeter()
{
    const bool follows = isVisible() && !m_model.screensAreDark.peek();
    if (follows && !m_meter.connected()) {
        m_meter
            = m_synthesizer.visualFrame.observe([this] { m_signalLine->setFrame(m_synthesizer.visualFrame.peek()); });
        // Draws the current frame at once, so the line does not keep an outdated shape until the
        // next frame arrives.
        m_signalLine->setFrame(m_synthesizer.visualFrame.peek());
    } else if (!follows) {
        m_meter.disconnect();
    }
    m_keyboard->setFollowing(follows);
    const bool views = follows && !m_model.fullDesktopModule.peek().has_value();
    // The last reported state is remembered, so the service hears of each change once and the
    // destructor knows whether a registration is still open.
    if (views != m_viewsMeter) {
        m_viewsMeter = views;
        m_synthesizer.setMeterViewer(this, views);
    }
}

DesktopSynthesizerModule::~DesktopSynthesizerModule()
{
    // The service knows this viewer by its address, so the registration has to end before the
    // widget is gone.
    if (m_viewsMeter)
        m_synthesizer.setMeterViewer(this, false);
    // The title row's header belongs to the card; it goes with the content whose controls it holds.
    if (m_header && m_header->parent() != this)
        delete m_header;
}

void DesktopSynthesizerModule::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateMeter();
    // Coming on screen switches the synthesizer on, once the event loop turns.
    QTimer::singleShot(0, this, [this] {
        // Checked again because the card may have been hidden before the timer fired. Passing this
        // widget as the timer's context drops the call if the widget is destroyed first.
        if (isVisible()) {
            m_synthesizer.setActive(true);
        }
    });
}

void DesktopSynthesizerModule::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Qt already reports the widget as not visible here, so this disconnects the meter and ends
    // the viewer registration. The synthesizer itself stays active, and hiding the card does not
    // silence it.
    updateMeter();
}

} // namespace quillfen
