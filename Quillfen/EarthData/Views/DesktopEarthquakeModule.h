#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <functional>
#include <optional>
#include <string>

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/EarthData/EarthquakeFeed.h"

#include <QString>
#include <QWidget>

class QPushButton;
class QTimer;
class QToolButton;

namespace quillfen {

class AppModel;
class EarthquakeCardModel;

// The earthquake card: the latest earthquakes for the weather place, each row with its magnitude,
// place, time since, depth and intensity; a click selects the event and opens the earthquake map
// window (through `openMap`). Its state and refresh live in EarthquakeCardModel.
class DesktopEarthquakeModule final : public QWidget {
    Q_OBJECT

public:
    DesktopEarthquakeModule(AppModel& model, RegionalEarthquakeClient client, const DesktopDashboardPalette& palette,
        double fontScale, std::function<void()> openMap, QWidget* parent = nullptr);
    ~DesktopEarthquakeModule() override;

    EarthquakeCardModel& cardModel() { return *m_card; }
    QSize sizeHint() const override;

    // "M5.3": one decimal, always with a full stop.
    static QString magnitudeText(double magnitude);
    // Orange from 6.0, yellow from 5.0, else the ink.
    enum class MagnitudeTone { strong, moderate, ink };
    static MagnitudeTone magnitudeTone(double magnitude);
    // The detail line: the time since, the depth and the intensity, as far as they are known.
    static QStringList detailTexts(const EarthquakeEvent& event, Date now);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refreshControls();
    QFont font(double size, QFont::Weight weight) const;
    QColor ink(double opacity) const;
    QRectF rowRect(int index) const;
    double headerHeight() const;

    AppModel& m_model;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    std::function<void()> m_openMap;
    EarthquakeCardModel* m_card;
    QToolButton* m_refresh;
    QPushButton* m_retry;
    QTimer* m_relativeTimer;
};

} // namespace quillfen
