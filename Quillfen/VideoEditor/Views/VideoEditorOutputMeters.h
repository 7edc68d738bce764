#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (reached through the model's headers)
// before them.
#include <string>

#include "Quillfen/VideoEditor/Render/VideoEditorOutputMeter.h"

#include <QPointer>
#include <QWidget>

class QTimer;

namespace quillfen {

class AppModel;
class VideoEditorModel;

// The media editor's stereo output meter, 76 by 20 points: per channel a bar of the sample peak with the
// RMS level over it on a scale from -60 to 0 dBFS, a peak-hold marker, and a clipping dot that stays lit
// until the meter is clicked. While it is on screen the model's taps feed the output meter; while the
// preview plays it reads the meter fifteen times a second, and when playback stops the bars empty while
// the holds and the clipping dot stay.
class VideoEditorOutputMeters final : public QWidget {
    Q_OBJECT

public:
    // Drawn in the application's ink and theme colour, following the desktop's appearance; safe to
    // outlive the application model.
    explicit VideoEditorOutputMeters(AppModel& model, QWidget* parent = nullptr);
    // The same over an editor outside an application model, which must outlive the meters, in the
    // colours its owner sets.
    VideoEditorOutputMeters(VideoEditorModel& editor, QColor ink, QColor accent, QWidget* parent = nullptr);
    ~VideoEditorOutputMeters() override;

    // The fraction of the bar for a linear amplitude: linear in decibels from -60 to 0 dBFS.
    static double fraction(double amplitude);

    void setColors(QColor ink, QColor accent);
    void refreshReading();
    void clearPeakHold();

    const VideoEditorMeterReading& reading() const { return m_reading; }
    double holdLeft() const { return m_holdLeft; }
    double holdRight() const { return m_holdRight; }
    bool clipped() const { return m_clipped; }
    bool isMetering() const;
    // "Clipping", or the current sample peaks as "Left %1 dB, right %2 dB".
    QString accessibilityValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followPlayback();
    void setInUse(bool inUse);
    void showState();

    VideoEditorModel& m_editor;
    // Set while the meters belong to an application model, which may go first.
    QPointer<AppModel> m_model;
    bool m_ownedByModel = false;
    QColor m_ink;
    QColor m_accent;
    QTimer* m_timer;
    VideoEditorMeterReading m_reading;
    double m_holdLeft = 0;
    double m_holdRight = 0;
    bool m_clipped = false;
    bool m_inUse = false;
};

} // namespace quillfen
