#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QToolButton;

namespace quillfen {

class AppModel;
class DJDeckCoordinator;
class DJDeckPlayer;
class DJDeckWaveformView;

enum class DJDeckSlot { primary, scratch };

// A notice shown whole in the space it is given: its words wrap onto as many lines as fit, the font
// shrinking (down to 5 points) until the whole text does. A click on it calls `onClick`.
class DJNoticeLabel final : public QLabel {
public:
    explicit DJNoticeLabel(QWidget* parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    std::function<void()> onClick;
    // The font the text is drawn in at the label's present size.
    QFont fittedFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// One track row of the card: label, title and tempo, load, HP and LP switches, play, the Track 2
// drag handle, the waveform strip and the time. Files dropped on it load into its deck; the Track 1
// row also takes the Track 2 handle (promoting Track 2).
class DJDeckTrackRow final : public QWidget {
    Q_OBJECT

public:
    DJDeckTrackRow(DJDeckSlot slot, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent);

    std::function<bool(const std::string& location)> onDropFile;
    std::function<bool()> onDropTrack2;
    std::function<void()> onLoad;
    std::function<void()> onHighPass;
    std::function<void()> onLowPass;
    std::function<void()> onPlay;
    std::function<void(double)> onSeek;
    // A click on the load error: it is put away.
    std::function<void()> onDismissError;

    void showPlayer(DJDeckPlayer& player, std::optional<std::string> bpmText, const QColor& theme);
    bool isDropTarget() const { return m_fileHover || m_trackHover; }
    QLabel* title() const { return m_title; }
    QLabel* tempo() const { return m_tempo; }
    QLabel* time() const { return m_time; }
    QLabel* error() const { return m_error; }
    QToolButton* loadButton() const { return m_load; }
    QToolButton* playButton() const { return m_play; }
    QToolButton* highPassButton() const { return m_highPass; }
    QToolButton* lowPassButton() const { return m_lowPass; }
    QToolButton* dragHandle() const { return m_handle; }
    DJDeckWaveformView* waveform() const { return m_waveform; }

    // What the row does with a drop of these locations (files) or strings.
    bool dropFiles(const std::vector<std::string>& locations);
    bool dropStrings(const QStringList& strings);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DJDeckSlot m_slot;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    QColor m_theme;
    QLabel* m_title = nullptr;
    QLabel* m_tempo = nullptr;
    QLabel* m_time = nullptr;
    DJNoticeLabel* m_error = nullptr;
    QToolButton* m_load = nullptr;
    QToolButton* m_highPass = nullptr;
    QToolButton* m_lowPass = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_handle = nullptr;
    DJDeckWaveformView* m_waveform = nullptr;
    bool m_fileHover = false;
    bool m_trackHover = false;
    std::optional<double> m_shownDuration;
    // The player whose position the row follows, and its watch.
    DJDeckPlayer* m_positionPlayer = nullptr;
    ObserverConnection m_positionWatch;

    void showPosition();
};

// The DJ deck's dashboard card: the MIDI controller menu and the button to the virtual record (in the
// card's title row, where there is one), the TRACK 1 and TRACK 2 rows, and the row that starts or
// cancels the snare-synced assisted mix; as tall as they are.
class DesktopDJDeckModule final : public QWidget {
    Q_OBJECT

public:
    DesktopDJDeckModule(
        AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent = nullptr);
    ~DesktopDJDeckModule() override;

    // Loads a file into a slot's deck (stopping a running mix first), decoding it off the main thread;
    // the task ends when the deck has the track or has said why it refused it.
    TaskHandle loadTrack(const std::string& location, DJDeckSlot slot, const char* source);
    DJDeckPlayer& player(DJDeckSlot slot) const;
    // The file chooser; a dialog by default, replaceable for tests (the chosen location or none).
    std::function<std::optional<std::string>()> chooseAudioFile;

    DJDeckTrackRow* row(DJDeckSlot slot) const { return slot == DJDeckSlot::primary ? m_primary : m_scratch; }
    QToolButton* midiButton() const { return m_midi; }
    QToolButton* expandButton() const { return m_expand; }
    QToolButton* mixButton() const { return m_mixButton; }
    QLabel* mixLabel() const { return m_mixText; }

private:
    void refresh();
    void toggleMix();
    void toggleExpanded();

    AppModel& m_model;
    DJDeckCoordinator& m_decks;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    // The header with the MIDI menu and the expand button; the card's title row holds it in a
    // dashboard card.
    QPointer<QWidget> m_header;
    QToolButton* m_midi = nullptr;
    QToolButton* m_expand = nullptr;
    DJDeckTrackRow* m_primary = nullptr;
    DJDeckTrackRow* m_scratch = nullptr;
    QLabel* m_mixSymbol = nullptr;
    QLabel* m_mixText = nullptr;
    QToolButton* m_mixButton = nullptr;
    ObservationTracking m_tracking;
    bool m_refreshQueued = false;
};

// Registers the card with the dashboard.
void registerDJDeckCards();

} // namespace quillfen
