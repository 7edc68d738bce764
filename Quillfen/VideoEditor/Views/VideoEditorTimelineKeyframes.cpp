// The keyframe diamonds over a selected clip on the timeline.

#include "Quillfen/VideoEditor/Views/VideoEditorTimelineKeyframes.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillfen {

namespace {

// A filled diamond centred in its 14-point square, drawn a little lighter while hovered or pressed.
class DiamondButton final : public QAbstractButton {
public:
    DiamondButton(QColor colour, QWidget* parent)
        : QAbstractButton(parent)
        , m_colour(colour)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        const int side = static_cast<int>(videoEditorTimelineKeyframeDiamondSize);
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        const double half = 4.5;
        QPainterPath diamond;
        diamond.moveTo(centre.x(), centre.y() - half);
        diamond.lineTo(centre.x() + half, centre.y());
        diamond.lineTo(centre.x(), centre.y() + half);
        diamond.lineTo(centre.x() - half, centre.y());
        diamond.closeSubpath();
        const bool lit = isDown() || underMouse();
        painter.fillPath(diamond, lit ? m_colour.lighter(130) : m_colour);
        painter.setPen(QPen(QColor(0, 0, 0, 110), 0.8));
        painter.drawPath(diamond);
    }

private:
    QColor m_colour;
};

QString title(VideoEditorKeyframeProperty property)
{
    return QCoreApplication::translate("VideoEditorTimelineKeyframes", videoEditorKeyframeTitle(property));
}

} // namespace

VideoEditorTimelineKeyframes::VideoEditorTimelineKeyframes(
    const VideoEditorClip& clip, double width, QColor accent, SelectHandler onSelect, bool audioOnly, QWidget* parent)
    : QWidget(parent)
    , m_marks(videoEditorTimelineKeyframeMarks(clip, width, audioOnly))
{
    setFixedSize(
        std::max(1, static_cast<int>(std::lround(width))), static_cast<int>(videoEditorTimelineKeyframeBarHeight));
    const QColor orange(255, 149, 0);
    const double half = videoEditorTimelineKeyframeDiamondSize / 2;
    for (const VideoEditorTimelineKeyframeMark& mark : m_marks) {
        auto* diamond
            = new DiamondButton(mark.property == VideoEditorKeyframeProperty::cropPan ? accent : orange, this);
        diamond->move(static_cast<int>(std::lround(mark.x - half)), static_cast<int>(std::lround(mark.y - half)));
        const QString name = title(mark.property);
        diamond->setToolTip(QString::fromStdString(videoEditorKeyframeMarkHelp(name.toStdString(), mark.clipTime)));
        diamond->setAccessibleName(name + QStringLiteral(" keyframe"));
        connect(diamond, &QAbstractButton::clicked, this, [onSelect, id = mark.keyframeID, property = mark.property] {
            if (onSelect)
                onSelect(id, property);
        });
        m_diamonds.push_back(diamond);
    }
}

} // namespace quillfen
