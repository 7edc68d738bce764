#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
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
    void rebuildSummary();

    AppModel& m_model;
    DocumentsModel& m_documents;
    DesktopDashboardPalette m_palette;
    DocumentsWorkspaceView* m_workspace = nullptr;
    QWidget* m_summary = nullptr;
    QVBoxLayout* m_summaryLayout = nullptr;
};

} // namespace quillfen
