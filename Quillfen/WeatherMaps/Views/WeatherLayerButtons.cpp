/*
 * Keeps one list of titles and frames, built by layoutButtons, that painting, hit testing and the
 * size hint all read. Over each frame lies an unpainted child button that takes keyboard focus and
 * speaks to assistive technology. A click on a child, or a press on this widget inside a frame,
 * goes through select, which stores the layer and then calls onSelect. setSelection changes the
 * highlight without that callback.
 */
#include "Quillfen/WeatherMaps/Views/WeatherLayerButtons.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/WeatherMaps/Views/WeatherMapViewSupport.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>

namespace quillfen {

namespace {
// The accent of the selected button.
const QColor accent(64, 132, 255);

// One layer button: the row paints it, it takes the clicks and speaks for itself.
class LayerButton final : public QAbstractButton {
public:
    explicit LayerButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    // The selected layer's button says so (a push button, not a check box, for assistive technology).
    void setSelected(bool selected) { setAccessibleDescription(selected ? QStringLiteral("Selected") : QString()); }

protected:
    // The row draws the pill beneath, so this draws nothing over it. The override must exist, as
    // QAbstractButton leaves its paintEvent pure virtual.
    void paintEvent(QPaintEvent*) override { }
};
} // namespace

WeatherLayerButtons::WeatherLayerButtons(const DesktopDashboardPalette& palette, double fontScale,
    QString precipitationTitle, WeatherMapLayer selection, QWidget* parent)
    : QWidget(parent)
    , m_palette(palette)
    , m_fontScale(fontScale)
    , m_precipitationTitle(std::move(precipitationTitle))
    , m_selection(selection)
{
    layoutButtons();
}

void WeatherLayerButtons::setSelection(WeatherMapLayer layer)
{
    m_selection = layer;
    for (std::size_t i = 0; i < m_buttons.size() && i < m_controls.size(); ++i) {
        // The cast holds because only layoutButtons fills m_controls, and it adds nothing but
        // LayerButton objects.
        static_cast<LayerButton*>(m_controls[i])->setSelected(m_buttons[i].layer == layer);
    }
    update();
}

void WeatherLayerButtons::select(WeatherMapLayer layer)
{
    // The selection changes before the callback, so an owner that calls selection() inside
    // onSelect reads the new layer.
    setSelection(layer);
    if (onSelect) {
        onSelect(layer);
    }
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
    // paintEvent builds the same font and letter spacing; if the two differ, titles no longer fit
    // the widths measured here.
    QFont font = weatherFont(8, m_fontScale, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    const QFontMetricsF metrics(font);
    double x = 0;
    for (const auto& [layer, title] : layers) {
        // The 14 leaves 7 on each side of the centred title. A title 30 wide gets a button 44
        // wide, and the next one starts at x = 47.
        const double width = metrics.horizontalAdvance(title) + 14;
        m_buttons.push_back(
            {layer, title, QStringLiteral("Show %1 weather layer").arg(title), QRectF(x, 0, width, 18)});
        x += width + 3;
    }
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        // Controls are only ever added. Going from "RAIN" to another title hides the third one,
        // and going back shows it again.
        if (i == m_controls.size()) {
            auto* control = new LayerButton(this);
            // The lambda keeps the place in the row, not the layer, and looks the layer up when
            // clicked, so a control stays right after the row is rebuilt.
            connect(control, &QAbstractButton::clicked, this, [this, i] {
                if (i < m_buttons.size()) {
                    select(m_buttons[i].layer);
                }
            });
            m_controls.push_back(control);
        }
        QAbstractButton* control = m_controls[i];
        const Button& button = m_buttons[i];
        control->setText(button.title);
        control->setAccessibleName(button.accessibilityLabel);
        // toAlignedRect rounds outwards, so the control covers the whole painted frame even at
        // fractional positions.
        control->setGeometry(button.frame.toAlignedRect());
        static_cast<LayerButton*>(control)->setSelected(button.layer == m_selection);
        // A child added to a parent that is already visible stays hidden until it is shown.
        control->show();
    }
    for (std::size_t i = m_buttons.size(); i < m_controls.size(); ++i) {
        m_controls[i]->hide();
    }
    setMinimumSize(sizeHint());
    updateGeometry();
}

QSize WeatherLayerButtons::sizeHint() const
{
    // The last frame's right edge leaves out the gap of 3 that follows each button.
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
        // The selected button's accent dark enough for its white title on any ground.
        painter.setBrush(selected ? legibleCardShade(accent, DesktopDashboardPalette::lightWallpaper())
                                  : weatherInk(m_palette.ink, 0.06));
        painter.drawRoundedRect(button.frame, 9, 9);
        painter.setPen(selected ? QColor(255, 255, 255) : weatherInk(m_palette.ink, smallSecondaryTextOpacity));
        painter.drawText(button.frame, Qt::AlignCenter, button.title);
    }
}

void WeatherLayerButtons::mousePressEvent(QMouseEvent* event)
{
    // A press in the gap between two frames selects nothing.
    for (const auto& button : m_buttons) {
        if (button.frame.contains(event->position())) {
            select(button.layer);
            return;
        }
    }
}

} // namespace quillfen
