// The keyframe diamonds over a selected clip on the timeline.

#include "Quillfen/VideoEditor/Views/VideoEditorTimelineKeyframes.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <cmath>

namespace quillfen {

namespace {

// A filled diamond centred in its 14-point square, drawn a little lighter while hovered or pressed.
class DiamondButton final : public QAbstractButton {
public:
    explicit DiamondButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        const int side = static_cast<int>(videoEditorTimelineKeyframeDiamondSize);
        setFixedSize(side, side);
    }

    void setColour(QColor colour)
    {
        if (colour == m_colour)
            return;
        m_colour = colour;
        update();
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
    , m_onSelect(std::move(onSelect))
{
    setClip(clip, width, accent, audioOnly);
}

void VideoEditorTimelineKeyframes::setClip(const VideoEditorClip& clip, double width, QColor accent, bool audioOnly)
{
    m_marks = videoEditorTimelineKeyframeMarks(clip, width, audioOnly);
    setFixedSize(
        std::max(1, static_cast<int>(std::lround(width))), static_cast<int>(videoEditorTimelineKeyframeBarHeight));
    // The diamonds there are shown again for the new marks; only a count that falls lets some go.
    while (m_diamonds.size() > m_marks.size()) {
        delete m_diamonds.back();
        m_diamonds.pop_back();
    }
    while (m_diamonds.size() < m_marks.size()) {
        const std::size_t index = m_diamonds.size();
        auto* diamond = new DiamondButton(this);
        connect(diamond, &QAbstractButton::clicked, this, [this, index] {
            if (m_onSelect && index < m_marks.size())
                m_onSelect(m_marks[index].keyframeID, m_marks[index].property);
        });
        diamond->show();
        m_diamonds.push_back(diamond);
    }
    const QColor orange(255, 149, 0);
    const double half = videoEditorTimelineKeyframeDiamondSize / 2;
    QRegion pointerArea;
    for (std::size_t i = 0; i < m_marks.size(); ++i) {
        const VideoEditorTimelineKeyframeMark& mark = m_marks[i];
        auto* diamond = static_cast<DiamondButton*>(m_diamonds[i]);
        diamond->setColour(mark.property == VideoEditorKeyframeProperty::cropPan ? accent : orange);
        diamond->move(static_cast<int>(std::lround(mark.x - half)), static_cast<int>(std::lround(mark.y - half)));
        const QString name = title(mark.property);
        diamond->setToolTip(QString::fromStdString(videoEditorKeyframeMarkHelp(name.toStdString(), mark.clipTime)));
        diamond->setAccessibleName(name + QStringLiteral(" keyframe"));
        pointerArea += diamond->geometry();
    }
    // The bar takes the pointer on its diamonds alone: a press anywhere else on the clip (a trim handle,
    // the body) goes to the lane under it, which keeps the gesture's events to its release whatever the
    // bar shows meanwhile.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_diamonds.empty());
    if (pointerArea.isEmpty())
        clearMask();
    else
        setMask(pointerArea);
}

} // namespace quillfen
