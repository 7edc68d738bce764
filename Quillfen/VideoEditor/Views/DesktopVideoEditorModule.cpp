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
        const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        shape.addRoundedRect(inside, 12, 12);
        painter.fillPath(shape, ink(m_palette, 0.045));
        QPen dashed(ink(m_palette, 0.12), 1);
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
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setClipRect(rect());
        const double pointsPerSecond = width() / std::max(m_duration, 0.01);
        double step = 1;
        for (const double candidate : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1800.0, 3600.0}) {
            step = candidate;
            if (candidate * pointsPerSecond >= 44)
                break;
        }
        QColor tick = m_ink;
        tick.setAlphaF(0.28);
        QColor words = m_ink;
        words.setAlphaF(0.42);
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
        const double blockWidth = std::max((width() - gap * (count - 1)) / count, 1.0);
        for (std::size_t i = 0; i < m_volumes.size(); ++i) {
            QPainterPath block;
            block.addRoundedRect(QRectF(static_cast<double>(i) * (blockWidth + gap), 0, blockWidth, height()), 4, 4);
            QColor fill = m_ink;
            fill.setAlphaF(std::clamp(0.08 + 0.08 * std::max(m_volumes[i], 0.0), 0.0, 1.0));
            painter.fillPath(block, fill);
        }
    }

private:
    std::vector<double> m_volumes;
    QColor m_ink;
};

} // namespace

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
    m_titleRowControls = makeCardTitleRowControls(parent, videoEditorText("MEDIA EDITOR"));
    if (m_titleRowControls)
        m_layout->setContentsMargins(8, 0, 8, 0);
    const auto follow = [this] { scheduleRebuild(); };
    for (const ObservableBase* observable : std::initializer_list<const ObservableBase*>{&m_editor.clips,
             &m_editor.isAudioMode, &m_editor.isImporting, &m_editor.isRebuilding, &m_editor.isPlaying,
             &m_editor.feedback, &m_editor.exportResultMessage, &m_editor.duration, &m_model.videoEditorIsExpanded}) {
        observable->observe(this, follow);
    }
    m_editor.currentTime.observe(this, [this] { updatePosition(); });
    rebuild();
}

DesktopVideoEditorModule::~DesktopVideoEditorModule()
{
    delete m_titleRowControls.data();
}

QFont DesktopVideoEditorModule::font(double size, QFont::Weight weight, bool monospacedDigits) const
{
    return dashboardPixelFont(size, weight, m_fontScale, monospacedDigits);
}

void DesktopVideoEditorModule::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void DesktopVideoEditorModule::rebuild()
{
    m_rebuildQueued = false;
    clearLayout(*m_layout);
    const QString symbol = m_editor.isAudioMode.peek() ? QStringLiteral("waveform") : QStringLiteral("movieclapper");
    if (m_titleRowControls) {
        // The dashboard's title row names the editor after its mode.
        setCardTitleSymbol(m_titleRowControls->parentWidget(), symbol);
        clearLayout(*m_titleRowControls->layout());
        addHeaderControls(m_titleRowControls);
    } else {
        // Outside a dashboard card the card shows its own header and takes the height it would get there.
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(7);
        layout->addWidget(new DesktopModuleTitle(videoEditorText("MEDIA EDITOR"), symbol, m_palette, m_fontScale, row));
        addHeaderControls(row);
        m_layout->addWidget(row);
        setFixedHeight(static_cast<int>(std::lround(videoEditorCardHeight(m_editor) * m_fontScale)));
    }
    m_layout->addWidget(m_editor.clips.peek().empty() ? dropArea() : timelineSummary());
    m_layout->addStretch(1);
    updatePosition();
}

void DesktopVideoEditorModule::addHeaderControls(QWidget* row)
{
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    layout->addStretch(1);
    if (m_editor.isImporting.peek() || m_editor.isRebuilding.peek()) {
        auto* busy = new QProgressBar(row);
        busy->setObjectName(QStringLiteral("videoEditorCardBusy"));
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(12, 12);
        layout->addWidget(busy);
    }
    if (!m_editor.clips.peek().empty()) {
        auto* add = new QPushButton(videoEditorText("ADD"), row);
        add->setObjectName(QStringLiteral("videoEditorCardAdd"));
        add->setFlat(true);
        add->setFont(font(7, QFont::Bold));
        add->setToolTip(videoEditorText("Add video or audio files"));
        add->setCursor(Qt::PointingHandCursor);
        add->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 2px; }")
                               .arg(ink(m_palette, 0.52).name(QColor::HexArgb)));
        connect(add, &QPushButton::clicked, this, [this] { chooseVideoEditorMedia(this, m_editor); });
        layout->addWidget(add);
    }
    const ExpandableModuleButtons buttons = addExpandableModuleButtons(*layout, row, m_model,
        DesktopModule::videoEditor, m_model.videoEditorIsExpanded.peek(), m_palette,
        {videoEditorText("Expand media editor"), videoEditorText("Close expanded media editor"),
            videoEditorText("Open media editor in Dera Dovodov")});
    buttons.expand->setObjectName(QStringLiteral("videoEditorCardExpand"));
    buttons.fullDesktop->setObjectName(QStringLiteral("videoEditorCardFullDesktop"));
}

QWidget* DesktopVideoEditorModule::dropArea()
{
    auto* button = new DropArea(m_palette, this);
    button->setObjectName(QStringLiteral("videoEditorDropArea"));
    button->setMinimumHeight(120);
    button->setCursor(Qt::PointingHandCursor);
    const bool audio = m_editor.isAudioMode.peek();
    button->setAccessibleName(audio ? videoEditorText("Drop audio files") : videoEditorText("Drop video + audio"));
    connect(button, &QPushButton::clicked, this, [this] { chooseVideoEditorMedia(this, m_editor); });
    auto* layout = new QVBoxLayout(button);
    layout->setSpacing(8);
    layout->addStretch(1);
    for (QLabel* label : {textLabel(QStringLiteral("\u229E"), font(21, QFont::Light), ink(m_palette, 0.68), button),
             textLabel(audio ? videoEditorText("Drop audio files") : videoEditorText("Drop video + audio"),
                 font(11, QFont::DemiBold), ink(m_palette, 0.68), button),
             textLabel(videoEditorText("Multiple files · up to four tracks"), font(8, QFont::Medium),
                 ink(m_palette, 0.42), button)}) {
        label->setAlignment(Qt::AlignCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    return button;
}

QWidget* DesktopVideoEditorModule::timelineSummary()
{
    auto* summary = new QWidget(this);
    summary->setObjectName(QStringLiteral("videoEditorSummary"));
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    // A little tighter than the editor's 8: the dashboard's card heights leave no more room here.
    column->setSpacing(6);
    const QLocale locale;

    auto* transport = new QHBoxLayout;
    transport->setSpacing(8);
    const bool playing = m_editor.isPlaying.peek();
    // The symbol is painted, whatever fonts the machine has.
    auto* play = new QPushButton(summary);
    play->setIcon(paintedSymbolIcon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
        ink(m_palette, 0.82), static_cast<int>(std::lround(10 * m_fontScale))));
    play->setIconSize(
        QSize(static_cast<int>(std::lround(10 * m_fontScale)), static_cast<int>(std::lround(10 * m_fontScale))));
    play->setObjectName(QStringLiteral("videoEditorCardPlay"));
    play->setAccessibleName(playing ? videoEditorText("Pause") : videoEditorText("Play"));
    play->setFixedSize(28, 28);
    play->setFont(font(9, QFont::DemiBold));
    play->setEnabled(!m_editor.isRebuilding.peek());
    play->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 14px; }")
            .arg(ink(m_palette, 0.82).name(QColor::HexArgb), ink(m_palette, 0.09).name(QColor::HexArgb)));
    connect(play, &QPushButton::clicked, this, [this] { playOrPause(); });
    transport->addWidget(play);
    auto* counts = new QVBoxLayout;
    counts->setSpacing(2);
    // "1 clip" for one clip: English's singular, as a translation table gives it.
    auto* clipCount = textLabel(formatCount(static_cast<std::int64_t>(m_editor.clips.peek().size()),
                                    videoEditorText("%1 clip"), videoEditorText("%1 clips"), locale),
        font(10, QFont::DemiBold), ink(m_palette, 0.82), summary);
    clipCount->setObjectName(QStringLiteral("videoEditorCardClipCount"));
    counts->addWidget(clipCount);
    m_position = textLabel(QString(), font(7, QFont::Bold, true), ink(m_palette, 0.42), summary);
    m_position->setObjectName(QStringLiteral("videoEditorCardPosition"));
    counts->addWidget(m_position);
    transport->addLayout(counts);
    transport->addStretch(1);
    auto* kinds = textLabel(videoEditorText("%1V · %2A")
                                .arg(locale.toString(static_cast<int>(m_editor.videoClips().size())),
                                    locale.toString(static_cast<int>(m_editor.audioClips().size()))),
        font(7, QFont::Bold), ink(m_palette, 0.42), summary);
    kinds->setObjectName(QStringLiteral("videoEditorCardKinds"));
    transport->addWidget(kinds);
    column->addLayout(transport);

    const double duration = m_editor.duration.peek();
    column->addWidget(new TimeRuler(duration, m_palette.ink, font(7, QFont::Medium), summary));
    // A press on the groove jumps to the place pressed and a drag follows the pointer, as in media players.
    m_slider = new VideoEditorValueSlider(Qt::Horizontal, 0.0, 1.0, summary);
    m_slider->setObjectName(QStringLiteral("videoEditorCardSlider"));
    m_slider->setAccessibleName(videoEditorText("Video timeline position"));
    const auto seekTo = [this](double fraction) {
        // Only the user's moves seek; the playhead's own moves set the slider without a signal.
        m_editor.seek(std::max(m_editor.duration.peek(), 0.01) * fraction);
    };
    connect(m_slider, &VideoEditorValueSlider::dragged, this, seekTo);
    // The wheel steps the slider as a plain one.
    connect(m_slider, &QSlider::valueChanged, this, [this, seekTo] { seekTo(m_slider->doubleValue()); });
    column->addWidget(m_slider);

    auto volumes = [](const std::vector<VideoEditorClip>& clips, bool audioOnly) {
        std::vector<double> result;
        for (const VideoEditorClip& clip : clips) {
            if (!audioOnly || clip.hasAudio)
                result.push_back(clip.volume);
        }
        return result;
    };
    if (m_editor.isAudioMode.peek()) {
        column->addWidget(trackStrip(true, volumes(m_editor.clips.peek(), true)));
    } else {
        column->addWidget(trackStrip(false, volumes(m_editor.videoClips(), false)));
        column->addWidget(trackStrip(true, volumes(m_editor.audioClips(), false)));
    }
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
    label->setFixedWidth(34);
    row->addWidget(label);
    row->addWidget(new TrackBlocks(volumes, m_palette.ink, strip), 1);
    return strip;
}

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

void DesktopVideoEditorModule::playOrPause()
{
    if (m_editor.isPlaying.peek()) {
        m_editor.pause();
        return;
    }
    // Playing from the card opens the expanded editor first, then plays once it is expanded.
    m_model.expandModule(DesktopModule::videoEditor);
    QPointer<AppModel> model(&m_model);
    QTimer::singleShot(0, &m_model, [model] {
        if (model && model->videoEditorIsExpanded.peek())
            model->videoEditor().play();
    });
}

bool DesktopVideoEditorModule::importDroppedFiles(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return false;
    m_editor.importMedia(paths, std::nullopt);
    return true;
}

void DesktopVideoEditorModule::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFilePaths(event->mimeData()).empty())
        event->acceptProposedAction();
}

void DesktopVideoEditorModule::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedFilePaths(event->mimeData()).empty())
        event->acceptProposedAction();
}

void DesktopVideoEditorModule::dropEvent(QDropEvent* event)
{
    if (importDroppedFiles(droppedFilePaths(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void registerVideoEditorCard()
{
    registerDesktopModuleContent(
        DesktopModule::videoEditor, [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            return new DesktopVideoEditorModule(context.model, context.palette, context.fontScale, parent);
        });
}

} // namespace quillfen
