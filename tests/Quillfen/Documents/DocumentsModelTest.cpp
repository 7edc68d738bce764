// The documents model's one operation at a time: the busy gate and its message, the message cleared at
// a start, the progress text and task reset when the operation ends, cancelled or not, a model that
// goes while its operation waits, and filing, which this build does not have.
#include "DocumentsTestSupport.h"

#include "Quillfen/Documents/DocumentsModel.h"
#include "Quillfen/Foundation/ManualClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillfen {
namespace documentsmodeltest {

using namespace std::chrono_literals;

class DocumentsModelTest : public ::testing::Test {
protected:
    DocumentsModelTest() { documentstesting::ensureWidgetApplication(); }

    // An operation that waits a second on the manual clock and notes how it ended.
    DocumentsModel::Operation waitingOperation(std::string name)
    {
        return [this, name](CancellationToken token) -> QCoro::Task<> {
            log.push_back(name + " started");
            const bool woke = co_await clock.sleep(1s, token);
            log.push_back(name + (woke ? " ended" : " cancelled"));
        };
    }

    ManualClock clock;
    std::vector<std::string> log;
};

TEST_F(DocumentsModelTest, OneOperationRunsAtATimeAndItsEndResetsTheModel)
{
    DocumentsModel documents(DocumentArchive{"/nonexistent/documents"}, nullptr);
    documents.error = std::optional<std::string>("An old message.");
    documents.perform("Refreshing local records", waitingOperation("first"));
    EXPECT_TRUE(documents.isBusy.peek());
    EXPECT_EQ(documents.activity.peek(), "Refreshing local records");
    EXPECT_EQ(documents.error.peek(), std::nullopt) << "a start clears the message";
    EXPECT_TRUE(documents.task().isValid());

    // A second start is refused with the busy message; the first goes on with its own text.
    documents.perform("Opening local folder", waitingOperation("second"));
    EXPECT_EQ(documents.error.peek(), std::optional<std::string>(DocumentsModel::busyMessage));
    EXPECT_EQ(documents.activity.peek(), "Refreshing local records");
    EXPECT_EQ(log, std::vector<std::string>{"first started"});

    clock.advance(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"first started", "first ended"}));
    EXPECT_FALSE(documents.isBusy.peek());
    EXPECT_EQ(documents.activity.peek(), "");
    EXPECT_FALSE(documents.task().isValid());
    EXPECT_EQ(documents.error.peek(), std::optional<std::string>(DocumentsModel::busyMessage))
        << "the end of an operation leaves the message to the user";

    // Free again: the next start runs.
    documents.perform("Opening local folder", waitingOperation("third"));
    EXPECT_EQ(documents.activity.peek(), "Opening local folder");
    EXPECT_EQ(documents.error.peek(), std::nullopt);
    clock.advance(1s);
    EXPECT_EQ(log.back(), "third ended");
}

TEST_F(DocumentsModelTest, TheSameMessageAgainDoesNotNotify)
{
    DocumentsModel documents(DocumentArchive{"/nonexistent/documents"}, nullptr);
    int notifications = 0;
    const ObserverConnection connection = documents.error.observe([&notifications] { ++notifications; });
    documents.perform("Refreshing local records", waitingOperation("running"));
    EXPECT_EQ(notifications, 0) << "clearing an empty message is no change";
    documents.perform("Opening local folder", waitingOperation("refused"));
    documents.perform("Opening local folder", waitingOperation("refused again"));
    EXPECT_EQ(notifications, 1);
    documents.error = std::optional<std::string>(DocumentsModel::busyMessage);
    EXPECT_EQ(notifications, 1);
    documents.error = std::nullopt;
    EXPECT_EQ(notifications, 2);
    clock.advance(1s);
}

TEST_F(DocumentsModelTest, ACancelledOperationStillFreesTheModel)
{
    DocumentsModel documents(DocumentArchive{"/nonexistent/documents"}, nullptr);
    documents.perform("Refreshing local records", waitingOperation("stopped"));
    documents.task().cancel();
    clock.advance(0s);
    EXPECT_EQ(log, (std::vector<std::string>{"stopped started", "stopped cancelled"}));
    EXPECT_FALSE(documents.isBusy.peek());
    EXPECT_EQ(documents.activity.peek(), "");
    EXPECT_FALSE(documents.task().isValid());
    EXPECT_EQ(documents.error.peek(), std::nullopt);
}

TEST_F(DocumentsModelTest, AModelThatGoesWhileItsOperationWaitsIsNotTouched)
{
    auto documents = std::make_unique<DocumentsModel>(DocumentArchive{"/nonexistent/documents"}, nullptr);
    documents->perform("Refreshing local records", waitingOperation("orphaned"));
    documents.reset();
    clock.advance(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"orphaned started", "orphaned cancelled"}));
}

TEST_F(DocumentsModelTest, FilingIsNotAvailableAndNamesEveryFileNotFiled)
{
    documentstesting::DocumentsTestModel fixture;
    DocumentsModel& documents = fixture.model->documents();
    const std::vector<std::string> paths{"/home/user/Invoices/March.pdf", "/tmp/scan 2.png"};
    const CancellationToken notCancelled;
    QCoro::waitFor(documents.importFiles(paths, notCancelled));
    EXPECT_EQ(documents.error.peek(),
        std::optional<std::string>("March.pdf: Filing documents is not available on this build yet.\n"
                                   "scan 2.png: Filing documents is not available on this build yet."));
    EXPECT_FALSE(std::filesystem::exists(documents.archive().root())) << "nothing is filed";

    // Once cancelled, nothing is reported.
    documents.error = std::nullopt;
    CancellationSource source;
    source.cancel();
    const CancellationToken cancelled = source.token();
    QCoro::waitFor(documents.importFiles(paths, cancelled));
    EXPECT_EQ(documents.error.peek(), std::nullopt);
}

} // namespace documentsmodeltest
} // namespace quillfen
