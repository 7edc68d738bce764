#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <map>
#include <optional>

class QLabel;
class QMessageBox;
class QVBoxLayout;

namespace quillfen {

class AppModel;
class VideoEditorModel;
class VideoEditorWorkbenchState;

// Every saved project, most recently changed first, the open one checked: a row opens its project, its
// trash button deletes it after a confirmation, "New Project" starts an empty one. Opening, and creating
// when the model manages to, ask to close the list (`dismissRequested`); deleting keeps it open.
class VideoEditorProjectsView final : public QWidget {
    Q_OBJECT

public:
    VideoEditorProjectsView(
        VideoEditorModel& editor, const DesktopDashboardPalette& palette, QWidget* parent = nullptr);

    // The project waiting for the user to confirm its deletion.
    const std::optional<VideoEditorProjectSummary>& deleteCandidate() const { return m_deleteCandidate; }
    // The confirmation while it is shown.
    QMessageBox* deleteConfirmation() const;

    // A project's detail line: "N clips · m:ss · date time".
    static QString detailText(const VideoEditorProjectSummary& summary);

signals:
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The widgets of one project's row.
    struct Row {
        QPointer<QWidget> row;
        QLabel* mark = nullptr;
        QLabel* name = nullptr;
        QLabel* details = nullptr;
        QToolButton* trash = nullptr;
    };

    // Brings the rows into step with the saved projects (a row per project, in the list's order).
    void rebuildRows();
    Row projectRow(const Uuid& id);
    void showSummary(Row& shown, const VideoEditorProjectSummary& summary);
    void createProject();
    void openProject(const Uuid& id);
    void confirmDeletion(const VideoEditorProjectSummary& summary);

    VideoEditorModel& m_editor;
    DesktopDashboardPalette m_palette;
    QVBoxLayout* m_rows = nullptr;
    std::map<Uuid, Row> m_shownRows;
    std::optional<VideoEditorProjectSummary> m_deleteCandidate;
    QPointer<QWidget> m_confirmation; // a QMessageBox
    bool m_rebuildPending = false;
};

// "All Projects" below the inspector, with the number of saved projects; opens the projects list in a
// popover 440 × 360 beside it (the workbench state's `showsAllProjects` while it is open).
class VideoEditorProjectsEntry final : public QToolButton {
    Q_OBJECT

public:
    VideoEditorProjectsEntry(AppModel& model, VideoEditorWorkbenchState& state, QWidget* parent = nullptr);
    ~VideoEditorProjectsEntry() override;

    void showAllProjects();
    QWidget* popover() const { return m_popover; }

private:
    void refresh();

    AppModel& m_model;
    VideoEditorWorkbenchState& m_state;
    QPointer<QWidget> m_popover;
};

} // namespace quillfen
