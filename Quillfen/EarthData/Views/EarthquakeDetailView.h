#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <optional>
#include <string>

#include "Quillfen/EarthData/EarthquakeFeed.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>

class QLabel;
class QPushButton;

namespace quillfen {

class AppModel;
class MapSnapshotter;

// The map of one earthquake: a camera (centre and spans in degrees) that starts 3 by 3 degrees around the
// epicentre, pans by dragging and zooms with the wheel (or a pinch), drawn from the offline base map with
// a magnitude marker pointing at the epicentre.
class EarthquakeMapView final : public QWidget {
    Q_OBJECT

public:
    EarthquakeMapView(MapSnapshotter& snapshotter, QWidget* parent = nullptr);

    // A new event re-centres the camera; the same event (by id) keeps the user's camera.
    void setEvent(const EarthquakeEvent& event);
    // The marker's title: "Magnitude" and the magnitude with one decimal in the user's locale.
    static QString markerTitle(double magnitude);
    // The marker's fonts at the app's text size.
    void setFontScale(double fontScale);
    double fontScale() const { return m_fontScale; }
    double centreLatitude() const { return m_latitude; }
    double centreLongitude() const { return m_longitude; }
    double latitudeSpan() const { return m_latitudeSpan; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void zoomBy(double factor);
    void render();

    MapSnapshotter& m_snapshotter;
    double m_fontScale = 1;
    std::optional<EarthquakeEvent> m_event;
    double m_latitude = 0;
    double m_longitude = 0;
    double m_latitudeSpan = 3;
    double m_longitudeSpan = 3;
    QImage m_picture;
    std::string m_pictureError;
    QPointF m_dragFrom;
    bool m_dragging = false;
};

// The "Earthquake Map" window's content: the event the user picked on the card with its magnitude,
// place, time, depth and intensity, the link to the agency's page, and the map; "No earthquake
// selected" without a selection.
class EarthquakeDetailView final : public QWidget {
    Q_OBJECT

public:
    explicit EarthquakeDetailView(AppModel& model, QWidget* parent = nullptr);

    // Red from magnitude 6, orange from 5, else blue.
    static QColor magnitudeColor(double magnitude);
    EarthquakeMapView* mapView() const { return m_map; }

private:
    void refresh();
    void applyTextSize();

    AppModel& m_model;
    QWidget* m_empty;
    QWidget* m_content;
    QLabel* m_magnitude;
    QLabel* m_place;
    QLabel* m_details;
    QPushButton* m_link;
    QWidget* m_noEpicentre;
    EarthquakeMapView* m_map;
};

} // namespace quillfen
