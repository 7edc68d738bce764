// The program's own usage in the metrics refresh: the model asks its reader for the quantities the
// user chose to show, and shows what the reader answers.
#include "AppModelTestSupport.h"

#include "platform/ResourceUsage/FakeResourceUsageReader.h"
#include "platform/SleepEvents/FakeSleepEvents.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <thread>

#include <gtest/gtest.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;

// A model whose own usage comes from a fake reader.
struct OwnUsageModel {
    explicit OwnUsageModel(std::shared_ptr<SleepEvents> sleepEvents = nullptr)
    {
        reader->setUsage(HalvaneResourceUsage{0.25, 1024, 4096});
        fixture.resourceUsageReader = reader;
        fixture.sleepEvents = std::move(sleepEvents);
        model = fixture.makeModel();
    }

    testing::ModelFixture fixture;
    std::shared_ptr<FakeResourceUsageReader> reader = std::make_shared<FakeResourceUsageReader>();
    std::unique_ptr<AppModel> model;
};

TEST(AppModelOwnUsageTest, TheRefreshAsksForTheShownQuantitiesAndShowsTheReading)
{
    OwnUsageModel f;
    auto& reader = f.reader;
    auto& model = f.model;
    const auto processed = [&](std::size_t requests) {
        return testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return reader->requests().size() >= requests && model->systemMetrics.peek().has_value();
            },
            5s);
    };
    ASSERT_TRUE(processed(1));

    struct Case {
        bool cpu, memory, storage;
        HalvaneResourceUsage shown;
    };
    const Case cases[] = {
        {true, false, true, HalvaneResourceUsage{0.25, std::nullopt, 4096}},
        {false, true, false, HalvaneResourceUsage{std::nullopt, 1024, std::nullopt}},
        {false, false, false, HalvaneResourceUsage{}},
    };
    for (const Case& c : cases) {
        model->showsHalvaneCPU.set(c.cpu);
        model->showsHalvaneMemory.set(c.memory);
        model->showsHalvaneStorage.set(c.storage);
        const std::size_t before = reader->requests().size();
        f.fixture.clock->advance(2s);
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return reader->requests().size() > before && model->halvaneResourceUsage.peek() == c.shown;
            },
            5s));
        EXPECT_EQ(reader->requests().back(), (FakeResourceUsageReader::Request{c.cpu, c.memory, c.storage}));
    }
}

// A reading is answered on the model's thread. A model that goes while a reading is on its way there
// ends cleanly: the reading is dropped, and the waiting refresh is answered and ends.
TEST(AppModelOwnUsageTest, AModelGoneWithAReadingOnItsWayEndsCleanly)
{
    OwnUsageModel f;
    auto& reader = f.reader;
    auto& model = f.model;
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            if (reader->requests().empty()) {
                QCoreApplication::processEvents();
            }
            return !reader->requests().empty();
        },
        5s));
    // The worker answers at once; the answer waits in the model's queue, which is not run.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(model->systemMetrics.peek().has_value());
    model.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The readings of the program's own use (which only the card shows) pause while nothing can be seen,
// until every pause that began has ended; the system's load is read on.
TEST(AppModelOwnUsageTest, TheReadingsOfTheProgramsOwnUsePauseWhileTheScreensAreDark)
{
    auto sleep = std::make_shared<FakeSleepEvents>();
    OwnUsageModel f(sleep);
    f.model->showsHalvaneCPU = true;
    EXPECT_EQ(sleep->startCount, 1);
    // The refreshes that `advance` brings about; the clock moves in two-second steps, as the loop waits.
    // A refresh asks the reader on a worker, which a busy machine can be slow to run: each step waits
    // until a refresh has asked when `untilOne` (so that none is still on its way into the next window),
    // and otherwise gives the loop 60 ms to show one that should not come.
    const auto refreshesDuring = [&](std::chrono::seconds advance, bool untilOne = false) {
        const std::size_t before = f.reader->requests().size();
        for (auto moved = 0s; moved < advance; moved += 2s) {
            f.fixture.clock->advance(2s);
            const bool asked = testing::waitUntil(
                [&] {
                    QCoreApplication::processEvents();
                    return untilOne && f.reader->requests().size() > before;
                },
                untilOne ? 10s : 60ms);
            if (asked)
                break;
        }
        // The system's load is read on (for the assistant): only the asks for the program's own use count.
        std::size_t wanting = 0;
        const auto requests = f.reader->requests();
        for (std::size_t i = before; i < requests.size(); ++i) {
            wanting += requests[i].cpu || requests[i].memory || requests[i].storage ? 1 : 0;
        }
        return wanting;
    };
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !f.reader->requests().empty();
        },
        5s));
    EXPECT_GE(refreshesDuring(4s, true), 1u);

    sleep->send(SleepEvent::screensDidSleep);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.model->screensAreDark.peek());
    EXPECT_EQ(refreshesDuring(10s), 0u);
    f.model->systemMetrics.set(std::nullopt);
    f.fixture.clock->advance(2s);
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return f.model->systemMetrics.peek().has_value();
        },
        10s))
        << "the system's load is not read while the screens are dark";
    // The computer sleeps and wakes while the screens stay dark.
    sleep->send(SleepEvent::systemWillSleep);
    sleep->send(SleepEvent::systemDidWake);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.model->screensAreDark.peek());
    EXPECT_EQ(refreshesDuring(10s), 0u);

    sleep->send(SleepEvent::screensDidWake);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.model->screensAreDark.peek());
    EXPECT_GE(refreshesDuring(4s, true), 1u);
}

} // namespace
} // namespace quillfen
