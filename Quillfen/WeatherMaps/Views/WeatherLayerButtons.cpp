#include "Quillfen/WeatherMaps/Views/WeatherLayerButtons.h"

#include "Quillfen/WeatherMaps/Views/WeatherMapViewSupport.h"

#include <QMouseEvent>
#include <QPainter>

namespace quillfen {

namespace {
// The accent of the selected button.
const QColor accent(64, 132, 255);
} // namespace

WeatherLayerButtons::WeatherLayerButtons(const DesktopDashboardPalette& palette, double fontScale,
    QString precipitationTitle, WeatherMapLayer selection, QWidget* parent)
    : QWidget(parent)
    , m_palette(palette)
    , m_fontScale(fontScale)
    , m_precipitationTitle(std::move(precipitationTitle))
    , m_selection(selection)
{
    setCursor(Qt::PointingHandCursor);
    layoutButtons();
}

void WeatherLayerButtons::setSelection(WeatherMapLayer layer)
{
    m_selection = layer;
    update();
}

void WeatherLayerButtons::setPrecipitationTitle(const QString& title)
{
    m_precipitationTitle = title;
    layoutButtons();
    update();
}

void WeatherLayerButtons::layoutButtons()
{
    m_buttons.clear();
    std::vector<std::pair<WeatherMapLayer, QString>> layers{
        {WeatherMapLayer::wind, QStringLiteral("WIND")}, {WeatherMapLayer::precipitation, m_precipitationTitle}};
    if (m_precipitationTitle == QStringLiteral("RAIN")) {
        layers.emplace_back(WeatherMapLayer::hybrid, QStringLiteral("HYBRID"));
    }
    QFont font = weatherFont(8, m_fontScale, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    const QFontMetricsF metrics(font);
    double x = 0;
    for (const auto& [layer, title] : layers) {
        const double width = metrics.horizontalAdvance(title) + 14;
        m_buttons.push_back(
            {layer, title, QStringLiteral("Show %1 weather layer").arg(title), QRectF(x, 0, width, 18)});
        x += width + 3;
    }
    QStringList labels;
    for (const auto& button : m_buttons) {
        labels << button.accessibilityLabel;
    }
    setAccessibleDescription(labels.join(QStringLiteral("; ")));
    setMinimumSize(sizeHint());
    updateGeometry();
}

QSize WeatherLayerButtons::sizeHint() const
{
    return {m_buttons.empty() ? 0 : static_cast<int>(std::ceil(m_buttons.back().frame.right())), 18};
}

void WeatherLayerButtons::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = weatherFont(8, m_fontScale, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    painter.setFont(font);
    for (const auto& button : m_buttons) {
        const bool selected = button.layer == m_selection;
        painter.setPen(Qt::NoPen);
        painter.setBrush(selected ? weatherInk(accent, 0.82) : weatherInk(m_palette.ink, 0.06));
        painter.drawRoundedRect(button.frame, 9, 9);
        painter.setPen(selected ? QColor(255, 255, 255, 240) : weatherInk(m_palette.ink, 0.48));
        painter.drawText(button.frame, Qt::AlignCenter, button.title);
    }
}

void WeatherLayerButtons::mousePressEvent(QMouseEvent* event)
{
    for (const auto& button : m_buttons) {
        if (button.frame.contains(event->position())) {
            setSelection(button.layer);
            if (onSelect) {
                onSelect(button.layer);
            }
            return;
        }
    }
}

} // namespace quillfen
