/*
 * Plays the project on a black, frameless window over a whole screen, with a transport bar that
 * fades out while the pointer rests. The preview widget observes the editor: playback changes
 * refresh the bar, the playhead and the text clips refresh the overlays, and a new crop shape lays
 * the picture out again. Pointer moves over the widget and its controls go through one event
 * filter, which shows the bar and restarts its countdown. The controller makes the window once,
 * hides it instead of destroying it, and hides and restores it as the application leaves and
 * regains the foreground.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorFullscreenPreview.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/PaintedSymbols.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/Views/VideoEditorPreviewView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorProgressBar.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTextOverlay.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewColors.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <cmath>

namespace quillfen {

namespace {

constexpr int chromePadding = 24;

// The transport bar's rounded backdrop: black at 0.62.
class TransportBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { paintRoundedBackdrop(*this, QColor(0, 0, 0, 158), 14); }
};

QFont semibold(double size, bool monospaced = false)
{
    QFont font;
    if (monospaced)
        font.setStyleHint(QFont::Monospace);
    if (monospaced)
        font.setFamily(QStringLiteral("monospace"));
    font.setPointSizeF(size);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

VideoEditorFullscreenPreview::VideoEditorFullscreenPreview(
    AppModel& model, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("videoEditorFullscreenPreview"));
    // paintEvent fills the whole rectangle, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    m_stage = new QWidget(this);
    m_stage->setObjectName(QStringLiteral("videoEditorFullscreenPicture"));
    // The picture and everything in it let the mouse through, so moves over them reach this widget
    // and count as pointer movement.
    m_stage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_surface = new VideoEditorPreviewView(m_stage);
    m_surface->setFillsView(true);
    m_surface->follow(model.videoEditorPreviewFrames);
    m_surface->reportPictureSize(model.videoEditor().previewPlayer());

    m_exitButton = new QToolButton(this);
    m_exitButton->setObjectName(QStringLiteral("videoEditorFullscreenExit"));
    m_exitButton->setText(systemSymbolGlyph(QStringLiteral("arrow.down.right.and.arrow.up.left")));
    m_exitButton->setFont(semibold(14));
    m_exitButton->setFixedSize(38, 34);
    m_exitButton->setToolTip(QCoreApplication::translate("VideoEditorFullscreenPreview", "Exit fullscreen preview"));
    m_exitButton->setAccessibleName(m_exitButton->toolTip());
    m_exitButton->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 9px; background: rgba(0, "
                                               "0, 0, 143); color: rgba(255, 255, 255, 230); }"));
    connect(m_exitButton, &QToolButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
    });

    m_bar = new TransportBar(this);
    m_bar->setObjectName(QStringLiteral("videoEditorFullscreenTransport"));
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    m_playPause = new QToolButton(m_bar);
    m_playPause->setObjectName(QStringLiteral("videoEditorFullscreenPlayPause"));
    m_playPause->setFixedSize(36, 36);
    m_playPause->setIconSize(QSize(16, 16));
    m_playPause->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; border-radius: 18px; background: rgba(255, 255, 255, 31); color: rgba(255, 255, "
        "255, 230); } QToolButton:disabled { color: rgba(255, 255, 255, 90); }"));
    connect(m_playPause, &QToolButton::clicked, this, [this] {
        VideoEditorModel& editor = m_model.videoEditor();
        if (editor.isPlaying.peek())
            editor.pause();
        else
            editor.play();
    });
    m_progress = new VideoEditorProgressBar(m_bar);
    m_progress->onSeek = [this](double seconds) { m_model.videoEditor().seek(seconds); };
    m_time = new QLabel(m_bar);
    m_time->setTextFormat(Qt::PlainText);
    m_time->setObjectName(QStringLiteral("videoEditorFullscreenTime"));
    m_time->setFont(semibold(11, true));
    // A fixed width keeps the progress bar beside it from changing size as the digits change.
    m_time->setFixedWidth(100);
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_time->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 230);"));
    row->addWidget(m_playPause);
    row->addWidget(m_progress, 1);
    row->addWidget(m_time);
    // The bar is never hidden as a widget: setControlsVisible animates the opacity of this effect,
    // so it must be in place before the first call.
    auto* fade = new QGraphicsOpacityEffect(m_bar);
    fade->setOpacity(1);
    m_bar->setGraphicsEffect(fade);

    // Every move over the window, its controls included, counts as pointer movement.
    installEventFilter(this);
    // This has to run after the controls are made. Tracking is needed because Qt otherwise sends
    // moves only while a button is held. Overlays made later are not in the list and need not be,
    // as the stage they sit in takes no mouse events.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }

    VideoEditorModel& editor = model.videoEditor();
    const auto transport = [this] { updateTransport(); };
    for (const ObservableBase* value : std::initializer_list<const ObservableBase*>{
             &editor.isPlaying, &editor.isRebuilding, &editor.clips, &editor.currentTime, &editor.duration})
        value->observe(this, transport);
    model.halvaneThemeColor.observe(this, transport);
    const auto overlays = [this] { updateOverlays(); };
    editor.textClips.observe(this, overlays);
    editor.currentTime.observe(this, overlays);
    // Without video clips the surface hides, leaving the black ground and whatever text overlays
    // show.
    editor.clips.observe(this, [this] { m_surface->setVisible(!m_model.videoEditor().videoClips().empty()); });
    editor.cropAspect.observe(this, [this] { layoutPicture(); });
    // The present state is read once here, so the first display does not wait for a change. The
    // layout comes later, with the resize event Qt sends before the widget is first shown.
    m_surface->setVisible(!editor.videoClips().empty());
    updateTransport();
    updateOverlays();
}

// Defaulted here and not in the header, because the unique_ptr needs the complete TaskHandle type
// to delete it.
VideoEditorFullscreenPreview::~VideoEditorFullscreenPreview() = default;

QSizeF VideoEditorFullscreenPreview::pictureSize(QSizeF available, double ratio)
{
    const double width = available.width();
    const double height = available.height();
    // Written as negations so that NaN, for which each of these comparisons is false, also gives
    // an empty size.
    if (!(width > 0) || !(height > 0) || !(ratio > 0))
        return {0, 0};
    // A window wider than the frame is limited by its height: 1920 by 1080 at ratio 1 gives 1080
    // by 1080. Otherwise the width decides: 1920 by 1200 at 16:9 gives 1920 by 1080.
    if (width / height > ratio)
        return {height * ratio, height};
    return {width, width / ratio};
}

QString VideoEditorFullscreenPreview::timeText(double seconds)
{
    // Rounding comes before the split into minutes and seconds, so 59.6 reads 1:00 and not 0:60;
    // 3725 reads 62:05.
    const double rounded = std::isfinite(seconds) ? std::round(seconds) : 0;
    const long long whole = rounded > 0 ? static_cast<long long>(rounded) : 0;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QList<VideoEditorTextOverlay*> VideoEditorFullscreenPreview::overlays() const
{
    return m_overlays;
}

void VideoEditorFullscreenPreview::updateTransport()
{
    const VideoEditorModel& editor = m_model.videoEditor();
    const bool playing = editor.isPlaying.peek();
    // The symbol is painted: fonts need not have the media symbols.
    const QString symbol = playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    // The button remembers its symbol in a property, so the icon is painted again only when
    // playback starts or stops, not each time the playhead moves.
    if (m_playPause->property("symbol").toString() != symbol) {
        m_playPause->setProperty("symbol", symbol);
        m_playPause->setIcon(paintedSymbolIcon(symbol, QColor(255, 255, 255, 230), 16));
    }
    m_playPause->setAccessibleName(playing ? QCoreApplication::translate("VideoEditorFullscreenPreview", "Pause")
                                           : QCoreApplication::translate("VideoEditorFullscreenPreview", "Play"));
    m_playPause->setEnabled(!editor.isRebuilding.peek() && !editor.clips.peek().empty());
    m_progress->setTimes(editor.currentTime.peek(), editor.duration.peek());
    m_progress->setColors(Qt::white, videoEditorThemeColor(m_model));
    m_time->setText(timeText(editor.currentTime.peek()) + QStringLiteral(" / ") + timeText(editor.duration.peek()));
}

void VideoEditorFullscreenPreview::updateOverlays()
{
    // The overlays are kept from one playhead position to the next: each shown text clip takes the next
    // overlay in order, new ones are made only when more clips show, and those left over go.
    const VideoEditorModel& editor = m_model.videoEditor();
    qsizetype used = 0;
    for (const VideoEditorTextClip& clip : editor.textClips.peek()) {
        // A clip that is invisible at the playhead takes no overlay. With clips A, B and C of
        // which A and C show, A gets overlay 0 and C gets overlay 1, and a third one left from
        // before is deleted below.
        const double opacity = VideoEditorTextOverlay::opacityAt(clip, editor.currentTime.peek());
        if (!(opacity > 0))
            continue;
        VideoEditorTextOverlay* overlay = nullptr;
        if (used < m_overlays.size()) {
            overlay = m_overlays[used];
            overlay->setClip(clip);
        } else {
            // Display only: not selected, and its callbacks do nothing.
            overlay = new VideoEditorTextOverlay(clip, m_stage);
            // A new overlay takes the stage's size at once, since layoutPicture runs only on a
            // resize or a change of crop.
            overlay->setGeometry(m_stage->rect());
            overlay->show();
            m_overlays.append(overlay);
        }
        overlay->setOpacity(opacity);
        ++used;
    }
    // Trimming from the end leaves the overlays just assigned in their places.
    while (m_overlays.size() > used)
        delete m_overlays.takeLast();
}

void VideoEditorFullscreenPreview::layoutPicture()
{
    const QSizeF size = pictureSize(QSizeF(this->size()), ratio(m_model.videoEditor().cropAspect.peek()));
    // Centres the picture: a 1080 by 1080 picture in a 1920 by 1080 window starts at x 420.
    m_stage->setGeometry(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size).toRect());
    // The surface and the overlays are children of the stage, so they take its rectangle in its
    // own coordinates, not its position in the window.
    m_surface->setGeometry(m_stage->rect());
    for (VideoEditorTextOverlay* overlay : m_overlays)
        overlay->setGeometry(m_stage->rect());
    m_exitButton->move(width() - chromePadding - m_exitButton->width(), chromePadding);
    // In a window narrower than both margins the width stops at 0 instead of going negative.
    const int barWidth = std::max(width() - 2 * chromePadding, 0);
    const int barHeight = m_bar->sizeHint().height();
    m_bar->setGeometry(chromePadding, height() - chromePadding - barHeight, barWidth, barHeight);
    m_exitButton->raise();
    m_bar->raise();
}

void VideoEditorFullscreenPreview::resizeEvent(QResizeEvent*)
{
    layoutPicture();
}

void VideoEditorFullscreenPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void VideoEditorFullscreenPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show begins with the controls visible and a new countdown, whatever state they were in
    // when the window was hidden.
    setControlsVisible(true);
    scheduleControlsHide();
}

void VideoEditorFullscreenPreview::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden window needs no countdown; showEvent starts another.
    if (m_controlsHideTask)
        m_controlsHideTask->cancel();
    m_controlsHideTask.reset();
}

bool VideoEditorFullscreenPreview::eventFilter(QObject* watched, QEvent* event)
{
    // The move is only noted, not consumed, so buttons and the progress bar still receive it.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::HoverMove)
        handleHover(true);
    return QWidget::eventFilter(watched, event);
}

void VideoEditorFullscreenPreview::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_onDismiss)
            m_onDismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VideoEditorFullscreenPreview::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    handleHover(false);
}

// Leaving does not hide the controls at once. Both cases restart the countdown; only a move inside
// also brings the controls back.
void VideoEditorFullscreenPreview::handleHover(bool inside)
{
    if (inside)
        setControlsVisible(true);
    scheduleControlsHide();
}

// Keeps at most one countdown running by cancelling the last one first, so movement keeps pushing
// the fade back: with the delay of one second, moves at 0 and 0.8 seconds start the fade at 1.8.
void VideoEditorFullscreenPreview::scheduleControlsHide()
{
    if (m_controlsHideTask)
        m_controlsHideTask->cancel();
    Clock& clock = m_model.clock();
    const QPointer<VideoEditorFullscreenPreview> self(this);
    m_controlsHideTask
        = std::make_unique<TaskHandle>(TaskHandle::start([self, &clock](CancellationToken token) -> QCoro::Task<> {
              const bool slept = co_await clock.sleep(secondsDuration(controlsHideDelay), token);
              // Checked after the wait, because by then a newer move may have cancelled this
              // countdown or the widget may be gone.
              if (!slept || token.isCancelled() || !self)
                  co_return;
              self->setControlsVisible(false);
          }));
}

void VideoEditorFullscreenPreview::setControlsVisible(bool visible)
{
    // Pointer moves call this continually; without the early return each would start another
    // animation.
    if (visible == m_controlsAreVisible)
        return;
    // The flag changes at once while the fade takes 180 ms, so it tells where the bar is heading,
    // not how opaque it is now.
    m_controlsAreVisible = visible;
    // Hidden, the bar lets clicks through to the window, whose moves bring it back.
    m_bar->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    for (QWidget* child : m_bar->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    // No start value is set, so the fade begins at the current opacity and a reversal halfway does
    // not jump.
    auto* fade = new QPropertyAnimation(m_bar->graphicsEffect(), "opacity", m_bar);
    fade->setDuration(180);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setEndValue(visible ? 1.0 : 0.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

VideoEditorFullscreenPreviewController::VideoEditorFullscreenPreviewController(AppModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
{
    // The preview is above every window only while the application is in front: switching to another
    // application hides it (it is not closed), and coming back shows it again.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
        [this](Qt::ApplicationState state) { applicationStateChanged(state); });
}

void VideoEditorFullscreenPreviewController::applicationStateChanged(Qt::ApplicationState state)
{
    if (!m_window)
        return;
    // Every state other than active counts as being in the background. The flag is set only when
    // the window was really showing, so a preview that was already closed does not appear when the
    // application returns.
    if (state != Qt::ApplicationActive) {
        if (m_window->isVisible()) {
            m_hiddenByDeactivation = true;
            m_window->hide();
        }
    } else if (m_hiddenByDeactivation) {
        m_hiddenByDeactivation = false;
        m_window->show();
        m_window->raise();
    }
}

VideoEditorFullscreenPreviewController::~VideoEditorFullscreenPreviewController()
{
    // The window is made without a parent, so the controller has to delete it; the QPointer gives
    // null if it is already gone, and deleting null does nothing.
    delete m_window.data();
}

void VideoEditorFullscreenPreviewController::show(QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect target = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    if (!m_window) {
        const QPointer<VideoEditorFullscreenPreviewController> self(this);
        m_window = new VideoEditorFullscreenPreview(m_model, [self] {
            if (self)
                self->orderOut();
        });
        m_window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_window->setWindowTitle(
            QCoreApplication::translate("VideoEditorFullscreenPreview", "Video fullscreen preview"));
        // A close request from the window system then only hides the window, and the same object
        // serves the next show.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    m_hiddenByDeactivation = false;
    // windowHandle is null until the native window exists, so on the first show the geometry alone
    // places the window.
    if (screen && m_window->windowHandle())
        m_window->windowHandle()->setScreen(screen);
    m_window->setGeometry(target);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // The preview itself needs the focus for Escape to reach keyPressEvent.
    m_window->setFocus();
}

void VideoEditorFullscreenPreviewController::orderOut()
{
    // Cleared so that a preview closed while the application is in the background stays closed
    // when it comes back.
    m_hiddenByDeactivation = false;
    if (m_window)
        m_window->hide();
}

} // namespace quillfen
