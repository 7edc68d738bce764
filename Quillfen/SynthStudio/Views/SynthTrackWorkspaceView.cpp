/*
 * Builds the track workspace: a fixed header with transport, session and hint, and below it a
 * scrolling area with four track tiles, the selected track's controls and one of three editor
 * panels. The constructor creates the widgets, wires their signals to the service and ends with a
 * first refresh. From then on user actions go to the service, and refresh() brings texts, values,
 * visibility and locks back from it. The workspace itself keeps only view state: the open panel,
 * the motion setting, a pending clear, and what it has registered for effect visualisation.
 */
#include "Quillfen/SynthStudio/Views/SynthTrackWorkspaceView.h"

#include "Quillfen/Dashboard/Views/PaintedSymbols.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/SynthStudio/SynthInstrument.h"
#include "Quillfen/SynthStudio/Views/SynthEffectChainView.h"
#include "Quillfen/SynthStudio/Views/SynthPianoRollView.h"
#include "Quillfen/SynthStudio/Views/SynthSamplerPanel.h"
#include "platform/Appearance/DesktopMotion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quillfen {

namespace {

// A queued track counts as well, so the controls lock from the moment a take is requested and not
// only once it records.
bool taking(const SynthTrackInfo& track)
{
    return track.isRecording || track.isQueued;
}

bool anyTaking(const SynthStudioStatus& status)
{
    return std::any_of(status.tracks.begin(), status.tracks.end(), taking);
}

// The microphone texture and the drum kit are not in the list of synth instruments, so they are
// matched first. An identifier that matches nothing still gets a name, the general "Instrument".
QString instrumentName(const std::string& identifier)
{
    if (identifier == micSampleIdentifier)
        return studioText("Mic Texture");
    if (identifier == drumKitIdentifier)
        return studioText("Drum Kit");
    // The name is copied into a std::string because studioText() needs a zero-terminated text; the
    // temporary lives until that call has returned.
    if (const auto instrument = synthInstrumentFromRawValue(identifier))
        return studioText(std::string(displayName(*instrument)).c_str());
    return studioText("Instrument");
}

// The position in this list is the combo box index. It is used to index allSynthQuantizeGrids and
// compared with the numeric value of the stored grid, so all three must keep the same order.
constexpr std::array<const char*, 5> gridLabels{"1/4", "1/8", "1/16", "1/32", "1/8 triplet"};
// Each length is also stored as its entry's item data, which refresh() searches for the current
// number of bars.
constexpr std::array<int, 4> loopLengths{1, 2, 4, 8};

} // namespace

// The height is fixed at sizeHint(), while the width stretches, so the tiles share their row.
SynthTrackTile::SynthTrackTile(const SynthStudioStyle& style, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Keeps a copy of the track, which paintEvent() draws later. Ids count from 0 and titles from 1,
// so id 0 is shown as Track 1. The accessible name and description are set as well, since painted
// text is invisible to a screen reader.
void SynthTrackTile::present(const SynthTrackInfo& info, bool selected)
{
    m_info = info;
    m_selected = selected;
    setAccessibleName(studioText("Track %1").arg(QLocale().toString(info.id + 1)));
    setAccessibleDescription(selected ? studioText("Selected") : QString());
    update();
}

QString SynthTrackTile::instrumentText() const
{
    return instrumentName(m_info.instrumentID);
}

// The order decides which state wins: a queued track that also records reads "Next loop", and
// notes are counted only when neither applies. A track without notes is "Audio" or "Empty",
// depending on whether it holds a recording.
QString SynthTrackTile::stateText() const
{
    if (m_info.isQueued)
        return studioText("Next loop");
    if (m_info.isRecording)
        return studioText("Recording");
    if (m_info.noteCount < 1)
        return m_info.hasAudio ? studioText("Audio") : studioText("Empty");
    if (m_info.noteCount == 1)
        return studioText("1 note");
    return studioText("%1 notes").arg(QLocale().toString(static_cast<qlonglong>(m_info.noteCount)));
}

// Three lines of text, 8 pixels for the two gaps of 4 between them, and 18 for the insets of 9 at
// top and bottom. With a font 15 pixels high this gives 71. It must follow the spacing used in
// paintEvent().
QSize SynthTrackTile::sizeHint() const
{
    const QFontMetrics metrics(m_style.caption());
    return {90, static_cast<int>(metrics.height() * 3 + 8 + 18)};
}

void SynthTrackTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moving in by half a pixel puts the 1 pixel border on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(m_style.ink(m_selected ? 0.08 : 0.025));
    QColor border = SynthStudioStyle::accent();
    // An unselected tile draws the same border fully transparent.
    border.setAlphaF(m_selected ? 0.65f : 0.0f);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(box, 8, 8);

    // The tile paints itself, so the style does not dim it when disabled; the ink's opacity is
    // halved here instead.
    const double alpha = isEnabled() ? 1.0 : 0.5;
    const QRectF inner = box.adjusted(9, 9, -9, -9);
    const QFontMetricsF metrics(m_style.caption());
    const double line = metrics.height() + 4;
    painter.setFont(m_style.caption(QFont::DemiBold));
    painter.setPen(m_style.ink(alpha));
    painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
        studioText("Track %1").arg(QLocale().toString(m_info.id + 1)));
    // Marks on the right of the title: the speaker for mute, a bold S for solo.
    double right = inner.right();
    // Marks are placed from the right edge inwards. The S moves the edge left by its width plus 4,
    // so a mute symbol lands beside it; with mute alone the symbol sits at the edge.
    if (m_info.solo) {
        QFont bold = m_style.caption(QFont::Bold);
        painter.setFont(bold);
        const double w = QFontMetricsF(bold).horizontalAdvance(QStringLiteral("S"));
        painter.drawText(QRectF(right - w, inner.top(), w, line), Qt::AlignCenter, QStringLiteral("S"));
        right -= w + 4;
    }
    if (m_info.muted) {
        const QRectF icon(right - 12, inner.top() + (line - 12) / 2, 12, 12);
        style()->standardIcon(QStyle::SP_MediaVolumeMuted).paint(&painter, icon.toRect());
    }
    // The solo mark may have left its bold font on the painter, so the normal one is set again.
    painter.setFont(m_style.caption());
    painter.setPen(m_style.ink(alpha));
    // A name wider than the tile is cut with an ellipsis instead of running over the border.
    painter.drawText(QRectF(inner.left(), inner.top() + line, inner.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(instrumentText(), Qt::ElideRight, inner.width()));
    // "Next loop" is red once the track already records; "Recording" always is.
    painter.setPen(m_info.isRecording ? SynthStudioStyle::red() : m_style.ink(0.62 * alpha));
    painter.drawText(QRectF(inner.left(), inner.top() + 2 * line, inner.width(), line),
        Qt::AlignLeft | Qt::AlignVCenter, stateText());
}

// Converts beats to time: 150 beats at 120 BPM are 75 seconds, shown as "1:15". Fractions are
// dropped, so a second appears once it has fully passed. A tempo below 1 counts as 1, which avoids
// a division by zero.
QString SynthTrackWorkspaceView::playbackTimeText(double beat, int bpm)
{
    const auto seconds = static_cast<long long>(std::trunc(beat * 60 / std::max(bpm, 1)));
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

// The first condition that holds decides the line, so live monitoring hides the hint about a take,
// and a take hides those about the selected track and the mode.
QString SynthTrackWorkspaceView::hintText(
    bool microphoneMonitoring, bool anyTrackTaking, bool selectedHasAudio, bool songMode)
{
    if (microphoneMonitoring)
        return studioText("Capture the mic texture before recording MIDI.");
    if (anyTrackTaking)
        return studioText("Playing and recording. Press Stop when you're finished.");
    if (selectedHasAudio)
        return studioText("Select an empty track to record another part, or edit this track below.");
    if (songMode)
        return studioText("Choose a sound, press Record, then play. Press Stop to finish.");
    return studioText("Record one loop. New parts start at the next loop boundary.");
}

// Cuts the fraction off and does not round: 0.756 reads "75%".
QString SynthTrackWorkspaceView::percentText(double value)
{
    return QStringLiteral("%1%").arg(static_cast<long long>(value * 100));
}

// The order of construction matters. The column must exist before buildHeader() adds to it, the
// content's layout before buildTrackControls(), and all three panels before setPanel(). refresh()
// reaches into every part, so it comes after them.
SynthTrackWorkspaceView::SynthTrackWorkspaceView(
    SynthesizerService& synthesizer, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_synth(synthesizer)
    , m_style{palette, fontScale}
    , m_refresher(this, [this] { refresh(); })
{
    // Read before the effects panel is made, which is given the setting below.
    m_reduceMotion = desktopReducesMotion();
    m_style.apply(this);
    auto* column = studioColumn(this, 12);
    buildHeader();

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("workspaceScroll"));
    // The content follows the width of the scroll area; with the horizontal bar switched off,
    // wider content could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the content fills its background, so the surface behind the
    // workspace shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 4, 4);
    stack->setSpacing(12);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(6);
    // A click only writes the selection to the service; the highlight moves when refresh()
    // presents the tiles again. Tiles without a matching track are hidden there.
    for (int i = 0; i < 4; ++i) {
        auto* tile = new SynthTrackTile(m_style, content);
        tile->setObjectName(QStringLiteral("trackTile%1").arg(i));
        connect(tile, &QAbstractButton::clicked, this, [this, i] { m_synth.selectedTrack = i; });
        tiles->addWidget(tile);
        m_tiles[static_cast<std::size_t>(i)] = tile;
    }
    stack->addLayout(tiles);
    buildTrackControls(content);

    m_panelPicker
        = new StudioSegmentedPicker({studioText("Notes"), studioText("Effects"), studioText("Sampler")}, content);
    m_panelPicker->setObjectName(QStringLiteral("panelPicker"));
    m_panelPicker->setAccessibleName(studioText("Track editor"));
    // The index is cast to SynthTrackPanel here and back in setPanel(), so the labels must stand
    // in the order of the enum's values.
    m_panelPicker->onChoose = [this](int index) { setPanel(static_cast<SynthTrackPanel>(index)); };
    stack->addWidget(m_panelPicker);

    // Only the chosen panel is shown, and it takes only its own height.
    m_notesPanel = buildNotesPanel(content);
    stack->addWidget(m_notesPanel);
    m_effects = new SynthEffectChainView(m_synth, m_style, content);
    m_effects->setReduceMotion(m_reduceMotion);
    stack->addWidget(m_effects);
    m_sampler = new SynthSamplerPanel(m_synth, m_style, content);
    stack->addWidget(m_sampler);
    // Called directly, since no signal has been sent yet: it hides the other two panels before the
    // workspace is first shown.
    setPanel(SynthTrackPanel::notes);

    m_message = studioLabel(content, "studioMessage");
    m_message->setWordWrap(true);
    m_style.makeSecondary(m_message);
    stack->addWidget(m_message);
    stack->addStretch(1);
    // The content gets its layout and widgets before it is handed over, as QScrollArea requires;
    // the scroll area then owns it.
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    m_refresher.refreshNow();
    // The desktop's wish for less motion, followed while the workspace lives.
    connect(&DesktopMotion::shared(), &DesktopMotion::reducesMotionChanged, this,
        [this](bool reduces) { setReduceMotion(reduces); });
}

// Once the base class is being destroyed, a hide event no longer reaches this class's handler, so
// a registration still held is withdrawn here. The test asks whether there is one at all, so one
// made under reduced motion, stored as false, is withdrawn too.
SynthTrackWorkspaceView::~SynthTrackWorkspaceView()
{
    if (m_visualizationRegistered)
        m_synth.setEffectVisualization(m_visualizationID, false);
}

// Takes the layout the constructor has just installed; the cast relies on it being a QVBoxLayout.
void SynthTrackWorkspaceView::buildHeader()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    auto* header = new QVBoxLayout;
    header->setSpacing(10);

    auto* row1 = new QHBoxLayout;
    row1->setSpacing(12);
    m_modePicker = new StudioSegmentedPicker({studioText("Song"), studioText("Loop")}, this);
    m_modePicker->setObjectName(QStringLiteral("recordingModePicker"));
    m_modePicker->setAccessibleName(studioText("Recording mode"));
    m_modePicker->setFixedWidth(140);
    // Index 0 is Song and 1 is Loop; refresh() uses the same order to show the mode.
    m_modePicker->onChoose = [this](int index) { m_synth.setSongMode(index == 0); };
    row1->addWidget(m_modePicker);
    m_tempo = new StudioStepper(60, 180, 5, this);
    m_tempo->setObjectName(QStringLiteral("tempoStepper"));
    // Tempo and loop length travel in one call, so each control sends its own new value with the
    // other's current one. That value is taken from the service at the moment of the click.
    m_tempo->onStep = [this](int bpm) { m_synth.setStudioTempo(bpm, m_synth.studioStatus.peek().bars); };
    row1->addWidget(m_tempo);
    m_loopLength = new QComboBox(this);
    m_loopLength->setObjectName(QStringLiteral("loopLengthPicker"));
    m_loopLength->setAccessibleName(studioText("Loop length"));
    m_loopLength->setFixedWidth(85);
    for (const int bars : loopLengths)
        m_loopLength->addItem(
            bars == 1 ? studioText("1 bar") : studioText("%1 bars").arg(QLocale().toString(bars)), bars);
    // activated reports only the user's choices, so the setCurrentIndex() in refresh() does not
    // send the tempo again.
    connect(m_loopLength, &QComboBox::activated, this, [this](int index) {
        m_synth.setStudioTempo(m_synth.studioStatus.peek().bpm, m_loopLength->itemData(index).toInt());
    });
    row1->addWidget(m_loopLength);
    row1->addStretch(1);
    m_session = new QToolButton(this);
    m_session->setObjectName(QStringLiteral("sessionMenu"));
    m_session->setText(studioText("Session"));
    m_session->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_session);
    m_saveSession = menu->addAction(studioText("Save session…"));
    m_openSession = menu->addAction(studioText("Open session…"));
    m_exportMix = menu->addAction(studioText("Export track mix…"));
    // The flag tells the two uses of the save panel apart: false for the session, true for the
    // track mix.
    connect(m_saveSession, &QAction::triggered, this, [this] { m_synth.presentSavePanel(false); });
    // Opening replaces the tracks, so the question is asked if at least one holds audio; otherwise
    // the open panel comes up at once.
    connect(m_openSession, &QAction::triggered, this, [this] {
        const auto& tracks = m_synth.studioStatus.peek().tracks;
        if (std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return t.hasAudio; }))
            askToOpen();
        else
            m_synth.presentOpenSessionPanel();
    });
    connect(m_exportMix, &QAction::triggered, this, [this] { m_synth.presentSavePanel(true); });
    m_session->setMenu(menu);
    row1->addWidget(m_session);
    header->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    row2->setSpacing(10);
    m_play = new QPushButton(this);
    m_play->setObjectName(QStringLiteral("playButton"));
    connect(m_play, &QPushButton::clicked, this, [this] { m_synth.togglePlayback(); });
    row2->addWidget(m_play);
    m_record = new QPushButton(this);
    m_record->setObjectName(QStringLiteral("recordButton"));
    // Red while it can record, dimmed while it cannot.
    QPalette recordColors = m_record->palette();
    QColor dimmedRed = SynthStudioStyle::red();
    dimmedRed.setAlphaF(static_cast<float>(SynthStudioStyle::disabledOpacity));
    // The disabled group is left out here and gets its dimmed red below.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        recordColors.setColor(group, QPalette::ButtonText, SynthStudioStyle::red());
    recordColors.setColor(QPalette::Disabled, QPalette::ButtonText, dimmedRed);
    m_record->setPalette(recordColors);
    // The record symbol in the button's red, dimmed with it while Record cannot be used.
    QIcon recordSymbol;
    // The symbol grows with the text: 12 pixels at a scale of 1, 18 at 1.5.
    const int symbolSize = static_cast<int>(std::lround(12 * m_style.fontScale));
    // Both states get a pixmap of their own, because QIcon would otherwise derive the disabled one
    // from the normal one in the style's way and lose the red.
    for (const auto& [mode, colour] :
        {std::pair{QIcon::Normal, SynthStudioStyle::red()}, std::pair{QIcon::Disabled, dimmedRed}})
        recordSymbol.addPixmap(
            paintedSymbolIcon(QStringLiteral("record.circle"), colour, symbolSize).pixmap(symbolSize), mode);
    m_record->setIcon(recordSymbol);
    connect(m_record, &QPushButton::clicked, this, [this] { m_synth.recordSelectedTrack(); });
    row2->addWidget(m_record);
    m_time = studioLabel(this, "playbackTime");
    m_time->setAccessibleName(studioText("Playback time"));
    m_style.makeSecondary(m_time);
    row2->addWidget(m_time);
    row2->addStretch(1);
    m_metronome = new QToolButton(this);
    m_metronome->setObjectName(QStringLiteral("metronomeToggle"));
    m_metronome->setCheckable(true);
    showCheckedInAccent(m_metronome);
    // A note sign stands in for the metronome symbol, which no font here draws.
    m_metronome->setText(QStringLiteral("♩"));
    m_metronome->setToolTip(studioText("Metronome"));
    m_metronome->setAccessibleName(studioText("Metronome"));
    // The bool is the state after the click, so it can be written to the service as it is.
    connect(m_metronome, &QToolButton::clicked, this, [this](bool on) { m_synth.studioMetronome = on; });
    row2->addWidget(m_metronome);
    header->addLayout(row2);

    m_hint = studioLabel(this, "hintLine");
    m_hint->setWordWrap(true);
    m_style.makeSecondary(m_hint);
    header->addWidget(m_hint);
    column->addLayout(header);
}

// Adds to the layout already set on the content, below the tiles; the constructor must have
// created it as a QVBoxLayout.
void SynthTrackWorkspaceView::buildTrackControls(QWidget* content)
{
    auto* stack = static_cast<QVBoxLayout*>(content->layout());
    auto* controls = new QVBoxLayout;
    controls->setSpacing(8);

    auto* instrumentRow = new QHBoxLayout;
    auto* instrumentLabel = new QLabel(studioText("Instrument"), content);
    instrumentLabel->setTextFormat(Qt::PlainText);
    instrumentRow->addWidget(instrumentLabel);
    m_instrument = new QComboBox(content);
    m_instrument->setObjectName(QStringLiteral("instrumentPicker"));
    m_instrument->setMaximumWidth(270);
    // Fills the list without the microphone entry and sets m_instrumentWithMic, which refresh()
    // compares with the selected track. This must happen before the first refresh.
    rebuildInstrumentEntries(false);
    connect(m_instrument, &QComboBox::activated, this, [this](int index) {
        // The choice is read from the entry's data and not from its index, since the separator and
        // the optional microphone entry shift the positions. An entry without an identifier sends
        // nothing.
        const QString identifier = m_instrument->itemData(index).toString();
        if (!identifier.isEmpty())
            m_synth.setTrackInstrument(m_synth.selectedTrack.peek(), identifier.toStdString());
        // The box already shows the new choice. Should the service keep the old instrument, this
        // refresh puts the box back.
        m_refresher.schedule();
    });
    instrumentRow->addWidget(m_instrument);
    instrumentRow->addStretch(1);
    m_clear = new QPushButton(studioText("Clear track…"), content);
    m_clear->setObjectName(QStringLiteral("clearTrackButton"));
    connect(m_clear, &QPushButton::clicked, this, [this] { askToClear(); });
    instrumentRow->addWidget(m_clear);
    controls->addLayout(instrumentRow);

    auto* volumeRow = new QHBoxLayout;
    volumeRow->setSpacing(12);
    auto* volumeLabel = new QLabel(studioText("Volume"), content);
    volumeLabel->setTextFormat(Qt::PlainText);
    volumeRow->addWidget(volumeLabel);
    m_volume = new StudioSlider(0, 1, content);
    m_volume->setObjectName(QStringLiteral("volumeSlider"));
    m_volume->setMaximumWidth(160);
    // The volume, mute, solo and drum variation calls carry no track number, unlike
    // setTrackInstrument() above.
    m_volume->onEdit = [this](double value) { m_synth.setTrackGain(value); };
    volumeRow->addWidget(m_volume);
    m_mute = new QCheckBox(studioText("Mute"), content);
    m_mute->setObjectName(QStringLiteral("muteToggle"));
    connect(m_mute, &QCheckBox::clicked, this, [this](bool on) { m_synth.setTrackMuted(on); });
    volumeRow->addWidget(m_mute);
    m_solo = new QCheckBox(studioText("Solo"), content);
    m_solo->setObjectName(QStringLiteral("soloToggle"));
    connect(m_solo, &QCheckBox::clicked, this, [this](bool on) { m_synth.setTrackSolo(on); });
    volumeRow->addWidget(m_solo);
    volumeRow->addStretch(1);
    controls->addLayout(volumeRow);

    // A widget of its own, so that refresh() can hide the label, slider and percentage together
    // for tracks that do not use the drum kit.
    m_drumRow = new QWidget(content);
    m_drumRow->setObjectName(QStringLiteral("drumVariationRow"));
    auto* drum = studioRow(m_drumRow);
    auto* drumVariationLabel = new QLabel(studioText("Drum variation"), m_drumRow);
    drumVariationLabel->setTextFormat(Qt::PlainText);
    drum->addWidget(drumVariationLabel);
    m_drumVariation = new StudioSlider(0, 1, m_drumRow);
    m_drumVariation->setObjectName(QStringLiteral("drumVariationSlider"));
    m_drumVariation->setAccessibleName(studioText("Drum variation"));
    m_drumVariation->onEdit = [this](double value) { m_synth.setDrumVariation(value); };
    drum->addWidget(m_drumVariation, 1);
    m_drumPercent = studioLabel(m_drumRow, "drumVariationText");
    drum->addWidget(m_drumPercent);
    controls->addWidget(m_drumRow);
    stack->addLayout(controls);
}

// Emptying the list loses the current choice, so the caller has to select the track's instrument
// afterwards, as refresh() does. Signals are blocked because clearing and adding change the
// current index along the way.
void SynthTrackWorkspaceView::rebuildInstrumentEntries(bool withMicTexture)
{
    m_instrumentWithMic = withMicTexture;
    m_instrument->blockSignals(true);
    m_instrument->clear();
    m_instrument->addItem(studioText("Drum Kit"), QString::fromLatin1(drumKitIdentifier.data()));
    if (withMicTexture)
        m_instrument->addItem(studioText("Mic Texture"), QString::fromLatin1(micSampleIdentifier.data()));
    // The separator takes an index like any other entry.
    m_instrument->insertSeparator(m_instrument->count());
    for (const SynthInstrument instrument : allSynthInstruments())
        m_instrument->addItem(studioText(std::string(displayName(instrument)).c_str()),
            QString::fromStdString(std::string(rawValue(instrument))));
    m_instrument->blockSignals(false);
}

// Builds both faces of the panel: the notice for audio without notes, and the quantize bar with
// the piano roll. refresh() shows one or the other.
QWidget* SynthTrackWorkspaceView::buildNotesPanel(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* column = studioColumn(panel, 8);
    m_audioOnly = studioLabel(panel, "audioOnlyNotice", studioText("This audio recording has no editable MIDI notes."));
    m_style.makeSecondary(m_audioOnly);
    column->addWidget(m_audioOnly);

    m_quantizeBar = new QWidget(panel);
    auto* bar = studioRow(m_quantizeBar, 10);
    m_quantize = new QCheckBox(studioText("Quantize"), m_quantizeBar);
    m_quantize->setObjectName(QStringLiteral("quantizeToggle"));
    bar->addWidget(m_quantize);
    m_grid = new QComboBox(m_quantizeBar);
    m_grid->setObjectName(QStringLiteral("quantizeGrid"));
    m_grid->setAccessibleName(studioText("Grid"));
    m_grid->setFixedWidth(100);
    // Entries are added in the order of gridLabels, without item data, so the index alone
    // identifies the grid.
    for (const char* label : gridLabels)
        m_grid->addItem(studioText(label));
    bar->addWidget(m_grid);
    m_strengthLabel = new QLabel(studioText("Strength"), m_quantizeBar);
    m_strengthLabel->setTextFormat(Qt::PlainText);
    bar->addWidget(m_strengthLabel);
    m_strength = new StudioSlider(0, 1, m_quantizeBar);
    m_strength->setObjectName(QStringLiteral("quantizeStrength"));
    m_strength->setAccessibleName(studioText("Quantization strength"));
    m_strength->setMaximumWidth(130);
    bar->addWidget(m_strength);
    m_strengthPercent = studioLabel(m_quantizeBar, "quantizeStrengthText");
    bar->addWidget(m_strengthPercent);
    m_keepTiming = studioLabel(m_quantizeBar, "keepTimingText", studioText("Keep the timing you played."));
    m_style.makeSecondary(m_keepTiming);
    bar->addWidget(m_keepTiming);
    bar->addStretch(1);
    column->addWidget(m_quantizeBar);

    // Each control sends the whole quantization: the changed value with the other two as they stand.
    auto current = [this] {
        // Looked up at each call, so an edit starts from the service's latest values and not from
        // those at construction. A selection outside the tracks gives default settings.
        const auto& tracks = m_synth.studioStatus.peek().tracks;
        const auto index = static_cast<std::size_t>(m_synth.selectedTrack.peek());
        return index < tracks.size() ? tracks[index].quantization : SynthQuantization{};
    };
    // The lambda keeps its own copy of the helper, which is a local variable and gone once this
    // method returns.
    connect(m_quantize, &QCheckBox::clicked, this, [this, current](bool on) {
        auto q = current();
        q.enabled = on;
        m_synth.setQuantization(q);
    });
    connect(m_grid, &QComboBox::activated, this, [this, current](int index) {
        auto q = current();
        // The clamp keeps the index within the five grids, even for the -1 a combo box uses for no
        // choice.
        q.grid = allSynthQuantizeGrids[static_cast<std::size_t>(std::clamp(index, 0, 4))];
        m_synth.setQuantization(q);
    });
    // Sent for every step of a drag, each time with the complete settings.
    m_strength->onEdit = [this, current](double value) {
        auto q = current();
        q.strength = value;
        m_synth.setQuantization(q);
    };

    m_pianoRoll = new SynthPianoRollView(m_synth, m_style, panel);
    column->addWidget(m_pianoRoll);
    return panel;
}

// Serves both the picker and the constructor. The panel is stored first because
// updateVisualizationOwner() reads it to decide whether the effects are on screen.
void SynthTrackWorkspaceView::setPanel(SynthTrackPanel panel)
{
    m_panel = panel;
    // Does not call onChoose, so the picker's own callback can lead here without starting a loop.
    m_panelPicker->setSelected(static_cast<int>(panel));
    m_notesPanel->setVisible(panel == SynthTrackPanel::notes);
    m_effects->setVisible(panel == SynthTrackPanel::effects);
    m_sampler->setVisible(panel == SynthTrackPanel::sampler);
    updateVisualizationOwner();
}

// Besides passing the setting on, this renews the registration, so a change made while the effects
// are showing takes effect at once.
void SynthTrackWorkspaceView::setReduceMotion(bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    m_effects->setReduceMotion(reduceMotion);
    updateVisualizationOwner();
}

// The effects panel registers this workspace for effect visualisation while it is on screen (without
// live readouts under reduce motion) and withdraws when it leaves the screen.
void SynthTrackWorkspaceView::updateVisualizationOwner()
{
    // isVisible() is also false while a parent is hidden, so being the chosen panel is not enough.
    const bool shown = isVisible() && m_panel == SynthTrackPanel::effects;
    if (shown) {
        // m_visualizationRegistered has three states: empty when not registered, true with live
        // readouts, false under reduced motion. Empty equals neither bool, so the first showing
        // always registers, while repeated calls with the same setting send nothing.
        if (m_visualizationRegistered != !m_reduceMotion) {
            m_visualizationRegistered = !m_reduceMotion;
            m_synth.setEffectVisualization(m_visualizationID, !m_reduceMotion);
        }
    } else if (m_visualizationRegistered) {
        // Emptied so that the next showing registers again, even with an unchanged motion setting.
        m_visualizationRegistered.reset();
        m_synth.setEffectVisualization(m_visualizationID, false);
    }
}

// Each showing hands the service's current sound to the studio, then brings status, registration
// and widgets up to date. The status comes before the redraw, which reads it.
void SynthTrackWorkspaceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    {
        // The inner block limits the lock to handing over the sound; it is released before the
        // status is refreshed and the widgets are redrawn.
        std::lock_guard guard(m_synth.renderer().lock());
        m_synth.renderer().studio().captureServiceSound(m_synth.currentSound());
    }
    m_synth.refreshStudioStatus();
    updateVisualizationOwner();
    m_refresher.refreshNow();
}

// Checks the registration again, so that a workspace taken off the screen can withdraw it.
void SynthTrackWorkspaceView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateVisualizationOwner();
}

// The track is noted when the question opens, so the answer applies to that one even if the
// selection has changed by then.
void SynthTrackWorkspaceView::askToClear()
{
    m_pendingClear = m_synth.selectedTrack.peek();
    // A question still open is removed first, so at most one is up; deleting a null pointer does
    // nothing.
    delete m_confirmation;
    auto* box = new QMessageBox(QMessageBox::Warning, studioText("Clear this track?"),
        studioText("The recording and effects on this track will be removed. Saved sessions stay available."),
        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("clearConfirmation"));
    box->setTextFormat(Qt::PlainText);
    box->addButton(studioText("Cancel"), QMessageBox::RejectRole);
    QPushButton* clear = box->addButton(studioText("Clear"), QMessageBox::DestructiveRole);
    m_confirmation = box;
    connect(box, &QMessageBox::finished, this, [this, box, clear] {
        // The noted track is taken and forgotten before anything is done with it, so it cannot
        // serve a later question. Only the Clear button acts; closing the box in another way
        // counts as a refusal.
        const auto pending = m_pendingClear;
        m_pendingClear.reset();
        if (box->clickedButton() == clear && pending)
            m_synth.clearTrack(*pending);
        m_confirmation = nullptr;
        // The box is still emitting its signal here, so it is deleted later, from the event loop.
        box->deleteLater();
    });
    // open() returns at once, so the answer arrives through finished and the event loop keeps
    // running meanwhile.
    box->open();
}

// Shares m_confirmation with askToClear(), so this question replaces that one and the other way
// round.
void SynthTrackWorkspaceView::askToOpen()
{
    delete m_confirmation;
    auto* box = new QMessageBox(QMessageBox::Question, studioText("Open another session?"),
        studioText("This replaces the current tracks. Save your session first to keep it."), QMessageBox::NoButton,
        this);
    box->setObjectName(QStringLiteral("openConfirmation"));
    box->setTextFormat(Qt::PlainText);
    box->addButton(studioText("Cancel"), QMessageBox::RejectRole);
    QPushButton* open = box->addButton(studioText("Open"), QMessageBox::AcceptRole);
    m_confirmation = box;
    connect(box, &QMessageBox::finished, this, [this, box, open] {
        // Cancelling or closing the box leaves the current tracks alone; only Open leads on to the
        // panel.
        if (box->clickedButton() == open)
            m_synth.presentOpenSessionPanel();
        m_confirmation = nullptr;
        box->deleteLater();
    });
    box->open();
}

// Derives each widget's state from the service in one pass. It uses setters that do not trigger
// the handlers wired above, so showing a value sends no command back. Sliders under the user's
// hand are skipped.
void SynthTrackWorkspaceView::refresh()
{
    const auto& status = m_synth.studioStatus.get();
    const int selected = m_synth.selectedTrack.get();
    const bool busy = m_synth.studioBusy.get();
    const bool monitoring = m_synth.microphoneMonitoring.get();
    // The cast makes a negative selection larger than the track count, so the check below covers
    // it and an empty track is shown.
    const auto index = static_cast<std::size_t>(selected);
    const SynthTrackInfo track = index < status.tracks.size() ? status.tracks[index] : SynthTrackInfo{};
    const bool takes = anyTaking(status);
    const bool anyAudio
        = std::any_of(status.tracks.begin(), status.tracks.end(), [](const auto& t) { return t.hasAudio; });
    // Tempo and loop length are locked during playback and other work, and also when any track,
    // not just the selected one, holds audio without notes.
    const bool timingLocked = status.playing || busy
        || std::any_of(
            status.tracks.begin(), status.tracks.end(), [](const auto& t) { return t.hasAudio && t.noteCount == 0; });
    // Concerns the selected track alone: it decides between the notice and the note editor, and
    // blocks a change of instrument.
    const bool audioOnly = track.hasAudio && track.noteCount == 0;
    QLocale locale;

    // Transport and session.
    m_modePicker->setSelected(status.songMode ? 0 : 1);
    m_modePicker->setEnabled(!status.playing && !busy);
    m_tempo->setValue(status.bpm);
    m_tempo->setText(studioText("%1 BPM").arg(locale.toString(status.bpm)));
    m_tempo->setEnabled(!timingLocked);
    m_loopLength->setVisible(!status.songMode);
    // findData() returns -1 for a number of bars that is not on the list, such as 3; the first
    // entry is shown then.
    m_loopLength->setCurrentIndex(std::max(m_loopLength->findData(status.bars), 0));
    m_loopLength->setEnabled(!timingLocked);
    // A take or other work locks the whole menu; export alone also needs audio on some track.
    m_session->setEnabled(!takes && !busy);
    m_exportMix->setEnabled(anyAudio);
    m_play->setText(status.playing ? studioText("Stop") : studioText("Play"));
    // The icon is painted again only when it differs from the one showing, since this method also
    // runs as the playback position moves on.
    if (m_playSymbolShown != status.playing) {
        m_playSymbolShown = status.playing;
        const int symbolSize = static_cast<int>(std::lround(12 * m_style.fontScale));
        m_play->setIcon(paintedSymbolIcon(
            status.playing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"), m_style.ink(0.85), symbolSize));
    }
    // During playback the button is the way to stop, so it needs no audio then; starting requires
    // a track that has some.
    m_play->setEnabled(!busy && (status.playing || anyAudio));
    m_record->setText(
        takes ? studioText("Recording…") : studioText("Record Track %1").arg(locale.toString(track.id + 1)));
    // Recording needs a selected track without audio, no take in progress, an idle service and
    // live monitoring switched off.
    m_record->setEnabled(!track.hasAudio && !takes && !busy && !monitoring);
    m_time->setText(playbackTimeText(status.beat, status.bpm));
    m_metronome->setChecked(m_synth.studioMetronome.get());
    m_hint->setText(hintText(monitoring, takes, track.hasAudio, status.songMode));

    // Tiles and the selected track's controls.
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        if (i < status.tracks.size()) {
            // The highlighted tile is found by comparing ids, not positions.
            m_tiles[i]->present(status.tracks[i], status.tracks[i].id == track.id);
            m_tiles[i]->setVisible(true);
        } else {
            m_tiles[i]->setVisible(false);
        }
        // Disabled during a take, so a click cannot move the selection to another track while one
        // is recording or queued.
        m_tiles[i]->setEnabled(!takes);
    }
    // The microphone entry exists only for a track with a saved texture. The list is rebuilt when
    // that differs from what it holds now, and before the lookup below, which needs the new
    // entries.
    if ((track.micFrames >= 1) != m_instrumentWithMic)
        rebuildInstrumentEntries(track.micFrames >= 1);
    // An identifier that is not on the list gives -1, which leaves the box without a choice.
    const int entry = m_instrument->findData(QString::fromStdString(track.instrumentID));
    m_instrument->setCurrentIndex(entry);
    m_instrument->setEnabled(!takes && !audioOnly && !busy);
    m_clear->setEnabled(!busy && !takes);
    if (!m_volume->isSliderDown())
        m_volume->setValueQuietly(track.gain);
    m_volume->setAccessibleName(studioText("Track %1 volume").arg(locale.toString(track.id + 1)));
    m_mute->setChecked(track.muted);
    m_solo->setChecked(track.solo);
    m_drumRow->setVisible(track.instrumentID == drumKitIdentifier);
    if (!m_drumVariation->isSliderDown())
        m_drumVariation->setValueQuietly(track.drumVariation);
    // Taken from the track and not from the slider, so the number shows what the service holds
    // even during a drag.
    m_drumPercent->setText(percentText(track.drumVariation));

    // The track editor.
    m_panelPicker->setSelected(static_cast<int>(m_panel));
    m_audioOnly->setVisible(audioOnly);
    m_quantizeBar->setVisible(!audioOnly);
    m_pianoRoll->setVisible(!audioOnly);
    const auto& q = track.quantization;
    m_quantize->setChecked(q.enabled);
    // Grid and strength appear only while quantizing is on; otherwise the line about keeping the
    // played timing takes their place.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_grid, m_strengthLabel, m_strength, m_strengthPercent})
        widget->setVisible(q.enabled);
    m_keepTiming->setVisible(!q.enabled);
    m_grid->setCurrentIndex(static_cast<int>(q.grid));
    if (!m_strength->isSliderDown())
        m_strength->setValueQuietly(q.strength);
    m_strengthPercent->setText(percentText(q.strength));

    // The message is optional: without one the line is hidden and its text emptied, so no old
    // outcome remains.
    const auto& message = m_synth.studioMessage.get();
    m_message->setVisible(message.has_value());
    // A message may name a file or a folder: shown as it is written, whatever its direction marks.
    m_message->setText(message ? displayText(*message) : QString());
}

} // namespace quillfen
