// The compression dial.

#include "Quillfen/VideoEditor/Views/VideoEditorCompressionKnob.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"

#include "Quillfen/Foundation/AppFontSize.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

constexpr double dialSize = 36;
constexpr double spacing = 8;
constexpr double labelWidth = 48;
constexpr double lineWidth = 3;
constexpr double pointsPerDetent = 20;
constexpr int lastPosition = 3;

QString localized(const char* text)
{
    return QCoreApplication::translate("VideoEditorCompression", text);
}

// The dial to assistive technology: an adjustable control named "Compression" whose value is the
// preset's name.
class KnobAccessible final : public QAccessibleWidget {
public:
    explicit KnobAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Dial)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return localized("Compression");
        if (kind == QAccessible::Value)
            return VideoEditorCompressionKnob::label(knob()->selection());
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
    }
    // Both actions go through select, so they are clamped and emit selectionChanged just as a drag
    // does. Any other action name is ignored.
    void doAction(const QString& action) override
    {
        if (action == QAccessibleActionInterface::increaseAction())
            knob()->select(knob()->position() + 1);
        else if (action == QAccessibleActionInterface::decreaseAction())
            knob()->select(knob()->position() - 1);
    }

private:
    // The downcast holds because knobAccessible creates this interface only for an object whose
    // class name matched the knob's.
    VideoEditorCompressionKnob* knob() const { return static_cast<VideoEditorCompressionKnob*>(widget()); }
};

QAccessibleInterface* knobAccessible(const QString& className, QObject* object)
{
    // Qt offers every class to the factory, and nullptr leaves the others to the next one. The
    // match is on the qualified name as text, so renaming the class or its namespace would drop
    // this interface with no compile error.
    if (className == QLatin1String("quillfen::VideoEditorCompressionKnob") && object && object->isWidgetType())
        return new KnobAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

VideoEditorCompressionKnob::VideoEditorCompressionKnob(QColor ink, QColor accent, QWidget* parent)
    : QWidget(parent)
    , m_ink(ink)
    , m_accent(accent)
{
    // The static's initialiser runs once, with the first knob built, so the factory is in place
    // before any knob can be queried.
    static const bool registered = [] {
        QAccessible::installFactory(knobAccessible);
        return true;
    }();
    (void)registered;
    // 36 + 8 + 48 gives a fixed 92 by 36 points, with the label to the right of the dial.
    setFixedSize(static_cast<int>(dialSize + spacing + labelWidth), static_cast<int>(dialSize));
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(localized("Drag to adjust compression · Double-click to reset"));
    setAccessibleName(localized("Compression"));
}

// "gentle" is looked up as "Gentle", and translate returns that key itself when no translation is
// found. The explicit size means the raw value needs no terminating zero.
QString VideoEditorCompressionKnob::label(VideoEditorCompression value)
{
    // The raw value with its first letter capitalised, as the key into the strings table.
    QString raw = QString::fromUtf8(rawValue(value).data(), static_cast<qsizetype>(rawValue(value).size()));
    if (!raw.isEmpty())
        raw[0] = raw[0].toUpper();
    return localized(raw.toUtf8().constData());
}

// Only the label grows. The widget's size is fixed, so a larger scale makes paintEvent shorten the
// name sooner.
void VideoEditorCompressionKnob::setFontScale(double scale)
{
    m_fontScale = scale;
    update();
}

void VideoEditorCompressionKnob::setSelection(VideoEditorCompression value)
{
    // An owner may pass back the value it just received from selectionChanged at no cost, since an
    // equal value stops here.
    if (value == m_selection)
        return;
    m_selection = value;
    update();
}

void VideoEditorCompressionKnob::select(int position)
{
    // Clamping comes before the comparison, so stepping up from 3 gives 3 again and ends without a
    // signal.
    const auto value = static_cast<VideoEditorCompression>(std::clamp(position, 0, lastPosition));
    if (value == m_selection)
        return;
    m_selection = value;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, label(value));
        QAccessible::updateAccessibility(&event);
    }
    // Emitted last, once m_selection holds the new value, so a slot that reads selection() agrees
    // with the argument.
    emit selectionChanged(value);
}

bool VideoEditorCompressionKnob::onDial(QPointF point) const
{
    const QPointF centre(dialSize / 2, dialSize / 2);
    const QPointF offset = point - centre;
    // Compares squared distances with the radius squared, 18² = 324. The top point (18, 0) gives
    // 324 and counts, while the corner (0, 0) gives 648 and does not. The label lies outside the
    // circle too.
    return offset.x() * offset.x() + offset.y() * offset.y() <= dialSize * dialSize / 4;
}

void VideoEditorCompressionKnob::drag(QPointF point)
{
    if (!m_pressPoint)
        return;
    // Recorded once per drag. Later moves count from this value and not from the current one, or
    // each move would add the whole distance again.
    if (!m_dragStart)
        m_dragStart = position();
    // From position 1, moving 25 right and 10 up gives (25 + 10) / 20 = 1.75, rounded to 2 steps,
    // so position 3. Distance dragged past an end still counts and must be dragged back before the
    // value changes.
    const QPointF translation = point - *m_pressPoint;
    // Right and up raise the setting; the position follows the whole drag from its start.
    const auto steps = static_cast<int>(std::round((translation.x() - translation.y()) / pointsPerDetent));
    select(*m_dragStart + steps);
}

void VideoEditorCompressionKnob::mousePressEvent(QMouseEvent* event)
{
    // An ignored press goes on to the parent widget and leaves m_pressPoint empty, so moves after
    // it do nothing.
    if (event->button() != Qt::LeftButton || !onDial(event->position())) {
        event->ignore();
        return;
    }
    m_pressPoint = event->position();
    // With no distance covered this is zero steps: it records the drag's start and leaves the
    // value alone.
    drag(event->position());
}

void VideoEditorCompressionKnob::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressPoint && (event->buttons() & Qt::LeftButton))
        drag(event->position());
}

void VideoEditorCompressionKnob::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressPoint.reset();
        m_dragStart.reset();
    }
}

void VideoEditorCompressionKnob::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !onDial(event->position())) {
        event->ignore();
        return;
    }
    select(0);
    // The second press of a double click starts no drag of its own.
    m_pressPoint = event->position();
    // Unlike a single press, this does not call drag, so dragStart() stays empty until the pointer
    // moves with the button held. That move then takes the position of the moment as its start.
    m_dragStart.reset();
}

void VideoEditorCompressionKnob::keyPressEvent(QKeyEvent* event)
{
    // Arrow keys are accepted even at the ends of the range, so they do not travel on to a parent.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        select(position() + 1);
        event->accept();
        return;
    case Qt::Key_Down:
    case Qt::Key_Left:
        select(position() - 1);
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void VideoEditorCompressionKnob::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(dialSize / 2, dialSize / 2);
    // The strokes lie inside the dial's frame.
    const double radius = dialSize / 2 - lineWidth / 2;
    // The radius is 18 - 1.5 = 16.5, so the outer edge of the 3-point stroke just touches the
    // frame.
    const QRectF circle(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2);
    const int pos = position();

    QPen ring(withOpacity(m_ink, 0.16), lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    ring.setMiterLimit(10);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);

    if (pos > 0) {
        // From the lower left (135° clockwise from three o'clock), clockwise over the top: three quarters
        // of the circle at `strong`.
        const double fraction = pos / 3.0 * 0.75;
        painter.setPen(QPen(m_accent, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // drawArc takes sixteenths of a degree and counts anticlockwise as positive, hence the
        // negative values. Position 2 has fraction 0.5 and sweeps 180°, ending at the upper right.
        painter.drawArc(circle, -135 * 16, static_cast<int>(std::lround(-fraction * 360 * 16)));
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(m_ink, 0.08));
    painter.drawEllipse(QRectF(5, 5, dialSize - 10, dialSize - 10));

    painter.save();
    painter.translate(centre);
    // The needle is drawn pointing up and then turned clockwise, so it meets the arc's end:
    // position 0 gives -135°, lower left, and position 2 gives 45°, upper right.
    painter.rotate(pos * 90.0 - 135.0);
    painter.setBrush(pos == 0 ? withOpacity(m_ink, 0.6) : m_accent);
    painter.drawRoundedRect(QRectF(-1, -9 - 4.5, 2, 9), 1, 1);
    painter.restore();

    // A name wider than its frame loses its tail to an ellipsis.
    QFont font = QApplication::font();
    font.setPointSizeF(appScaledPointSize(8, m_fontScale));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(withOpacity(m_ink, 0.75));
    const QString text
        = QFontMetrics(font).elidedText(label(m_selection), Qt::ElideRight, static_cast<int>(labelWidth));
    painter.drawText(QRectF(dialSize + spacing, 0, labelWidth, dialSize), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace quillfen
