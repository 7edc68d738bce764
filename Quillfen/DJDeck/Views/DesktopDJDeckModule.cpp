/*
 * Builds the DJ card from a header, two track rows and a mix line, and keeps it in step with the
 * model and the two deck players. User input leaves a row through its callbacks, which the module
 * turns into calls on the player or the coordinator; nothing is written back to the widgets
 * directly. The changed values come back through refresh(), which reads them under observation
 * tracking and passes each row its player. The playback position bypasses that path: each row
 * observes it alone and updates only the playhead and the time. Loading a file is a coroutine that
 * may outlive the card, so it checks that the card still exists around the wait.
 */
#include "Quillfen/DJDeck/Views/DesktopDJDeckModule.h"
#include "Quillfen/Dashboard/Views/PaintedSymbols.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/DJDeck/DJControllerMIDI.h"
#include "Quillfen/DJDeck/DJDeckCardText.h"
#include "Quillfen/DJDeck/DJDeckCoordinator.h"
#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "Quillfen/DJDeck/Views/DJDeckViewStyle.h"
#include "Quillfen/DJDeck/Views/DJDeckWaveformView.h"
#include "Quillfen/Dashboard/Views/DesktopEllipsisLabel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Foundation/Logging.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

QUILLFEN_LOGGING_CATEGORY(lcDJDeck, "DJDeck")

namespace quillfen {

namespace {

QString text(const char* english)
{
    return QCoreApplication::translate("DJDeck", english);
}

QToolButton* plainButton(const QString& content, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(content);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    // The second rule dims a disabled button. Callers append rules of their own to this sheet, and
    // with equal selectors the later rule wins, which is how the play button gets its round
    // background.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; padding: 0; }"
                                         "QToolButton:disabled { color: %2; }")
                              .arg(styleSheetColor(color), styleSheetColor(withOpacity(color, 0.45))));
    return button;
}

// The height `label` takes for one line of its font.
int lineHeight(QLabel* label)
{
    // The label's text is swapped for a sample and put back, so the result is the same for an
    // empty label. The font must be set before this is called, or the height is that of another
    // font.
    const QString text = label->text();
    label->setText(QStringLiteral("Xg"));
    const int height = label->minimumSizeHint().height();
    label->setText(text);
    return height;
}

QLabel* textLabel(const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text keeps Qt from guessing at rich text, so a string that holds tags is shown as it
    // is written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(styleSheetColor(color)));
    return label;
}

// Style sheets are parsed again on every assignment: the card refreshes with the playhead, so only a
// changed one is set.
void setStyleSheetIfChanged(QWidget* widget, const QString& style)
{
    if (widget->styleSheet() != style)
        widget->setStyleSheet(style);
}

// A filter switch: its letters in a small rounded box, in the theme colour while on.
void styleFilter(QToolButton* button, bool on, const QColor& theme, const QColor& ink)
{
    const QColor foreground = on ? theme : withOpacity(ink, 0.42);
    const QColor background = on ? withOpacity(theme, 0.16) : withOpacity(ink, 0.055);
    setStyleSheetIfChanged(button,
        QStringLiteral("QToolButton { border: none; border-radius: 5px; background: %1; color: %2; "
                       "padding: 0; } QToolButton:disabled { color: %3; }")
            .arg(styleSheetColor(background), styleSheetColor(foreground),
                styleSheetColor(withOpacity(foreground, 0.5))));
    // The switch shows its state by colour alone, so it is also given in words to assistive
    // technology.
    button->setAccessibleDescription(on ? text("On") : text("Off"));
}

std::vector<std::string> locationsOf(const QMimeData& data)
{
    std::vector<std::string> locations;
    // The URLs keep their percent-encoding, so a space in a file name travels on as %20. The order
    // of the drop is kept, which matters because dropFiles() takes the first audio file.
    for (const QUrl& url : data.urls())
        locations.push_back(url.toString(QUrl::FullyEncoded).toStdString());
    return locations;
}

} // namespace

// Finds the largest size, going down in quarter points from the label's own font, at which the
// wrapped text fits. From 6.5 points it tries at most seven sizes, 6.5 to 5. When none fits, the
// last one tried is returned and the text may be cut off; a font that starts below 5 is returned
// unchanged.
QFont DJNoticeLabel::fittedFont() const
{
    const QRect area = contentsRect();
    QFont fitted = font();
    for (double size = fitted.pointSizeF(); size >= 5; size -= 0.25) {
        fitted.setPointSizeF(size);
        const QRect needed = QFontMetrics(fitted).boundingRect(area, Qt::TextWordWrap, text());
        if (needed.height() <= area.height() && needed.width() <= area.width())
            break;
    }
    return fitted;
}

void DJNoticeLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fitted anew at each paint, so the size follows a changed text or a resized label without any
    // cached state.
    painter.setFont(fittedFont());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
}

void DJNoticeLabel::mousePressEvent(QMouseEvent* event)
{
    if (onClick)
        onClick();
    // Accepting the press keeps it from travelling on to the row behind the label.
    event->accept();
}

// Creates the widgets that stay for the row's lifetime; showPlayer() fills in what changes. The
// callbacks are still empty here. Each connection tests its callback when the signal arrives, so
// the owner can assign them after construction and an unassigned one does nothing.
DJDeckTrackRow::DJDeckTrackRow(
    DJDeckSlot slot, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_slot(slot)
    , m_palette(palette)
    , m_fontScale(fontScale)
{
    const bool track1 = slot == DJDeckSlot::primary;
    setObjectName(track1 ? QStringLiteral("djTrack1Row") : QStringLiteral("djTrack2Row"));
    setAcceptDrops(true);
    setToolTip(text("Drop an MP3 or other audio file onto this track"));
    setAttribute(Qt::WA_TranslucentBackground);
    const double s = fontScale;
    const QColor ink = palette.ink;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(4);

    // The title shares its line with the buttons; the tempo readout under it runs under them too, so
    // that a matched tempo shows whole on the card.
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto* head = new QHBoxLayout;
    head->setSpacing(3);
    // Also used as the indent of the tempo line below, so that the tempo starts under the title
    // and not under the track name.
    const int nameWidth = static_cast<int>(std::lround(50 * s));
    auto* name = textLabel(djFont(7, s, QFont::Bold, 0.55), withOpacity(ink, 0.42), this);
    name->setText(track1 ? text("TRACK 1") : text("TRACK 2"));
    name->setFixedWidth(nameWidth);
    head->addWidget(name);
    // A long title ends in "…" before the buttons beside it.
    m_title = new DesktopEllipsisLabel(this);
    m_title->setFont(djFont(10, s, QFont::DemiBold));
    m_title->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(styleSheetColor(withOpacity(ink, 0.8))));
    m_title->setObjectName(QStringLiteral("djTrackTitle"));
    m_title->setMinimumWidth(10);
    // One line, as tall with a title as without one.
    m_title->setFixedHeight(lineHeight(m_title));
    head->addWidget(m_title, 1);
    m_load = plainButton(QString(), djFont(7, s, QFont::Bold), withOpacity(ink, 0.52), this);
    m_load->setObjectName(QStringLiteral("djLoadButton"));
    connect(m_load, &QToolButton::clicked, this, [this] {
        if (onLoad)
            onLoad();
    });
    head->addWidget(m_load);
    // Takes the address of the callback member, not its value, because the member is assigned only
    // after the constructor has run. The address stays valid as long as the connection, since both
    // belong to this row.
    const auto filter = [this, s](const QString& letters, const QString& help, std::function<void()>* action) {
        auto* button = new QToolButton(this);
        button->setText(letters);
        button->setFont(djFont(6.5, s, QFont::Bold, 0.25));
        // At scale 1.5 the box is 30 by 26 pixels, 25.5 being rounded up.
        button->setFixedSize(static_cast<int>(std::lround(20 * s)), static_cast<int>(std::lround(17 * s)));
        button->setToolTip(help);
        button->setAccessibleName(help);
        connect(button, &QToolButton::clicked, this, [action] {
            if (*action)
                (*action)();
        });
        return button;
    };
    m_highPass = filter(QStringLiteral("HP"), text("High-pass filter"), &onHighPass);
    m_lowPass = filter(QStringLiteral("LP"), text("Low-pass filter"), &onLowPass);
    head->addWidget(m_highPass);
    head->addWidget(m_lowPass);
    m_play = plainButton(QString(), djFont(8, s, QFont::DemiBold), ink, this);
    m_play->setObjectName(QStringLiteral("djPlayButton"));
    m_play->setFixedSize(22, 22);
    m_play->setStyleSheet(m_play->styleSheet()
        + QStringLiteral("QToolButton { border-radius: 11px; background: %1; }")
              .arg(styleSheetColor(withOpacity(ink, 0.08))));
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (onPlay)
            onPlay();
    });
    head->addWidget(m_play);
    // Only Track 2 can be dragged, so only its row has a handle; showPlayer() therefore tests
    // m_handle before using it.
    if (!track1) {
        m_handle = plainButton(
            djSymbol(QStringLiteral("line.3.horizontal")), djFont(8, s, QFont::DemiBold), withOpacity(ink, 0.42), this);
        m_handle->setObjectName(QStringLiteral("djTrack2Handle"));
        m_handle->setFixedSize(18, 22);
        m_handle->setToolTip(text("Drag Track 2 onto Track 1"));
        m_handle->setAccessibleName(text("Drag Track 2 onto Track 1"));
        m_handle->setCursor(Qt::OpenHandCursor);
        // The button would handle its own mouse moves, so the row watches them through
        // eventFilter() and starts the drag there.
        m_handle->installEventFilter(this);
        head->addWidget(m_handle);
    }
    titles->addLayout(head);
    auto* tempoLine = new QHBoxLayout;
    tempoLine->setSpacing(3);
    tempoLine->addSpacing(nameWidth);
    m_tempo = textLabel(djFont(6.5, s, QFont::Bold, 0.35), withOpacity(ink, 0.36), this);
    m_tempo->setObjectName(QStringLiteral("djTrackTempo"));
    // The line keeps its height without a tempo, so that the card is as tall in every state.
    QSizePolicy keep = m_tempo->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_tempo->setSizePolicy(keep);
    m_tempo->setFixedHeight(lineHeight(m_tempo));
    tempoLine->addWidget(m_tempo, 1);
    titles->addLayout(tempoLine);
    column->addLayout(titles);

    auto* position = new QHBoxLayout;
    position->setSpacing(4);
    m_waveform = new DJDeckWaveformView(this);
    m_waveform->setFixedHeight(18);
    m_waveform->onSeek = [this](double seconds) {
        if (onSeek)
            onSeek(seconds);
    };
    position->addWidget(m_waveform, 1);
    m_time = textLabel(djFont(7, s, QFont::Medium), withOpacity(ink, 0.42), this);
    m_time->setObjectName(QStringLiteral("djTrackTime"));
    // The fixed width keeps the waveform beside it from changing size as the digits change.
    m_time->setFixedWidth(static_cast<int>(std::lround(68 * s)));
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    position->addWidget(m_time);
    // In the place of the waveform and the time, under the tempo: why the last file offered to this
    // track was refused (the track it had stays loaded), whole, until a track loads or a click puts it
    // away.
    m_error = new DJNoticeLabel(this);
    m_error->setObjectName(QStringLiteral("djTrackError"));
    m_error->setFont(djFont(6.5, s, QFont::Bold, 0.2));
    // Reads back the fixed 18 pixels set above, so the row keeps its height when the notice takes
    // the waveform's place.
    m_error->setFixedHeight(m_waveform->maximumHeight());
    m_error->setCursor(Qt::PointingHandCursor);
    m_error->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                               .arg(styleSheetColor(withOpacity(QColor(255, 159, 10), 0.95))));
    m_error->setVisible(false);
    m_error->onClick = [this] {
        if (onDismissError)
            onDismissError();
    };
    position->addWidget(m_error, 1);
    column->addLayout(position);
}

// Brings the whole row in line with `player`. It runs inside the module's tracked refresh, so the
// values read with get() are the ones whose later change causes another refresh, while peek() adds
// no such link. bpmText is taken by value because it is cleared here during a load.
void DJDeckTrackRow::showPlayer(DJDeckPlayer& player, std::optional<std::string> bpmText, const QColor& theme)
{
    m_theme = theme;
    const bool loaded = player.hasTrack();
    const QColor ink = m_palette.ink;
    const std::optional<std::string>& title = player.trackTitle.get();
    // A loaded file without a title shows the same words as an empty deck, while the colour below
    // depends on `loaded` alone.
    m_title->setText(loaded && title ? displayText(*title, DisplayTextKind::title) : text("No track loaded"));
    setStyleSheetIfChanged(m_title,
        QStringLiteral("color: %1; background: transparent;")
            .arg(styleSheetColor(withOpacity(ink, loaded ? 0.8 : 0.4))));
    const std::optional<std::string>& error = player.errorMessage.get();
    m_error->setText(error ? displayText(*error) : QString());
    m_error->setToolTip(displayTextForAutoFormat(m_error->text()));
    // An earlier message stays set while a new file loads but is hidden, so the waveform and the
    // time are back during the load.
    const bool showsError = error && !player.isLoading.get();
    m_error->setVisible(showsError);
    m_waveform->setVisible(!showsError);
    m_time->setVisible(!showsError);
    // The tempo label has three states: a load shows its own text and discards the tempo, a known
    // tempo is shown, and otherwise the label is cleared and hidden. The reset matters, because
    // the assignment further down would otherwise overwrite the loading text.
    if (player.isLoading.peek()) {
        m_tempo->setVisible(true);
        m_tempo->setText(text("LOADING\u2026"));
        bpmText.reset();
    } else {
        m_tempo->setVisible(bpmText.has_value());
    }
    if (bpmText)
        m_tempo->setText(QString::fromStdString(*bpmText));
    else if (!player.isLoading.peek())
        m_tempo->clear();
    m_load->setText(loaded ? text("REPLACE") : text("LOAD"));
    styleFilter(m_highPass, player.highPassFilterEnabled.get(), theme, ink);
    styleFilter(m_lowPass, player.lowPassFilterEnabled.get(), theme, ink);
    // Filters, play and the waveform work only with a track; the load button stays enabled, since
    // it is the way to get one.
    m_highPass->setEnabled(loaded);
    m_lowPass->setEnabled(loaded);
    const bool playing = player.isPlaying.get();
    // Painted, whatever fonts the machine has.
    const int symbolSize = static_cast<int>(std::lround(10 * m_fontScale));
    m_play->setIcon(
        paintedSymbolIcon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), ink, symbolSize));
    m_play->setIconSize(QSize(symbolSize, symbolSize));
    m_play->setAccessibleName(playing ? text("Pause") : text("Play"));
    m_play->setEnabled(loaded);
    if (m_handle != nullptr)
        m_handle->setVisible(loaded);
    const double duration = player.duration.get();
    const DJDeckTrackAnalysis& analysis = player.trackAnalysis.get();
    if (m_shownDuration != duration || !loaded) {
        m_waveform->setTrack(analysis.waveformPeaks, analysis.snareTimes, duration);
        m_shownDuration = duration;
    }
    m_waveform->setColors(theme, ink);
    m_waveform->setEnabled(loaded);
    // The position moves many times a second while the deck plays: it is followed on its own, moving the
    // playhead and the time readout only, never remaking the rest of the card.
    if (m_positionPlayer != &player) {
        // A row can be handed the other player when the decks exchange roles. The new watch then
        // replaces the old one, so the row no longer follows the deck it has given up.
        m_positionPlayer = &player;
        m_positionWatch = player.currentTime.observe([this] { showPosition(); });
    }
    // The watch reports later changes only, so the present position, and a duration that may be
    // new, are shown here directly.
    showPosition();
    update();
}

void DJDeckTrackRow::showPosition()
{
    if (!m_positionPlayer)
        return;
    // peek() is needed because refresh() reaches this method inside its tracked block: a get()
    // would tie the whole card to the position and rebuild it at every step of playback.
    const double now = m_positionPlayer->currentTime.peek();
    m_waveform->setCurrentTime(now);
    const QString time
        = QString::fromStdString(djDeckTimeText(now) + " / " + djDeckTimeText(m_positionPlayer->duration.peek()));
    // The position changes far more often than its text, so most calls leave the label alone and
    // cause no layout work.
    if (m_time->text() != time)
        m_time->setText(time);
}

// Passes on the first audio file and ignores the rest. False, for a drop without an audio file or
// without a handler, makes dropEvent() refuse the drop.
bool DJDeckTrackRow::dropFiles(const std::vector<std::string>& locations)
{
    const std::optional<std::string> file = djFirstAudioFile(locations);
    return file && onDropFile && onDropFile(*file);
}

bool DJDeckTrackRow::dropStrings(const QStringList& strings)
{
    // Only Track 1 takes the other track, and only for the exact payload that the handle's drag
    // carries; other dropped text is refused here.
    if (m_slot != DJDeckSlot::primary || !strings.contains(QString::fromLatin1(djTrack2DragPayload)))
        return false;
    return onDropTrack2 && onDropTrack2();
}

void DJDeckTrackRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset is half the 1.5 px outline, so the outline lies wholly inside the widget and is
    // not clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 9, 9);
    const bool target = isDropTarget();
    painter.fillPath(shape, withOpacity(m_palette.ink, target ? 0.14 : 0.045));
    if (target)
        painter.strokePath(shape, QPen(withOpacity(m_theme, 0.75), 1.5));
}

void DJDeckTrackRow::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    // Files are tested first because a file drag may carry text as well. Text is admitted here
    // whatever it says; dropStrings() compares it with the payload when it is dropped.
    if (mime->hasUrls()) {
        m_fileHover = true;
        event->acceptProposedAction();
    } else if (mime->hasText() && m_slot == DJDeckSlot::primary) {
        m_trackHover = true;
        event->acceptProposedAction();
    }
    update();
}

void DJDeckTrackRow::dragLeaveEvent(QDragLeaveEvent*)
{
    m_fileHover = false;
    m_trackHover = false;
    update();
}

void DJDeckTrackRow::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight has to be cleared here, whether or
    // not the drop is then accepted.
    m_fileHover = false;
    m_trackHover = false;
    update();
    const QMimeData* mime = event->mimeData();
    // The same order as on entry: a drag with URLs is treated as files and its text is not looked
    // at.
    const bool accepted = mime->hasUrls() ? dropFiles(locationsOf(*mime)) : dropStrings({mime->text()});
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

bool DJDeckTrackRow::eventFilter(QObject* watched, QEvent* event)
{
    // The drag begins at the first move with the left button held, with no minimum distance. Other
    // events of the handle go to the base class and on to the button.
    if (watched == m_handle && event->type() == QEvent::MouseMove
        && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
        auto* drag = new QDrag(m_handle);
        auto* mime = new QMimeData;
        mime->setText(QString::fromLatin1(djTrack2DragPayload));
        // The drag takes ownership of the MIME data, and Qt disposes of the drag object itself
        // after it has run.
        drag->setMimeData(mime);
        QPixmap preview(160, 28);
        preview.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is handed to the drag; a pixmap
            // should not be copied while it is still being painted on.
            QPainter painter(&preview);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(withOpacity(m_palette.surface, 0.85));
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(QRectF(preview.rect()), 14, 14);
            painter.setPen(m_palette.ink);
            painter.setFont(djFont(11, m_fontScale, QFont::DemiBold));
            // The placeholder is recognised by comparing it with the same translated words that
            // showPlayer() sets, so both places must use the same string.
            const QString title = m_title->text() == text("No track loaded") ? text("TRACK 2") : m_title->text();
            painter.drawText(QRectF(preview.rect()).adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
                djSymbol(QStringLiteral("arrow.up.left")) + QLatin1Char(' ') + title);
        }
        drag->setPixmap(preview);
        // exec() returns only when the drag is over, so a drop on Track 1, with its callback, has
        // already been handled by the next line.
        drag->exec(Qt::CopyAction);
        // True keeps the move from the button, which would otherwise treat it as part of a press.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

DesktopDJDeckModule::DesktopDJDeckModule(
    AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_decks(model.djCoordinator())
    , m_palette(palette)
    , m_fontScale(fontScale)
{
    setObjectName(QStringLiteral("djDeckCard"));
    setAccessibleName(text("DJ Deck"));
    // As tall as the rows: under the card's title row, which holds the header, they fit the card's
    // height whatever the fonts are.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A member rather than a direct call, so the dialog can be replaced by another source of
    // paths. A cancelled dialog gives an empty path, which becomes nullopt and loads nothing.
    chooseAudioFile = [this]() -> std::optional<std::string> {
        const QString path = QFileDialog::getOpenFileName(this, text("Choose an audio file"), QString(),
            text("Audio files (*.mp3 *.wav *.flac *.ogg *.oga *.opus *.m4a *.aac *.aif *.aiff *.wma);;All files (*)"));
        if (path.isEmpty())
            return std::nullopt;
        return path.toStdString();
    };
    const double s = fontScale;
    const QColor ink = palette.ink;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    column->setAlignment(Qt::AlignTop);

    // The dashboard's title row names the module and holds the header's controls.
    auto* headerRow = new QWidget(this);
    headerRow->setObjectName(QStringLiteral("djDeckHeader"));
    auto* header = new QHBoxLayout(headerRow);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(7);
    header->addStretch(1);
    m_midi = plainButton(text("MIDI"), djFont(8, s, QFont::DemiBold), withOpacity(ink, 0.58), headerRow);
    m_midi->setObjectName(QStringLiteral("djMIDIMenu"));
    // The header fits the card's title row (20 points) at every font size.
    m_midi->setMaximumHeight(20);
    m_midi->setToolTip(text("DJ MIDI controller"));
    m_midi->setPopupMode(QToolButton::InstantPopup);
    m_midi->setStyleSheet(
        m_midi->styleSheet() + QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(m_midi);
    // The menu is rebuilt each time it opens, so the controller's state and the fader values are
    // read at that moment with peek() and need no observer.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        DJControllerMIDI& controller = m_model.djControllerMIDI();
        QAction* toggle = menu->addAction(text("Vestax VCI-300 / MkII"));
        toggle->setCheckable(true);
        // Checked before the signal is connected, so showing the current state does not call
        // setEnabled() on the controller.
        toggle->setChecked(controller.isEnabled());
        connect(toggle, &QAction::toggled, this, [this](bool on) { m_model.djControllerMIDI().setEnabled(on); });
        const std::string status = djMIDIControllerStatus(
            controller.sourceNames.peek(), controller.isEnabled(), controller.midiAvailable.peek());
        // The disabled entries serve as lines of information and cannot be chosen.
        menu->addAction(text(status.c_str()))->setEnabled(false);
        menu->addAction(text("Play, cue to start, faders, tempo and jog wheels"))->setEnabled(false);
        menu->addAction(text("LED feedback, EQ, loops and headphone cue are not mapped"))->setEnabled(false);
        menu->addSeparator();
        QAction* reset = menu->addAction(text("Reset channel faders"));
        // Offered as soon as either fader is away from full: {1.0, 0.8} enables it, {1.0, 1.0}
        // does not.
        reset->setEnabled(m_model.djChannelVolumes.peek() != std::vector<double>{1.0, 1.0});
        connect(reset, &QAction::triggered, this, [this] {
            m_decks.setDJChannelVolume(0, 1);
            m_decks.setDJChannelVolume(1, 1);
        });
    });
    m_midi->setMenu(menu);
    header->addWidget(m_midi);
    m_expand = plainButton(QString(), djFont(10, s, QFont::DemiBold), withOpacity(ink, 0.58), headerRow);
    m_expand->setObjectName(QStringLiteral("djExpandButton"));
    m_expand->setMaximumHeight(20);
    m_expand->setToolTip(text("Open the virtual record"));
    m_expand->setAccessibleName(text("Open the virtual record"));
    connect(m_expand, &QToolButton::clicked, this, [this] { toggleExpanded(); });
    header->addWidget(m_expand);
    m_header = headerRow;
    // When the card has no title row to offer, the header becomes the first line of this column.
    // Otherwise it lives in another widget, which the destructor has to take into account.
    if (!placeInCardTitleRow(parent, headerRow))
        column->addWidget(headerRow);

    // The callbacks capture the slot, not a player, and call player(slot) at each use. The decks
    // can exchange roles, and a captured player would leave a row's buttons working on the deck
    // shown in the other row.
    for (const DJDeckSlot slot : {DJDeckSlot::primary, DJDeckSlot::scratch}) {
        auto* row = new DJDeckTrackRow(slot, palette, fontScale, this);
        row->onLoad = [this, slot] {
            const std::optional<std::string> chosen = chooseAudioFile ? chooseAudioFile() : std::nullopt;
            if (chosen)
                (void)loadTrack(*chosen, slot, "selected");
        };
        row->onDropFile = [this, slot](const std::string& location) {
            (void)loadTrack(location, slot, "dropped");
            // The drop is accepted as soon as the load has been started; whether the file can be
            // played is known only later, when the coroutine resumes.
            return true;
        };
        row->onDropTrack2 = [this] { return m_decks.advanceDJDecks(); };
        row->onHighPass = [this, slot] {
            DJDeckPlayer& deck = player(slot);
            // The high-pass filter is set by amount, so the switch goes to 0 when it is on and to
            // 1 when it is off.
            deck.setHighPassFilterAmount(deck.highPassFilterEnabled.peek() ? 0 : 1);
        };
        row->onLowPass = [this, slot] { player(slot).toggleLowPassFilter(); };
        row->onPlay = [this, slot] { player(slot).togglePlayback(); };
        row->onSeek = [this, slot](double seconds) { player(slot).seek(seconds); };
        // Clearing the player's message is enough: showPlayer() reads it with get(), so the change
        // triggers a refresh that brings the waveform back.
        row->onDismissError = [this, slot] { player(slot).errorMessage.set(std::nullopt); };
        (slot == DJDeckSlot::primary ? m_primary : m_scratch) = row;
        column->addWidget(row);
    }

    auto* mix = new QHBoxLayout;
    mix->setSpacing(6);
    const QFont mixFont = djFont(7, s, QFont::Bold, 0.45);
    m_mixSymbol = textLabel(mixFont, withOpacity(ink, 0.4), this);
    mix->addWidget(m_mixSymbol);
    m_mixText = textLabel(mixFont, withOpacity(ink, 0.4), this);
    m_mixText->setObjectName(QStringLiteral("djMixStatus"));
    mix->addWidget(m_mixText);
    mix->addStretch(1);
    m_mixButton = plainButton(QString(), mixFont, withOpacity(ink, 0.4), this);
    m_mixButton->setObjectName(QStringLiteral("djMixButton"));
    m_mixButton->setToolTip(text("BPM-match, align snares, filter, and crossfade"));
    connect(m_mixButton, &QToolButton::clicked, this, [this] { toggleMix(); });
    mix->addWidget(m_mixButton);
    column->addLayout(mix);
    // Has to come last, because it writes to the widgets created above; it also starts the
    // observation that drives later refreshes.
    refresh();
}

// A header inside this widget is deleted by Qt with the other children, so it is deleted by hand
// only when it has another parent.
DesktopDJDeckModule::~DesktopDJDeckModule()
{
    // The title row's header belongs to the card; it goes with the content whose controls it holds.
    if (m_header && m_header->parent() != this)
        delete m_header;
}

// Asks the coordinator on every call, so the answer follows the current roles; do not keep the
// reference across a change of roles.
DJDeckPlayer& DesktopDJDeckModule::player(DJDeckSlot slot) const
{
    return slot == DJDeckSlot::primary ? m_decks.track1Deck() : m_decks.track2Deck();
}

// Loads a file into the deck that holds `slot` when the task runs, after stopping any AI mix. The
// location is copied into the coroutine, but `source` is captured as a pointer and must stay valid
// until the load ends; the callers here pass string literals.
TaskHandle DesktopDJDeckModule::loadTrack(const std::string& location, DJDeckSlot slot, const char* source)
{
    m_decks.stopDJAIMix();
    QPointer<DesktopDJDeckModule> self(this);
    return TaskHandle::start([self, location, slot, source](CancellationToken) -> QCoro::Task<> {
        if (!self)
            co_return;
        // The card can be destroyed during this wait, so `self` is tested again before anything is
        // touched. The result comes first in doubt only after that test.
        const auto loaded = co_await self->player(slot).load(location);
        if (!self)
            co_return;
        // On failure the tempo match and the crossfader are left alone; the AI mix stopped above
        // is not started again.
        if (!loaded) {
            qCCritical(lcDJDeck, "Audio file load failed: %s", loaded.error().c_str());
            co_return;
        }
        // After a success, earlier load errors on the decks are cleared, then the tempo is matched
        // with the new track in place. The crossfader is set to the position the model already
        // holds, so a load does not move it.
        self->m_decks.clearLoadErrors();
        self->m_decks.matchDJDeckTempo();
        self->m_decks.setDJCrossfader(self->m_model.djCrossfaderPosition.peek());
        qCInfo(lcDJDeck, "Loaded %s audio file", source);
    });
}

void DesktopDJDeckModule::toggleMix()
{
    // One button serves both ways: it cancels a running mix and otherwise starts one, which
    // matches the label that refresh() gives it.
    if (m_model.djAIMixState.peek().isRunning()) {
        m_decks.stopDJAIMix();
        return;
    }
    (void)m_decks.startDJAIMix(false, 16);
}

void DesktopDJDeckModule::toggleExpanded()
{
    if (m_model.djDeckIsExpanded.peek()) {
        m_model.collapseModule(DesktopModule::djDeck);
        return;
    }
    m_model.expandModule(DesktopModule::djDeck);
    m_model.djDeckIsExpanded.set(true);
}

void DesktopDJDeckModule::refresh()
{
    // Cleared before the values are read, so a change that arrives after this pass can queue the
    // next one.
    m_refreshQueued = false;
    // The first function runs at once and registers what it reads with get(); the second runs when
    // one of those values changes. Each refresh replaces m_tracking, so the set of watched values
    // is that of the latest pass.
    m_tracking = withObservationTracking(
        [this] {
            // The result is not used: the read makes a change of roles refresh the card, since
            // player() below may then return the other deck for each slot.
            m_model.djDeckRoleAssignment.get();
            const QColor theme = djThemeColor(m_model);
            // djThemeColor() only peeks at the colour, so this read is what makes the card follow
            // a change of theme.
            m_model.halvaneThemeColor.get();
            DJDeckPlayer& one = player(DJDeckSlot::primary);
            DJDeckPlayer& two = player(DJDeckSlot::scratch);
            const bool bothHaveTempo = one.detectedBPM.get().has_value() && two.detectedBPM.get().has_value();
            // Read for the observation alone: a changed rate must rebuild the tempo texts made
            // below.
            one.playbackRate.get();
            two.playbackRate.get();
            one.isLoading.get();
            two.isLoading.get();
            m_primary->showPlayer(one, djDeckBPMText(one, false, bothHaveTempo), theme);
            m_scratch->showPlayer(two, djDeckBPMText(two, true, bothHaveTempo), theme);
            const bool expanded = m_model.djDeckIsExpanded.get();
            m_expand->setText(djSymbol(expanded ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                                : QStringLiteral("arrow.up.left.and.arrow.down.right")));
            // One loaded track is enough to open the record, whereas starting a mix below needs
            // both.
            m_expand->setEnabled(one.hasTrack() || two.hasTrack());
            const DJAIMixState& state = m_model.djAIMixState.get();
            const bool busy = state.isRunning();
            m_mixSymbol->setText(djSymbol(busy ? QStringLiteral("waveform.path.ecg") : QStringLiteral("sparkles")));
            m_mixText->setText(busy ? QString::fromStdString(state.statusText()).toUpper() : text("SNARE-SYNC AI MIX"));
            m_mixButton->setText(busy ? text("CANCEL") : text("AI MIX"));
            // While a mix runs the button stays enabled whatever the decks hold, so that it can be
            // cancelled.
            m_mixButton->setEnabled(busy || (one.hasTrack() && two.hasTrack()));
            m_model.djChannelVolumes.get();
        },
        [this] {
            if (!m_refreshQueued) {
                m_refreshQueued = true;
                // Waiting for the event loop gathers several changes into one refresh: a load that
                // alters title, duration and tempo in one go repaints the card once. With `this`
                // as the timer's context, the call is dropped if the card is destroyed first.
                QTimer::singleShot(0, this, [this] { refresh(); });
            }
        });
}

// Makes the card known to the dashboard under the DJ deck module. The factory captures nothing and
// takes the model, palette and font scale from the context, so each call builds an independent
// card; the parent it passes on is where the constructor looks for a title row.
void registerDJDeckCards()
{
    registerDesktopModuleContent(
        DesktopModule::djDeck,
        [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            return new DesktopDJDeckModule(context.model, context.palette, context.fontScale, parent);
        },
        DesktopModuleCardHeading{std::nullopt, false, QStringLiteral("record.circle")});
}

} // namespace quillfen
