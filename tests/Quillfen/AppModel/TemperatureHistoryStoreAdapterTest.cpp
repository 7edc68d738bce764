/*
 * Drives the adapter's load, append and clear, which are coroutines, from plain test functions
 * over a history file in a temporary directory. A helper starts each task and turns the Qt main
 * loop until the result has arrived, so the tests can check results and errors step by step. One
 * test goes from an empty history to one sample and back, and one reads a file that does not
 * parse. In the last one the order of calls matters: the first load reports a damaged journal
 * line, and the append and the load after it succeed.
 */
#include "AppModelTestSupport.h"

#include "core/history/TemperatureHistoryStore.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <fstream>

namespace quillfen {
namespace {

using namespace std::chrono_literals;

// Runs the main loop until the task has finished (its result type need not be default-constructible).
template <typename T> T finished(QCoro::Task<T> task)
{
    std::optional<T> result;
    // The optional doubles as the done flag of the loop below: it is filled only once the awaited
    // task has given its value.
    auto run = [&]() -> QCoro::Task<> { result.emplace(co_await std::move(task)); };
    QCoro::Task<> running = run();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!result && std::chrono::steady_clock::now() < deadline) {
        // What reaches this thread as a queued event is delivered only while events are processed
        // here; a plain sleep would never see the result.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_TRUE(result) << "the task did not finish";
    return std::move(*result);
}

TEST(TemperatureHistoryStoreAdapterTest, ResultsOfTheStoreArriveOnTheMainThread)
{
    testing::ensureModelTestApplication();
    testing::TemporaryDirectory directory;
    TemperatureHistoryStoreAdapter history(
        std::make_shared<TemperatureHistoryStore>(directory.file("temperature-history.json")));

    // A history whose file was never written loads as an empty list, not as an error.
    const auto loaded = finished(history.load());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded.value().empty());

    TemperatureSample sample;
    sample.recordedAt = Date::fromReference(800000000);
    sample.batteryCelsius = 31.5;
    const auto appended = finished(history.append(sample, 30, Date::fromReference(800000060)));
    ASSERT_TRUE(appended);
    ASSERT_EQ(appended.value().size(), 1u);
    EXPECT_EQ(appended.value()[0].batteryCelsius, 31.5);

    EXPECT_TRUE(finished(history.clear()));
    EXPECT_TRUE(finished(history.load()).value().empty());
}

TEST(TemperatureHistoryStoreAdapterTest, AFailureOfTheStoreIsPassedOn)
{
    testing::ensureModelTestApplication();
    testing::TemporaryDirectory directory;
    {
        // The inner scope closes the stream, and so writes the text out, before the adapter reads
        // the file.
        std::ofstream file(directory.file("temperature-history.json"));
        file << "this is not a history";
    }
    TemperatureHistoryStoreAdapter history(
        std::make_shared<TemperatureHistoryStore>(directory.file("temperature-history.json")));
    const auto loaded = finished(history.load());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), TemperatureHistoryError::Kind::decoding);
}

TEST(TemperatureHistoryStoreAdapterTest, ADamagedLineIsReportedOnceByTheLoadAndRecordingGoesOn)
{
    testing::ensureModelTestApplication();
    testing::TemporaryDirectory directory;
    const std::string path = directory.file("temperature-history.json");
    TemperatureSample a;
    a.id = Uuid::random();
    a.recordedAt = Date::fromReference(800000000);
    TemperatureSample b = a;
    b.id = Uuid::random();
    b.recordedAt = a.recordedAt + 60;
    auto line = [](const TemperatureSample& sample) {
        return "{\"cutoff\":\"2001-01-01T00:00:00Z\",\"sample\":"
            + encodeTemperatureSample(sample, JsonDateCoding::iso8601).dump() + "}\n";
    };
    testing::writeFile(path + ".journal", line(a) + "\n" + line(b));
    TemperatureHistoryStoreAdapter history(std::make_shared<TemperatureHistoryStore>(path));

    // The load's own error, naming the damaged line and where the file was kept.
    const auto loaded = finished(history.load());
    ASSERT_FALSE(loaded);
    const std::string told = loaded.error().description();
    EXPECT_NE(told.find("at line 2, column 1"), std::string::npos) << told;
    EXPECT_NE(told.find("temperature-history.json.journal.invalid-"), std::string::npos) << told;

    // The next append records and gives every intact sample; nothing more is told.
    TemperatureSample c = a;
    c.id = Uuid::random();
    c.recordedAt = b.recordedAt + 60;
    const auto appended = finished(history.append(c, 30, c.recordedAt));
    ASSERT_TRUE(appended) << appended.error().description();
    // Samples a and b stood on either side of the damaged line, so both must have survived it, in
    // order, before c.
    EXPECT_EQ(appended.value(), (std::vector<TemperatureSample>{a, b, c}));
    const auto again = finished(history.load());
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value().size(), 3u);
}

} // namespace
} // namespace quillfen
