/*
 * Builds the system audio module (status, volume, now playing, canvas and the two pickers) and
 * keeps it in step with the app model and the visualizer service. The controls write to the model
 * or the services and leave the display alone. `refresh()` reads the observed values back into the
 * widgets, and a change to them queues another refresh through `scheduleRefresh()`. Separately,
 * `showEvent` starts the tasks that monitor now playing and the volume, and `hideEvent` cancels
 * them.
 */
#include "Quillfen/Visualizer/Views/DesktopAudioVisualizerModule.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/AccessibleParts.h"
#include "Quillfen/Dashboard/Views/DesktopEllipsisLabel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerCanvas.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerPickers.h"
#include "Quillfen/Visualizer/Views/AudioVisualizerSymbols.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("AudioVisualizer", text);
}

// HexArgb keeps the alpha, which the plain colour name would drop: half opaque black becomes
// #80000000.
QString colorStyle(const QColor& color)
{
    return QStringLiteral("color: %1; background: transparent; border: none;").arg(color.name(QColor::HexArgb));
}

constexpr int previousTrackCommand = 5;
constexpr int togglePlayPauseCommand = 2;
constexpr int nextTrackCommand = 4;

// The artwork square: the image cropped to fill it, or a music note on a faint ground.
QPixmap artworkPixmap(const std::optional<QByteArray>& data, const QColor& ink, const QFont& noteFont)
{
    // Has to match the fixed size of `m_artwork`.
    const int side = 42;
    QPixmap pixmap(side, side);
    // A new pixmap's contents are undefined, and the corners outside the rounded clip are not
    // painted later, so they have to be cleared here.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 7, 7);
    painter.setClipPath(clip);
    QImage image;
    // Missing data and data that does not decode both fall through to the music note.
    if (data && image.loadFromData(reinterpret_cast<const uchar*>(data->data()), static_cast<int>(data->size()))) {
        // Scaled until the shorter side fills the square, then centred: a 600 by 300 image becomes
        // 84 by 42 and is drawn from x = -21, which cuts 21 pixels off each side.
        const QImage filled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.drawImage(QPointF((side - filled.width()) / 2.0, (side - filled.height()) / 2.0), filled);
        return pixmap;
    }
    QColor ground = ink;
    ground.setAlphaF(0.08F);
    painter.fillRect(QRectF(0, 0, side, side), ground);
    QColor note = ink;
    note.setAlphaF(0.48F);
    painter.setPen(note);
    painter.setFont(noteFont);
    painter.drawText(
        QRectF(0, 0, side, side), Qt::AlignCenter, audioVisualizerSymbolGlyph(QStringLiteral("music.note")));
    return pixmap;
}

} // namespace

// The model and the service are kept by reference, and tasks and button actions hold such
// references too, so both have to outlive the module and whatever it started.
DesktopAudioVisualizerModule::DesktopAudioVisualizerModule(AppModel& model, SystemAudioVisualizerService& visualizer,
    bool refreshesLiveData, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_visualizer(visualizer)
    , m_refreshesLiveData(refreshesLiveData)
    , m_palette(palette)
    , m_fontScale(fontScale)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(localized("System audio visualizer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 6);
    layout->setSpacing(5);

    // Header row: in a dashboard card it shares the card's title row.
    auto* headerRow = new QWidget(this);
    headerRow->setObjectName(QStringLiteral("audioVisualizerHeader"));
    auto* header = new QHBoxLayout(headerRow);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(7);
    // The stretch comes first and pushes the controls to the right end of the row.
    header->addStretch(1);
    m_statusButton = new QPushButton(headerRow);
    m_statusButton->setFlat(true);
    m_statusButton->setCursor(Qt::PointingHandCursor);
    m_statusButton->setFont(font(10, QFont::DemiBold));
    m_statusButton->setStyleSheet(QStringLiteral("QPushButton { %1 padding: 0; }").arg(colorStyle(ink(0.58))));
    // Connected once; `refreshStatus()` swaps the action behind the button as the state changes.
    connect(m_statusButton, &QPushButton::clicked, this, [this] {
        if (m_statusAction) {
            m_statusAction();
        }
    });
    m_statusLabel = new QLabel(headerRow);
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setFont(font(10, QFont::DemiBold));
    m_spinner = new QProgressBar(headerRow);
    // An empty range makes the bar a busy indicator with no progress of its own.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(16, 6);
    header->addWidget(m_statusButton);
    header->addWidget(m_statusLabel);
    header->addWidget(m_spinner);

    m_volume = new QWidget(headerRow);
    m_volume->setToolTip(localized("System output volume"));
    auto* volumeLayout = new QHBoxLayout(m_volume);
    volumeLayout->setContentsMargins(0, 0, 0, 0);
    volumeLayout->setSpacing(3);
    m_volumeIcon = new QLabel(m_volume);
    m_volumeIcon->setTextFormat(Qt::PlainText);
    // A fixed width, 17 pixels at scale 1, keeps the slider in place when the glyph changes
    // between one and three characters.
    m_volumeIcon->setFixedWidth(static_cast<int>(std::lround(11 * m_fontScale + 6)));
    m_volumeIcon->setFont(font(9, QFont::DemiBold));
    m_volumeIcon->setStyleSheet(colorStyle(ink(0.58)));
    m_volumeSlider = new QSlider(Qt::Horizontal, m_volume);
    // Read as the volume in percent (0.756 as 75%), not as the slider's steps.
    setAccessibleValue(m_volumeSlider, [this] { return localized("%1%").arg(static_cast<int>(m_volumeValue * 100)); });
    // The volume's 0 to 1 in steps of a thousandth.
    m_volumeSlider->setRange(0, 1000);
    // 46 wide; at the larger text sizes, where the title row is short of room for the title with its
    // symbol and every control at their sizes, the slider gives way first.
    m_volumeSlider->setMinimumWidth(24);
    m_volumeSlider->setMaximumWidth(46);
    m_volumeSlider->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_volumeSlider->setFocusPolicy(Qt::NoFocus);
    m_volumeSlider->setAccessibleName(localized("System output volume"));
    // `setValue` emits this signal too. `refreshVolume()` raises the flag around it, so that
    // showing a volume does not write the rounded value back to the system. A move by the user to
    // 756 sets 0.756.
    connect(m_volumeSlider, &QSlider::valueChanged, this, [this](int value) {
        if (!m_updatingSlider) {
            m_visualizer.outputVolume.setVolume(value / 1000.0);
        }
    });
    volumeLayout->addWidget(m_volumeIcon);
    volumeLayout->addWidget(m_volumeSlider);
    header->addWidget(m_volume);

    m_colorPicker
        = new AudioVisualizerColorModePicker(palette, palette.ink, model.halvaneThemeColor.peek().color(), headerRow);
    // This writes to the model and nothing else; the ring moves when `refresh()` reads the mode
    // back.
    m_colorPicker->onSelect = [this](AudioVisualizerColorMode mode) { m_model.audioVisualizerColorMode = mode; };
    header->addWidget(m_colorPicker);
    QColor tint = palette.appKitInk;
    tint.setAlphaF(0.56F);
    // The empty action is a placeholder: `refresh()`, at the end of this constructor, gives the
    // button its real one.
    m_expand = new DesktopIconButton(
        QStringLiteral("arrow.up.left.and.arrow.down.right"), localized("Expand and resize visualizer"), tint, [] {},
        headerRow);
    m_expand->setFixedSize(18, 18);
    header->addWidget(m_expand);
    // Remembered because the row may end up under another parent, which the destructor has to deal
    // with.
    m_header = headerRow;
    // In a dashboard card the controls share the card's title row ("SYSTEM AUDIO" after the waveform,
    // registered below).
    if (!placeInCardTitleRow(parent, headerRow)) {
        layout->addWidget(headerRow);
    }

    // Now-playing row.
    m_nowPlayingRow = new QWidget(this);
    // The 42 pixel artwork with a pixel to spare above and below.
    m_nowPlayingRow->setFixedHeight(44);
    auto* row = new QHBoxLayout(m_nowPlayingRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    m_artwork = new QLabel(m_nowPlayingRow);
    m_artwork->setTextFormat(Qt::PlainText);
    m_artwork->setFixedSize(42, 42);
    row->addWidget(m_artwork);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // With its partner below the labels, this stretch keeps the text centred vertically, also when
    // the subtitle is hidden and the title stands alone.
    texts->addStretch(1);
    m_title = new DesktopEllipsisLabel(m_nowPlayingRow);
    m_title->setFont(font(11, QFont::DemiBold));
    m_title->setStyleSheet(colorStyle(ink(0.82)));
    m_subtitle = new DesktopEllipsisLabel(m_nowPlayingRow);
    m_subtitle->setFont(font(9, QFont::Medium));
    m_subtitle->setStyleSheet(colorStyle(ink(0.5)));
    for (QLabel* label : {m_title, m_subtitle}) {
        // With the width ignored, a long title cannot widen the module; the labels take what the
        // artwork and buttons leave.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // The order counts: `refreshNowPlaying()` takes the entry at index 1 for play and pause. The
    // help texts are only marked for translation here and translated when the buttons are made.
    const struct {
        const char* symbol;
        const char* help;
        int command;
    } transport[]
        = {{"backward.end.fill", QT_TRANSLATE_NOOP("AudioVisualizer", "Previous track"), previousTrackCommand},
            {"playpause.fill", QT_TRANSLATE_NOOP("AudioVisualizer", "Play or pause"), togglePlayPauseCommand},
            {"forward.end.fill", QT_TRANSLATE_NOOP("AudioVisualizer", "Next track"), nextTrackCommand}};
    for (const auto& button : transport) {
        // Copied so that the button's action holds the number itself and not a reference into this
        // local table.
        const int command = button.command;
        auto* control = new DesktopIconButton(
            QString::fromLatin1(button.symbol), localized(button.help), ink(0.62),
            [this, command] { m_visualizer.nowPlaying.sendCommand(command); }, m_nowPlayingRow);
        // Set after construction, so the text shown comes from the visualizer's own glyph table.
        control->setText(audioVisualizerSymbolGlyph(QString::fromLatin1(button.symbol)));
        control->setFont(font(11, QFont::DemiBold));
        control->setFixedSize(22, 22);
        row->addWidget(control);
        m_transport.push_back(control);
    }
    layout->addWidget(m_nowPlayingRow);

    // The visualizer.
    m_canvas = new AudioVisualizerCanvas([&model] { return model.clock().now().sinceReference; }, this);
    m_canvas->setMinimumHeight(24);
    m_canvas->follow(model, visualizer, ink(0.7));
    // The canvas is the one item with a stretch factor, so spare height goes to it.
    layout->addWidget(m_canvas, 1);

    m_presetPicker = new AudioVisualizerPresetPicker(palette, fontScale, false, this);
    m_presetPicker->onSelect = [this](AudioVisualizerPreset preset) { m_model.audioVisualizerPreset = preset; };
    layout->addWidget(m_presetPicker);

    // Has to come last, because it touches nearly every widget made above.
    refresh();
}

DesktopAudioVisualizerModule::~DesktopAudioVisualizerModule()
{
    // A header placed in the card's title row is no longer this widget's child and would outlive
    // it, with a colour picker whose `onSelect` still points here. Under this parent, Qt deletes
    // it with the other children.
    if (m_header && m_header->parent() != this) {
        delete m_header;
    }
    // Needed besides `hideEvent`: by the time the base destructor hides the widget, this class's
    // override can no longer be reached.
    for (const TaskHandle& task : m_liveTasks) {
        task.cancel();
    }
}

QFont DesktopAudioVisualizerModule::font(double size, QFont::Weight weight) const
{
    // The dashboard's sizes are pixels.
    QFont font;
    // 10 at a scale of 1.25 is 12.5 and rounds to 13. The floor of 1 keeps a tiny scale from
    // giving a size Qt rejects.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * m_fontScale))));
    font.setWeight(weight);
    return font;
}

QColor DesktopAudioVisualizerModule::ink(double opacity) const
{
    return inkAt(m_palette, opacity);
}

// Gathers a burst of changes into one refresh on the next turn of the event loop: while one is
// pending, further calls return at once. The timer is bound to this widget, so a pending refresh
// is dropped if the module is destroyed.
void DesktopAudioVisualizerModule::scheduleRefresh()
{
    if (m_refreshScheduled) {
        return;
    }
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a change arriving during it can queue another.
        m_refreshScheduled = false;
        refresh();
    });
}

// Reads the state inside the tracked function and keeps the tracking it gets back. Each run
// replaces the previous tracking, and the second function asks for the next run, so a value the
// display depends on has to be read within the first.
void DesktopAudioVisualizerModule::refresh()
{
    m_tracking = withObservationTracking(
        [this] {
            refreshStatus();
            refreshVolume();
            refreshNowPlaying();
            const bool detached = m_model.audioVisualizerIsDetached.get();
            // While the visualizer is detached, the canvas here is hidden and the controls around
            // it stay.
            m_canvas->setVisible(!detached);
            QColor tint = m_palette.appKitInk;
            tint.setAlphaF(0.56F);
            AppModel& model = m_model;
            m_expand->update(detached ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                      : QStringLiteral("arrow.up.left.and.arrow.down.right"),
                detached ? localized("Close expanded visualizer") : localized("Expand and resize visualizer"), tint,
                [&model, detached] {
                    if (detached) {
                        model.collapseModule(DesktopModule::audioVisualizer);
                    } else {
                        model.expandModule(DesktopModule::audioVisualizer);
                    }
                });
            // The setters on the pickers do not call `onSelect`, so writing the model's values
            // into them cannot loop back into the model.
            m_colorPicker->setSelection(m_model.audioVisualizerColorMode.get());
            m_colorPicker->setThemeColor(m_model.halvaneThemeColor.get().color());
            m_presetPicker->setSelection(m_model.audioVisualizerPreset.get());
        },
        [this] { scheduleRefresh(); });
}

// Maps the service's state to a button with an action, a plain label or the spinner. The cases
// fill at most one of the two texts, and an empty text hides its widget.
void DesktopAudioVisualizerModule::refreshStatus()
{
    using Kind = SystemAudioVisualizerState::Kind;
    const Kind kind = m_visualizer.state.get().kind;
    QString button;
    QString label;
    QString tooltip;
    QColor labelColor = ink(0.58);
    AppModel& model = m_model;
    SystemAudioVisualizerService& visualizer = m_visualizer;
    // Cleared first, so that a state without a button does not keep the previous state's action.
    m_statusAction = nullptr;
    // Captures the model and not this widget, and the handle is not added to `m_liveTasks`: hiding
    // the module does not cancel a start the user asked for.
    const auto startTask = [&model] {
        TaskHandle::start(
            [&model](CancellationToken) -> QCoro::Task<> { co_await model.startSystemAudioVisualizer(); });
    };
    switch (kind) {
    case Kind::idle:
        // Idle during a voice conversation is shown as a pause, with no button, so capture cannot
        // be started from here until the conversation ends.
        if (m_model.xAIRealtimeVoice().isConversationRunning()) {
            label = audioVisualizerSymbolGlyph(QStringLiteral("pause.circle.fill")) + QLatin1Char(' ')
                + localized("PAUSED");
            labelColor = ink(0.42);
            tooltip = localized("Paused because AI Chat Voice Mode has priority. System Audio will resume "
                                "automatically when Voice Mode ends.");
            m_statusLabel->setAccessibleName(localized("System Audio paused"));
            m_statusLabel->setAccessibleDescription(localized(
                "AI Chat Voice Mode has priority. System Audio will resume automatically when Voice Mode ends."));
        } else {
            button = localized("START");
            m_statusAction = startTask;
        }
        break;
    // Both texts stay empty, which leaves the spinner alone in the header.
    case Kind::requestingPermission:
        break;
    case Kind::capturing:
        // While the recorder is recording system audio, a label takes the place of STOP, so the
        // shared capture cannot be ended from this button.
        if (m_model.audioRecorder().state.peek().kind == AudioRecorderState::Kind::recording
            && m_model.audioRecorder().capturesSystemAudio.peek()) {
            label = localized("REC");
            labelColor = QColor::fromRgbF(1.0F, 0.56F, 0.58F);
            tooltip = localized("System audio is shared with Audio Recorder");
        } else {
            button = localized("STOP");
            m_statusAction = [&visualizer] {
                TaskHandle::start([&visualizer](CancellationToken) -> QCoro::Task<> { co_await visualizer.stop(); });
            };
        }
        break;
    case Kind::permissionDenied:
        button = localized("ALLOW");
        tooltip = localized("Open System Audio Recording settings");
        m_statusAction = [] { SystemAudioVisualizerService::openScreenCapturePrivacySettings(); };
        break;
    case Kind::failed:
        button = localized("RETRY");
        m_statusAction = startTask;
        break;
    }
    m_statusButton->setText(button);
    m_statusButton->setToolTip(button.isEmpty() ? QString() : tooltip);
    m_statusButton->setVisible(!button.isEmpty());
    m_statusLabel->setText(label);
    m_statusLabel->setToolTip(tooltip);
    m_statusLabel->setStyleSheet(colorStyle(labelColor));
    m_statusLabel->setVisible(!label.isEmpty());
    m_spinner->setVisible(kind == Kind::requestingPermission);
}

void DesktopAudioVisualizerModule::refreshVolume()
{
    const std::optional<double> volume = m_visualizer.outputVolume.volume.get();
    const bool settable = m_visualizer.outputVolume.canSetVolume.get();
    // Without a volume the whole control goes, icon and slider together; the slider keeps its last
    // position unseen.
    m_volume->setVisible(volume.has_value());
    if (!volume) {
        m_volumeSymbol.clear();
        return;
    }
    const double v = *volume;
    // The lower bounds belong to the louder symbol: 0.34 already shows two waves and 0.67 three.
    // Up to 0.001 counts as silent.
    m_volumeSymbol = v <= 0.001 ? QStringLiteral("speaker.slash.fill")
        : v < 0.34              ? QStringLiteral("speaker.wave.1.fill")
        : v < 0.67              ? QStringLiteral("speaker.wave.2.fill")
                                : QStringLiteral("speaker.wave.3.fill");
    m_volumeIcon->setText(audioVisualizerSymbolGlyph(m_volumeSymbol));
    // Tells the slider's handler that the coming change is not the user's.
    m_updatingSlider = true;
    // 0.7564 becomes 756. The clamp keeps a volume outside 0 to 1 within the slider's range.
    m_volumeSlider->setValue(static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 1000)));
    m_updatingSlider = false;
    // A volume that cannot be set is still shown, on a disabled slider.
    m_volumeSlider->setEnabled(settable);
    // The value before clamping and rounding, which the slider's accessible value reads.
    m_volumeValue = v;
}

void DesktopAudioVisualizerModule::refreshNowPlaying()
{
    const auto& item = m_visualizer.nowPlaying.item.get();
    // Without an item the row is hidden and its widgets keep their old contents until the next
    // one.
    m_nowPlayingRow->setVisible(item.has_value());
    if (!item) {
        return;
    }
    m_artwork->setPixmap(artworkPixmap(item->artworkData, m_palette.ink, font(14, QFont::Medium)));
    m_title->setText(displayText(item->title, DisplayTextKind::title));
    const auto subtitle = item->subtitle();
    m_subtitle->setText(subtitle ? displayText(*subtitle, DisplayTextKind::title) : QString());
    m_subtitle->setVisible(subtitle.has_value());
    const char* help = QT_TRANSLATE_NOOP("AudioVisualizer", "Play or pause");
    m_playPauseSymbol = QStringLiteral("playpause.fill");
    // Whether it is playing may be unknown; the combined symbol stays then. Otherwise the button
    // shows what a press will do: pause while playing, play while paused.
    if (item->isPlaying) {
        m_playPauseSymbol = *item->isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
        help = *item->isPlaying ? QT_TRANSLATE_NOOP("AudioVisualizer", "Pause")
                                : QT_TRANSLATE_NOOP("AudioVisualizer", "Play");
    }
    DesktopIconButton* playPause = m_transport[1];
    SystemNowPlayingService& nowPlaying = m_visualizer.nowPlaying;
    // The command is the toggle whichever symbol is shown, so it also fits the unknown state.
    playPause->update(m_playPauseSymbol, localized(help), ink(0.62),
        [&nowPlaying] { nowPlaying.sendCommand(togglePlayPauseCommand); });
    // Set after `update()`, so that the visualizer's own glyph is the text that stays.
    playPause->setText(audioVisualizerSymbolGlyph(m_playPauseSymbol));
    const bool canSend = nowPlaying.canSendCommands();
    for (DesktopIconButton* button : m_transport) {
        button->setEnabled(canSend);
    }
}

QString DesktopAudioVisualizerModule::statusText() const
{
    // `isHidden()` tells whether the button itself was hidden, so this also works while the module
    // or its window is not on screen, when `isVisible()` would be false.
    if (!m_statusButton->isHidden()) {
        return m_statusButton->text();
    }
    if (!m_statusLabel->isHidden()) {
        // The last word drops the pause glyph in front: the paused label gives "PAUSED", while
        // "REC" is unchanged.
        return m_statusLabel->text().section(QLatin1Char(' '), -1);
    }
    return {};
}

void DesktopAudioVisualizerModule::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event can come again without a hide that reached `hideEvent`; the filled list keeps a
    // second set of tasks from starting.
    if (!m_refreshesLiveData || !m_liveTasks.empty()) {
        return;
    }
    SystemAudioVisualizerService& visualizer = m_visualizer;
    m_liveTasks.push_back(TaskHandle::start([&visualizer](CancellationToken token) -> QCoro::Task<> {
        co_await visualizer.startIfAuthorized();
        // The module may have been hidden during the wait above, in which case monitoring must not
        // begin.
        if (!token.isCancelled()) {
            co_await visualizer.nowPlaying.monitor(token);
        }
    }));
    // A task of its own, so the volume does not wait for the capture to start.
    m_liveTasks.push_back(TaskHandle::start(
        [&visualizer](CancellationToken token) -> QCoro::Task<> { co_await visualizer.outputVolume.monitor(token); }));
}

void DesktopAudioVisualizerModule::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    for (const TaskHandle& task : m_liveTasks) {
        // Ends the monitoring only: the service's `stop()` is not called, so hiding the module
        // does not itself ask for capture to end.
        task.cancel();
    }
    // Emptied so that the next show starts new tasks.
    m_liveTasks.clear();
}

void registerAudioVisualizerCard()
{
    registerDesktopModuleContent(
        DesktopModule::audioVisualizer,
        [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            // `true` turns on the live tasks in `showEvent`. The parent owns the widget and is
            // also what the constructor uses to look for a card title row for its header.
            return new DesktopAudioVisualizerModule(
                context.model, context.model.systemAudioVisualizer(), true, context.palette, context.fontScale, parent);
        },
        // The card's own title, shorter than the module's name, leaves the row to the controls.
        DesktopModuleCardHeading{QStringLiteral("SYSTEM AUDIO"), false, QStringLiteral("waveform")});
}

} // namespace quillfen
