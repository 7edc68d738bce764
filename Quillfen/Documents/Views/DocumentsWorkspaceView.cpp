/*
 * Builds the documents screen once and then follows DocumentsModel by observing its values, so a
 * control usually changes the model and the screen reacts to that change. refreshFrame updates the
 * fixed header, progress and error rows, scheduleRebuild queues a rebuild of the scrolled blocks,
 * and followSheets opens or closes the review and preview sheets. Longer work is handed to the
 * model's perform with a cancellation token. The two confirmation alerts belong to the view
 * itself, and their answers change the model only after the user has chosen.
 */
#include "Quillfen/Documents/Views/DocumentsWorkspaceView.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Documents/DocumentAssistantRequests.h"
#include "Quillfen/Documents/DocumentsModel.h"
#include "Quillfen/Documents/Views/DocumentPreviews.h"
#include "Quillfen/Documents/Views/DocumentsViewSupport.h"
#include "Quillfen/Foundation/DisplayText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <initializer_list>

namespace quillfen {

namespace {

// The form-filling confirmation's text, naming where requests go now.
QString fillAlertMessage(const std::optional<DocumentRecipient>& recipient)
{
    // Without a recipient the general wording takes the name's place, so the sentence built below
    // stays complete.
    const QString where = recipient ? displayText(recipient->name, DisplayTextKind::title)
                                    : documentsText("the AI service chosen in Zentrova Settings");
    QString text
        = documentsText("Form filling is optional. When you approve a request, extracted document text and the "
                        "personal facts you select are transmitted to ")
        + where + documentsText(". They can include your name, address, financial, health, or identity information. ");
    // The handling text exists only for a known recipient. Its added space separates it from the
    // paragraph that follows.
    if (recipient) {
        text += displayText(recipient->handling, DisplayTextKind::title) + QStringLiteral(" ");
    }
    return text
        + documentsText("Personal records and filled drafts also remain on this computer as ordinary files; they are "
                        "not an encrypted vault. Disabling this feature stops future filling requests but cannot "
                        "recall information already sent. Each request shows its recipient and contents before you "
                        "send. Nothing is submitted or signed for you.");
}

// Ends a sheet the view no longer shows. A sheet that ended itself (a button, Escape, its window's close
// button, through the window manager) is still inside its own close when the model's state it follows is
// cleared: it is closed on the next turn of the event loop, when that close has finished, and Qt deletes
// it once closed (each sheet is made to be deleted on close).
void closeSheetLater(QDialog* sheet)
{
    // The sheet is also the timer's context object, so if it is deleted before the timer fires, Qt
    // drops the call and the captured pointer is not used.
    QTimer::singleShot(0, sheet, [sheet] { sheet->close(); });
}

} // namespace

// The order of steps matters. refreshFrame uses the header buttons and both rows without null
// checks, so they are made before the observers are attached and before the first refresh.
DocumentsWorkspaceView::DocumentsWorkspaceView(
    AppModel& model, DocumentsModel& documents, bool isFullDesktop, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_documents(documents)
    , m_isFullDesktop(isFullDesktop)
{
    setObjectName(QStringLiteral("documentsWorkspace"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(12);
    // Outside full desktop mode the height is held between 520 and 720 pixels. In full desktop
    // mode the surrounding layout decides it.
    if (!isFullDesktop) {
        setMinimumHeight(520);
        setMaximumHeight(720);
    }
    stack->addWidget(makeHeader());
    stack->addWidget(documentsCaption(
        documentsText("Originals stay on your computer. AI requests are reviewed before sending."), this));

    m_progressRow = new QWidget(this);
    m_progressRow->setObjectName(QStringLiteral("documentsProgressRow"));
    auto* progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(m_progressRow);
    // A range of 0 to 0 makes Qt draw a moving busy indicator instead of a percentage, as no
    // amount of progress is known here.
    spinner->setRange(0, 0);
    spinner->setFixedSize(48, 8);
    spinner->setTextVisible(false);
    progress->addWidget(spinner);
    m_activity = documentsCaption(QString(), m_progressRow, false);
    m_activity->setObjectName(QStringLiteral("documentsActivity"));
    progress->addWidget(m_activity, 1);
    auto* cancel = new QPushButton(documentsText("Cancel"), m_progressRow);
    cancel->setObjectName(QStringLiteral("documentsCancel"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        // The runner clears the busy state when the cancelled task ends; nothing is reported.
        m_documents.task().cancel();
        // Dropping the pending review as well makes followSheets close its disclosure sheet if one
        // is open.
        m_documents.requestReview = std::nullopt;
    });
    progress->addWidget(cancel);
    stack->addWidget(m_progressRow);

    m_errorRow = new QWidget(this);
    m_errorRow->setObjectName(QStringLiteral("documentsErrorRow"));
    auto* errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setAlignment(Qt::AlignTop);
    m_error = documentsCaption(QString(), m_errorRow, false);
    m_error->setObjectName(QStringLiteral("documentsError"));
    m_error->setStyleSheet(documentsColorStyle(documentsMessageShade(*this)));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLayout->addWidget(m_error, 1, Qt::AlignTop);
    auto* dismiss = documentsIconButton(QStringLiteral("xmark"), documentsText("Dismiss"), m_errorRow);
    dismiss->setObjectName(QStringLiteral("documentsDismissError"));
    // Only the model changes here. The row hides when the observer of error runs refreshFrame.
    connect(dismiss, &QToolButton::clicked, this, [this] { m_documents.error = std::nullopt; });
    errorLayout->addWidget(dismiss, 0, Qt::AlignTop);
    stack->addWidget(m_errorRow);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("documentsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A permanent scroll bar keeps the width for the blocks steady, so text does not wrap anew
    // when the content grows past the visible height.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    stack->addWidget(m_scroll, 1);

    // The frame follows the busy state and the message; the blocks are rebuilt (once per turn of the
    // event loop) when anything they show changes; the sheets follow the pending review and preview.
    const auto frame = [this] { refreshFrame(); };
    for (const ObservableBase* observable :
        std::initializer_list<const ObservableBase*>{&m_documents.isBusy, &m_documents.activity, &m_documents.error}) {
        observable->observe(this, frame);
    }
    const auto blocks = [this] { scheduleRebuild(); };
    // isBusy is in both lists because it affects the frame and the blocks. If records, selectedID
    // and facts change in one turn, scheduleRebuild runs three times but queues a single rebuild.
    for (const ObservableBase* observable : std::initializer_list<const ObservableBase*>{&m_documents.records,
             &m_documents.selectedID, &m_documents.facts, &m_documents.selectedFactIDs, &m_documents.isBusy,
             &m_documents.fillEnabled, &m_documents.fillProposals, &m_documents.fillFacts, &m_documents.fillRecord}) {
        observable->observe(this, blocks);
    }
    const auto sheets = [this] { followSheets(); };
    m_documents.requestReview.observe(this, sheets);
    m_documents.previewURL.observe(this, sheets);

    // Both are called directly so that the view starts from the model's present state and does not
    // wait for a first change.
    refreshFrame();
    rebuildBlocks();
    // A review or preview that was pending when the view was made is shown once the view is.
    QTimer::singleShot(0, this, [this] { followSheets(); });
}

DocumentsWorkspaceView::~DocumentsWorkspaceView()
{
    // This body runs before the members and child widgets are destroyed, so the read is told to
    // stop while they still exist.
    m_extractedTextRead.cancel();
}

// Besides returning the row, this sets m_import, m_refresh and m_folder, which refreshFrame later
// switches on and off.
QWidget* DocumentsWorkspaceView::makeHeader()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(documentsText("Documents"), row);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    // Scaling the inherited size keeps the title in proportion to the application's font: 10
    // points becomes 14.5.
    font.setPointSizeF(font.pointSizeF() * 1.45);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    layout->addWidget(title);
    layout->addStretch(1);
    // This button is not among those refreshFrame disables, so the user can leave full desktop
    // mode while work is running.
    if (m_isFullDesktop) {
        auto* exit = new QPushButton(systemSymbolGlyph(QStringLiteral("arrow.down.right.and.arrow.up.left"))
                + QStringLiteral(" ") + documentsText("Exit Dera Dovodov"),
            row);
        exit->setObjectName(QStringLiteral("documentsExitFullDesktop"));
        connect(exit, &QPushButton::clicked, this, [this] { m_model.exitFullDesktopModule(); });
        layout->addWidget(exit);
    }
    m_import = new QPushButton(documentsText("Import"), row);
    m_import->setObjectName(QStringLiteral("documentsImport"));
    connect(m_import, &QPushButton::clicked, this, [this] { openFileChooser(); });
    layout->addWidget(m_import);
    auto* refresh = documentsIconButton(QStringLiteral("arrow.clockwise"), documentsText("Refresh local files"), row);
    refresh->setObjectName(QStringLiteral("documentsRefresh"));
    connect(refresh, &QToolButton::clicked, this, [this] {
        // The work captures the model and not the view, so it does not depend on this widget still
        // existing when it runs. The other perform calls here follow the same rule.
        m_documents.perform("Refreshing local records",
            [documents = &m_documents](CancellationToken token) { return documents->refresh(token); });
    });
    layout->addWidget(refresh);
    m_refresh = refresh;
    auto* folder = documentsIconButton(QStringLiteral("folder"), documentsText("Open local document archive"), row);
    folder->setObjectName(QStringLiteral("documentsOpenFolder"));
    connect(folder, &QToolButton::clicked, this, [this] {
        m_documents.perform("Opening local folder",
            [documents = &m_documents](CancellationToken token) { return documents->openArchiveFolder(token); });
    });
    layout->addWidget(folder);
    m_folder = folder;
    return row;
}

void DocumentsWorkspaceView::openFileChooser()
{
    // Whatever the chooser returns goes straight on, so an empty choice is left to
    // importChosenDocuments.
    importChosenDocuments(m_documents, chooseDocumentFiles(this));
}

// Everything is worked out again from the model on each call, so it does not matter which observed
// value changed or in what order.
void DocumentsWorkspaceView::refreshFrame()
{
    const bool busy = m_documents.isBusy.peek();
    m_import->setEnabled(!busy);
    m_refresh->setEnabled(!busy);
    m_folder->setEnabled(!busy);
    m_progressRow->setVisible(busy);
    m_activity->setText(QString::fromStdString(m_documents.activity.peek()));
    const std::optional<std::string>& error = m_documents.error.peek();
    // The row depends on whether an error is present and not on its text, so an error holding an
    // empty string would still show the row.
    m_errorRow->setVisible(error.has_value());
    m_error->setText(error ? QString::fromStdString(*error) : QString());
}

void DocumentsWorkspaceView::requestAssistant(bool filling)
{
    const std::optional<DocumentRecord> record = m_documents.selectedRecord();
    // True only for a selected record without an assessment when not filling. A filling request
    // for that same record gives false, and so does having no selection.
    const bool initialAnalysis = !filling && record && !record->assessment;
    auto connection = m_model.documentAIConnection(initialAnalysis);
    if (!connection) {
        // A failed connection ends the request here, and its reason reaches the user through the
        // error row.
        m_documents.error = std::optional<std::string>(connection.error());
        return;
    }
    m_documents.prepareRequest(connection.value(), filling);
}

// Compares the open sheets with the model and changes only what differs, so repeated calls with
// the same state do not open a second sheet.
void DocumentsWorkspaceView::followSheets()
{
    const std::optional<DocumentRequestReview>& review = m_documents.requestReview.peek();
    // Reviews are matched by id. If the sheet shows review A and the model now holds B, A is set
    // to close here and the next block opens a sheet for B in the same call.
    if (m_disclosure && (!review || m_disclosure->review().id != review->id)) {
        DocumentTransmissionDisclosure* closing = m_disclosure;
        // The pointer is cleared before the delayed close, so the block below can make a new sheet
        // and a later call does not close this one twice.
        m_disclosure = nullptr;
        closeSheetLater(closing);
    }
    if (review && !m_disclosure) {
        // The id is copied because review refers to the model's own value, which may change while
        // the sheet is open.
        const Uuid id = review->id;
        // The approval callback keeps its own copy of the review, so what is approved is what this
        // sheet was given, even if the model's pending review changes meanwhile.
        m_disclosure = new DocumentTransmissionDisclosure(
            *review,
            [this, id] {
                // The sheet for an older review may end after a newer one is pending. The id check
                // stops it from clearing the newer one.
                const auto& pending = m_documents.requestReview.peek();
                if (pending && pending->id == id) {
                    m_documents.requestReview = std::nullopt;
                }
            },
            [this, pending = *review] { m_documents.approve(pending); }, this);
        m_disclosure->setAttribute(Qt::WA_DeleteOnClose);
        m_disclosure->setWindowModality(Qt::WindowModal);
        // In a hidden view the sheet is made but not shown. m_disclosure still records it, so the
        // next call does not make another.
        if (isVisible()) {
            m_disclosure->show();
        }
    }

    const std::optional<std::string>& preview = m_documents.previewURL.peek();
    if (m_preview && !preview) {
        DocumentDraftPreview* closing = m_preview;
        m_preview = nullptr;
        closeSheetLater(closing);
    }
    if (preview) {
        // Unlike a changed review, a changed preview path reuses the open sheet. It closes only
        // when the path is cleared.
        if (m_preview) {
            m_preview->setUrl(*preview);
        } else {
            m_preview = new DocumentDraftPreview(
                *preview, [this] { m_documents.previewURL = std::nullopt; },
                [this](const std::string& file) { m_documents.revealDraft(file); }, this);
            m_preview->setAttribute(Qt::WA_DeleteOnClose);
            m_preview->setWindowModality(Qt::WindowModal);
            if (isVisible()) {
                m_preview->show();
            }
        }
    }
}

void DocumentsWorkspaceView::setFillSwitch(bool on)
{
    // Switching off takes effect without a question. Switching on must pass the alert below.
    if (!on) {
        m_documents.fillEnabled = false;
        return;
    }
    // Nothing is left to ask when filling is already on, and an open alert must be answered before
    // another can appear.
    if (m_documents.fillEnabled.peek() || m_confirmFill) {
        return;
    }
    // Where requests would go now; a connection that cannot be made now is named by its setting.
    std::optional<DocumentRecipient> recipient;
    if (auto connection = m_model.documentAIConnection(false)) {
        recipient = documentRecipient(connection.value());
    }
    // An unknown recipient gets the stronger heading. The local wording needs a known recipient
    // marked as being on this computer.
    const QString heading = recipient && recipient->onThisComputer
        ? documentsText("Personal information will be sent to a server on this computer")
        : documentsText("Personal information will leave your computer");
    m_confirmFill = new QMessageBox(QMessageBox::Warning, heading, heading, QMessageBox::NoButton, this);
    m_confirmFill->setObjectName(QStringLiteral("documentsFillAlert"));
    m_confirmFill->setAttribute(Qt::WA_DeleteOnClose);
    m_confirmFill->setTextFormat(Qt::PlainText);
    m_confirmFill->setInformativeText(fillAlertMessage(recipient));
    m_confirmFill->addButton(documentsText("Cancel"), QMessageBox::RejectRole);
    QPushButton* enable = m_confirmFill->addButton(documentsText("Enable form filling"), QMessageBox::AcceptRole);
    // The clicked button itself is compared, because Qt's result code has no fixed meaning for
    // custom buttons. Ending the alert another way, such as with Escape, counts as a refusal.
    connect(m_confirmFill, &QMessageBox::finished, this, [this, enable] {
        const bool accepted = m_confirmFill && m_confirmFill->clickedButton() == enable;
        answerFillAlert(accepted);
    });
    m_confirmFill->setWindowModality(Qt::WindowModal);
    m_confirmFill->show();
    // fillEnabled has not changed yet, so no observer queues this rebuild.
    scheduleRebuild();
}

void DocumentsWorkspaceView::answerFillAlert(bool enable)
{
    if (m_confirmFill) {
        QMessageBox* alert = m_confirmFill;
        m_confirmFill = nullptr;
        // The close comes later and could emit finished again. Disconnecting first stops a second
        // answer from arriving as a refusal.
        alert->disconnect(this);
        closeSheetLater(alert);
    }
    if (enable) {
        m_documents.fillEnabled = true;
        // With the personal section already open, setShowingPersonal(true) would see no change and
        // load nothing, so the facts are loaded here instead.
        if (m_showingPersonal) {
            m_documents.perform("Opening personal information",
                [documents = &m_documents](CancellationToken token) { return documents->loadFacts(token); });
        } else {
            setShowingPersonal(true);
        }
    }
    // Needed after a refusal too, when fillEnabled keeps its value and no observer runs.
    scheduleRebuild();
}

void DocumentsWorkspaceView::setShowingPersonal(bool showing)
{
    // Worked out before the member is overwritten. Only a change from closed to open loads the
    // facts; a repeated true or a close just queues the rebuild.
    const bool opened = showing && !m_showingPersonal;
    m_showingPersonal = showing;
    if (opened) {
        // Each expansion reads the facts afresh from the file.
        m_documents.perform("Opening personal information",
            [documents = &m_documents](CancellationToken token) { return documents->loadFacts(token); });
    }
    scheduleRebuild();
}

void DocumentsWorkspaceView::askToRemove(const DocumentFact& fact)
{
    // A second request is ignored while an alert is open, so m_confirmingRemoval stays the fact
    // that alert was opened for.
    if (m_removalAlert) {
        return;
    }
    // A copy is kept because the alert returns at once and the caller's fact may be gone by the
    // time the user answers.
    m_confirmingRemoval = fact;
    m_removalAlert = new QMessageBox(QMessageBox::Warning, documentsText("Remove this personal fact?"),
        documentsText("Remove this personal fact?"), QMessageBox::NoButton, this);
    m_removalAlert->setObjectName(QStringLiteral("documentsRemovalAlert"));
    m_removalAlert->setAttribute(Qt::WA_DeleteOnClose);
    m_removalAlert->setTextFormat(Qt::PlainText);
    m_removalAlert->setInformativeText(
        documentsText("Existing document reviews and filled drafts may still contain this information."));
    m_removalAlert->addButton(documentsText("Cancel"), QMessageBox::RejectRole);
    QPushButton* remove = m_removalAlert->addButton(documentsText("Remove"), QMessageBox::DestructiveRole);
    connect(m_removalAlert, &QMessageBox::finished, this,
        [this, remove] { answerRemovalAlert(m_removalAlert && m_removalAlert->clickedButton() == remove); });
    m_removalAlert->setWindowModality(Qt::WindowModal);
    m_removalAlert->show();
}

void DocumentsWorkspaceView::answerRemovalAlert(bool remove)
{
    if (m_removalAlert) {
        QMessageBox* alert = m_removalAlert;
        m_removalAlert = nullptr;
        // As with the filling alert, this keeps the delayed close from giving a second answer.
        alert->disconnect(this);
        closeSheetLater(alert);
    }
    if (remove && m_confirmingRemoval) {
        // The id is copied into the work, because m_confirmingRemoval is cleared just below and
        // the work may run after that.
        m_documents.perform("Removing personal fact",
            [documents = &m_documents, id = m_confirmingRemoval->id](
                CancellationToken token) { return documents->removeFact(id, token); });
    }
    // Cleared after a cancel as well, so a later answer cannot act on an old fact.
    m_confirmingRemoval = std::nullopt;
}

void DocumentsWorkspaceView::scheduleRebuild()
{
    // Rebuilt on the next turn of the event loop: the control that asked may be one of the blocks.
    if (m_rebuildScheduled) {
        return;
    }
    m_rebuildScheduled = true;
    // With the view as context, the timer is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Reset before rebuilding, so a change made during the rebuild can queue another one and
        // is not lost.
        m_rebuildScheduled = false;
        rebuildBlocks();
    });
}

void DocumentsWorkspaceView::setFilter(std::optional<DocumentRecord::Status> filter)
{
    m_filter = filter;
    // m_filter belongs to the view and is not observed, so the rebuild has to be requested here.
    scheduleRebuild();
}

} // namespace quillfen
