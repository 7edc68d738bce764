/*
 * Lays a range of doubles over the integer positions of a QSlider and keeps the user's changes
 * apart from the owner's. Mouse and key input moves the slider with its signals blocked and then
 * emits `dragged`, while showValue() moves it silently, so an owner may answer `dragged` by
 * showing the model's value without starting a loop. The adjustment block puts a title and a value
 * label above such a slider and passes its signals on.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorValueSlider.h"

#include "Quillfen/VideoEditor/Views/VideoEditorInspectorStyle.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewSupport.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// Positions a slider distinguishes over its whole range.
constexpr int sliderSteps = 2400;

} // namespace

VideoEditorValueSlider::VideoEditorValueSlider(
    Qt::Orientation orientation, double minimum, double maximum, QWidget* parent)
    : QSlider(orientation, parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
{
    setRange(0, sliderSteps);
    // An arrow key moves 24 positions, 1% of the range, and a page key 240, or 10%.
    setSingleStep(sliderSteps / 100);
    setPageStep(sliderSteps / 10);
    setTracking(true);
}

double VideoEditorValueSlider::doubleValue() const
{
    // The double factor comes first, so nothing is truncated by integer division: over -1 to 1,
    // position 1800 gives -1 + 2 × 1800 / 2400 = 0.5.
    return m_minimum + (m_maximum - m_minimum) * value() / sliderSteps;
}

void VideoEditorValueSlider::showValue(double shown)
{
    // An empty or reversed range is refused too, since the next step divides by its width.
    if (isSliderDown() || !std::isfinite(shown) || !(m_maximum > m_minimum))
        return;
    // A value outside the range shows at the nearer end. Over 0 to 2, 0.5 gives the fraction 0.25
    // and so position 600.
    const double fraction = std::clamp((shown - m_minimum) / (m_maximum - m_minimum), 0.0, 1.0);
    const QSignalBlocker quiet(this);
    setValue(static_cast<int>(std::lround(fraction * sliderSteps)));
}

int VideoEditorValueSlider::positionValue(QPointF point) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const bool horizontal = orientation() == Qt::Horizontal;
    const int length = horizontal ? handle.width() : handle.height();
    const int start = horizontal ? groove.x() : groove.y();
    // The last place the handle's leading edge can take. With a groove from 0 to 199 and a handle
    // of 20 it is 180; a pointer at 100 then gives 100 - 10 = 90, the middle, position 1200.
    const int end = (horizontal ? groove.right() : groove.bottom()) - length + 1;
    const int at = static_cast<int>(std::lround(horizontal ? point.x() : point.y())) - length / 2 - start;
    // Pointers beyond the groove clamp to its ends, and the span is kept at 1 or more for a groove
    // no longer than the handle.
    return QStyle::sliderValueFromPosition(
        minimum(), maximum(), std::clamp(at, 0, std::max(end - start, 0)), std::max(end - start, 1), option.upsideDown);
}

void VideoEditorValueSlider::moveTo(int steps)
{
    {
        // The blocker silences all of this object's signals, `dragged` included, so its scope must
        // close before the emit.
        const QSignalBlocker quiet(this);
        setValue(steps);
    }
    emit dragged(doubleValue());
}

void VideoEditorValueSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Set before the first `dragged`, so that a showValue() call made in answer leaves the slider
    // under the pointer.
    setSliderDown(true);
    moveTo(positionValue(event->position()));
    event->accept();
}

void VideoEditorValueSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!isSliderDown() || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    moveTo(positionValue(event->position()));
    event->accept();
}

void VideoEditorValueSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isSliderDown()) {
        event->ignore();
        return;
    }
    // Released before `dragEnded` is emitted, so that its receiver can already use showValue().
    setSliderDown(false);
    event->accept();
    emit dragEnded();
}

// Does not mark the slider as down, so the release that follows is ignored and sends no second
// `dragEnded`.
void VideoEditorValueSlider::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    emit doubleClicked();
}

void VideoEditorValueSlider::keyPressEvent(QKeyEvent* event)
{
    const int before = value();
    {
        const QSignalBlocker quiet(this);
        QSlider::keyPressEvent(event);
    }
    // A key that moves nothing, such as an arrow at the end of the range, announces no edit.
    if (value() != before) {
        emit dragged(doubleValue());
        emit dragEnded();
    }
}

VideoEditorAdjustmentBlock::VideoEditorAdjustmentBlock(const QString& title, double minimum, double maximum,
    const QFont& rowFont, const QColor& rowColour, QWidget* parent)
    : QWidget(parent)
{
    namespace style = videoeditorinspector;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    // The title is shown as given: the rows name the model's values.
    row->addWidget(style::label(title, rowFont, rowColour, this));
    row->addStretch();
    QFont valueFont = rowFont;
    valueFont.setFamily(QStringLiteral("DejaVu Sans Mono"));
    m_value = style::label(QString(), valueFont, rowColour, this);
    m_value->setObjectName(QStringLiteral("adjustmentValue"));
    row->addWidget(m_value);
    column->addLayout(row);
    m_slider = new VideoEditorValueSlider(Qt::Horizontal, minimum, maximum, this);
    m_slider->setAccessibleName(title);
    column->addWidget(m_slider);
    // A drag does not change the value label by itself; the text follows when the owner calls
    // setValue().
    connect(m_slider, &VideoEditorValueSlider::dragged, this, &VideoEditorAdjustmentBlock::changed);
    connect(m_slider, &VideoEditorValueSlider::dragEnded, this, &VideoEditorAdjustmentBlock::ended);
}

void VideoEditorAdjustmentBlock::setValue(double value)
{
    m_value->setText(formatted(value));
    // Has no effect while the slider is held, though the label above has already taken the new
    // value.
    m_slider->showValue(value);
}

QString VideoEditorAdjustmentBlock::valueText() const
{
    return m_value->text();
}

QString VideoEditorAdjustmentBlock::formatted(double value)
{
    return videoEditorDecimal(value, 2);
}

} // namespace quillfen
