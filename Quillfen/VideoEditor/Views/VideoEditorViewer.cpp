/*
 * Stacks the preview surface, the titles and two corner buttons on one fitted picture, and turns
 * mouse, wheel and touch input there into zoom and pan of the crop. Observers on the editor model
 * drive the display: layoutPicture places everything, and updateOverlays matches the title widgets
 * to the clips at the playhead. Input enters through eventFilter, is sorted by handlePictureEvent
 * and ends in pinchStep or dragStep, which work from the baselines in the shared workbench state.
 * endPinch and endDrag read the result back as the next baseline before they commit. A crop
 * changed by other means needs its baselines renewed, or the next gesture starts with a jump.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorViewer.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorFullscreenPreview.h"
#include "Quillfen/VideoEditor/Views/VideoEditorPreviewView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTextOverlay.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewColors.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"

#include <QApplication>
#include <QGestureEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// Used for both the backdrop and the player surface, so the frame's corners coincide with the
// black behind them.
constexpr double cornerRadius = 14;
constexpr double controlInset = 10;
constexpr double panelMaximumHeight = 360;
constexpr double fullDesktopMaximumHeight = 520;
// Shared by mouse drags and one-finger touches, and compared with the straight distance: a move of
// (1, 1) is about 1.41 and still a click, a move of (2, 0) is a drag.
constexpr double dragThreshold = 2;
// A wheel pinch without phases (a mouse wheel) ends this long after its last turn.
constexpr int wheelPinchEndMilliseconds = 300;

// The crop menu lists the aspects in this order, and only those named here can be picked from it.
constexpr VideoEditorCropAspect cropAspects[] = {VideoEditorCropAspect::cinema, VideoEditorCropAspect::widescreen,
    VideoEditorCropAspect::photo, VideoEditorCropAspect::classic, VideoEditorCropAspect::print,
    VideoEditorCropAspect::square, VideoEditorCropAspect::portrait, VideoEditorCropAspect::vertical};

// The picture's backdrop, rounded: black at 0.9 under the player and the overlays.
class ViewerPicture final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { paintRoundedBackdrop(*this, QColor(0, 0, 0, 230), cornerRadius); }
    // Presses are the viewer's (its drag and double-click): the picture takes them so that the moves
    // that follow come here.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    // The viewer's event filter has seen each of these events before it arrives here; accepting it
    // only ends its way up to the parents.
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

QString cornerButtonStyle(int radius, double background, double foreground)
{
    // The built-in menu arrow is removed because the crop button carries a chevron glyph in its
    // own text.
    return QStringLiteral("QToolButton { border: none; border-radius: %1px; background: rgba(0, 0, 0, %2); color: "
                          "rgba(255, 255, 255, %3); padding: 0px; } QToolButton:disabled { color: rgba(255, 255, "
                          "255, %4); } QToolButton::menu-indicator { image: none; width: 0px; }")
        .arg(radius)
        .arg(static_cast<int>(background * 255))
        .arg(static_cast<int>(foreground * 255))
        .arg(static_cast<int>(foreground * 0.4 * 255));
}

} // namespace

// The model and the state are held by reference, so both must outlive the viewer. The calls at the
// end bring the surface, the buttons and the titles in line with what the model holds already.
VideoEditorViewer::VideoEditorViewer(AppModel& model, VideoEditorWorkbenchState& state, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_state(state)
{
    setObjectName(QStringLiteral("videoEditorViewer"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // The surface, both buttons and the title overlays are children of the stage, so their
    // geometry is in the picture's own coordinates and they move with it.
    m_stage = new ViewerPicture(this);
    m_stage->setObjectName(QStringLiteral("videoEditorViewerPicture"));
    m_stage->setAccessibleName(QCoreApplication::translate("VideoEditorViewer", "Video preview"));
    // The filter gets the picture's events ahead of the picture, which lets the viewer run the
    // gestures while ViewerPicture knows nothing of them.
    m_stage->installEventFilter(this);
    // Touches anywhere on the picture, titles included, come to the picture itself.
    m_stage->setAttribute(Qt::WA_AcceptTouchEvents);
    m_stage->grabGesture(Qt::PinchGesture);

    m_surface = new VideoEditorPreviewView(m_stage);
    m_surface->setObjectName(QStringLiteral("videoEditorPlayerSurface"));
    m_surface->setFillsView(true);
    m_surface->setCornerRadius(cornerRadius);
    // Pointer input falls through to the picture's gestures.
    m_surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_surface->follow(model.videoEditorPreviewFrames);
    // The player draws the frames at the size the picture is shown at.
    m_surface->reportPictureSize(model.videoEditor().previewPlayer());

    m_fullscreenButton = new QToolButton(m_stage);
    m_fullscreenButton->setObjectName(QStringLiteral("videoEditorFullscreenPreviewButton"));
    m_fullscreenButton->setText(systemSymbolGlyph(QStringLiteral("arrow.up.left.and.arrow.down.right")));
    m_fullscreenButton->setFixedSize(30, 28);
    m_fullscreenButton->setStyleSheet(cornerButtonStyle(7, 0.5, 0.82));
    m_fullscreenButton->setToolTip(QCoreApplication::translate("VideoEditorViewer", "Preview fullscreen"));
    m_fullscreenButton->setAccessibleName(QCoreApplication::translate("VideoEditorViewer", "Preview video fullscreen"));
    m_fullscreenButton->setCursor(Qt::ArrowCursor);
    connect(m_fullscreenButton, &QToolButton::clicked, this, &VideoEditorViewer::openFullscreenPreview);

    m_cropButton = new QToolButton(m_stage);
    m_cropButton->setObjectName(QStringLiteral("videoEditorCropAspectMenu"));
    m_cropButton->setPopupMode(QToolButton::InstantPopup);
    m_cropButton->setCursor(Qt::ArrowCursor);
    // The added rule has the same selector as the shared style's first rule and comes later, so
    // its padding wins over the 0px there.
    m_cropButton->setStyleSheet(cornerButtonStyle(9, 0.5, 0.78) + QStringLiteral("QToolButton { padding: 5px 8px; }"));
    m_cropMenu = new QMenu(m_cropButton);
    m_cropButton->setMenu(m_cropMenu);
    for (const VideoEditorCropAspect aspect : cropAspects) {
        QAction* item = m_cropMenu->addAction(QString::fromUtf8(rawValue(aspect)));
        // The aspect travels with the item, so updateCropControls can find the current one without
        // relying on menu positions.
        item->setData(static_cast<int>(aspect));
        connect(item, &QAction::triggered, this, [this, aspect] { m_model.videoEditor().setCropAspect(aspect); });
    }

    m_pinchEnd = new QTimer(this);
    m_pinchEnd->setSingleShot(true);
    m_pinchEnd->setInterval(wheelPinchEndMilliseconds);
    connect(m_pinchEnd, &QTimer::timeout, this, &VideoEditorViewer::endPinch);

    VideoEditorModel& editor = model.videoEditor();
    const auto overlays = [this] { updateOverlays(); };
    // Which titles show, and how, depends on the text clips, the selected one and the playhead, so
    // a change in any of the three runs the same update.
    editor.textClips.observe(this, overlays);
    editor.selectedTextClipID.observe(this, overlays);
    editor.currentTime.observe(this, [this] {
        updateOverlays();
        // Moving the playhead while paused starts the next drag from the crop shown there.
        if (!m_model.videoEditor().isPlaying.peek())
            rebaseOffset();
    });
    editor.clips.observe(this, [this] {
        // Without a video clip the surface goes and the black backdrop stays; titles are separate
        // widgets and can still show on it.
        m_surface->setVisible(projectHasVideo());
        m_fullscreenButton->setEnabled(projectHasVideo());
    });
    editor.cropAspect.observe(this, [this] {
        layoutPicture();
        updateCropControls();
        // The size hint depends on the aspect, so the parent layout has to be told to ask for it
        // again.
        updateGeometry();
    });
    editor.previewScale.observe(this, [this] { updateCropControls(); });
    // The editor has taken a newly selected clip's crop into the preview by the time it tells of the
    // selection. A selected keyframe moves the playhead and the pan only after it is told: the baselines
    // are read once it has.
    editor.selectedClipID.observe(this, [this] { rebaseCropGesture(); });
    editor.selectedKeyframeID.observe(
        this, [this] { QMetaObject::invokeMethod(this, &VideoEditorViewer::rebaseCropGesture, Qt::QueuedConnection); });

    m_surface->setVisible(projectHasVideo());
    m_fullscreenButton->setEnabled(projectHasVideo());
    updateCropControls();
    updateOverlays();
}

VideoEditorViewer::~VideoEditorViewer() = default;

// Limits the height first, then lets the tighter side decide. With 800 × 600 available, a 16:9
// ratio and a maximum of 360, 800 / 360 is about 2.22 and wider than 1.78, so the height rules and
// gives 640 × 360. With only 400 across, the width rules and gives 400 × 225.
QSizeF VideoEditorViewer::pictureSize(QSizeF available, double ratio, double maximumHeight)
{
    const double height = std::min(available.height(), maximumHeight);
    // Written as negated comparisons so that a NaN counts as empty too. The test also keeps zero
    // out of both divisions below.
    if (!(available.width() > 0) || !(height > 0) || !(ratio > 0))
        return {};
    if (available.width() / height > ratio)
        return {height * ratio, height};
    return {available.width(), available.width() / ratio};
}

QString VideoEditorViewer::cropBadgeText(double scale, VideoEditorCropAspect aspect)
{
    // The percentage is cut, not rounded, so a scale of 1.239 reads 123%. The last two texts go in
    // with a single call, so a percent sign in the first could not be taken for the place of the
    // second.
    return QStringLiteral("%1% %2 %3")
        .arg(static_cast<long long>(std::trunc(scale * 100)))
        .arg(QCoreApplication::translate("VideoEditorViewer", "CROP"), QString::fromUtf8(rawValue(aspect)));
}

double VideoEditorViewer::wheelMagnification(int angleDelta)
{
    // A usual wheel notch is 120 units, so one notch gives 1.1, two give 1.21 and half a notch
    // about 1.05. As a power, a turn back is the exact inverse: one notch up and one down multiply
    // to 1.
    return std::pow(1.1, angleDelta / 120.0);
}

QList<VideoEditorTextOverlay*> VideoEditorViewer::overlays() const
{
    return m_overlayOrder;
}

double VideoEditorViewer::maximumHeight() const
{
    return m_state.isFullDesktop ? fullDesktopMaximumHeight : panelMaximumHeight;
}

bool VideoEditorViewer::projectHasVideo() const
{
    return !m_model.videoEditor().videoClips().empty();
}

// The picture at its tallest: a 3:2 shape asks for 540 × 360 in the panel. The width is rounded
// up, as a hint cut short would leave the picture slightly under its full height.
QSize VideoEditorViewer::sizeHint() const
{
    const double height = maximumHeight();
    return {
        static_cast<int>(std::ceil(height * ratio(m_model.videoEditor().cropAspect.peek()))), static_cast<int>(height)};
}

QSize VideoEditorViewer::minimumSizeHint() const
{
    return {160, 90};
}

void VideoEditorViewer::resizeEvent(QResizeEvent*)
{
    layoutPicture();
}

// Has to run after any change of the viewer's size, the crop aspect or the badge text, since each
// of them moves something placed here.
void VideoEditorViewer::layoutPicture()
{
    const QSizeF size
        = pictureSize(QSizeF(this->size()), ratio(m_model.videoEditor().cropAspect.peek()), maximumHeight());
    // Centres the picture in the room it leaves over: one 640 wide in a viewer 800 wide starts at
    // x = 80.
    const QRect picture(static_cast<int>(std::round((width() - size.width()) / 2)),
        static_cast<int>(std::round((height() - size.height()) / 2)), static_cast<int>(std::round(size.width())),
        static_cast<int>(std::round(size.height())));
    // The stage comes first because the surface and the overlays take their size from its
    // rectangle.
    m_stage->setGeometry(picture);
    m_surface->setGeometry(m_stage->rect());
    for (VideoEditorTextOverlay* overlay : m_overlayOrder)
        overlay->setGeometry(m_stage->rect());
    const int inset = static_cast<int>(controlInset);
    m_fullscreenButton->move(picture.width() - inset - m_fullscreenButton->width(), inset);
    // The button is held by its bottom right corner, so its size must fit the current text before
    // the position is worked out from it.
    m_cropButton->adjustSize();
    m_cropButton->move(
        picture.width() - inset - m_cropButton->width(), picture.height() - inset - m_cropButton->height());
}

// Serves changes of both the zoom and the aspect: it rewrites the badge, the menu's marks and the
// accessible description together, so that the three agree.
void VideoEditorViewer::updateCropControls()
{
    const VideoEditorModel& editor = m_model.videoEditor();
    const VideoEditorCropAspect current = editor.cropAspect.peek();
    QFont badge = font();
    badge.setBold(true);
    badge.setPointSizeF(appScaledPointSize(7, scale(m_model.appFontSize.peek())));
    m_cropButton->setFont(badge);
    m_cropButton->setText(cropBadgeText(editor.previewScale.peek(), current) + QStringLiteral(" ")
        + systemSymbolGlyph(QStringLiteral("chevron.down")));
    // The mark is a glyph within the item's text, so each text is built anew from the stored
    // aspect instead of being patched.
    for (QAction* item : m_cropMenu->actions()) {
        const bool isCurrent = static_cast<VideoEditorCropAspect>(item->data().toInt()) == current;
        item->setText(
            systemSymbolGlyph(isCurrent ? QStringLiteral("checkmark") : QStringLiteral("rectangle.ratio.16.to.9"))
            + QStringLiteral("  ")
            + QString::fromUtf8(rawValue(static_cast<VideoEditorCropAspect>(item->data().toInt()))));
    }
    updateAccessibleValue();
    // New text can change the badge's width, and the button must then be lined up with the corner
    // again.
    layoutPicture();
}

void VideoEditorViewer::updateAccessibleValue()
{
    // Cut in the same way as the badge, so that the spoken percentage matches the one shown.
    const int percent = static_cast<int>(std::trunc(m_model.videoEditor().previewScale.peek() * 100));
    m_stage->setAccessibleDescription(
        QCoreApplication::translate("VideoEditorViewer", "%1 percent crop zoom").arg(QLocale().toString(percent)));
}

// Matches widgets to clips by id and reuses those that exist. This runs on each playhead change,
// and a widget made afresh every time would lose a drag in progress.
void VideoEditorViewer::updateOverlays()
{
    const VideoEditorModel& editor = m_model.videoEditor();
    const double time = editor.currentTime.peek();
    const std::optional<Uuid> selected = editor.selectedTextClipID.peek();
    QList<VideoEditorTextOverlay*> order;
    std::map<Uuid, VideoEditorTextOverlay*> kept;
    for (const VideoEditorTextClip& clip : editor.textClips.peek()) {
        const double opacity = VideoEditorTextOverlay::opacityAt(clip, time);
        // A title without opacity at the playhead gets no widget at all, so it cannot catch the
        // pointer either.
        if (!(opacity > 0))
            continue;
        VideoEditorTextOverlay* overlay = nullptr;
        if (const auto found = m_overlays.find(clip.id); found != m_overlays.end()) {
            overlay = found->second;
            // Taken out of the old map, so that what remains there after the loop is what has to
            // go.
            m_overlays.erase(found);
            overlay->setClip(clip);
        } else {
            overlay = new VideoEditorTextOverlay(clip, m_stage);
            // layoutPicture sizes only the overlays already in the list, so a new one gets the
            // picture's rectangle here.
            overlay->setGeometry(m_stage->rect());
            // Input over a title goes to its overlay and not to the stage. Filtering the overlay
            // too keeps zoom and double-click working there.
            overlay->installEventFilter(this);
            overlay->onSelect = [this](const Uuid& id) {
                m_state.projectNameIsFocused = false;
                m_state.textEditorIsFocused = false;
                m_state.notify();
                // The keyboard is asked directly because the mouse events made from touches carry
                // no modifiers.
                const bool keepsMedia = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
                m_model.videoEditor().selectTextClip(id, keepsMedia);
            };
            overlay->onPosition = [this](VideoEditorTextPosition position, const Uuid& id) {
                // The text key is the same for every step of one title's drag and differs between
                // titles.
                m_model.videoEditor().setTextPosition(position.x, position.y, id, "textPosition:" + id.toString());
            };
            overlay->onDragging = [this](bool dragging) {
                if (m_state.textIsDragging == dragging)
                    return;
                // dragStep reads this flag and leaves the crop alone while a title moves, because
                // the same mouse moves pass through the viewer's filter.
                m_state.textIsDragging = dragging;
                m_state.notify();
            };
            // A child added to a parent that is already visible stays hidden until it is shown.
            overlay->show();
        }
        overlay->setSelected(selected == clip.id);
        overlay->setOpacity(opacity);
        kept[clip.id] = overlay;
        order.append(overlay);
    }
    // Overlays of clips no longer visible go; one in the middle of a drag goes once the drag is over.
    for (auto& [id, overlay] : m_overlays) {
        if (overlay->dragStart()) {
            overlay->hide();
            overlay->deleteLater();
        } else {
            delete overlay;
        }
    }
    m_overlays = std::move(kept);
    m_overlayOrder = order;
    // Raising in clip order puts later clips on top, so the order of the list is also the drawing
    // order.
    for (VideoEditorTextOverlay* overlay : m_overlayOrder)
        overlay->raise();
    // The overlays cover the whole picture, so the buttons must end above them to stay clickable.
    m_fullscreenButton->raise();
    m_cropButton->raise();
}

// Takes the model's present crop as the start of the next gesture. With a stale baseline of 1 and
// a preview at 2, a pinch of 1.1 would drop the zoom to 1.1 instead of raising it to 2.2.
void VideoEditorViewer::rebaseCropGesture()
{
    const VideoEditorModel& editor = m_model.videoEditor();
    m_state.gestureStartScale = editor.previewScale.peek();
    m_state.gestureStartOffset = editor.previewOffset.peek();
    m_state.notify();
}

// Leaves the scale baseline alone, so a pinch under way goes on multiplying from the scale it
// began with.
void VideoEditorViewer::rebaseOffset()
{
    m_state.gestureStartOffset = m_model.videoEditor().previewOffset.peek();
    m_state.notify();
}

void VideoEditorViewer::showEvent(QShowEvent* event)
{
    // Whether the preview counts as presented is the panel controller's to say (the panel or the Dera
    // Dovodov page on screen), not the viewer's: audio mode hides the viewer while the preview stays.
    QWidget::showEvent(event);
    rebaseCropGesture();
}

void VideoEditorViewer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Once hidden, the viewer cannot count on the release or the lift that would end a gesture, so
    // a running one is finished and committed here.
    if (m_pinch)
        endPinch();
    if (m_dragging)
        endDrag();
    // Dropped so that a move after the next show is not measured from a point of the last one.
    m_pressPoint.reset();
    m_touch.reset();
}

void VideoEditorViewer::openFullscreenPreview()
{
    // The button is disabled without video, but this method is public and can be called without
    // it.
    if (!projectHasVideo())
        return;
    if (!m_state.fullscreenPreviewController) {
        // The workbench's state keeps the controller (and its window) for as long as it lives.
        m_state.fullscreenPreviewController = new VideoEditorFullscreenPreviewController(m_model, &m_state);
        m_state.notify();
    }
    // The screen of the window the viewer is in (the panel or the Dera Dovodov page), not the one under
    // the pointer; the primary screen when it has none.
    QScreen* screen = window()->windowHandle() ? window()->windowHandle()->screen() : window()->screen();
    m_state.fullscreenPreviewController->show(screen);
}

// For any other kind of object the cast gives null, which is never in the list. An overlay taken
// off the list no longer feeds the gestures, even if it still exists for a moment.
bool VideoEditorViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_stage || m_overlayOrder.contains(qobject_cast<VideoEditorTextOverlay*>(watched)))
        return handlePictureEvent(event);
    return QWidget::eventFilter(watched, event);
}

// One finger is only remembered at first, then replayed as a mouse. A tap that lands at (50, 50)
// and lifts at (50, 51) sends a press at the first point and a release at the second, which makes
// a click.
bool VideoEditorViewer::handleTouch(QEvent* event)
{
    auto* touch = static_cast<QTouchEvent*>(event);
    // Taken whole: the picture gets the rest of the touch and no pointer events are made of it.
    touch->accept();
    const auto& points = touch->points();
    if (event->type() == QEvent::TouchCancel || points.size() != 1) {
        // A second finger makes a pinch of it: a pointer the first finger was ends where it is.
        if (m_touch && m_touch->isPointer && !points.isEmpty())
            sendTouchAsMouse(QEvent::MouseButtonRelease, points.front().position());
        m_touch.reset();
        return true;
    }
    const QPointF at = points.front().position();
    if (event->type() == QEvent::TouchBegin) {
        QWidget* under = m_stage->childAt(at.toPoint());
        // The target is fixed when the finger lands and keeps the rest of the touch, as a pressed
        // widget keeps the mouse. The bare picture is its own target.
        m_touch = Touch{under != nullptr ? under : m_stage, at, false};
        return true;
    }
    // A finger left over from a pinch has no record, so it does nothing until it is lifted and set
    // down again.
    if (!m_touch)
        return true;
    const QPointF moved = at - m_touch->start;
    const bool lifted = event->type() == QEvent::TouchEnd;
    if (!m_touch->isPointer && (lifted || std::hypot(moved.x(), moved.y()) >= dragThreshold)) {
        m_touch->isPointer = true;
        // Pressed where the finger landed and not where it is now, so the drag includes the
        // distance covered before the threshold.
        sendTouchAsMouse(QEvent::MouseButtonPress, m_touch->start);
    }
    // Handling the press can hide the viewer, and hideEvent clears the touch, so it is tested
    // again.
    if (m_touch && m_touch->isPointer)
        sendTouchAsMouse(lifted ? QEvent::MouseButtonRelease : QEvent::MouseMove, at);
    if (lifted)
        m_touch.reset();
    return true;
}

void VideoEditorViewer::sendTouchAsMouse(QEvent::Type type, QPointF stagePoint)
{
    // The guarded pointer turns null if the target was deleted during the touch, for example a
    // title whose clip went out of view; the rest of the touch then has no effect.
    QWidget* target = m_touch ? m_touch->target.data() : nullptr;
    if (!target)
        return;
    const QPointF local = target->mapFrom(m_stage, stagePoint);
    // This is the button state after the event: none once released, and left during moves, which
    // handlePictureEvent requires before it drags.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent mouse(type, local, target->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    // Sent events pass through the installed filters too, so a touch replayed as a mouse also
    // reaches the viewer's own drag handling.
    QCoreApplication::sendEvent(target, &mouse);
}

// Returning true keeps the event from the widget it was meant for. The mouse cases return false,
// so a title or the picture still handles the same press, move or release itself.
bool VideoEditorViewer::handlePictureEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return handleTouch(event);
    case QEvent::Gesture: {
        auto* gestures = static_cast<QGestureEvent*>(event);
        auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture));
        if (!pinch)
            return false;
        gestures->accept(pinch);
        // The magnification since the fingers came down, from the crop they found.
        if (pinch->changeFlags().testFlag(QPinchGesture::ScaleFactorChanged))
            pinchStep(pinch->totalScaleFactor());
        if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled)
            endPinch();
        return true;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // A plain wheel turn is left to whatever scrolls around the viewer. Once a pinch runs,
        // letting go of Ctrl does not break it off.
        if (!wheel->modifiers().testFlag(Qt::ControlModifier) && !m_pinch)
            return false;
        if (wheel->phase() == Qt::ScrollEnd) {
            endPinch();
            return true;
        }
        const int delta = wheel->angleDelta().y();
        // Turns multiply onto the running magnification: two notches go from 1 to 1.1 and then
        // 1.21.
        if (delta != 0)
            pinchStep(m_pinch.value_or(1) * wheelMagnification(delta));
        // Each turn starts the timer again, so a series of notches ends as one gesture after the
        // last of them.
        if (wheel->phase() == Qt::NoScrollPhase)
            m_pinchEnd->start();
        return true;
    }
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::EndNativeGesture) {
            if (m_pinch)
                endPinch();
            return true;
        }
        // Added up instead of multiplied: changes of 0.05 and 0.05 make 1.1.
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // Each event carries the change of magnification since the one before.
            pinchStep(m_pinch.value_or(1) + gesture->value());
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Kept in global coordinates, as the events may come from the stage or from a title
            // and must be comparable.
            m_pressPoint = mouse->globalPosition();
            m_dragging = false;
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_pressPoint || !mouse->buttons().testFlag(Qt::LeftButton))
            return false;
        const QPointF translation = mouse->globalPosition() - *m_pressPoint;
        // The threshold counts only until the drag begins; after that, moving back close to the
        // start still pans.
        if (!m_dragging && std::hypot(translation.x(), translation.y()) < dragThreshold)
            return false;
        m_dragging = true;
        dragStep(translation);
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_pressPoint.reset();
        // A click that never passed the threshold has changed no crop, so it commits nothing.
        if (m_dragging)
            endDrag();
        return false;
    }
    // Qt sends this in place of the second press, so no press point is set and moving before the
    // release does not pan.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            resetCrop();
        return false;
    }
    default:
        return false;
    }
}

// Takes the whole magnification since the gesture began, not the last step: 1.5 on a baseline of 2
// asks for 3. The product is not limited here.
void VideoEditorViewer::pinchStep(double magnification)
{
    m_pinch = magnification;
    m_model.videoEditor().updateCropGestureScale(magnification * m_state.gestureStartScale);
}

// Reached from the timer, the end of a gesture and hiding, so a call with no pinch running must do
// nothing beyond stopping the timer.
void VideoEditorViewer::endPinch()
{
    m_pinchEnd->stop();
    if (!m_pinch)
        return;
    m_pinch.reset();
    VideoEditorModel& editor = m_model.videoEditor();
    // Read back from the model and not computed again, so the baseline is the scale the model
    // really holds.
    m_state.gestureStartScale = editor.previewScale.peek();
    m_state.notify();
    editor.commitCropGesture();
}

void VideoEditorViewer::dragStep(QPointF translation)
{
    if (m_state.textIsDragging)
        return;
    VideoEditorModel& editor = m_model.videoEditor();
    const double width = m_stage->width();
    const double height = m_stage->height();
    // Panning needs a zoom above 1, and the sizes are divisors below.
    if (!(editor.previewScale.peek() > 1) || !(width > 0) || !(height > 0))
        return;
    // Offsets are fractions of the picture, so a drag means the same at any size: 64 points to the
    // right on a picture 640 wide add 0.1.
    editor.updateCropGestureOffset(m_state.gestureStartOffset.x + translation.x() / width,
        m_state.gestureStartOffset.y + translation.y() / height);
}

// Clears the drag before it tells the state and the model, so that a hide set off by either does
// not end the drag twice.
void VideoEditorViewer::endDrag()
{
    m_dragging = false;
    VideoEditorModel& editor = m_model.videoEditor();
    m_state.gestureStartOffset = editor.previewOffset.peek();
    m_state.notify();
    editor.commitCropGesture();
}

void VideoEditorViewer::resetCrop()
{
    m_model.videoEditor().resetCrop();
    // The baselines go back along with the model's crop; otherwise the next pinch would multiply
    // from the old zoom.
    m_state.gestureStartScale = 1;
    m_state.gestureStartOffset = {};
    m_state.notify();
}

} // namespace quillfen
