// The white balance eyedropper's popover: the frame, the sample marker, clicks and keys, and the pick.

#include "Quillfen/VideoEditor/Views/VideoEditorWhiteBalancePicker.h"

#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace quillfen {

// The frame at w × h points (at most 440 wide and 340 high), the marker on the sample point, clicks
// and keys.
class VideoEditorWhiteBalancePicker::FrameView final : public QWidget {
public:
    explicit FrameView(VideoEditorWhiteBalancePicker& picker)
        : m_picker(picker)
    {
        // Lets both a click and the Tab key give the frame the focus, without which the arrow keys
        // would not reach it.
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(tr("Video frame for white balance"));
        setAccessibleDescription(tr("Use arrow keys to move the sample point; press Return to apply."));
    }

    // Fits the frame to the height limit first and then to the width limit: a 4:3 image would be
    // about 453 wide, so it becomes 440 × 330, while one of 1080 × 1920 becomes 191 × 340. An
    // image without height counts as square.
    void setImage(const QImage& image)
    {
        m_image = image;
        const double aspect = image.height() > 0 ? static_cast<double>(image.width()) / image.height() : 1;
        const double w = std::min(aspect * 340, 440.0);
        setFixedSize(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(w / aspect)));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_image);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto point = m_picker.samplePoint();
        // The sample point is a fraction of the frame: (0.5, 0.5) on a view of 440 × 330 puts the
        // centre at (220, 165) and the box's corner at (214, 159).
        const QRectF marker(width() * point[0] - 6, height() * point[1] - 6, 12, 12);
        painter.setBrush(Qt::NoBrush);
        // A wide black ring under a thin white one keeps the marker visible on light and dark
        // pictures alike.
        painter.setPen(QPen(Qt::black, 3));
        painter.drawEllipse(marker);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawEllipse(marker);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const QPointF at = event->position();
        // Turned into fractions of the view, so the point holds for the source image whatever size
        // it is shown at. The point is set before sampling starts, because startSampling copies
        // it.
        m_picker.setSamplePoint({at.x() / width(), at.y() / height()});
        m_picker.startSampling();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Keys the picker has no use for go on to the base class, which lets them travel to the
        // parents.
        if (!m_picker.handleKeyPress(event->key()))
            QWidget::keyPressEvent(event);
    }

private:
    VideoEditorWhiteBalancePicker& m_picker;
    QImage m_image;
};

VideoEditorWhiteBalancePicker::VideoEditorWhiteBalancePicker(VideoEditorModel& editor, Uuid clipID, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_clipID(clipID)
{
    setMaximumWidth(468);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    // Ties the popover to its contents, so it grows and shrinks as showState swaps the progress
    // bar, the frame and the error.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(tr("White balance"));
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    header->addWidget(title);
    header->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"));
    cancel->setFlat(true);
    cancel->setContentsMargins(6, 6, 6, 6);
    connect(cancel, &QPushButton::clicked, this, &VideoEditorWhiteBalancePicker::dismiss);
    // A shortcut works whichever child has the focus, so Escape need not pass through the frame's
    // key handling.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &VideoEditorWhiteBalancePicker::dismiss);
    header->addWidget(cancel);
    column->addLayout(header);

    auto* instruction = new QLabel(tr("Click a neutral gray patch in this video frame."));
    instruction->setTextFormat(Qt::PlainText);
    QFont caption = instruction->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    instruction->setFont(caption);
    instruction->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(instruction);

    m_frameView = new FrameView(*this);
    m_frameView->hide();
    column->addWidget(m_frameView);
    m_progress = new QProgressBar;
    // An empty range makes the bar a busy indicator, as the loading reports no progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    // About the size a 16:9 frame gets, so the popover hardly changes when such a frame replaces
    // the bar.
    m_progress->setFixedSize(440, 248);
    column->addWidget(m_progress);

    m_errorLabel = new QLabel;
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setFont(caption);
    m_errorLabel->setForegroundRole(QPalette::PlaceholderText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setMaximumWidth(440);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
}

// Asks the tasks to stop without waiting for them. One that resumes later finds its guarded
// pointer null and leaves before it touches a member.
VideoEditorWhiteBalancePicker::~VideoEditorWhiteBalancePicker()
{
    m_loading.cancel();
    m_sampling.cancel();
}

QString VideoEditorWhiteBalancePicker::errorText() const
{
    return m_error.value_or(QString());
}

// Takes fractions of the frame's width and height, stores them as given and redraws the marker;
// sampling is a separate call.
void VideoEditorWhiteBalancePicker::setSamplePoint(std::array<double, 2> point)
{
    m_samplePoint = point;
    m_frameView->update();
}

// Moves the point by one patch of the source image, not of the view: on an image 1920 wide a step
// is whiteBalancePatch / 1920. The result stays within 0 to 1. True means the key was used.
bool VideoEditorWhiteBalancePicker::handleKeyPress(int key)
{
    const double w = m_frame ? std::max(m_frame->image.width(), 1) : 1;
    const double h = m_frame ? std::max(m_frame->image.height(), 1) : 1;
    // Bound by reference, so the assignments below change the stored sample point itself.
    auto& [x, y] = m_samplePoint;
    switch (key) {
    case Qt::Key_Left:
        x = std::max(x - whiteBalancePatch / w, 0.0);
        break;
    case Qt::Key_Right:
        x = std::min(x + whiteBalancePatch / w, 1.0);
        break;
    case Qt::Key_Up:
        y = std::max(y - whiteBalancePatch / h, 0.0);
        break;
    case Qt::Key_Down:
        y = std::min(y + whiteBalancePatch / h, 1.0);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        startSampling();
        return true;
    default:
        return false;
    }
    m_frameView->update();
    return true;
}

void VideoEditorWhiteBalancePicker::startSampling()
{
    // One pick at a time: while a task is held, further clicks and Return presses start nothing,
    // and neither do those made before a frame is there.
    if (m_sampling.isValid() || !m_frame)
        return;
    QPointer<VideoEditorWhiteBalancePicker> self(this);
    VideoEditorModel& editor = m_editor;
    // The frame and the point are copied into the task, since hiding drops the frame and a key can
    // move the point meanwhile. The editor goes by reference and must outlive the task.
    m_sampling = TaskHandle::start(
        [self, &editor, frame = *m_frame, point = m_samplePoint](CancellationToken token) -> QCoro::Task<> {
            const auto applied = co_await applyWhiteBalanceSample(frame, point, editor, token);
            if (!self)
                co_return;
            if (applied) {
                // Released before dismiss, because hiding runs hideEvent, which would otherwise
                // cancel the very task that is running here.
                self->m_sampling = TaskHandle();
                self->dismiss();
                co_return;
            }
            // A cancelled pick is no failure to tell the user about, so only other errors reach
            // the label.
            if (!applied.error().cancelled) {
                self->m_error = QString::fromStdString(applied.error().description());
                self->showState();
            }
            self->m_sampling = TaskHandle();
        });
}

void VideoEditorWhiteBalancePicker::dismiss()
{
    // Hiding a visible popover runs hideEvent at once, so the tasks are cancelled and the frame is
    // gone by the time listeners hear of it.
    hide();
    emit dismissed();
}

void VideoEditorWhiteBalancePicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    QPointer<VideoEditorWhiteBalancePicker> self(this);
    VideoEditorModel& editor = m_editor;
    m_loading = TaskHandle::start([self, &editor, clipID = m_clipID](CancellationToken token) -> QCoro::Task<> {
        auto loaded = co_await loadWhiteBalanceFrame(clipID, editor, token);
        // The popover may be hidden but still alive, so the token is tested as well as the
        // pointer; a late frame would otherwise be stored after hideEvent had dropped it.
        if (!self || token.isCancelled())
            co_return;
        if (loaded) {
            self->m_frame = std::move(loaded.value());
            self->m_frameView->setImage(self->m_frame->image);
            self->showState();
            // Comes after showState has made the view visible, so that the arrow keys work without
            // a click first.
            self->m_frameView->setFocus();
        } else if (!loaded.error().cancelled) {
            self->m_error = QString::fromStdString(loaded.error().description());
            self->showState();
        }
    });
}

void VideoEditorWhiteBalancePicker::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_loading.cancel();
    m_sampling.cancel();
    m_sampling = TaskHandle();
    m_frame.reset();
    showState();
}

// The frame and the error are independent: a failed load shows the error alone, while a failed
// pick shows it below the frame, which stays for another try. The busy bar shows only while there
// is neither.
void VideoEditorWhiteBalancePicker::showState()
{
    m_frameView->setVisible(m_frame.has_value());
    m_progress->setVisible(!m_frame && !m_error);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
}

} // namespace quillfen
