#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QMessageBox;
class QProgressBar;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace quillfen {

class AppModel;
class VideoEditorExportControl;
class VideoEditorExportProgress;
class VideoEditorModel;
class VideoEditorProjectsEntry;
class VideoEditorWorkbenchState;
class WindowDragArea;

// The media editor's editing surface, in the expanded panel (`isFullDesktop` false) and on the Dera
// Dovodov page (true): the header (title, editing-mode switch, busy indicator, "Add Media", the export
// control and its progress, the Dera Dovodov controls), the status line, the stage (viewer, or the audio
// workspace in audio mode) beside the inspector column with the projects entry, and the timeline's rows.
// It draws the dashboard's backdrop for the desktop's appearance, hosts the file chooser and the
// cancel-export confirmation, and keeps the view state its regions share, fresh for every workbench.
// The regions are placed with the setters, which take ownership. Main thread only.
class VideoEditorWorkbench final : public QWidget {
    Q_OBJECT

public:
    VideoEditorWorkbench(AppModel& model, bool isFullDesktop, QWidget* parent = nullptr);
    ~VideoEditorWorkbench() override;

    VideoEditorWorkbenchState& state() { return *m_state; }
    bool isFullDesktop() const { return m_fullDesktop; }

    // The stage pane's two faces: `viewer` in video mode, `audioWorkspace` in audio mode.
    void setStage(QWidget* viewer, QWidget* audioWorkspace);
    // The inspector sections, in the inspector column's scrolling area.
    void setInspector(QWidget* inspector);
    // The timeline toolbar row and the timeline below the editing split, the timeline at the height of
    // its size hint.
    void setTimeline(QWidget* toolbarRow, QWidget* timeline);
    // The editing-mode switch, after the header's title.
    void setEditingModeSwitch(QWidget* modeSwitch);

    // "Add Media": the file chooser, filtered for the editor's mode; the chosen files are imported.
    void chooseFiles();
    // Asks whether to cancel the running export.
    void requestExportCancel();

    // Whether the export control is the movie export's menu (video mode with a video clip) rather than
    // a plain button.
    bool exportControlIsMenu() const;
    QMessageBox* cancelExportConfirmation() const;
    // The palette surface's opacity behind everything.
    double backdropOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildInspectorColumn();
    void observeModel();
    void refresh();
    void stateChanged();
    void rebaseCropGesture();
    void selectedClipDidChange();
    void playheadDidMove();
    void exportingDidChange();
    // Scrolls the inspector column so that `selection` (a part of the inspector) begins near its top.
    void revealInInspector(QWidget* selection);

    AppModel& m_model;
    VideoEditorModel& m_editor;
    const bool m_fullDesktop;
    std::unique_ptr<VideoEditorWorkbenchState> m_state;

    QVBoxLayout* m_column = nullptr;
    WindowDragArea* m_topStrip = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QHBoxLayout* m_modeSwitchSlot = nullptr;
    QProgressBar* m_busy = nullptr;
    QToolButton* m_add = nullptr;
    VideoEditorExportControl* m_export = nullptr;
    VideoEditorExportProgress* m_exportProgress = nullptr;
    QSplitter* m_split = nullptr;
    QStackedWidget* m_stage = nullptr;
    QWidget* m_viewer = nullptr;
    QWidget* m_audioWorkspace = nullptr;
    QWidget* m_inspectorColumn = nullptr;
    QScrollArea* m_inspectorScroll = nullptr;
    VideoEditorProjectsEntry* m_projects = nullptr;
    QPointer<QWidget> m_cancelAlert; // a QMessageBox
    bool m_closingAlert = false;
};

} // namespace quillfen
