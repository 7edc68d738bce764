// The documents views on the offscreen platform: the card's summary, drops and rows; the workspace's
// picker, detail, chooser rule, progress and error rows, form-filling confirmation and fact removal;
// the consent sheet and the draft preview.
#include "DocumentsTestSupport.h"
#include "FakeDocumentArchive.h"

#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Documents/DocumentArchiveStore.h"
#include "Quillfen/Documents/DocumentAssistantRequests.h"
#include "Quillfen/Documents/DocumentsModel.h"
#include "Quillfen/Documents/Views/DesktopDocumentsModule.h"
#include "Quillfen/Documents/Views/DocumentPreviews.h"
#include "Quillfen/Documents/Views/DocumentTextReader.h"
#include "Quillfen/Documents/Views/DocumentsViewSupport.h"
#include "Quillfen/Documents/Views/DocumentsWorkspaceView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillfen {
namespace documentsviewstest {

using namespace std::chrono_literals;
using documentstesting::FakeDocumentArchive;

// Each call draws a fresh random id, so records stay distinct even under equal names. The names
// carry the prefix "Original-", which the views are expected to drop: "Original-new.pdf" is looked
// for as "new.pdf". The default status is one that counts as still to review.
DocumentRecord record(const std::string& name, DocumentRecord::Status status = DocumentRecord::Status::needsUser)
{
    DocumentRecord made;
    made.id = Uuid::random();
    made.filename = name;
    made.status = status;
    return made;
}

// The texts are fixed so that tests can search for them word for word: the card's row is expected
// to show the next action, the detail's first answer the summary. Just the action varies.
DocumentAssessment assessment(DocumentAssessment::Action action)
{
    DocumentAssessment made;
    made.actionRequired = action;
    made.summary = "A water bill.";
    made.nextAction = "Pay by 20 January.";
    return made;
}

// The search goes down through all descendants and takes hidden labels too, so a text found here
// is present in the tree but not necessarily visible.
std::vector<QString> labelTexts(const QWidget& root)
{
    std::vector<QString> texts;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        texts.push_back(label->text());
    }
    return texts;
}

// The whole label text must be equal; a part of it does not count. Passing a single row as `root`
// ties the text to that row.
bool hasLabel(const QWidget& root, const QString& text)
{
    const auto texts = labelTexts(root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Whether the widget of `root` named `name` is shown in it.
bool shown(const QWidget& root, const char* name)
{
    // `isVisibleTo` asks whether the widget would be seen if `root` were shown, so cards that were
    // never shown can be tested. A widget that does not exist gives false just like a hidden one.
    const auto* widget = root.findChild<QWidget*>(QLatin1String(name));
    return widget != nullptr && widget->isVisibleTo(&root);
}

// Gives each test its own archive, settings and documents model, and puts the global file chooser
// back afterwards. Tests fill the archive, start work through `perform` or a view, and call
// `settle` before they look at the result.
class DocumentsViewsTest : public ::testing::Test {
protected:
    // The members below are built before this body runs; the widgets come later, in the test
    // bodies, when the application object they need exists.
    DocumentsViewsTest() { ensure(); }
    ~DocumentsViewsTest() override
    {
        // Tests replace this global function, partly with lambdas that refer to their own local
        // variables. Restoring it in the destructor also covers a test that an ASSERT ended early.
        chooseDocumentFiles = savedChooser;
        // The application model's own tasks are ended by the fixture, after this model.
        documents.reset();
    }
    static void ensure() { documentstesting::ensureWidgetApplication(); }

    // Replaces the whole inbox and loads it to the end, so a view built after this call starts
    // from a model that already holds the records.
    void show(const std::vector<DocumentRecord>& records)
    {
        archive->storedRecords = records;
        documents->perform("Opening local inbox", [this](CancellationToken token) { return documents->load(token); });
        settle();
    }
    // Runs the pending work to its end by taking turns between the event loop and the fake clock.
    // When nothing is busy the clock does not move. The limit of 50 turns makes a stuck operation
    // end in a failed expectation instead of a hang.
    void settle()
    {
        for (int turn = 0; turn < 50; ++turn) {
            QApplication::processEvents();
            if (!documents->isBusy.peek()) {
                break;
            }
            // Work that waits on the fixture's clock goes on only when the clock is moved by hand;
            // the archive is made to wait this way once a test sets `pause`.
            fixture.clock->advance(1s);
        }
        // One more pass, so that the views take up changes made in the last turn of the work.
        QApplication::processEvents();
    }

    // Declared first and so destroyed last: the clock and the application model outlive the
    // archive, the settings and the documents model.
    documentstesting::DocumentsTestModel fixture;
    std::shared_ptr<FakeDocumentArchive> archive = std::make_shared<FakeDocumentArchive>();
    // The model receives this as a bare pointer and does not own it, so the settings must stay
    // declared before the model, since members are destroyed in reverse order.
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory("com.quillfen.Halvane");
    std::unique_ptr<DocumentsModel> documents = std::make_unique<DocumentsModel>(archive, defaults.get());
    // A copy of the chooser as it was when the fixture was built, for the destructor to put back.
    decltype(chooseDocumentFiles) savedChooser = chooseDocumentFiles;
};

TEST_F(DocumentsViewsTest, TheCardSummarisesTheFirstThreeAndCountsWhatIsOpen)
{
    // Five records where the card has room for three rows. The first two are open (needs user,
    // blocked) and the other three completed, which gives the count "5 documents · 2 to review".
    std::vector<DocumentRecord> records{record("Original-a.pdf"),
        record("Original-b.pdf", DocumentRecord::Status::blocked),
        record("Original-c.pdf", DocumentRecord::Status::completed),
        record("Original-d.pdf", DocumentRecord::Status::completed),
        record("Original-e.pdf", DocumentRecord::Status::completed)};
    // The first two records differ in the action of their assessment, which decides the symbol;
    // the third has no assessment and so must show the fallback text.
    records[0].assessment = assessment(DocumentAssessment::Action::yes);
    records[1].assessment = assessment(DocumentAssessment::Action::unclear);
    show(records);
    DesktopDocumentsModule card(*fixture.model, *documents, false, false, DesktopDashboardPalette::defaultPalette());
    const auto rows = card.findChildren<QPushButton*>(QStringLiteral("documentsCardRow"));
    // An ASSERT, because the lines below index the list and must not run with fewer rows.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_NE(rows[0]->findChild<QLabel*>(QStringLiteral("actionRequiredSymbol")), nullptr);
    EXPECT_NE(rows[1]->findChild<QLabel*>(QStringLiteral("docSymbol")), nullptr) << "unclear is no alarm";
    EXPECT_TRUE(hasLabel(*rows[0], QStringLiteral("Pay by 20 January.")));
    // This record is completed and has no assessment, and still reads as ready for review: the
    // line does not follow the status.
    EXPECT_TRUE(hasLabel(*rows[2], QStringLiteral("Ready for review · stored locally")));
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("documentsCardCount"))->text(),
        QStringLiteral("5 documents · 2 to review"));

    // One click has two effects: it selects the record in the documents model and expands the
    // documents module in the application model.
    rows[1]->click();
    EXPECT_EQ(documents->selectedID.peek(), std::optional<Uuid>(records[1].id));
    EXPECT_EQ(fixture.model->expandedDesktopModule.peek(), std::optional<DesktopModule>(DesktopModule::documents));
}

// A record whose text extraction failed is not offered as ready for review; one record is one document.
TEST_F(DocumentsViewsTest, TheCardSaysWhenExtractionFailedAndCountsOneDocument)
{
    DocumentRecord failed = record("Original-scan.pdf");
    // Apart from this notice the record is an ordinary open one without an assessment, so the
    // notice alone must turn the row's text. It comes from the store's own constant, so that the
    // card is tested against the wording the store uses.
    failed.extractionNotice = std::string(DocumentArchiveStore::extractionFailedNotice);
    show({failed});
    DesktopDocumentsModule card(*fixture.model, *documents, false, false, DesktopDashboardPalette::defaultPalette());
    const auto rows = card.findChildren<QPushButton*>(QStringLiteral("documentsCardRow"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(hasLabel(*rows[0], QStringLiteral("Text extraction failed · stored locally")));
    EXPECT_FALSE(hasLabel(*rows[0], QStringLiteral("Ready for review · stored locally")));
    // Besides the singular, this shows that a record with failed extraction still counts as one to
    // review.
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("documentsCardCount"))->text(),
        QStringLiteral("1 document · 1 to review"));
}

// As the inbox changes (an assessment, a busy step, an error, a new record, a record that goes) the
// card keeps the rows of the records that stay, in their new order and with their new texts and
// symbols, and the row the user focused keeps the focus.
TEST_F(DocumentsViewsTest, TheCardUpdatesTheRowsItHas)
{
    std::vector<DocumentRecord> records{record("Original-a.pdf"), record("Original-b.pdf")};
    show(records);
    DesktopDocumentsModule card(*fixture.model, *documents, false, false, DesktopDashboardPalette::defaultPalette());
    // The card needs a real size and must be shown here, since the test compares the rows'
    // positions and the keyboard focus.
    card.resize(320, 300);
    card.show();
    // `hasFocus` is true only inside the active window, so the card is made active before a row is
    // given the focus.
    QApplication::setActiveWindow(&card);
    // The rows as the user sees them, top to bottom. `findChildren` follows the order of the
    // children and not the layout, so a row that moved would come at the wrong index without the
    // sort by `y`. Hidden rows are left out.
    const auto shownRows = [&] {
        std::vector<QPushButton*> rows;
        for (auto* row : card.findChildren<QPushButton*>(QStringLiteral("documentsCardRow")))
            if (row->isVisibleTo(&card))
                rows.push_back(row);
        std::sort(rows.begin(), rows.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        return rows;
    };
    QApplication::processEvents();
    auto rows = shownRows();
    ASSERT_EQ(rows.size(), 2u);
    // A QPointer turns null when its widget is destroyed. That tells a row that was kept from one
    // that was deleted and built again with the same texts.
    const QPointer<QPushButton> first = rows[0];
    const QPointer<QPushButton> second = rows[1];
    const QPointer<QWidget> header = card.findChild<QToolButton*>(QStringLiteral("documentsCardImport"));
    second->setFocus();
    ASSERT_TRUE(second->hasFocus());

    records[1].assessment = assessment(DocumentAssessment::Action::yes);
    archive->storedRecords = records;
    // From here on the archive waits on the fake clock, so a refresh stays busy until `settle`
    // moves the time. The setting remains for the later refreshes of this test.
    archive->pause = fixture.clock;
    documents->perform(
        "Refreshing local records", [this](CancellationToken token) { return documents->refresh(token); });
    // Events only, without moving the clock: calling `settle` here would finish the refresh before
    // the busy line could be seen.
    QApplication::processEvents();
    EXPECT_TRUE(shown(card, "documentsCardBusy"));
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("documentsCardActivity"))->text(),
        QStringLiteral("Refreshing local records"));
    settle();
    // `processEvents` does not deliver deferred deletions outside a running event loop. Without
    // this line a row given to `deleteLater` would still be alive, and the check of the pointers
    // below would pass although the card had replaced it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first && second && header) << "an assessment and a busy step keep the card's widgets";
    EXPECT_FALSE(shown(card, "documentsCardBusy"));
    // Compares the pointers themselves, so both the identity of the rows and their order must be
    // unchanged.
    EXPECT_EQ(shownRows(), (std::vector<QPushButton*>{first, second}));
    EXPECT_NE(second->findChild<QLabel*>(QStringLiteral("actionRequiredSymbol")), nullptr);
    EXPECT_TRUE(hasLabel(*second, QStringLiteral("Pay by 20 January.")));
    EXPECT_TRUE(second->hasFocus()) << "the focused row keeps the focus";

    // A new record comes first; the one that falls out of the first three goes.
    records.insert(records.begin(), record("Original-new.pdf"));
    // The inbox is now new, a, b, d. The card shows the first three, so the old rows move down to
    // places 1 and 2 and "d.pdf" has no row yet, while the count still says 4.
    records.push_back(record("Original-d.pdf"));
    archive->storedRecords = records;
    documents->perform(
        "Refreshing local records", [this](CancellationToken token) { return documents->refresh(token); });
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    rows = shownRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(hasLabel(*rows[0], QStringLiteral("new.pdf")));
    EXPECT_EQ(rows[1], first.data());
    EXPECT_EQ(rows[2], second.data());
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("documentsCardCount"))->text(),
        QStringLiteral("4 documents · 4 to review"));

    // Removes a, which leaves new, b, d: the row of b stays in place 1 and "d.pdf" moves up into
    // the third row.
    records.erase(records.begin() + 1);
    archive->storedRecords = records;
    documents->perform(
        "Refreshing local records", [this](CancellationToken token) { return documents->refresh(token); });
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Null only because the deferred deletions were delivered just before.
    EXPECT_FALSE(first) << "the row of the record that went is removed";
    rows = shownRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], second.data());
    EXPECT_TRUE(hasLabel(*rows[2], QStringLiteral("d.pdf")));
    EXPECT_TRUE(second->hasFocus());
}

TEST_F(DocumentsViewsTest, InADashboardColumnTheCardIsTitledOnceAndKeepsItsButtons)
{
    AppModel& model = *fixture.model;
    // With the documents card alone in the dashboard, the plain `findChild` below cannot meet
    // another module's card first; the check of `module()` confirms it.
    documentstesting::showDocumentsCardAlone(model);
    DesktopDashboardView column(model, DesktopDashboardView::Configuration{});
    auto* card = column.findChild<DesktopModuleCard*>();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->module(), DesktopModule::documents);
    ASSERT_NE(card->findChild<DesktopDocumentsModule*>(), nullptr);
    // The search covers the card and everything in it, so a title drawn by the module itself in
    // addition to the column's would make this 2.
    EXPECT_EQ(card->findChildren<DesktopModuleTitle*>().size(), 1) << "the column's title row names the card";
    for (const char* button : {"documentsCardImport", "documentsCardOpen", "documentsCardFullDesktop"}) {
        EXPECT_NE(card->findChild<QToolButton*>(QLatin1String(button)), nullptr) << button;
    }
}

TEST_F(DocumentsViewsTest, AnEmptyCardShowsTheDropZoneAndTakesDropsByTheRules)
{
    show({});
    DesktopDocumentsModule card(*fixture.model, *documents, false, false, DesktopDashboardPalette::defaultPalette());
    EXPECT_TRUE(shown(card, "documentsDropZone"));
    EXPECT_FALSE(shown(card, "documentsCardCount"));

    // Nine is one over the limit of eight; after `pop_back` the same list is exactly at the limit
    // and must be imported whole.
    std::vector<std::string> nine;
    for (int index = 0; index < 9; ++index) {
        nine.push_back("/in/" + std::to_string(index) + ".pdf");
    }
    // The result is true although nothing is imported: the drop was taken and the refusal is told
    // through the model's error. A busy inbox, further down, gives false and no error.
    EXPECT_TRUE(card.dropFiles(nine));
    EXPECT_EQ(documents->error.peek(), std::optional<std::string>("Drop up to eight documents at once."));
    // The last call the archive saw is still the reading of the records, so the drop never reached
    // it.
    EXPECT_TRUE(archive->calls.back() == "records") << "nothing imported";
    QApplication::processEvents();
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("documentsCardError"))->text(),
        QStringLiteral("Drop up to eight documents at once."));

    nine.pop_back();
    EXPECT_TRUE(card.dropFiles(nine));
    settle();
    EXPECT_EQ(documents->records.peek().size(), 8u);

    // Makes the next refresh wait on the fake clock, which keeps the inbox busy through the drop,
    // the chooser and the checks that follow.
    archive->pause = fixture.clock;
    documents->perform(
        "Refreshing local records", [this](CancellationToken token) { return documents->refresh(token); });
    EXPECT_FALSE(card.dropFiles({"/in/late.pdf"})) << "a busy inbox refuses the drop";
    // The message about eight documents is gone by now as well, so the refused drop has neither
    // left it standing nor set a new one.
    EXPECT_EQ(documents->error.peek(), std::nullopt) << "and shows nothing";
    // The chooser has no busy test of its own: the model refuses with its message.
    chooseDocumentFiles = [](QWidget*) { return DocumentsChooserResult(std::vector<std::string>{"/in/late.pdf"}); };
    card.openFileChooser();
    EXPECT_EQ(documents->error.peek(), std::optional<std::string>(DocumentsModel::busyMessage));
    QApplication::processEvents();
    EXPECT_TRUE(shown(card, "documentsCardBusy")) << "busy and error lines together";
    EXPECT_TRUE(shown(card, "documentsCardError"));
    // Lets the paused refresh finish while the card still exists.
    settle();
}

TEST_F(DocumentsViewsTest, ThePickerFiltersWithoutChangingTheSelection)
{
    const DocumentRecord open = record("Original-open.pdf");
    const DocumentRecord done = record("Original-done.pdf", DocumentRecord::Status::completed);
    show({open, done});
    DocumentsWorkspaceView workspace(*fixture.model, *documents, false);
    auto* chooser = workspace.findChild<QComboBox*>(QStringLiteral("documentsChooser"));
    ASSERT_NE(chooser, nullptr);
    // Two records make three entries: index 0 is not a record, so the records start at index 1.
    EXPECT_EQ(chooser->count(), 3);
    EXPECT_EQ(chooser->itemText(1), QStringLiteral("open.pdf · Needs User")) << "the name the user gave it";
    // The test sets no selection itself; the first record is the one selected after the load.
    EXPECT_EQ(chooser->currentIndex(), 1);

    // Neither record is blocked, so the filter leaves nothing to pick.
    workspace.setFilter(DocumentRecord::Status::blocked);
    QApplication::processEvents();
    // `findChild` would also find a hidden box, so null means that the chooser is really out of
    // the tree, with the empty notice in its place.
    EXPECT_EQ(workspace.findChild<QComboBox*>(QStringLiteral("documentsChooser")), nullptr);
    EXPECT_NE(workspace.findChild<QLabel*>(QStringLiteral("documentsPickerEmpty")), nullptr);
    EXPECT_NE(workspace.findChild<QWidget*>(QStringLiteral("documentsDetail")), nullptr)
        << "the selected record's detail stays";
    EXPECT_EQ(documents->selectedID.peek(), std::optional<Uuid>(open.id));
}

TEST_F(DocumentsViewsTest, TheDetailAnswersInItsFixedSections)
{
    DocumentRecord document = record("Original-bill.pdf");
    document.assessment = assessment(DocumentAssessment::Action::unclear);
    // One useful fact gives the detail a "keep" button, which is clicked further down.
    document.assessment->usefulInformation = {{"Account", "12-34", ""}};
    // The name of a single draft is enough for the drafts section to be built.
    document.drafts = {"Draft-A.pdf"};
    show({document});
    DocumentsWorkspaceView workspace(*fixture.model, *documents, false);
    // Collects the label texts of one named section, heading first. A section that does not exist
    // gives an empty list, so the comparisons fail with a readable difference instead of a crash.
    const auto text = [&workspace](const char* name) {
        const auto* section = workspace.findChild<QWidget*>(QLatin1String(name));
        return section == nullptr ? QStringList() : [section] {
            QStringList texts;
            for (const QLabel* label : section->findChildren<QLabel*>()) {
                texts << label->text();
            }
            return texts;
        }();
    };
    // The answer joins the action and the summary of the assessment: "Unclear" and "A water bill."
    // become one line with a dash.
    EXPECT_EQ(text("documentsAnswerAction"),
        (QStringList{QStringLiteral("1. Do I need to take action?"), QStringLiteral("Unclear — A water bill.")}));
    // The assessment sets no steps. The section stays with its heading, unlike the section for
    // missing items, which is not built at all.
    EXPECT_EQ(text("documentsAnswerSteps"), QStringList{QStringLiteral("3. Step by step")}) << "the heading alone";
    EXPECT_EQ(text("documentsAnswerDates").back(),
        QStringLiteral("No deadline was identified in the analyzed text. Check the original and confirm timing with "
                       "the issuer if action is needed."));
    EXPECT_EQ(workspace.findChild<QWidget*>(QStringLiteral("documentsAnswerMissing")), nullptr);
    // The button says "again" because the record already has an assessment.
    EXPECT_EQ(workspace.findChild<QPushButton*>(QStringLiteral("documentsAnalyze"))->text(),
        QStringLiteral("Analyze again…"));
    EXPECT_NE(workspace.findChild<QWidget*>(QStringLiteral("documentsDrafts")), nullptr);

    // Keeping a fact with no evidence: the source ends in the review page and the dash.
    workspace.findChild<QPushButton*>(QStringLiteral("documentsKeepFact"))->click();
    settle();
    ASSERT_EQ(archive->storedFacts.size(), 1u);
    EXPECT_EQ(archive->storedFacts.front().source, "Items/" + document.id.toString() + "/Review.md — ");

    // Without the hosted service the analysis is not prepared and the message says why.
    workspace.findChild<QPushButton*>(QStringLiteral("documentsAnalyze"))->click();
    EXPECT_EQ(documents->error.peek(), std::optional<std::string>("Add an API key in Zentrova Settings first."));
    EXPECT_FALSE(documents->isBusy.peek());
}

// The extracted text is read in the program: the group opens on the report the extraction wrote, and
// a report that cannot be read says so there.
TEST_F(DocumentsViewsTest, TheDetailShowsTheExtractedTextForReview)
{
    const DocumentRecord bill = record("Original-bill.pdf");
    const DocumentRecord lost = record("Original-lost.pdf");
    // Each line of the report carries its place on the page, for the assistant; the user reads the text.
    archive->extractionReports[bill.id.toString()] = "# Local document extraction\n\n## Extracted text\n\n"
                                                     "> [x=0.100 y=0.200 w=0.300 h=0.040] Amount due: 41.20 EUR\n"
                                                     "> [x=0.100 y=0.260 w=0.212 h=0.040] Due [x=1] 2027-01-15\n";
    show({bill, lost});
    documents->selectedID = std::optional<Uuid>(bill.id);
    DocumentsWorkspaceView workspace(*fixture.model, *documents, false);
    QApplication::processEvents();
    // Both lambdas search anew at each call, so the checks hold whether the workspace keeps its
    // widgets or builds others when the selection changes.
    const auto group = [&workspace] {
        return workspace.findChild<DocumentsDisclosureGroup*>(QStringLiteral("documentsExtractedText"));
    };
    const auto report = [&workspace] {
        return workspace.findChild<QTextEdit*>(QStringLiteral("documentsExtractedTextReport"))->toPlainText();
    };
    ASSERT_NE(group(), nullptr);
    EXPECT_FALSE(group()->isExpanded()) << "collapsed at first";
    EXPECT_TRUE(report().isEmpty()) << "nothing is read before the group opens";

    // Opening the group is what starts the reading; `settle` then lets the report arrive.
    group()->titleButton()->click();
    settle();
    // Shown as text: the headings as headings, the document's lines without their quote marks.
    EXPECT_EQ(report(),
        QStringLiteral("Local document extraction\n\nExtracted text\n\nAmount due: 41.20 EUR\nDue [x=1] 2027-01-15\n"));
    const QTextDocument* shown
        = workspace.findChild<QTextEdit*>(QStringLiteral("documentsExtractedTextReport"))->document();
    // Blocks count empty lines too: 0 is the title, 1 is empty, 2 the second heading, 3 is empty,
    // and 4 the first line of the document's own text.
    EXPECT_EQ(shown->findBlockByNumber(0).charFormat().fontWeight(), QFont::DemiBold);
    EXPECT_EQ(shown->findBlockByNumber(4).charFormat().fontWeight(), QFont::Normal);

    // Another document: the group stays open and shows that document's report, or why there is none;
    // what is searched stays in the find field.
    workspace.findChild<DocumentTextReader*>()->findField()->setText(QStringLiteral("due"));
    // Only the selection changes; the group is not clicked again, so an open group must load the
    // new document's report by itself.
    documents->selectedID = std::optional<Uuid>(lost.id);
    settle();
    ASSERT_TRUE(group()->isExpanded());
    EXPECT_EQ(workspace.findChild<DocumentTextReader*>()->findField()->text(), QStringLiteral("due"));
    // Only the start is compared, as the reason for the failure follows it.
    EXPECT_TRUE(report().startsWith(QStringLiteral("The extracted text could not be read: ")))
        << report().toStdString();
}

// The text can be searched: every match is counted, ignoring case, and the buttons and the Return key
// step through them round the end, each brought into view; a search finds nothing of the markup.
TEST_F(DocumentsViewsTest, TheExtractedTextCanBeSearched)
{
    DocumentTextReader reader;
    // Small on purpose: some 200 lines cannot fit in 300 pixels, so reaching a match on the last
    // line requires scrolling.
    reader.resize(400, 300);
    QString report = QStringLiteral("# Local document extraction\n\n## Extracted text\n\n");
    for (int line = 0; line < 200; ++line)
        report += QStringLiteral("> Line %1 of the lease\n").arg(line);
    // The one line with the searched word has it twice, once with a capital. Both must be found
    // for the count of 2, which proves that case is ignored.
    report += QStringLiteral("> The Deposit is due with the rent; the deposit is returned.\n");
    reader.setReport(report);
    reader.show();
    QApplication::processEvents();
    QTextEdit* text = reader.textView();
    EXPECT_FALSE(reader.matchLabel()->isVisible()) << "no count before a search";

    // Setting the text is enough to start the search and to go to the first match; no button or
    // key is needed.
    reader.findField()->setText(QStringLiteral("deposit"));
    EXPECT_EQ(reader.matchCount(), 2);
    EXPECT_EQ(reader.matchLabel()->text(), QStringLiteral("1 of 2"));
    // `indexOf` does respect case, so "Deposit" gives the place of the first match and "deposit",
    // further down, that of the second. The cursor is expected at the start of a match.
    const int first = text->toPlainText().indexOf(QStringLiteral("Deposit"));
    EXPECT_EQ(text->textCursor().position(), first);
    EXPECT_GT(text->verticalScrollBar()->value(), 0) << "the last line is brought into view";
    // Every match is marked, not just the current one.
    EXPECT_EQ(text->extraSelections().size(), 2);

    reader.nextButton()->click();
    EXPECT_EQ(reader.matchLabel()->text(), QStringLiteral("2 of 2"));
    EXPECT_EQ(text->textCursor().position(), text->toPlainText().indexOf(QStringLiteral("deposit")));
    // Sends the field's signal directly in place of a key press. From match 2 of 2 the step goes
    // on to 1, and the previous button then goes from 1 back to 2.
    Q_EMIT reader.findField()->returnPressed();
    EXPECT_EQ(reader.matchLabel()->text(), QStringLiteral("1 of 2")) << "round the end";
    reader.previousButton()->click();
    EXPECT_EQ(reader.matchLabel()->text(), QStringLiteral("2 of 2")) << "back round the start";

    // The first two stand in the raw report but not in the text shown, so finding them would mean
    // that the markup is searched; the third occurs nowhere.
    for (const char* absent : {"> Line", "## Extracted", "lessee"}) {
        reader.findField()->setText(QString::fromLatin1(absent));
        EXPECT_EQ(reader.matchCount(), 0) << absent;
        EXPECT_EQ(reader.matchLabel()->text(), QStringLiteral("No matches")) << absent;
        EXPECT_FALSE(reader.nextButton()->isEnabled()) << absent;
    }
    // A new report keeps the search and counts again.
    reader.findField()->setText(QStringLiteral("line 1"));
    EXPECT_EQ(reader.matchCount(), 111) << "Line 1, 10 to 19 and 100 to 199";
    // The field is not touched again, so the new count must come from the kept search being run on
    // the new report.
    reader.setReport(QStringLiteral("> line 1\n"));
    EXPECT_EQ(reader.matchLabel()->text(), QStringLiteral("1 of 1"));
}

// The text box takes the height of the view it is seen in: the panel's and the full page's.
TEST_F(DocumentsViewsTest, TheExtractedTextUsesTheRoomThereIs)
{
    QWidget room;
    // A hidden widget gets its resize events only once it is shown, so without this the reader
    // would not follow the sizes set below.
    room.show();
    DocumentTextReader reader;
    reader.followRoom(&room, 72);
    // The text box gets the room's height less the 72 given above, but never under 240: 520 gives
    // 448 and 1000 gives 928, while 200 would give 128 and is raised to 240.
    for (const auto& [height, expected] : {std::pair{200, 240}, std::pair{520, 448}, std::pair{1000, 928}}) {
        room.resize(600, height);
        QApplication::processEvents();
        EXPECT_EQ(reader.textView()->minimumHeight(), expected) << height;
    }
}

TEST_F(DocumentsViewsTest, TheChooserRuleAndTheProgressAndErrorRows)
{
    show({});
    DocumentsWorkspaceView workspace(*fixture.model, *documents, true);
    // Shown for real, since this test uses `isVisible`, which is false for every child of a window
    // that is not shown.
    workspace.show();
    // The same path nine times: the rule counts the entries and does not merge equal ones.
    std::vector<std::string> chosen(9, "/in/x.pdf");
    chooseDocumentFiles = [&chosen](QWidget*) { return DocumentsChooserResult(chosen); };
    workspace.findChild<QPushButton*>(QStringLiteral("documentsImport"))->click();
    EXPECT_EQ(documents->error.peek(), std::optional<std::string>("Drop up to eight documents at once."));
    QApplication::processEvents();
    EXPECT_TRUE(workspace.findChild<QWidget*>(QStringLiteral("documentsErrorRow"))->isVisible());
    workspace.findChild<QToolButton*>(QStringLiteral("documentsDismissError"))->click();
    EXPECT_EQ(documents->error.peek(), std::nullopt);
    // Dismissing hides the row at once; no turn of the event loop comes between the click and this
    // check.
    EXPECT_FALSE(workspace.findChild<QWidget*>(QStringLiteral("documentsErrorRow"))->isVisible());

    // The chooser can fail as well as return files; its message must then become the model's error
    // unchanged.
    chooseDocumentFiles = [](QWidget*) { return DocumentsChooserResult(Failure(std::string("No permission."))); };
    workspace.openFileChooser();
    EXPECT_EQ(documents->error.peek(), std::optional<std::string>("No permission."));

    // While an operation runs: the actions are disabled, the progress row shows, and "Cancel" stops it
    // without a message.
    archive->pause = fixture.clock;
    // Eight entries are within the limit, so this time the import starts, and it stays busy
    // because the archive waits on the clock.
    chosen.resize(8);
    chooseDocumentFiles = [&chosen](QWidget*) { return DocumentsChooserResult(chosen); };
    workspace.openFileChooser();
    QApplication::processEvents();
    EXPECT_FALSE(workspace.findChild<QPushButton*>(QStringLiteral("documentsImport"))->isEnabled());
    // Leaving the full desktop must stay possible while the import has disabled the other actions.
    EXPECT_TRUE(workspace.findChild<QPushButton*>(QStringLiteral("documentsExitFullDesktop"))->isEnabled());
    EXPECT_TRUE(workspace.findChild<QWidget*>(QStringLiteral("documentsProgressRow"))->isVisible());
    EXPECT_EQ(workspace.findChild<QLabel*>(QStringLiteral("documentsActivity"))->text(),
        QStringLiteral("Filing originals and extracting text locally — nothing sent"));
    workspace.findChild<QPushButton*>(QStringLiteral("documentsCancel"))->click();
    settle();
    EXPECT_FALSE(documents->isBusy.peek());
    // A cancelled import is not an error, and the earlier "No permission." is gone too.
    EXPECT_EQ(documents->error.peek(), std::nullopt);
    // How many files were filed before the stop is left open; it is enough that not all eight
    // were.
    EXPECT_LT(archive->storedRecords.size(), 8u) << "the import stopped";
    EXPECT_FALSE(workspace.findChild<QWidget*>(QStringLiteral("documentsProgressRow"))->isVisible());
}

TEST_F(DocumentsViewsTest, FormFillingIsSwitchedOnOnlyThroughTheConfirmation)
{
    show({record("Original-form.pdf")});
    // Set after the load, so the model cannot have this fact yet. Finding it in `facts` below
    // shows that opening the personal group read it.
    archive->storedFacts = {DocumentFact{Uuid::random(), "Name", "Ada", "User-provided", Date::fromReference(0)}};
    DocumentsWorkspaceView workspace(*fixture.model, *documents, false);
    workspace.setFillSwitch(true);
    // Moving the switch only raises the question. The setting changes when the question is
    // answered with yes; a no leaves both the setting and the personal group as they were.
    ASSERT_NE(workspace.fillAlert(), nullptr);
    EXPECT_FALSE(documents->fillEnabled.peek()) << "still off until confirmed";
    workspace.answerFillAlert(false);
    EXPECT_FALSE(documents->fillEnabled.peek());
    EXPECT_FALSE(workspace.showingPersonal());

    workspace.setFillSwitch(true);
    workspace.answerFillAlert(true);
    settle();
    EXPECT_TRUE(documents->fillEnabled.peek());
    EXPECT_TRUE(workspace.showingPersonal()) << "the personal group opens, which reads the facts";
    EXPECT_EQ(documents->facts.peek().size(), 1u);
    QApplication::processEvents();
    auto* fill = workspace.findChild<QPushButton*>(QStringLiteral("documentsReviewAndFill"));
    ASSERT_NE(fill, nullptr);
    // The button exists as soon as filling is on, but stays disabled until a fact is chosen for
    // the form.
    EXPECT_FALSE(fill->isEnabled()) << "no fact ticked";

    // "Save locally" is enabled for spaces; the model then asks for a name and value.
    workspace.findChild<QLineEdit*>(QStringLiteral("documentsFactLabel"))->setText(QStringLiteral(" "));
    workspace.findChild<QLineEdit*>(QStringLiteral("documentsFactValue"))->setText(QStringLiteral(" "));
    auto* save = workspace.findChild<QPushButton*>(QStringLiteral("documentsSaveFact"));
    ASSERT_TRUE(save->isEnabled());
    save->click();
    EXPECT_EQ(documents->error.peek(), std::optional<std::string>("Enter a field name and value."));

    // Switching off asks nothing: the setting changes in the call itself, and the fill button is
    // then removed from the detail.
    workspace.setFillSwitch(false);
    EXPECT_FALSE(documents->fillEnabled.peek()) << "off at once";
    settle();
    EXPECT_EQ(workspace.findChild<QPushButton*>(QStringLiteral("documentsReviewAndFill")), nullptr);
}

TEST_F(DocumentsViewsTest, RemovingAFactNeedsTheConfirmation)
{
    // The fixed date matters because the last check compares whole facts, not only their names.
    const DocumentFact name{Uuid::random(), "Name", "Ada", "User-provided", Date::fromReference(0)};
    const DocumentFact phone{Uuid::random(), "Phone", "123", "User-provided", Date::fromReference(0)};
    archive->storedFacts = {name, phone};
    show({});
    DocumentsWorkspaceView workspace(*fixture.model, *documents, false);
    // Opening the personal group reads the facts, so the model knows both before one is to be
    // removed.
    workspace.setShowingPersonal(true);
    settle();
    workspace.askToRemove(phone);
    workspace.answerRemovalAlert(false);
    // A no must also clear the pending fact, so that a later answer cannot remove it; the question
    // is then asked anew.
    EXPECT_EQ(workspace.confirmingRemoval(), std::nullopt);
    EXPECT_EQ(archive->storedFacts.size(), 2u);
    workspace.askToRemove(phone);
    ASSERT_NE(workspace.removalAlert(), nullptr);
    workspace.answerRemovalAlert(true);
    settle();
    // Comparing the whole list shows that the fact asked about went and the other stayed
    // untouched.
    EXPECT_EQ(archive->storedFacts, std::vector<DocumentFact>{name});
}

TEST_F(DocumentsViewsTest, TheConsentSheetSendsOnlyAfterTheAcknowledgement)
{
    DocumentRequestReview review;
    review.record.filename = "Original-form.pdf";
    review.extraction.text = "Form text";
    int sent = 0;
    int cancelled = 0;
    // Runs the same checks for an analysis and for form filling. A new sheet is built in each
    // round, so a tick from the first cannot carry over to the second.
    for (const bool filling : {false, true}) {
        review.filling = filling;
        // The cancel function comes before the send function. Both have the same type, so swapping
        // them would still compile.
        DocumentTransmissionDisclosure sheet(
            review, [&cancelled] { ++cancelled; }, [&sent] { ++sent; }, nullptr);
        const QString explanation = sheet.findChild<QLabel*>(QStringLiteral("disclosureExplanation"))->text();
        EXPECT_EQ(explanation.contains(QStringLiteral(", plus the personal facts listed below")), filling);
        // What the user reads is compared with the result of `documentRequestText` for the same
        // review, so the preview may neither shorten nor reword it.
        EXPECT_EQ(
            sheet.findChild<QPlainTextEdit*>(QStringLiteral("disclosureRequestText"))->toPlainText().toStdString(),
            documentRequestText(review));
        EXPECT_FALSE(sheet.sendButton()->isEnabled());
        EXPECT_FALSE(sheet.understood()->isChecked()) << "each sheet starts unticked";
        // A click on a disabled button does nothing in Qt, so `sent` stays 0 until the box is
        // ticked.
        sheet.sendButton()->click();
        EXPECT_EQ(sent, 0);
        sheet.understood()->setChecked(true);
        sheet.sendButton()->click();
        EXPECT_EQ(sent, 1);
        sent = 0;
    }
    DocumentTransmissionDisclosure sheet(
        review, [&cancelled] { ++cancelled; }, [&sent] { ++sent; }, nullptr);
    // Starts the count again, so that only the button below is measured.
    cancelled = 0;
    sheet.keepLocalButton()->click();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(sent, 0);
}

TEST_F(DocumentsViewsTest, TheConsentSheetTitleShowsTheWarningShield)
{
    DocumentRequestReview review;
    review.record.filename = "Original-form.pdf";
    DocumentTransmissionDisclosure sheet(
        review, [] {}, [] {}, nullptr);
    const QString bullet = systemSymbolGlyph(QStringLiteral("an unknown symbol"));
    for (const QString& text : labelTexts(sheet)) {
        EXPECT_FALSE(text.contains(bullet)) << text.toStdString();
    }
    // A filled shield in the title's orange (at its legible shade on the sheet's ground), the exclamation
    // mark cut out of its middle.
    const auto* symbol = sheet.findChild<QLabel*>(QStringLiteral("disclosureTitleSymbol"));
    ASSERT_NE(symbol, nullptr);
    const QImage shield = symbol->pixmap().toImage();
    ASSERT_FALSE(shield.isNull());
    // Two fifths down and three tenths across lies in the shield's left half, beside the mark. In
    // a picture of 20 by 20 pixels that is row 8, column 6.
    const int row = shield.height() * 2 / 5;
    const QColor drawn = shield.pixelColor(shield.width() * 3 / 10, row);
    const QColor shade = documentsWarningShade(sheet);
    // The shade in whole steps of each channel, as the picture holds it.
    for (const auto& [got, wanted] :
        {std::pair{drawn.red(), shade.red()}, {drawn.green(), shade.green()}, {drawn.blue(), shade.blue()}}) {
        EXPECT_NEAR(got, wanted, 1) << drawn.name().toStdString() << " for " << shade.name().toStdString();
    }
    // With an even width the centre falls between two columns, for 20 pixels columns 9 and 10, so
    // the clearer of the two is taken. With an odd width both are the same column.
    const int middle = std::min(
        shield.pixelColor((shield.width() - 1) / 2, row).alpha(), shield.pixelColor(shield.width() / 2, row).alpha());
    // Half of the full 255, so a softened edge of the mark does not fail the test.
    EXPECT_LT(middle, 128) << "the mark shows through";
}

TEST_F(DocumentsViewsTest, TheConsentSheetIsTallEnoughForAllItShows)
{
    DocumentRequestReview review;
    // The long name, the notice and the filling text together make the sheet show much, which is
    // when parts would be squeezed into each other.
    review.record.filename = "Original-library-card-form-with-a-long-name.pdf";
    review.extraction.text = "Library card application";
    review.extraction.notice = "All 1 page was read; 2 form fields were found.";
    review.filling = true;
    DocumentTransmissionDisclosure sheet(
        review, [] {}, [] {}, nullptr);
    // The layout sets the geometry when the sheet is shown; before that the positions would mean
    // nothing.
    sheet.show();
    QApplication::processEvents();
    // Top to bottom, each part starts below the one before it.
    const auto* preview = sheet.findChild<QPlainTextEdit*>(QStringLiteral("disclosureRequestText"));
    const auto* explanation = sheet.findChild<QLabel*>(QStringLiteral("disclosureExplanation"));
    EXPECT_GE(explanation->geometry().top(),
        sheet.findChild<QLabel*>(QStringLiteral("disclosureRecipient"))->geometry().bottom());
    EXPECT_GE(preview->geometry().top(), explanation->geometry().bottom());
    EXPECT_GE(sheet.understood()->geometry().top(), preview->geometry().bottom());
    EXPECT_GE(sheet.sendButton()->geometry().top(), sheet.understood()->geometry().bottom());
    // The last part must end within the sheet, otherwise the buttons would be cut off although the
    // order is right.
    EXPECT_LE(sheet.sendButton()->geometry().bottom(), sheet.height());
}

TEST_F(DocumentsViewsTest, TheDraftPreviewKeepsItsPagesForTheSameFile)
{
    int renders = 0;
    // The fixture restores only the file chooser, so this test saves the page renderer itself. It
    // uses no ASSERT, which would return before the last line and leave a renderer that refers to
    // a counter that no longer exists.
    const auto savedRenderer = documentPageImages;
    // Counts every rendering and gives one blank page for a path ending in ".pdf" and none for
    // others, so the page count shows which kind of file was opened.
    documentPageImages = [&renders](const std::string& path, int width) {
        ++renders;
        return path.ends_with(".pdf") ? std::vector<QImage>{QImage(width, 100, QImage::Format_RGB32)}
                                      : std::vector<QImage>();
    };
    std::vector<std::string> revealed;
    int closed = 0;
    DocumentDraftPreview preview(
        "/archive/Draft-1.pdf", [&closed] { ++closed; },
        [&revealed](const std::string& file) { revealed.push_back(file); }, nullptr);
    EXPECT_EQ(preview.pdfView()->pageCount(), 1);
    preview.setUrl("/archive/Draft-1.pdf");
    // The one rendering is from the constructor; setting the same path again must not add to it.
    EXPECT_EQ(renders, 1) << "the same file is not opened again";
    preview.setUrl("/archive/Draft-2.pdf");
    EXPECT_EQ(renders, 2);
    preview.setUrl("/archive/notes.txt");
    EXPECT_EQ(preview.pdfView()->pageCount(), 0) << "a file that is no PDF leaves the view empty";

    // Revealing the file waits for the tick that it was reviewed, while going back is free at any
    // time.
    EXPECT_FALSE(preview.revealButton()->isEnabled());
    EXPECT_TRUE(preview.backButton()->isEnabled());
    preview.reviewed()->setChecked(true);
    preview.revealButton()->click();
    // The function gets the file shown now, not the one the preview was built with.
    EXPECT_EQ(revealed, std::vector<std::string>{"/archive/notes.txt"});
    preview.backButton()->click();
    EXPECT_EQ(closed, 1);
    documentPageImages = savedRenderer;
}

// Runs without the fixture, as it needs no model, and therefore makes sure of the application
// object itself before the first widget.
TEST(DocumentsCaption, FollowsTheTextSizeOfWhatHoldsIt)
{
    // A caption made at one text size, then the page that holds it given a larger one (the desktop's
    // Large text): the caption grows with it, a step smaller than its holder, made with or without one.
    documentstesting::ensureWidgetApplication();
    QWidget page;
    QFont standard = QApplication::font();
    standard.setPointSizeF(10);
    page.setFont(standard);
    auto* holder = new QWidget(&page);
    QLabel* caption = documentsCaption(QStringLiteral("Drop files here, or choose Import."), holder);
    // Made without a parent, so it has no holder to take a text size from until the layout below
    // gives it one.
    QLabel* laidOut = documentsCaption(QStringLiteral("Local OCR of the first pages"), nullptr);
    auto* layout = new QVBoxLayout(holder);
    // The layout belongs to `holder`, so adding the label makes it a child of `holder`; from then
    // on it must follow that font.
    layout->addWidget(laidOut);
    // A caption has 0.85 of its holder's size: 10 points give 8.5.
    EXPECT_NEAR(caption->font().pointSizeF(), 8.5, 0.01);
    EXPECT_NEAR(laidOut->font().pointSizeF(), 8.5, 0.01);
    QFont large = standard;
    large.setPointSizeF(13);
    // The font is set on the page, two levels above the captions. It must pass through `holder`
    // and be scaled again: 13 points give 11.05, where a caption that fixed its size when made
    // would stay at 8.5.
    page.setFont(large);
    EXPECT_NEAR(caption->font().pointSizeF(), 13 * 0.85, 0.01);
    EXPECT_NEAR(laidOut->font().pointSizeF(), 13 * 0.85, 0.01);
}

} // namespace documentsviewstest
} // namespace quillfen
