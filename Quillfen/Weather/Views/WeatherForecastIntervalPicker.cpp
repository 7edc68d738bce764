/*
 * Lets the user choose between hourly and 3-hour forecasts with two checkable buttons. The setting
 * is the single source of truth: a click writes to it, and refresh() derives both checked states
 * from it, after a click as well as when the setting changes elsewhere.
 */
#include "Quillfen/Weather/Views/WeatherForecastIntervalPicker.h"

#include "Quillfen/Weather/Views/WeatherViewStyle.h"

#include <QHBoxLayout>

namespace quillfen {

WeatherForecastIntervalPicker::WeatherForecastIntervalPicker(
    WeatherForecastIntervalSetting& setting, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_setting(setting)
{
    setObjectName(QStringLiteral("weatherForecastIntervalPicker"));
    setFixedWidth(120);
    setToolTip(weatherText("Forecast interval"));
    setAccessibleName(weatherText("Forecast interval"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QString style
        = QStringLiteral("QToolButton { border: 1px solid %1; background: transparent; color: %2; padding: 1px 4px; }"
                         "QToolButton:checked { background: %3; color: %4; }")
              .arg(withOpacity(palette.ink, 0.25).name(QColor::HexArgb),
                  withOpacity(palette.ink, 0.7).name(QColor::HexArgb),
                  withOpacity(palette.ink, 0.22).name(QColor::HexArgb), palette.ink.name(QColor::HexArgb));
    // Captures by reference because it runs only within the constructor. The click handler
    // outlives it and therefore takes interval by value.
    const auto make = [&](WeatherForecastInterval interval) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromStdString(weatherForecastIntervalLabel(interval)));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFont(weatherFont(9, QFont::Normal, fontScale));
        button->setStyleSheet(style);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A click on the segment already chosen unchecks it before this handler runs, so refresh()
        // is called here to check it again even if the setting's value did not change.
        // setChecked() does not emit clicked, so refresh() cannot lead back here.
        connect(button, &QToolButton::clicked, this, [this, interval] {
            m_setting.set(interval);
            refresh();
        });
        layout->addWidget(button);
        return button;
    };
    m_hourly = make(WeatherForecastInterval::hourly);
    m_threeHourly = make(WeatherForecastInterval::threeHourly);
    m_hourly->setObjectName(QStringLiteral("hourlySegment"));
    m_threeHourly->setObjectName(QStringLiteral("threeHourlySegment"));
    // Both buttons must exist before this point, since refresh() dereferences them.
    m_observation = setting.observable().observe([this] { refresh(); });
    refresh();
}

// Anything other than hourly counts as 3 hours, so exactly one segment is checked afterwards.
void WeatherForecastIntervalPicker::refresh()
{
    const bool hourly = m_setting.peek() == WeatherForecastInterval::hourly;
    m_hourly->setChecked(hourly);
    m_threeHourly->setChecked(!hourly);
}

} // namespace quillfen
