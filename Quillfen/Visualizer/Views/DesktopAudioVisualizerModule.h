#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace quillfen {

class AppModel;
class AudioVisualizerCanvas;
class AudioVisualizerColorModePicker;
class AudioVisualizerPresetPicker;
class DesktopIconButton;
class SystemAudioVisualizerService;

// The system-audio visualizer's card below its title: a row with the capture status or its control,
// the output volume, the colour-mode swatches and the button that detaches the visualizer; the
// now-playing row with transport buttons while the system reports something playing; the visualizer
// (unless it is detached); and the preset dots. While it is shown and `refreshesLiveData` holds, it
// starts capture where no permission prompt is needed and keeps the now-playing and volume
// information fresh. It holds no state of its own.
class DesktopAudioVisualizerModule final : public QWidget {
    Q_OBJECT

public:
    DesktopAudioVisualizerModule(AppModel& model, SystemAudioVisualizerService& visualizer, bool refreshesLiveData,
        const DesktopDashboardPalette& palette, double fontScale, QWidget* parent = nullptr);
    ~DesktopAudioVisualizerModule() override;

    // What the status control shows: "START", "STOP", "RETRY", "ALLOW", "PAUSED", "REC", or empty
    // while the spinner turns.
    QString statusText() const;
    QPushButton* statusButton() const { return m_statusButton; }
    // The volume symbol's name ("speaker.wave.2.fill", ...), empty without a volume.
    const QString& volumeSymbol() const { return m_volumeSymbol; }
    QSlider* volumeSlider() const { return m_volumeSlider; }
    QWidget* nowPlayingRow() const { return m_nowPlayingRow; }
    QLabel* nowPlayingTitle() const { return m_title; }
    QLabel* nowPlayingSubtitle() const { return m_subtitle; }
    // Previous, play or pause, next.
    const std::vector<DesktopIconButton*>& transportButtons() const { return m_transport; }
    const QString& playPauseSymbol() const { return m_playPauseSymbol; }
    DesktopIconButton* expandButton() const { return m_expand; }
    AudioVisualizerCanvas* canvas() const { return m_canvas; }
    AudioVisualizerPresetPicker* presetPicker() const { return m_presetPicker; }
    AudioVisualizerColorModePicker* colorModePicker() const { return m_colorPicker; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void scheduleRefresh();
    void refreshStatus();
    void refreshVolume();
    void refreshNowPlaying();
    QFont font(double size, QFont::Weight weight) const;
    QColor ink(double opacity) const;

    AppModel& m_model;
    SystemAudioVisualizerService& m_visualizer;
    bool m_refreshesLiveData;
    DesktopDashboardPalette m_palette;
    double m_fontScale;

    QPushButton* m_statusButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    QProgressBar* m_spinner = nullptr;
    std::function<void()> m_statusAction;
    QWidget* m_volume = nullptr;
    QLabel* m_volumeIcon = nullptr;
    QSlider* m_volumeSlider = nullptr;
    double m_volumeValue = 0; // the volume the slider shows
    QString m_volumeSymbol;
    AudioVisualizerColorModePicker* m_colorPicker = nullptr;
    DesktopIconButton* m_expand = nullptr;
    // The header row; a child of the dashboard card when it shares the card's title row.
    QPointer<QWidget> m_header;
    QWidget* m_nowPlayingRow = nullptr;
    QLabel* m_artwork = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    std::vector<DesktopIconButton*> m_transport;
    QString m_playPauseSymbol;
    AudioVisualizerCanvas* m_canvas = nullptr;
    AudioVisualizerPresetPicker* m_presetPicker = nullptr;

    ObservationTracking m_tracking;
    bool m_refreshScheduled = false;
    bool m_updatingSlider = false;
    std::vector<TaskHandle> m_liveTasks;
};

// Makes the card for the dashboard's `audioVisualizer` module, with live data; the program calls this
// once, before the dashboard is built.
void registerAudioVisualizerCard();

} // namespace quillfen
