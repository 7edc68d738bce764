#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace quillfen {

class AppModel;
class DesktopIconButton;
class DesktopModuleTitle;
class VideoEditorModel;
class VideoEditorValueSlider;

// The media editor's card in a dashboard column: the project at a glance (clip counts, position, a
// strip of blocks per track kind, the latest message), play and scrub, file drops and the file chooser,
// and the way to the expanded panel and to Dera Dovodov. It edits nothing beyond importing files and
// moving the playhead. In a dashboard card its buttons share the card's title row.
class DesktopVideoEditorModule final : public QWidget {
    Q_OBJECT

public:
    DesktopVideoEditorModule(
        AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent = nullptr);
    ~DesktopVideoEditorModule() override;

    // Imports every dropped file with no target track; false for an empty list.
    bool importDroppedFiles(const std::vector<std::string>& paths);
    // The play button: pauses while playing, else expands the editor and plays once it is expanded.
    void playOrPause();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void scheduleRefresh();
    // Shows the editor's state in the widgets the card has (it never makes them anew).
    void refresh();
    void addHeaderControls(QWidget* row);
    QWidget* dropArea();
    QWidget* timelineSummary();
    QWidget* trackStrip(bool isAudio, const std::vector<double>& volumes);
    static void setStripVolumes(QWidget* strip, std::vector<double> volumes);
    void updatePosition();
    QFont font(double size, QFont::Weight weight, bool monospacedDigits = false) const;

    AppModel& m_model;
    VideoEditorModel& m_editor;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_titleRowControls;
    DesktopModuleTitle* m_ownTitle = nullptr;
    QProgressBar* m_busy = nullptr;
    QPushButton* m_add = nullptr;
    DesktopIconButton* m_expand = nullptr;
    QWidget* m_dropArea = nullptr;
    QPointer<QLabel> m_dropText;
    QWidget* m_summary = nullptr;
    QPushButton* m_play = nullptr;
    QLabel* m_clipCount = nullptr;
    QLabel* m_kinds = nullptr;
    QWidget* m_ruler = nullptr;
    QWidget* m_videoStrip = nullptr;
    QWidget* m_audioStrip = nullptr;
    QPointer<QLabel> m_position;
    QPointer<VideoEditorValueSlider> m_slider;
    bool m_refreshQueued = false;
};

// Registers the card with the dashboard.
void registerVideoEditorCard();

} // namespace quillfen
