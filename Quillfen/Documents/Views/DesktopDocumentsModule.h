#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "core/Uuid.h"

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillfen {

class AppModel;
class DocumentsModel;
class DocumentsWorkspaceView;

// The documents card: in a dashboard column, below the column's title row, a summary of the local
// inbox (its buttons, the first three documents, a count line, busy and error lines, or a drop zone);
// expanded, the documents workspace. Either way it takes dropped files, has its own file chooser and
// loads the inbox the first time it is shown.
class DesktopDocumentsModule final : public QWidget {
    Q_OBJECT

public:
    // `fontScale` scales the application's font for the card's and the panel's text (they take no font
    // from a window of the program); the full-desktop page has its window's font.
    DesktopDocumentsModule(AppModel& model, DocumentsModel& documents, bool expanded, bool isFullDesktop,
        const DesktopDashboardPalette& palette, double fontScale = 1, QWidget* parent = nullptr);

    DocumentsWorkspaceView* workspace() const { return m_workspace; }
    // The card's drop handler: whether the drop of these files was taken.
    bool dropFiles(const std::vector<std::string>& paths);
    // The import button's chooser.
    void openFileChooser();
    // The open button and the record rows: expands the documents module.
    void expand();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A row of the summary: one of the first records.
    struct SummaryRow {
        Uuid id;
        QPushButton* button = nullptr;
        QLabel* symbol = nullptr;
        QString symbolName;
        QLabel* name = nullptr;
        QLabel* line = nullptr;
    };
    // Makes the summary's widgets, once; each change of the inbox updates them in place.
    void buildSummary();
    SummaryRow makeSummaryRow();
    void updateSummary();

    AppModel& m_model;
    DocumentsModel& m_documents;
    DesktopDashboardPalette m_palette;
    DocumentsWorkspaceView* m_workspace = nullptr;
    QWidget* m_summary = nullptr;
    QVBoxLayout* m_summaryLayout = nullptr;
    std::vector<SummaryRow> m_rows;
    QLabel* m_count = nullptr;
    QWidget* m_dropZone = nullptr;
    QWidget* m_busy = nullptr;
    QLabel* m_activity = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace quillfen
