#pragma once

#include "Quillfen/Foundation/Observable.h"

#include <QWidget>

#include <vector>

class QLabel;
class QSlider;

namespace quillfen {

class AppModel;
class DJDeckCoordinator;
class DJDeckPlayer;
class DJTrackpadCaptureView;
class ModuleVisualResources;

// The turntable record of the virtual record panel: grooves, a marker, the theme-coloured label and
// the spindle, turned by the controlled deck's playhead at 200 degrees a second (33 1/3 rpm), with a
// rim that lights while the pointer is captured.
class DJRecordView final : public QWidget {
    Q_OBJECT

public:
    explicit DJRecordView(QWidget* parent = nullptr);
    void setAppearance(bool dark, const QColor& theme, const QColor& ink);
    void setAngle(double degrees);
    void setCapturing(bool capturing);
    double angle() const { return m_angle; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_dark = true;
    QColor m_theme;
    QColor m_ink;
    double m_angle = 0;
    bool m_capturing = false;
};

// The content of the virtual record panel: the record of the controlled deck (Track 2 while it has a
// track, else Track 1) with the pointer capture over it, the crossfader between the tracks and the
// control hints. A hand on the crossfader (slider or fader stroke) stops a running assisted mix.
class ExpandedDJDeckRoot final : public QWidget {
    Q_OBJECT

public:
    explicit ExpandedDJDeckRoot(AppModel& model, QWidget* parent = nullptr);

    DJDeckPlayer& controlledDeck() const;
    void reapplyCrossfader();
    void setCrossfaderManually(double value);
    bool isCapturingTrackpad() const { return m_isCapturingTrackpad; }
    double accumulatedScratchPoints() const { return m_accumulatedScratchPoints; }

    ModuleVisualResources* resources() const { return m_resources; }
    // The parts of the content while it is shown (else null).
    DJTrackpadCaptureView* captureView() const;
    DJRecordView* recordView() const;
    QSlider* crossfader() const;
    QLabel* titleLabel() const;
    QLabel* statusLabel() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeContent(QWidget* parent);
    void refresh();

    AppModel& m_model;
    DJDeckCoordinator& m_decks;
    ModuleVisualResources* m_resources = nullptr;
    QWidget* m_usageRegion = nullptr;
    bool m_isCapturingTrackpad = false;
    double m_accumulatedScratchPoints = 0;
    ObservationTracking m_tracking;
    std::vector<ObserverConnection> m_reapply;
};

} // namespace quillfen
