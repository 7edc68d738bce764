#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/WeatherMaps/GFSWindField.h"

#include <QWidget>

class QAbstractButton;

#include <functional>
#include <vector>

namespace quillfen {

// The row of layer buttons at the top of the weather map: WIND, the host's precipitation title and,
// only when that title is "RAIN", HYBRID. Clicking a button selects its layer and tells the owner. Each
// is a button of its own that assistive technology names and presses, the selected one described as
// "Selected".
class WeatherLayerButtons : public QWidget {
public:
    WeatherLayerButtons(const DesktopDashboardPalette& palette, double fontScale, QString precipitationTitle,
        WeatherMapLayer selection, QWidget* parent = nullptr);

    void setSelection(WeatherMapLayer layer);
    WeatherMapLayer selection() const { return m_selection; }
    void setPrecipitationTitle(const QString& title);

    // The layers offered, in order, with their titles and accessibility labels.
    struct Button {
        WeatherMapLayer layer;
        QString title;
        QString accessibilityLabel;
        QRectF frame;
    };
    const std::vector<Button>& buttons() const { return m_buttons; }

    // Called with the chosen layer after a click.
    std::function<void(WeatherMapLayer)> onSelect;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layoutButtons();
    void select(WeatherMapLayer layer);

    DesktopDashboardPalette m_palette;
    double m_fontScale;
    QString m_precipitationTitle;
    WeatherMapLayer m_selection;
    std::vector<Button> m_buttons;
    // One per place in the row, kept while the row changes; those past the layers offered are hidden.
    std::vector<QAbstractButton*> m_controls;
};

} // namespace quillfen
