// The documents card in a dashboard column sized by the height estimates, in the states a user meets:
// an empty inbox, an operation running, a list of documents and a failed one: every control and text
// stays within the card's frame. The states are pictured under the build folder's test-artifacts.
#include "DocumentsTestSupport.h"

#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Documents/DocumentArchiveStore.h"
#include "Quillfen/Documents/DocumentsModel.h"
#include "Quillfen/Documents/Views/DesktopDocumentsModule.h"
#include "tests/support/CardFrameCheck.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/SingleCardColumn.h"

#include <QApplication>
#include <QGridLayout>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfen::documentscardstatestest {

using namespace std::chrono_literals;

namespace {

// Puts the documents card alone in a column, once for each of five model states, and checks that
// nothing in it leaves the card's frame. `cardStates` supplies the states and `showState` applies
// one to a fresh model after the card's first listing is over. One test looks for frame problems
// inside the process. The other two work as a pair: the parent starts the child, which shows the
// same states in windows to be pictured, and an environment variable decides which of the two
// runs.
DocumentRecord record(const char* filename, DocumentRecord::Status status)
{
    DocumentRecord document;
    document.id = Uuid::random();
    document.filename = filename;
    document.status = status;
    return document;
}

// `apply` writes the model's fields directly and starts no operation, so a busy state set here has
// no task behind it that could end it. `name` is what a failed check prints to tell the states
// apart.
struct CardState {
    const char* name;
    std::function<void(DocumentsModel&)> apply;
};

// The order counts for the pictures, which take the states in pairs by index: 0 and 1, 2 and 3,
// then 4 alone. Three pictures of two columns hold six states, so a seventh would be checked for
// its frame but not pictured.
std::vector<CardState> cardStates()
{
    return {
        {"an empty inbox", [](DocumentsModel&) {}},
        {"an operation running",
            [](DocumentsModel& documents) {
                documents.activity = std::string("Refreshing local records");
                documents.isBusy = true;
            }},
        {"a list of documents",
            [](DocumentsModel& documents) {
                // The status alone does not mark a failed reading, as the water bill below is
                // `needsUser` too; the notice is what sets this record apart.
                DocumentRecord failed = record("Original-scanned-lease.pdf", DocumentRecord::Status::needsUser);
                failed.extractionNotice = DocumentArchiveStore::extractionFailedNotice;
                documents.records
                    = std::vector<DocumentRecord>{record("Original-water-bill.pdf", DocumentRecord::Status::needsUser),
                        record("Original-library-card-form.pdf", DocumentRecord::Status::inProgress),
                        record("Original-insurance-letter.pdf", DocumentRecord::Status::completed), failed};
            }},
        {"an error",
            [](DocumentsModel& documents) {
                documents.error = std::string("The local document archive could not be opened: Permission denied.");
            }},
        {"a list of documents, an operation running and a second one refused",
            [](DocumentsModel& documents) {
                // The list, the progress text and the error ask for room at the same time here,
                // while the states above show them one by one.
                documents.records
                    = std::vector<DocumentRecord>{record("Original-water-bill.pdf", DocumentRecord::Status::needsUser),
                        record("Original-library-card-form.pdf", DocumentRecord::Status::inProgress),
                        record("Original-insurance-letter.pdf", DocumentRecord::Status::completed)};
                documents.activity = std::string("Filing originals and extracting text locally — nothing sent");
                documents.isBusy = true;
                documents.error
                    = std::string("Wait for the current document operation to finish cancelling or complete.");
            }},
    };
}

// The documents card of `fixture`'s model, shown alone in a column, in `state`.
std::unique_ptr<testing::SingleCardColumn> showState(
    documentstesting::DocumentsTestModel& fixture, const CardState& state, QWidget* parent = nullptr)
{
    AppModel& model = *fixture.model;
    model.usesDarkDesktopAppearance.set(true);
    auto shown = std::make_unique<testing::SingleCardColumn>(model, DesktopModule::documents, parent);
    // The card lists the (empty) inbox when it is first shown; the state follows.
    DocumentsModel& documents = model.documents();
    // A state applied earlier would be lost in part: the start of an operation clears the error,
    // and its end resets `activity` and `isBusy`. That is why the wait asks for an idle model as
    // well as a loaded one.
    testing::waitUntil(
        [&documents] {
            QApplication::processEvents();
            return documents.loaded() && !documents.isBusy.peek();
        },
        10s);
    state.apply(documents);
    shown->settle();
    return shown;
}

// Unset, the child test skips; set, the parent test skips. The value is more than a flag, since
// the child derives one name per picture from it: a value of `x` gives `x.1`, `x.2` and `x.3`.
constexpr const char* childVariable = "QUILLFEN_DOCUMENTS_CARD_STATES_CHILD";

} // namespace

TEST(DocumentsCardStates, EveryStateFitsTheCardsFrame)
{
    for (const CardState& state : cardStates()) {
        // A new model for each state, so no error or record of the one before is carried over.
        documentstesting::DocumentsTestModel fixture;
        const auto shown = showState(fixture, state);
        DesktopModuleCard* card = shown->card();
        ASSERT_NE(card, nullptr) << state.name;
        const auto* content = card->findChild<DesktopDocumentsModule*>();
        ASSERT_NE(content, nullptr) << state.name;
        for (const std::string& problem : testing::cardFrameProblems(card, content))
            ADD_FAILURE() << state.name << ": " << problem;
    }
}

TEST(DocumentsCardStates, ChildShowsTheStates)
{
    const char* done = std::getenv(childVariable);
    if (done == nullptr)
        GTEST_SKIP() << "runs as the child of StatesOnAVirtualDisplay";
    // Three pictures of up to two columns each (a column is as tall as the card's 660 pixels).
    const auto states = cardStates();
    for (std::size_t picture = 0; picture < 3; ++picture) {
        std::vector<std::unique_ptr<documentstesting::DocumentsTestModel>> fixtures;
        std::vector<std::unique_ptr<testing::SingleCardColumn>> columns;
        // The first model is made before the window and the loop adds one only from the second
        // column on. Two states stand side by side, so they cannot share a model.
        fixtures.push_back(std::make_unique<documentstesting::DocumentsTestModel>());
        QWidget window;
        QGridLayout* grid = testing::showStatesWindow(window, QStringLiteral("Documents card states"), QSize(780, 760));
        // With five states the third picture has one column: index 4 is shown and index 5 ends the
        // loop.
        for (std::size_t i = 0; i < 2 && picture * 2 + i < states.size(); ++i) {
            if (i > 0)
                fixtures.push_back(std::make_unique<documentstesting::DocumentsTestModel>());
            columns.push_back(showState(*fixtures.back(), states[picture * 2 + i], &window));
            grid->addWidget(&columns.back()->column(), 0, static_cast<int>(i), Qt::AlignTop);
        }
        testing::runEventsFor(500ms);
        // `std::endl` flushes, so the line has left the process before the child starts to wait.
        std::cout << "READY " << window.winId() << std::endl;
        testing::waitForParent(std::string(done) + "." + std::to_string(picture + 1));
    }
}

TEST(DocumentsCardStates, StatesOnAVirtualDisplay)
{
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP();
    // One file name for each picture of the child's loop, in the same order; a change in the
    // number of pictures has to be made in both places.
    testing::captureChildPictures("DocumentsCardStates.ChildShowsTheStates", childVariable,
        {std::string("documents-card-states-1.png"), std::string("documents-card-states-2.png"),
            std::string("documents-card-states-3.png")});
}

} // namespace quillfen::documentscardstatestest
