// The documents model's rules: one operation at a time with its busy message, failures shown and
// cancellations applying and reporting nothing, the form-filling switch and its stored default, the
// selection after listings and imports, personal facts, status changes and filled drafts.
#include "DocumentsTestSupport.h"
#include "FakeDocumentArchive.h"

#include "Quillfen/Documents/DocumentArchiveConnection.h"
#include "Quillfen/Documents/DocumentsModel.h"
#include "Quillfen/Documents/LocalDocumentExtractor.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "tests/support/QtEventLoopWaits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillfen {
namespace documentsmodeltest {

using namespace std::chrono_literals;
using documentstesting::FakeDocumentArchive;

// Drives the documents model against a fake archive and a manual clock, so a test decides when an
// operation waits, ends or is cancelled. The base fixture owns the clock, the archive, an
// in-memory settings store and the model; `run` starts an operation and `settle` moves the clock
// until the model is idle. Tests prepare the archive's stored records, facts or failures, call the
// model, then read its fields and what the archive was left with. A derived fixture adds a
// document with a proposal ready, for the tests of filled drafts.
DocumentRecord record(const std::string& name, double importedAt = 0)
{
    DocumentRecord made;
    made.id = Uuid::random();
    made.filename = name;
    made.importedAt = Date::fromReference(importedAt);
    return made;
}

// Each call makes a new id, so a test that compares facts keeps the returned one and uses it both
// as the stored and as the expected fact.
DocumentFact fact(const std::string& label, const std::string& value)
{
    return DocumentFact{Uuid::random(), label, value, "User-provided", Date::fromReference(100)};
}

// The model is declared after the archive and the settings, so it is destroyed before them; it is
// handed the settings as a bare pointer. It sits in a `unique_ptr` so that a test can drop it
// while an operation still waits.
class DocumentsModelTest : public ::testing::Test {
protected:
    DocumentsModelTest() { documentstesting::ensureWidgetApplication(); }
    // This body runs before the members are destroyed, so a task that is still finishing finds the
    // clock and the log it refers to.
    ~DocumentsModelTest() override { TaskHandle::drain(std::chrono::seconds(5)); }

    // An operation that waits a second on the manual clock and notes how it ended.
    DocumentsModel::Operation waitingOperation(std::string name)
    {
        // The coroutine reads `name` and `this` from the lambda object after its wait, not from
        // copies of its own. The operation object therefore has to stay alive until the coroutine
        // has ended.
        return [this, name](CancellationToken token) -> QCoro::Task<DocumentsModel::OperationResult> {
            log.push_back(name + " started");
            // The sleep gives false when the token was cancelled, so the log tells an operation
            // that ran its time from one that was stopped.
            const bool woke = co_await clock->sleep(1s, token);
            log.push_back(name + (woke ? " ended" : " cancelled"));
            co_return DocumentsModel::OperationResult();
        };
    }

    // Runs an operation body through the runner and lets it finish.
    void run(const char* activity, DocumentsModel::Operation operation)
    {
        documents->perform(activity, std::move(operation));
        settle();
    }
    void settle()
    {
        // Each turn passes one second, which lets go whatever waits on the manual clock. An idle
        // model costs no turn, and the limit of 20 keeps a stuck operation from hanging the test:
        // `isBusy` then simply stays true for the expectations that follow.
        for (int turn = 0; turn < 20 && documents->isBusy.peek(); ++turn) {
            clock->advance(1s);
            QCoreApplication::processEvents();
        }
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeDocumentArchive> archive = std::make_shared<FakeDocumentArchive>();
    // Kept in memory, so a stored switch lasts no longer than the test and changes no settings of
    // the user.
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory("com.quillfen.Halvane");
    std::unique_ptr<DocumentsModel> documents = std::make_unique<DocumentsModel>(archive, defaults.get());
    std::vector<std::string> log;
};

TEST_F(DocumentsModelTest, OneOperationRunsAtATimeAndItsEndResetsTheModel)
{
    documents->error = std::optional<std::string>("An old message.");
    // The body runs up to its first wait inside `perform`: the log checked further down holds
    // `first started` although no event was processed in between.
    documents->perform("Refreshing local records", waitingOperation("first"));
    EXPECT_TRUE(documents->isBusy.peek());
    EXPECT_EQ(documents->activity.peek(), "Refreshing local records");
    EXPECT_EQ(documents->error.peek(), std::nullopt) << "a start clears the message";
    EXPECT_TRUE(documents->task().isValid());

    // A second start is refused with the busy message; the first goes on with its own text.
    documents->perform("Opening local folder", waitingOperation("second"));
    EXPECT_EQ(documents->error.peek(), std::optional<std::string>(DocumentsModel::busyMessage));
    EXPECT_EQ(documents->activity.peek(), "Refreshing local records");
    // The refused operation has left no `second started`, so its body was not entered at all.
    EXPECT_EQ(log, std::vector<std::string>{"first started"});

    // Exactly the second the operation sleeps. It resumes within `advance`, so its end and the
    // model's reset can be checked without running the event loop.
    clock->advance(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"first started", "first ended"}));
    EXPECT_FALSE(documents->isBusy.peek());
    EXPECT_EQ(documents->activity.peek(), "");
    EXPECT_FALSE(documents->task().isValid());
    EXPECT_EQ(documents->error.peek(), std::optional<std::string>(DocumentsModel::busyMessage))
        << "the end of an operation leaves the message to the user";
}

TEST_F(DocumentsModelTest, AFailureIsShownUnlessTheOperationWasCancelled)
{
    archive->listingFailure = "A local document record exceeds its size limit.";
    run("Refreshing local records", [this](CancellationToken token) { return documents->refresh(token); });
    EXPECT_EQ(documents->error.peek(), std::optional<std::string>("A local document record exceeds its size limit."));
    EXPECT_FALSE(documents->loaded()) << "a failed first listing leaves the inbox to be loaded again";

    // Cancelled while the archive answers: the failure that follows is not reported.
    archive->pause = clock;
    // The listing failure set above still applies, so the archive has something to report once
    // `settle` moves the clock.
    documents->perform(
        "Refreshing local records", [this](CancellationToken token) { return documents->refresh(token); });
    documents->task().cancel();
    settle();
    // Empty for two reasons at once: the start cleared the first failure, and the second one came
    // after the cancellation.
    EXPECT_EQ(documents->error.peek(), std::nullopt);
    EXPECT_FALSE(documents->isBusy.peek());
}

TEST_F(DocumentsModelTest, ACancelledListingAppliesNothing)
{
    // A stored record makes the check mean something: had the cancelled listing been applied, this
    // record would be in the list and selected.
    archive->storedRecords = {record("Original-a.pdf")};
    archive->pause = clock;
    documents->perform("Opening local inbox", [this](CancellationToken token) { return documents->load(token); });
    documents->task().cancel();
    settle();
    EXPECT_TRUE(documents->records.peek().empty());
    EXPECT_EQ(documents->selectedID.peek(), std::nullopt);
    // Still not loaded, so a cancelled first listing does not pass for an empty inbox.
    EXPECT_FALSE(documents->loaded());
    EXPECT_EQ(documents->error.peek(), std::nullopt);
    EXPECT_EQ(documents->activity.peek(), "");
}

// The archive is paused on the clock, so the model is destroyed in the middle of its listing and
// the answer comes only with the `advance` after that. The single `records` call shows that
// nothing more was asked of the archive.
TEST_F(DocumentsModelTest, AModelThatGoesWhileItsOperationWaitsIsNotTouched)
{
    archive->pause = clock;
    documents->perform(
        "Refreshing local records", [this](CancellationToken token) { return documents->refresh(token); });
    documents.reset();
    clock->advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(archive->calls, std::vector<std::string>{"records"});
}

// "Show original", the archive folder and a draft go to the file manager; where none can show them, the
// error says where they are, also when the answer comes after the operation ended, never once the model
// is gone.
TEST_F(DocumentsModelTest, WithoutAFileManagerTheErrorSaysWhereTheItemIs)
{
    std::vector<std::string> shown;
    std::vector<std::function<void()>> unanswered;
    const auto noFileManager = [&](const std::string& item, std::function<void()> notShown) {
        shown.push_back(item);
        unanswered.push_back(std::move(notShown));
    };
    documents->revealFile = noFileManager;
    documents->openFolder = noFileManager;
    const DocumentRecord original = record("Lease.pdf");
    run("Opening original", [&](CancellationToken token) { return documents->revealOriginal(original, token); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(documents->error.peek(), std::nullopt) << "nothing said before the file manager answered";
    unanswered.back()();
    // Everything before the last slash, taken from the path the model really passed, so the test
    // does not need to know where the archive puts an original.
    const std::string folder = shown[0].substr(0, shown[0].rfind('/'));
    EXPECT_EQ(documents->error.peek(), "No file manager could show “Lease.pdf”. It is in “" + folder + "”.");

    run("Opening local folder", [&](CancellationToken token) { return documents->openArchiveFolder(token); });
    unanswered.back()();
    EXPECT_EQ(shown.back(), "/archive");
    // An item right under the root is the edge case of splitting a path: `/archive` gives the name
    // `archive` and the folder `/`, not an empty folder.
    EXPECT_EQ(documents->error.peek(), "No file manager could show “archive”. It is in “/”.");

    documents->revealDraft("/archive/drafts/Lease-filled.pdf");
    unanswered.back()();
    EXPECT_EQ(documents->error.peek(), "No file manager could show “Lease-filled.pdf”. It is in “/archive/drafts”.");

    // Left unanswered on purpose until the model is gone; the callback belongs to the test's list
    // and so outlives the model.
    documents->revealDraft("/archive/drafts/Other.pdf");
    documents.reset();
    unanswered.back()(); // the model is gone: nothing is touched
}

TEST_F(DocumentsModelTest, FormFillingIsOffUnlessStoredAndEveryAssignmentIsStored)
{
    EXPECT_FALSE(documents->fillEnabled.peek()) << "absent: off";
    documents->fillEnabled = true;
    // The fallback is the opposite of the expected value, here and at the end of the test, so a
    // value that was never stored fails the check too.
    EXPECT_EQ(defaults->readBool(DocumentsModel::fillEnabledKey).valueOr(false), true);
    // A second model on the same settings stands for the next start of the program.
    DocumentsModel again(archive, defaults.get());
    EXPECT_TRUE(again.fillEnabled.peek()) << "the stored value is read at creation";
    documents->fillEnabled = false;
    EXPECT_EQ(defaults->readBool(DocumentsModel::fillEnabledKey).valueOr(true), false);
}

// All the fill state is set first and an operation started last, so one switch has to stop the
// task and empty six fields. The empty review, proposal and extraction are enough, because only
// their presence is checked.
TEST_F(DocumentsModelTest, SwitchingFormFillingOffStopsTheOperationAndDropsTheFillState)
{
    documents->fillEnabled = true;
    DocumentRequestReview review;
    documents->requestReview = review;
    documents->fillProposals = std::vector<DocumentFill>{DocumentFill{}};
    documents->fillFacts = std::vector<DocumentFact>{fact("Name", "Ada")};
    documents->fillRecord = record("Original-form.pdf");
    documents->fillExtraction = DocumentExtraction{};
    documents->previewURL = std::optional<std::string>("/archive/Items/X/Draft-1.pdf");
    documents->perform("Requesting form suggestions from Zentrova AI", waitingOperation("request"));

    documents->fillEnabled = false;
    // Two steps are kept apart: the fill fields are empty as soon as the switch is off, while the
    // busy state lasts until the cancelled task has run to its end.
    EXPECT_TRUE(documents->isBusy.peek()) << "the cancelled task clears the busy state itself";
    EXPECT_EQ(documents->requestReview.peek().has_value(), false);
    EXPECT_TRUE(documents->fillProposals.peek().empty());
    EXPECT_TRUE(documents->fillFacts.peek().empty());
    EXPECT_EQ(documents->fillRecord.peek(), std::nullopt);
    EXPECT_FALSE(documents->fillExtraction.peek().has_value());
    EXPECT_EQ(documents->previewURL.peek(), std::nullopt);
    // No time passes, yet the sleeper gets its turn to notice the cancellation; the log then ends
    // with `request cancelled` and not `request ended`.
    clock->advance(0s);
    EXPECT_EQ(log.back(), "request cancelled");
    EXPECT_FALSE(documents->isBusy.peek());
    EXPECT_EQ(documents->error.peek(), std::nullopt);
}

TEST_F(DocumentsModelTest, ListingsChooseTheSelection)
{
    // The record with the later date is also the first in the stored list, so this test does not
    // tell which of the two the model goes by.
    const DocumentRecord newest = record("Original-new.pdf", 20);
    const DocumentRecord older = record("Original-old.pdf", 10);
    archive->storedRecords = {newest, older};

    // Set before the first listing to show that `load` overrides an earlier selection, although
    // that record is in the list. A refresh further down keeps the same choice.
    documents->selectedID = std::optional<Uuid>(older.id);
    run("Opening local inbox", [this](CancellationToken token) { return documents->load(token); });
    EXPECT_EQ(documents->selectedID.peek(), std::optional<Uuid>(newest.id)) << "the first listing selects the newest";
    EXPECT_TRUE(documents->loaded());

    documents->selectedID = std::optional<Uuid>(older.id);
    run("Refreshing local records", [this](CancellationToken token) { return documents->refresh(token); });
    EXPECT_EQ(documents->selectedID.peek(), std::optional<Uuid>(older.id)) << "a refresh keeps a listed selection";

    archive->storedRecords = {newest};
    run("Refreshing local records", [this](CancellationToken token) { return documents->refresh(token); });
    EXPECT_EQ(documents->selectedID.peek(), std::optional<Uuid>(newest.id))
        << "a removed selection moves to the newest";

    // With nothing left to move to, the selection becomes empty and does not keep the id of a
    // record that is gone.
    archive->storedRecords.clear();
    run("Refreshing local records", [this](CancellationToken token) { return documents->refresh(token); });
    EXPECT_EQ(documents->selectedID.peek(), std::nullopt);
    EXPECT_EQ(documents->selectedRecord(), std::nullopt);
}

TEST_F(DocumentsModelTest, AListingThatSetItemsAsideSaysWhere)
{
    archive->storedRecords = {record("Original-kept.pdf", 20)};
    // The message names the folder that holds the set-aside item, not the item: the last part of
    // this path, with its time stamp, does not appear in it.
    archive->setAsideItems = {"/home/user/Documents/Unreadable/A 20261228T100000Z"};
    run("Opening local inbox", [this](CancellationToken token) { return documents->load(token); });
    EXPECT_EQ(documents->records.peek().size(), 1u);
    EXPECT_EQ(documents->error.peek(),
        "A document's record could not be read. Its folder was set aside, as it was, in "
        "“/home/user/Documents/Unreadable”.");

    // Two items under one folder give a single sentence with their number and the shared folder.
    archive->setAsideItems = {"/d/Unreadable/A", "/d/Unreadable/B"};
    run("Refreshing local records", [this](CancellationToken token) { return documents->refresh(token); });
    EXPECT_EQ(documents->error.peek(),
        "2 documents' records could not be read. Their folders were set aside, as they were, in “/d/Unreadable”.");
    // Nothing new is put into `setAsideItems` before this listing. Its start clears the old
    // message, and no other takes its place.
    run("Refreshing local records", [this](CancellationToken token) { return documents->refresh(token); });
    EXPECT_EQ(documents->error.peek(), std::nullopt) << "told once";
}

TEST_F(DocumentsModelTest, ImportGoesOnPastARefusedFileAndReportsItAfterTheListing)
{
    // The refusal is keyed by the bare file name, while the import below is given full paths.
    archive->refusedImports["b.txt"]
        = "Drop regular files up to 50 MB. Folders, aliases, and symbolic links are not imported.";
    run("Filing originals and extracting text locally — nothing sent", [this](CancellationToken token) {
        // The refused file stands in the middle, so `c.png` being filed shows that the import went
        // on after it.
        return documents->importFiles({"/in/a.pdf", "/in/b.txt", "/in/c.png"}, token);
    });
    ASSERT_EQ(documents->records.peek().size(), 2u);
    EXPECT_EQ(documents->selectedRecord()->filename, "Original-c.png") << "the last one filed is selected";
    EXPECT_EQ(documents->error.peek(),
        std::optional<std::string>(
            "b.txt: Drop regular files up to 50 MB. Folders, aliases, and symbolic links are not imported."));
    // The archive is listed again after the last file, and the refusal still stands in `error`
    // afterwards.
    EXPECT_EQ(archive->calls.back(), "records");
}

// A file whose text cannot be read is filed with the fixed notice, and the user is told why: the
// extractor's own sentence, not the notice alone.
TEST_F(DocumentsModelTest, AFiledDocumentWhoseTextCannotBeReadSaysWhy)
{
    archive->extractionFailure = "This PDF is unreadable or password protected. Import an unlocked copy.";
    run("Filing originals and extracting text locally — nothing sent",
        [this](CancellationToken token) { return documents->importFiles({"/in/locked.pdf"}, token); });
    ASSERT_EQ(documents->records.peek().size(), 1u);
    EXPECT_EQ(documents->selectedRecord()->extractionNotice,
        std::optional<std::string>(DocumentArchiveStore::extractionFailedNotice));
    // The record keeps the fixed notice, while the reason goes to `error` with the file's name in
    // front, as it does for a refused import.
    EXPECT_EQ(documents->error.peek(),
        std::optional<std::string>(
            "locked.pdf: This PDF is unreadable or password protected. Import an unlocked copy."));

    // Through the real archive and extractor: a ".doc" file that holds no Word document.
    testing::TemporaryDirectory folder;
    // The extension claims a Word document and the content is plain text, so the failure comes
    // from the extractor's look into the file.
    const std::string letter = folder.file("Letter.doc");
    testing::writeFile(letter, "Dear customer, this is plain text under a Word name.");
    // This model has an archive in a temporary folder that is declared before it, and so the
    // folder is removed only after the model is gone.
    DocumentsModel real(
        makeDocumentArchive(folder.file("Documents"), std::make_shared<LocalDocumentExtractor>()), defaults.get());
    real.perform("Filing originals and extracting text locally — nothing sent",
        [&real, letter](CancellationToken token) { return real.importFiles({letter}, token); });
    // The real extractor does not wait on the manual clock, so the event loop is run here where
    // the other tests call `settle`.
    testing::runEventsWhile([&real] { return real.isBusy.peek(); });
    ASSERT_FALSE(real.isBusy.peek());
    ASSERT_EQ(real.records.peek().size(), 1u);
    EXPECT_EQ(real.records.peek().front().extractionNotice,
        std::optional<std::string>(DocumentArchiveStore::extractionFailedNotice));
    EXPECT_EQ(real.error.peek(),
        std::optional<std::string>("Letter.doc: This file is not the Word document its name says. Save or export "
                                   "it as PDF, Word, RTF, or UTF-8 text and import that copy."));
}

TEST_F(DocumentsModelTest, SavingAFactComparesLabelsIgnoringCase)
{
    const DocumentFact stored = fact("email", "ada@example.org");
    archive->storedFacts = {stored};

    // Label and value are trimmed before they are compared: `  Email ` meets the stored `email`,
    // and the value without its line break is the stored value.
    documents->saveFact("  Email ", "ada@example.org\n", "User-provided");
    settle();
    EXPECT_EQ(documents->error.peek(), std::nullopt) << "the same value again is no change";
    EXPECT_EQ(archive->storedFacts, std::vector<DocumentFact>{stored});

    // The same field with another value is refused and the stored fact stays, so a saved value is
    // not overwritten by saving again.
    documents->saveFact("EMAIL", "other@example.org", "User-provided");
    settle();
    EXPECT_EQ(documents->error.peek(),
        std::optional<std::string>("A different value already exists for this field. Review and remove the old fact "
                                   "before replacing it."));
    EXPECT_EQ(archive->storedFacts, std::vector<DocumentFact>{stored});

    // Letters beyond ASCII fold alike: "ÉMAIL" is the stored "émail".
    const DocumentFact accented = fact("émail", "ada@example.org");
    archive->storedFacts = {stored, accented};
    // Folding only the letters A to Z would leave `É` and `é` different and would add a second
    // fact for the same field.
    documents->saveFact("ÉMAIL", "other@example.org", "User-provided");
    settle();
    EXPECT_EQ(documents->error.peek(),
        std::optional<std::string>("A different value already exists for this field. Review and remove the old fact "
                                   "before replacing it."));
    EXPECT_EQ(archive->storedFacts, (std::vector<DocumentFact>{stored, accented}));
    archive->storedFacts = {stored};

    // Refused before an operation starts, so the message is there at once and no `settle` is
    // needed.
    documents->saveFact("   ", "value", "User-provided");
    EXPECT_EQ(documents->error.peek(), std::optional<std::string>("Enter a field name and value."));
    EXPECT_FALSE(documents->isBusy.peek()) << "nothing is started";

    // What is stored is the trimmed label and value, with the source as it was given; the model's
    // own list then equals the archive's.
    documents->saveFact(" Mailing address ", " 1 Main St ", "Items/X/Review.md — page 1");
    settle();
    ASSERT_EQ(archive->storedFacts.size(), 2u);
    EXPECT_EQ(archive->storedFacts.back().label, "Mailing address");
    EXPECT_EQ(archive->storedFacts.back().value, "1 Main St");
    EXPECT_EQ(archive->storedFacts.back().source, "Items/X/Review.md — page 1");
    EXPECT_EQ(documents->facts.peek(), archive->storedFacts);
}

TEST_F(DocumentsModelTest, LoadingAndRemovingFactsKeepOnlyTicksOfListedFacts)
{
    const DocumentFact kept = fact("Name", "Ada");
    const DocumentFact gone = fact("Phone", "123");
    archive->storedFacts = {kept, gone};
    // Three ticks, one of them for an id that no stored fact has. Loading drops that one and keeps
    // the two others.
    documents->selectedFactIDs = std::set<Uuid>{kept.id, gone.id, Uuid::random()};
    run("Opening personal information", [this](CancellationToken token) { return documents->loadFacts(token); });
    EXPECT_EQ(documents->selectedFactIDs.peek(), (std::set<Uuid>{kept.id, gone.id}));

    // Removing a fact takes its tick away too, so the selection does not name a fact that no
    // longer exists.
    run("Removing personal fact",
        [this, id = gone.id](CancellationToken token) { return documents->removeFact(id, token); });
    EXPECT_EQ(archive->storedFacts, std::vector<DocumentFact>{kept});
    EXPECT_EQ(documents->facts.peek(), std::vector<DocumentFact>{kept});
    EXPECT_EQ(documents->selectedFactIDs.peek(), std::set<Uuid>{kept.id});
}

TEST_F(DocumentsModelTest, CompletingNeedsANoteAndNotesAreCut)
{
    const DocumentRecord document = record("Original-bill.pdf");
    archive->storedRecords = {document};
    // The listing selects the only record, which is the one that `setStatus` changes in the rest
    // of the test; it is not passed an id.
    run("Opening local inbox", [this](CancellationToken token) { return documents->load(token); });

    // White space alone is no note. The refusal comes before an operation starts, hence the check
    // that the model is idle.
    documents->setStatus(DocumentRecord::Status::completed, "  \n ");
    EXPECT_EQ(documents->error.peek(),
        std::optional<std::string>("Record what was completed and where the submission or payment proof is saved. "
                                   "Preparing a draft does not complete the task."));
    EXPECT_FALSE(documents->isBusy.peek());

    // Any Unicode white space counts as empty.
    documents->error = std::nullopt;
    documents->setStatus(DocumentRecord::Status::completed, "\u00a0\u3000\u2028");
    EXPECT_TRUE(documents->error.peek().has_value()) << "a note of no-break and ideographic spaces is empty";
    EXPECT_FALSE(documents->isBusy.peek());

    // Characters are the ones the user sees: a thumb with its skin tone is one, and never cut in half.
    std::string thumbs;
    // Each turn adds two code points of 4 bytes that are seen as one character. Of these 2,500
    // characters the first 2,000 are kept, which is 16,000 bytes; a cut at 2,000 code points would
    // leave 1,000 thumbs, or 8,000 bytes.
    for (int i = 0; i < 2'500; ++i)
        thumbs += "\U0001F44D\U0001F3FD";
    documents->setStatus(DocumentRecord::Status::inProgress, thumbs);
    settle();
    ASSERT_EQ(documents->records.peek().size(), 1u);
    // A reference into the model's list, to be used only before the next status change replaces
    // the record.
    const std::string& kept = documents->records.peek().front().reviewedCompletionNote;
    EXPECT_EQ(kept.size(), 2'000u * 8) << "2,000 thumbs of 8 bytes each";
    // A plain true or false, so that a failure does not print thousands of emoji.
    EXPECT_TRUE(kept == thumbs.substr(0, kept.size()));

    // 2 spaces and 2,498 letters make 2,500 characters, of which the 2 spaces and 1,998 letters
    // are kept. Trimming before the cut would keep 2,000 letters and fail the check.
    const std::string note = "  " + std::string(2'498, 'n');
    documents->setStatus(DocumentRecord::Status::completed, note);
    settle();
    ASSERT_EQ(documents->records.peek().size(), 1u);
    EXPECT_EQ(documents->records.peek().front().status, DocumentRecord::Status::completed);
    EXPECT_EQ(documents->records.peek().front().reviewedCompletionNote, note.substr(0, 2'000))
        << "the first 2,000 characters, leading spaces included";
}

// Sets the fill state directly, as it would be with suggestions at hand, so that a test only has
// to call `createDraft`. `form` and `name` are declared below the constructor but initialised
// before its body runs. The switch is turned on first, because turning it off is what empties the
// fill fields.
class DocumentsDraftTest : public DocumentsModelTest {
protected:
    DocumentsDraftTest()
    {
        documents->fillEnabled = true;
        archive->storedRecords = {form};
        archive->storedFacts = {name};
        run("Opening local inbox", [this](CancellationToken token) { return documents->load(token); });
        documents->fillRecord = form;
        documents->fillFacts = std::vector<DocumentFact>{name};
        documents->fillExtraction = DocumentExtraction{};
        DocumentFill proposal;
        proposal.label = "Name";
        // The proposal refers to the fact by its id, and the same fact is in the archive and in
        // `fillFacts`; the tests make these differ to provoke a refusal.
        proposal.factID = name.id;
        documents->fillProposals = std::vector<DocumentFill>{proposal};
    }

    DocumentRecord form = record("Original-form.pdf");
    DocumentFact name = fact("Name", "Ada");
};

TEST_F(DocumentsDraftTest, TwoDraftsInARowAreBothListedAndTheSecondIsShown)
{
    documents->createDraft();
    settle();
    // The second draft starts from what the first one left, with no new listing asked for by the
    // test.
    documents->createDraft();
    settle();
    EXPECT_EQ(documents->error.peek(), std::nullopt);
    ASSERT_EQ(documents->records.peek().size(), 1u);
    EXPECT_EQ(documents->records.peek().front().drafts, (std::vector<std::string>{"Draft-1.pdf", "Draft-2.pdf"}));
    // `fillRecord` has to follow the archive after each draft, because it is this copy whose
    // drafts are counted against the limit.
    EXPECT_EQ(documents->fillRecord.peek()->drafts.size(), 2u);
    EXPECT_EQ(documents->previewURL.peek(),
        std::optional<std::string>("/archive/Items/" + form.id.toString() + "/Draft-2.pdf"));
    EXPECT_EQ(documents->fillProposals.peek().size(), 1u) << "the answers stay for another draft";
}

TEST_F(DocumentsDraftTest, TwentyDraftsAreTheLimitAndNothingIsReadBeyondIt)
{
    // Only the `fillRecord` copy gets the 20 drafts, while the archive's own record has none; the
    // refusal therefore comes from the count in `fillRecord`.
    DocumentRecord full = form;
    for (int index = 0; index < 20; ++index) {
        full.drafts.push_back("Draft-" + std::to_string(index) + ".pdf");
    }
    documents->fillRecord = full;
    // The fixture's first listing is already noted in `calls`, and without this the emptiness
    // checked below could not hold.
    archive->calls.clear();
    documents->createDraft();
    settle();
    EXPECT_EQ(documents->error.peek(),
        std::optional<std::string>(
            "This document has 20 saved drafts. Use the file manager to organize older drafts before continuing."));
    EXPECT_TRUE(archive->calls.empty()) << "refused before the personal information is read";

    // The other side of the limit: 19 saved drafts allow one more, 20 allow none.
    full.drafts.pop_back();
    documents->fillRecord = full;
    documents->createDraft();
    settle();
    EXPECT_EQ(documents->error.peek(), std::nullopt) << "with 19 drafts one more is made";
    EXPECT_EQ(archive->draftsWritten, 1);
}

TEST_F(DocumentsDraftTest, ChangedFactsRefuseTheDraftButAddedFactsDoNot)
{
    // `Phone` is in the archive but not among the facts the suggestions were made from, so it has
    // no bearing on the draft.
    archive->storedFacts.push_back(fact("Phone", "123"));
    documents->createDraft();
    settle();
    EXPECT_EQ(documents->error.peek(), std::nullopt);
    EXPECT_EQ(archive->draftsWritten, 1);

    // Same id, new value: the fact that the proposal points to no longer says what was reviewed,
    // so the draft is refused.
    archive->storedFacts.front().value = "Ada Lovelace";
    // The preview of the first draft is remembered, since a refused second draft should leave it
    // as it was.
    const std::optional<std::string> shownBefore = documents->previewURL.peek();
    documents->createDraft();
    settle();
    EXPECT_EQ(documents->error.peek(),
        std::optional<std::string>(
            "Personal information changed after the suggestions were prepared. Review a new filling request."));
    EXPECT_EQ(archive->draftsWritten, 1);
    EXPECT_EQ(documents->previewURL.peek(), shownBefore);
}

TEST_F(DocumentsDraftTest, NothingHappensWithFillingOffOrWithoutProposals)
{
    // With no proposals `createDraft` returns quietly: no operation starts, so the test needs no
    // `settle`, and no message is shown.
    documents->fillProposals = std::vector<DocumentFill>();
    documents->createDraft();
    EXPECT_FALSE(documents->isBusy.peek());
    documents->fillEnabled = false;
    documents->createDraft();
    EXPECT_FALSE(documents->isBusy.peek());
    EXPECT_EQ(documents->error.peek(), std::nullopt);
    EXPECT_EQ(archive->draftsWritten, 0);
}

} // namespace documentsmodeltest
} // namespace quillfen
