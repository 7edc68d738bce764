#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Recorder/AudioRecorderTypes.h"
#include "Quillfen/Recorder/AudioRecordingManifest.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QVBoxLayout;

namespace quillfen {

class AppModel;
class AudioRecorderService;
class AudioVisualizerCanvas;

// The recorder's card: the record control with the elapsed time, the sources and inputs, one tile per
// track the next recording writes with its live meter, the speaking-level test, the status line and
// the three newest recordings with playback and deletion. Everything it changes goes to the recorder
// service or the application model; when what it shows changes, it updates the widgets it has.
class DesktopAudioRecorderModule final : public QWidget {
    Q_OBJECT

public:
    DesktopAudioRecorderModule(AppModel& model, const DesktopDashboardPalette& palette, double fontScale,
        bool isExpanded, QWidget* parent = nullptr);
    ~DesktopAudioRecorderModule() override;

    // The confirmation before deleting (true: delete) and the alert of a failed delete; dialogs by
    // default, replaceable for tests.
    std::function<bool(const AudioRecordingSummary&)> confirmDeletion;
    std::function<void(const QString&)> showDeletionError;
    // Told the height the card's content needs at its width whenever that changes once it is laid out
    // (the dashboard gives the card that height); nothing by default.
    std::function<void(double height)> heightMeasured;

    void requestDeletion(const AudioRecordingSummary& recording);
    const std::map<Uuid, AudioRecorderSource>& selectedPlaybackSources() const { return m_selectedPlaybackSources; }
    void choosePlaybackSource(const AudioRecordingSummary& recording, AudioRecorderSource source);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Parts;
    struct RecordingRow;
    // Makes the card's widgets, once.
    void build();
    // Brings the widgets to what the recorder holds, in place; again whenever what it read changes.
    void updateCard();
    // Measures the content's height on the next turn of the event loop, once the layout has settled.
    void reportHeight();
    void measureHeight();
    void scheduleUpdate();
    QWidget* makeHeader();
    void updateHeader();
    void pressRecordControl();
    QWidget* makeSourceToggleRow();
    void updateSourceToggleRow();
    QWidget* makeFirstInputRow();
    void updateFirstInputRow();
    QWidget* makeSecondInputRow();
    void updateSecondInputRow();
    QWidget* makeTrackTile(AudioRecorderSource source);
    void updateTrackTile(AudioRecorderSource source, int number);
    AudioVisualizerCanvas* makeSystemAudioStrip(QWidget* tile);
    QWidget* makeLevelTestSection();
    void updateLevelTestSection();
    QWidget* makeStatusRow();
    void updateStatusRow();
    QWidget* makeRecentRecordingsSection();
    void updateRecentRecordingsSection();
    std::shared_ptr<RecordingRow> makeRecordingRow();
    void updateRecordingRow(const std::shared_ptr<RecordingRow>& row, const AudioRecordingSummary& recording);
    QFont font(double size, QFont::Weight weight) const;
    QColor ink(double opacity) const;
    QString css(double opacity) const;
    // The ink of a text of `size` (before the font scale): at least `opacity`, and as strong as a text of
    // its size needs to stay legible on the card.
    QColor textInk(double size, double opacity = 0) const;
    QString textCss(double size, double opacity = 0) const;
    // The recording red of a text of `size`, shaded as far as it needs to stay legible on the card.
    QColor recordingInk(double size) const;

    AppModel& m_model;
    AudioRecorderService& m_recorder;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    bool m_isExpanded;
    QColor m_recordingColor{QColor::fromRgbF(1.0f, 0.56f, 0.58f)};
    std::map<Uuid, AudioRecorderSource> m_selectedPlaybackSources;
    QVBoxLayout* m_layout = nullptr;
    // The record control when it shares the dashboard card's title row (a child of the card).
    QPointer<QWidget> m_titleAccessory;
    ObservationTracking m_tracking;
    std::unique_ptr<Parts> m_parts;
    bool m_updateQueued = false;
    bool m_heightCheckPending = false;
    int m_reportedHeight = -1;
};

// What a picker of the card shows of its choice: as much as its field allows, ending in "…".
QString shownPickerText(const QComboBox& picker);

// Registers the recorder's card with the dashboard.
void registerRecorderCards();

} // namespace quillfen
