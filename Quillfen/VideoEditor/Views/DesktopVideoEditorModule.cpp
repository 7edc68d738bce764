/*
 * Shows the media editor as a dashboard card: a drop area while the project is empty, otherwise a
 * summary with play button, ruler, slider and track strips. The widgets are built once and then
 * follow the model. Most model changes go through scheduleRefresh(), which gathers them into one
 * later refresh(), while playhead changes go straight to updatePosition(). User input runs the
 * other way: buttons, slider and drops call the editor or the app model, and the card shows the
 * outcome when the observed values change.
 */
#include "Quillfen/VideoEditor/Views/DesktopVideoEditorModule.h"
#include "Quillfen/Dashboard/Views/DesktopModuleCardParts.h"
#include "Quillfen/Foundation/Formatting.h"

#include "Quillfen/AIChatWindow/Views/FileManagerReveal.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ClipEditor/Views/AudioClipEditorViewSupport.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/PaintedSymbols.h"
#include "Quillfen/VideoEditor/VideoEditorCardText.h"
#include "Quillfen/VideoEditor/Views/VideoEditorExportFeedback.h"
#include "Quillfen/VideoEditor/Views/VideoEditorValueSlider.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewSupport.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

using clipeditorviews::ink;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps a label from reading markup in its string; QLabel would otherwise guess the
    // format.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// The empty card's drop area: a rounded well with a dashed outline.
class DropArea final : public QPushButton {
public:
    DropArea(const DesktopDashboardPalette& palette, QWidget* parent)
        : QPushButton(parent)
        , m_palette(palette)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it inside the
        // widget, where it would otherwise be half cut off at the edges.
        const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        shape.addRoundedRect(inside, 12, 12);
        painter.fillPath(shape, ink(m_palette, 0.045));
        QPen dashed(ink(m_palette, 0.12), 1);
        // Dash lengths count in pen widths, so at width 1 this is 4 pixels drawn and 4 left out.
        dashed.setDashPattern({4, 4});
        dashed.setMiterLimit(10);
        painter.setPen(dashed);
        painter.drawPath(shape);
    }

private:
    DesktopDashboardPalette m_palette;
};

// The time ruler over the slider: a tick at every step that leaves room for its label.
class TimeRuler final : public QWidget {
public:
    TimeRuler(double duration, const QColor& ink, const QFont& font, QWidget* parent)
        : QWidget(parent)
        , m_duration(duration)
        , m_ink(ink)
    {
        setFont(font);
        setFixedHeight(28);
        // The ruler is display only; presses on it pass to the widget beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setDuration(double duration)
    {
        if (duration == m_duration)
            return;
        m_duration = duration;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setClipRect(rect());
        // The floor of 0.01 s avoids a division by zero for an empty timeline.
        const double pointsPerSecond = width() / std::max(m_duration, 0.01);
        double step = 1;
        // Picks the first step whose ticks lie at least 44 pixels apart. At 300 pixels for 60 s a
        // second takes 5 pixels: steps of 1, 2 and 5 s give at most 25, so 10 s with 50 pixels is
        // chosen and the labels read 0:00, 0:10 and so on to 1:00. If no candidate is wide enough,
        // the last one, an hour, stays.
        for (const double candidate : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1800.0, 3600.0}) {
            step = candidate;
            if (candidate * pointsPerSecond >= 44)
                break;
        }
        QColor tick = m_ink;
        tick.setAlphaF(0.28);
        QColor words = m_ink;
        words.setAlphaF(0.42);
        // The small allowance keeps the last tick when the duration falls a rounding error short
        // of it.
        for (double t = 0; t <= m_duration + 1e-9 && t * pointsPerSecond <= width(); t += step) {
            const double x = t * pointsPerSecond;
            painter.setPen(tick);
            painter.drawLine(QPointF(x + 0.5, height() - 8), QPointF(x + 0.5, height()));
            painter.setPen(words);
            painter.drawText(
                QRectF(x + 3, 0, 60, height() - 8), Qt::AlignLeft | Qt::AlignBottom, qs(videoEditorDurationText(t)));
        }
    }

private:
    double m_duration;
    QColor m_ink;
};

// One strip of blocks per clip (louder clips more opaque), or an empty capsule.
class TrackBlocks final : public QWidget {
public:
    TrackBlocks(std::vector<double> volumes, const QColor& ink, QWidget* parent)
        : QWidget(parent)
        , m_volumes(std::move(volumes))
        , m_ink(ink)
    {
        setFixedHeight(15);
    }

    void setVolumes(std::vector<double> volumes)
    {
        // Refreshes also arrive for changes that leave the volumes alone; these cause no repaint.
        if (volumes == m_volumes)
            return;
        m_volumes = std::move(volumes);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_volumes.empty()) {
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
            QColor fill = m_ink;
            fill.setAlphaF(0.04);
            painter.fillPath(capsule, fill);
            return;
        }
        const double gap = 4;
        const double count = static_cast<double>(m_volumes.size());
        // The gaps are taken off first and the rest is shared equally, whatever the clips'
        // lengths: 300 pixels and 4 clips give (300 - 12) / 4 = 72, with blocks starting at 0, 76,
        // 152 and 228. The floor of 1 keeps the width positive when there are many clips.
        const double blockWidth = std::max((width() - gap * (count - 1)) / count, 1.0);
        for (std::size_t i = 0; i < m_volumes.size(); ++i) {
            QPainterPath block;
            block.addRoundedRect(QRectF(static_cast<double>(i) * (blockWidth + gap), 0, blockWidth, height()), 4, 4);
            QColor fill = m_ink;
            // A silent clip still shows at 0.08 opacity and volume 1 gives 0.16. Negative volumes
            // count as silent, and the clamp holds the result within what setAlphaF accepts.
            fill.setAlphaF(std::clamp(0.08 + 0.08 * std::max(m_volumes[i], 0.0), 0.0, 1.0));
            painter.fillPath(block, fill);
        }
    }

private:
    std::vector<double> m_volumes;
    QColor m_ink;
};

} // namespace

// Builds every widget before the observers are attached and refresh() runs, because refresh()
// writes into the header, drop area and summary without checking that they exist. The card keeps
// using the app model it is given, so the model has to outlive it.
DesktopVideoEditorModule::DesktopVideoEditorModule(
    AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_editor(model.videoEditor())
    , m_palette(palette)
    , m_fontScale(fontScale)
{
    setObjectName(QStringLiteral("videoEditorCard"));
    setAccessibleName(videoEditorText("Media Editor"));
    setAcceptDrops(true);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    // A null result means there is no dashboard title row to put the controls in. Which of the two
    // headers is used is settled here for the card's lifetime, and refresh() tests the same
    // pointer to find the title and to decide on the height.
    m_titleRowControls = makeCardTitleRowControls(parent, videoEditorText("MEDIA EDITOR"));
    if (m_titleRowControls) {
        m_layout->setContentsMargins(8, 0, 8, 0);
        addHeaderControls(m_titleRowControls);
    } else {
        // Outside a dashboard card the card shows its own header and takes the height it would get there.
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(7);
        m_ownTitle = new DesktopModuleTitle(videoEditorText("MEDIA EDITOR"), std::nullopt, m_palette, m_fontScale, row);
        layout->addWidget(m_ownTitle);
        addHeaderControls(row);
        m_layout->addWidget(row);
    }
    m_dropArea = dropArea();
    m_layout->addWidget(m_dropArea);
    m_summary = timelineSummary();
    m_layout->addWidget(m_summary);
    m_layout->addStretch(1);
    // The card keeps its widgets and shows each change in them: a rebuild would take the slider from under
    // a drag and the message line's button from under a click.
    const auto follow = [this] { scheduleRefresh(); };
    for (const ObservableBase* observable : std::initializer_list<const ObservableBase*>{&m_editor.clips,
             &m_editor.isAudioMode, &m_editor.isImporting, &m_editor.isRebuilding, &m_editor.isPlaying,
             &m_editor.feedback, &m_editor.exportResultMessage, &m_editor.duration, &m_model.videoEditorIsExpanded}) {
        observable->observe(this, follow);
    }
    // The playhead touches just the time text and the slider, so it skips the full refresh.
    m_editor.currentTime.observe(this, [this] { updatePosition(); });
    // The first fill is immediate, so the card does not wait for the event loop with empty labels.
    refresh();
}

DesktopVideoEditorModule::~DesktopVideoEditorModule()
{
    // These controls sit in the title row, outside this widget's own children, so Qt's parent
    // cleanup of the card would leave them behind. With the card's own header the pointer is null
    // and the delete does nothing.
    delete m_titleRowControls.data();
}

QFont DesktopVideoEditorModule::font(double size, QFont::Weight weight, bool monospacedDigits) const
{
    return dashboardPixelFont(size, weight, m_fontScale, monospacedDigits);
}

void DesktopVideoEditorModule::scheduleRefresh()
{
    // One queued refresh covers all changes made before it runs: an import that sets the clips,
    // the duration and the importing flag in turn asks three times and refreshes once. The timer
    // has the card as its context, so it is dropped if the card is destroyed first.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void DesktopVideoEditorModule::refresh()
{
    // Cleared before anything is read, so a change that arrives during the refresh queues another
    // one instead of being lost.
    m_refreshQueued = false;
    const bool audio = m_editor.isAudioMode.peek();
    const QString symbol = audio ? QStringLiteral("waveform") : QStringLiteral("movieclapper");
    // The title row names the editor after its mode.
    if (m_titleRowControls)
        setCardTitleSymbol(m_titleRowControls->parentWidget(), symbol);
    else
        m_ownTitle->setSystemImage(symbol);
    const bool hasClips = !m_editor.clips.peek().empty();

    // The header: the spinner while importing or rebuilding, ADD with clips, expand and Dera Dovodov.
    m_busy->setVisible(m_editor.isImporting.peek() || m_editor.isRebuilding.peek());
    m_add->setVisible(hasClips);
    const bool expanded = m_model.videoEditorIsExpanded.peek();
    QColor tint = m_palette.appKitInk;
    tint.setAlphaF(0.56F);
    // The symbol and label follow the state seen now, while the handler reads the state again at
    // the click, so a click before a queued refresh still toggles from the current state.
    m_expand->update(expanded ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                              : QStringLiteral("arrow.up.left.and.arrow.down.right"),
        expanded ? videoEditorText("Close expanded media editor") : videoEditorText("Expand media editor"), tint,
        [this] {
            if (m_model.videoEditorIsExpanded.peek())
                m_model.collapseModule(DesktopModule::videoEditor);
            else
                m_model.expandModule(DesktopModule::videoEditor);
        });

    // The empty project's drop area.
    const QString dropText = audio ? videoEditorText("Drop audio files") : videoEditorText("Drop video + audio");
    m_dropArea->setAccessibleName(dropText);
    m_dropText->setText(dropText);
    m_dropArea->setVisible(!hasClips);

    // The summary of a project with clips.
    m_summary->setVisible(hasClips);
    const QLocale locale;
    const bool playing = m_editor.isPlaying.peek();
    // The symbol is painted, whatever fonts the machine has.
    m_play->setIcon(paintedSymbolIcon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
        ink(m_palette, 0.82), static_cast<int>(std::lround(10 * m_fontScale))));
    m_play->setAccessibleName(playing ? videoEditorText("Pause") : videoEditorText("Play"));
    // Playback cannot be started or paused from here while the editor rebuilds.
    m_play->setEnabled(!m_editor.isRebuilding.peek());
    // "1 clip" for one clip: English's singular, as a translation table gives it.
    m_clipCount->setText(formatCount(static_cast<std::int64_t>(m_editor.clips.peek().size()),
        videoEditorText("%1 clip"), videoEditorText("%1 clips"), locale));
    m_kinds->setText(videoEditorText("%1V · %2A")
                         .arg(locale.toString(static_cast<int>(m_editor.videoClips().size())),
                             locale.toString(static_cast<int>(m_editor.audioClips().size()))));
    // The cast relies on timelineSummary() having stored a TimeRuler in this member.
    static_cast<TimeRuler*>(m_ruler)->setDuration(m_editor.duration.peek());
    // Collects one volume per clip in list order; with audioOnly set, clips without sound are left
    // out and get no block.
    auto volumes = [](const std::vector<VideoEditorClip>& clips, bool audioOnly) {
        std::vector<double> result;
        for (const VideoEditorClip& clip : clips) {
            if (!audioOnly || clip.hasAudio)
                result.push_back(clip.volume);
        }
        return result;
    };
    // In audio mode one strip of the clips with sound; otherwise the video strip above the audio one.
    m_videoStrip->setVisible(!audio);
    // In audio mode the hidden video strip keeps its old blocks; the refresh after a switch back
    // fills it again.
    if (!audio)
        setStripVolumes(m_videoStrip, volumes(m_editor.videoClips(), false));
    setStripVolumes(m_audioStrip, audio ? volumes(m_editor.clips.peek(), true) : volumes(m_editor.audioClips(), false));
    // In a dashboard title row the height is left to the surroundings. On its own the card follows
    // its content: 157 for clips plus 17 for a message is 174, which a font scale of 1.5 makes
    // 261.
    if (!m_titleRowControls)
        setFixedHeight(static_cast<int>(std::lround(videoEditorCardHeight(m_editor) * m_fontScale)));
    updatePosition();
}

void DesktopVideoEditorModule::addHeaderControls(QWidget* row)
{
    // The row has to carry a QHBoxLayout, as the cast does not check it. The row built in the
    // constructor does, and the one from the title row helper must too.
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    layout->addStretch(1);
    m_busy = new QProgressBar(row);
    m_busy->setObjectName(QStringLiteral("videoEditorCardBusy"));
    // An empty range makes QProgressBar show endless activity instead of a percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(12, 12);
    layout->addWidget(m_busy);
    m_add = new QPushButton(videoEditorText("ADD"), row);
    m_add->setObjectName(QStringLiteral("videoEditorCardAdd"));
    m_add->setFlat(true);
    m_add->setFont(font(7, QFont::Bold));
    m_add->setToolTip(videoEditorText("Add video or audio files"));
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 2px; }")
                             .arg(ink(m_palette, 0.52).name(QColor::HexArgb)));
    connect(m_add, &QPushButton::clicked, this, [this] { chooseVideoEditorMedia(this, m_editor); });
    layout->addWidget(m_add);
    const ExpandableModuleButtons buttons = addExpandableModuleButtons(*layout, row, m_model,
        DesktopModule::videoEditor, m_model.videoEditorIsExpanded.peek(), m_palette,
        {videoEditorText("Expand media editor"), videoEditorText("Close expanded media editor"),
            videoEditorText("Open media editor in Dera Dovodov")});
    // Kept so that refresh() can swap its symbol, label and action when the editor expands or
    // collapses.
    m_expand = buttons.expand;
    m_expand->setObjectName(QStringLiteral("videoEditorCardExpand"));
    buttons.fullDesktop->setObjectName(QStringLiteral("videoEditorCardFullDesktop"));
}

// The area is a button, so a click opens the same media choice as ADD. Dropped files are not
// handled here but by the card, which accepts them over its whole surface, with or without clips.
QWidget* DesktopVideoEditorModule::dropArea()
{
    auto* button = new DropArea(m_palette, this);
    button->setObjectName(QStringLiteral("videoEditorDropArea"));
    button->setMinimumHeight(120);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [this] { chooseVideoEditorMedia(this, m_editor); });
    auto* layout = new QVBoxLayout(button);
    layout->setSpacing(8);
    layout->addStretch(1);
    // Left empty here because the wording depends on the audio mode; refresh() sets it.
    m_dropText = textLabel(QString(), font(11, QFont::DemiBold), ink(m_palette, 0.68), button);
    for (QLabel* label :
        {textLabel(QStringLiteral("\u229E"), font(21, QFont::Light), ink(m_palette, 0.68), button), m_dropText.data(),
            textLabel(videoEditorText("Multiple files · up to four tracks"), font(8, QFont::Medium),
                ink(m_palette, 0.42), button)}) {
        label->setAlignment(Qt::AlignCenter);
        // The labels cover much of the button and would otherwise stand between the pointer and
        // its click and hover handling.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    return button;
}

// Builds the view of a project with clips. Counts, position and strips start empty and are filled
// by refresh() and updatePosition(), so a widget added here with changing content needs its update
// there.
QWidget* DesktopVideoEditorModule::timelineSummary()
{
    auto* summary = new QWidget(this);
    summary->setObjectName(QStringLiteral("videoEditorSummary"));
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    // A little tighter than the editor's 8: the dashboard's card heights leave no more room here.
    column->setSpacing(6);

    auto* transport = new QHBoxLayout;
    transport->setSpacing(8);
    m_play = new QPushButton(summary);
    m_play->setIconSize(
        QSize(static_cast<int>(std::lround(10 * m_fontScale)), static_cast<int>(std::lround(10 * m_fontScale))));
    m_play->setObjectName(QStringLiteral("videoEditorCardPlay"));
    m_play->setFixedSize(28, 28);
    m_play->setFont(font(9, QFont::DemiBold));
    m_play->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 14px; }")
            .arg(ink(m_palette, 0.82).name(QColor::HexArgb), ink(m_palette, 0.09).name(QColor::HexArgb)));
    connect(m_play, &QPushButton::clicked, this, [this] { playOrPause(); });
    transport->addWidget(m_play);
    auto* counts = new QVBoxLayout;
    counts->setSpacing(2);
    m_clipCount = textLabel(QString(), font(10, QFont::DemiBold), ink(m_palette, 0.82), summary);
    m_clipCount->setObjectName(QStringLiteral("videoEditorCardClipCount"));
    counts->addWidget(m_clipCount);
    m_position = textLabel(QString(), font(7, QFont::Bold, true), ink(m_palette, 0.42), summary);
    m_position->setObjectName(QStringLiteral("videoEditorCardPosition"));
    counts->addWidget(m_position);
    transport->addLayout(counts);
    transport->addStretch(1);
    m_kinds = textLabel(QString(), font(7, QFont::Bold), ink(m_palette, 0.42), summary);
    m_kinds->setObjectName(QStringLiteral("videoEditorCardKinds"));
    transport->addWidget(m_kinds);
    column->addLayout(transport);

    auto* ruler = new TimeRuler(m_editor.duration.peek(), m_palette.ink, font(7, QFont::Medium), summary);
    m_ruler = ruler;
    column->addWidget(ruler);
    // A press on the groove jumps to the place pressed and a drag follows the pointer, as in media players.
    m_slider = new VideoEditorValueSlider(Qt::Horizontal, 0.0, 1.0, summary);
    m_slider->setObjectName(QStringLiteral("videoEditorCardSlider"));
    m_slider->setAccessibleName(videoEditorText("Video timeline position"));
    // The slider runs from 0 to 1 whatever the duration, so a position is a fraction of it: 0.5 on
    // an 80 s timeline seeks to 40 s. The floor of 0.01 matches the one in updatePosition(), so
    // both directions convert alike.
    const auto seekTo = [this](double fraction) {
        // Only the user's moves seek; the playhead's own moves set the slider without a signal.
        m_editor.seek(std::max(m_editor.duration.peek(), 0.01) * fraction);
    };
    connect(m_slider, &VideoEditorValueSlider::dragged, this, seekTo);
    // The wheel steps the slider as a plain one.
    connect(m_slider, &QSlider::valueChanged, this, [this, seekTo] { seekTo(m_slider->doubleValue()); });
    column->addWidget(m_slider);

    m_videoStrip = trackStrip(false, {});
    column->addWidget(m_videoStrip);
    m_audioStrip = trackStrip(true, {});
    column->addWidget(m_audioStrip);
    // The message line in its compact form: one line, and "Show in file manager" once an export has a file.
    auto* message = new VideoEditorExportFeedback(
        m_editor, true, m_fontScale, FileManagerReveal::sessionRevealTellingFailure(), summary);
    QPalette colours = message->palette();
    colours.setColor(QPalette::WindowText, ink(m_palette, 0.58));
    colours.setColor(QPalette::ButtonText, ink(m_palette, 0.58));
    message->setPalette(colours);
    column->addWidget(message);
    return summary;
}

// Builds a labelled strip whose blocks can be replaced later through setStripVolumes(). The count
// is also kept as the "blocks" property on the strip, and both places that set volumes must keep
// it in step.
QWidget* DesktopVideoEditorModule::trackStrip(bool isAudio, const std::vector<double>& volumes)
{
    auto* strip = new QWidget(this);
    strip->setObjectName(
        isAudio ? QStringLiteral("videoEditorCardAudioStrip") : QStringLiteral("videoEditorCardVideoStrip"));
    strip->setProperty("blocks", static_cast<int>(volumes.size()));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* label = textLabel(isAudio ? videoEditorText("AUDIO") : videoEditorText("VIDEO"), font(6.5, QFont::Bold),
        ink(m_palette, 0.38), strip);
    // The same fixed width in both strips makes their blocks start at the same place, however long
    // the translated words are.
    label->setFixedWidth(34);
    row->addWidget(label);
    auto* blocks = new TrackBlocks(volumes, m_palette.ink, strip);
    blocks->setObjectName(QStringLiteral("videoEditorCardBlocks"));
    row->addWidget(blocks, 1);
    return strip;
}

void DesktopVideoEditorModule::setStripVolumes(QWidget* strip, std::vector<double> volumes)
{
    // The count is taken before the volumes are moved on, since the moved-from vector no longer
    // holds a dependable size.
    strip->setProperty("blocks", static_cast<int>(volumes.size()));
    // The blocks are no QObject type of their own: found by name.
    if (auto* blocks = strip->findChild<QWidget*>(QStringLiteral("videoEditorCardBlocks")))
        static_cast<TrackBlocks*>(blocks)->setVolumes(std::move(volumes));
}

// Shows the playhead as text and as a slider fraction: 30 s of 120 s reads "0:30 / 2:00" and puts
// the slider at 0.25. With no duration the divisor is 0.01, so a playhead at 0 gives 0 and not an
// undefined value.
void DesktopVideoEditorModule::updatePosition()
{
    const double current = m_editor.currentTime.peek();
    const double duration = m_editor.duration.peek();
    if (m_position) {
        m_position->setText(
            qs(videoEditorDurationText(current)) + videoEditorText(" / ") + qs(videoEditorDurationText(duration)));
    }
    if (m_slider)
        m_slider->showValue(current / std::max(duration, 0.01));
}

// Pausing acts at once and leaves the layout alone; only starting playback expands the editor.
void DesktopVideoEditorModule::playOrPause()
{
    if (m_editor.isPlaying.peek()) {
        m_editor.pause();
        return;
    }
    // Playing from the card opens the expanded editor first, then plays once it is expanded.
    m_model.expandModule(DesktopModule::videoEditor);
    QPointer<AppModel> model(&m_model);
    // Runs on the next turn of the event loop, after the expansion was asked for. It holds the
    // model and not the card, so it still works if the card goes away in between, and it plays
    // nothing if the editor did not end up expanded.
    QTimer::singleShot(0, &m_model, [model] {
        if (model && model->videoEditorIsExpanded.peek())
            model->videoEditor().play();
    });
}

// Hands the files to the editor and tells whether there were any; false means nothing was imported
// and lets the drop be refused. True says only that the import was requested.
bool DesktopVideoEditorModule::importDroppedFiles(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return false;
    m_editor.importMedia(paths, std::nullopt);
    return true;
}

void DesktopVideoEditorModule::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers the later move and drop events only after the enter event is accepted, so a drag
    // without usable file paths is turned away here.
    if (!droppedFilePaths(event->mimeData()).empty())
        event->acceptProposedAction();
}

void DesktopVideoEditorModule::dragMoveEvent(QDragMoveEvent* event)
{
    // Repeats the test of dragEnterEvent() so that the answer stays the same while the pointer
    // moves over the card.
    if (!droppedFilePaths(event->mimeData()).empty())
        event->acceptProposedAction();
}

void DesktopVideoEditorModule::dropEvent(QDropEvent* event)
{
    // Accepting tells the drag's source that the files were taken; a drop without paths is passed
    // on as ignored.
    if (importDroppedFiles(droppedFilePaths(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Hands the dashboard a function that builds this card on demand, so nothing is created at
// registration. Each call makes a new card owned by the given parent, which is also the widget the
// constructor asks for title row controls.
void registerVideoEditorCard()
{
    registerDesktopModuleContent(
        DesktopModule::videoEditor, [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            return new DesktopVideoEditorModule(context.model, context.palette, context.fontScale, parent);
        });
}

} // namespace quillfen
