#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> before them.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Quillfen/Documents/DocumentRecords.h"
#include "Quillfen/Documents/Views/DocumentPreviews.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quillfen {

class AppModel;
class DocumentsModel;
class DocumentsDisclosureGroup;

// The working view of the documents module, in the expanded panel and on the Dera Dovodov page:
// import and archive actions, progress and message, the document picker and detail, personal facts
// with form filling, the review of proposed answers, the consent and draft sheets and the two
// confirmations. Its own state starts afresh each time it is made; everything else is the model's.
class DocumentsWorkspaceView final : public QWidget {
    Q_OBJECT

public:
    DocumentsWorkspaceView(AppModel& model, DocumentsModel& documents, bool isFullDesktop, QWidget* parent = nullptr);
    ~DocumentsWorkspaceView() override;

    // The start of every assistant request: a connection from the application model, then the local
    // preparation of the review (nothing is sent).
    void requestAssistant(bool filling);

    // View state (tests and the blocks read it).
    bool showingPersonal() const { return m_showingPersonal; }
    bool confirmingFill() const { return m_confirmFill != nullptr; }
    const std::optional<DocumentFact>& confirmingRemoval() const { return m_confirmingRemoval; }
    const std::optional<DocumentRecord::Status>& filter() const { return m_filter; }

    // The sheets and alerts while they are shown.
    DocumentTransmissionDisclosure* disclosure() const { return m_disclosure; }
    DocumentDraftPreview* draftPreview() const { return m_preview; }
    QMessageBox* fillAlert() const { return m_confirmFill; }
    QMessageBox* removalAlert() const { return m_removalAlert; }

    // The form-filling alert's two answers, and the removal alert's (as their buttons do).
    void answerFillAlert(bool enable);
    void answerRemovalAlert(bool remove);
    // Asks to remove a fact (the trash button of its row).
    void askToRemove(const DocumentFact& fact);
    // Turns the form-filling switch (on asks for the confirmation first).
    void setFillSwitch(bool on);
    void setShowingPersonal(bool showing);
    void setFilter(std::optional<DocumentRecord::Status> filter);
    void openFileChooser();

private:
    QWidget* makeHeader();
    void rebuildBlocks();
    void scheduleRebuild();
    void rebuildPicker(QVBoxLayout* layout);
    void rebuildDetail(QVBoxLayout* layout, const DocumentRecord& record);
    void addExtractedText(QVBoxLayout* layout, const DocumentRecord& record);
    void rebuildPersonal(QVBoxLayout* layout);
    void rebuildReview(QVBoxLayout* layout);
    void refreshFrame();
    void followSheets();

    AppModel& m_model;
    DocumentsModel& m_documents;
    bool m_isFullDesktop;

    bool m_showingPersonal = false;
    bool m_showingExtracted = false;
    bool m_showingText = false;
    // The last extraction report read for the detail (record identity and text), shown at once while
    // a fresh read runs; the read in progress.
    std::optional<std::pair<std::string, QString>> m_extractedText;
    TaskHandle m_extractedTextRead;
    // What is searched in the extracted text: kept while the blocks are made again.
    QString m_extractedTextSearch;
    bool m_showingTracking = false;
    bool m_showingDrafts = false;
    std::optional<DocumentFact> m_confirmingRemoval;
    std::string m_factLabel;
    std::string m_factValue;
    std::string m_completionNote;
    std::optional<DocumentRecord::Status> m_filter;

    QPushButton* m_import = nullptr;
    QWidget* m_refresh = nullptr;
    QWidget* m_folder = nullptr;
    QWidget* m_progressRow = nullptr;
    QLabel* m_activity = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_error = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_blocks = nullptr;
    bool m_rebuildScheduled = false;
    QPointer<DocumentTransmissionDisclosure> m_disclosure;
    QPointer<DocumentDraftPreview> m_preview;
    QPointer<QMessageBox> m_confirmFill;
    QPointer<QMessageBox> m_removalAlert;
};

} // namespace quillfen
