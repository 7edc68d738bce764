#include "Quillfen/Recorder/RecorderProcessingQueue.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>

// The queue between an input's reading and its processing: every block pushed is processed once and
// in order, through a stop, a full ring and a stop from the processing itself.

namespace quillfen::recorder_processing_queue_test {

using namespace std::chrono_literals;

constexpr std::size_t blockSamples = 4;

// What a processor was handed: each block's first sample (the tests push blocks filled with their
// number) and whether it was behind.
struct Handed {
    std::mutex mutex;
    std::vector<int> values;
    std::vector<bool> behind;

    void add(const RecorderProcessingQueue::Block& block)
    {
        const std::lock_guard lock(mutex);
        values.push_back(block.samples[0]);
        behind.push_back(block.behind);
    }
    std::size_t size()
    {
        const std::lock_guard lock(mutex);
        return values.size();
    }
};

void pushNumbered(RecorderProcessingQueue& queue, int from, int to)
{
    for (int n = from; n < to; ++n) {
        const std::vector<std::int16_t> block(blockSamples, static_cast<std::int16_t>(n));
        EXPECT_TRUE(queue.push(block.data(), block.size()));
    }
}

std::vector<int> numbers(int from, int to)
{
    std::vector<int> out(static_cast<std::size_t>(to - from));
    std::iota(out.begin(), out.end(), from);
    return out;
}

// A slow processing (each block takes 5 ms, or 20 ms where it is not behind) and a stop right after the
// pushes: the stop hands on every block waiting, in order, and past its bound hands on the rest as
// behind instead of holding its caller.
TEST(RecorderProcessingQueueTest, StopProcessesEveryBlockPushedBeforeItInOrder)
{
    struct Case {
        const char* name;
        int blocks;
        std::chrono::milliseconds costWhenProcessed;
        std::chrono::milliseconds finishBound;
        bool someBehind;
    };
    const std::vector<Case> cases{
        {"within the bound", 40, 5ms, 2000ms, false},
        {"past the bound", 120, 20ms, 200ms, true},
    };
    for (const Case& c : cases) {
        Handed handed;
        RecorderProcessingQueue queue(
            blockSamples, 1000,
            [&](const RecorderProcessingQueue::Block& block) {
                if (!block.behind)
                    std::this_thread::sleep_for(c.costWhenProcessed);
                handed.add(block);
            },
            c.finishBound);
        pushNumbered(queue, 0, c.blocks);
        const auto before = std::chrono::steady_clock::now();
        queue.stop();
        const auto took = std::chrono::steady_clock::now() - before;
        const std::size_t seen = handed.size();
        EXPECT_EQ(handed.values, numbers(0, c.blocks)) << c.name;
        const auto behind = std::count(handed.behind.begin(), handed.behind.end(), true);
        if (c.someBehind) {
            EXPECT_GT(behind, 0) << c.name;
            EXPECT_LT(behind, c.blocks) << c.name << ": the first blocks were processed in full";
            EXPECT_LT(took, c.blocks * c.costWhenProcessed / 2) << c.name;
        } else {
            EXPECT_EQ(behind, 0) << c.name;
        }
        const std::vector<std::int16_t> late(blockSamples, 7);
        EXPECT_FALSE(queue.push(late.data(), late.size())) << c.name << ": a push after the stop is refused";
        queue.stop();
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(handed.size(), seen) << c.name << ": nothing is processed after the stop";
        EXPECT_EQ(queue.lostBlocks(), 0u) << c.name;
    }
}

// A stop that drops what waits (a meter's input) ends after the block under way.
TEST(RecorderProcessingQueueTest, AStopThatDropsWhatWaitsEndsAfterTheBlockUnderWay)
{
    Handed handed;
    std::atomic<bool> holding{false};
    RecorderProcessingQueue queue(blockSamples, 100, [&](const RecorderProcessingQueue::Block& block) {
        holding = true;
        std::this_thread::sleep_for(50ms);
        handed.add(block);
    });
    pushNumbered(queue, 0, 20);
    ASSERT_TRUE(testing::waitUntil([&] { return holding.load(); }, 10s));
    queue.stop(RecorderProcessingQueue::Waiting::drop);
    EXPECT_EQ(handed.values, numbers(0, 1));
}

// A processing held up for as long as the ring lasts: the blocks that found it full are handed on as
// silence where they were, so that as many blocks come out as went in, in the order they went in;
// whether blocks follow the loss or the stop does. While more than half the ring waits, the blocks are
// behind; once it has caught up, they are not.
TEST(RecorderProcessingQueueTest, AFullQueueKeepsTheLengthOfWhatWasPushed)
{
    for (const int following : {5, 0}) { // fewer than the ring holds
        SCOPED_TRACE(following ? "blocks follow the loss" : "the stop follows the loss");
        Handed handed;
        std::mutex gateMutex;
        std::condition_variable gateChanged;
        bool open = false;
        std::atomic<bool> holding{false};
        RecorderProcessingQueue queue(blockSamples, 8, [&](const RecorderProcessingQueue::Block& block) {
            if (block.samples[0] == 0) {
                holding = true;
                std::unique_lock lock(gateMutex);
                gateChanged.wait(lock, [&] { return open; });
            }
            handed.add(block);
        });
        pushNumbered(queue, 0, 1);
        ASSERT_TRUE(testing::waitUntil([&] { return holding.load(); }, 10s));
        pushNumbered(queue, 1, 30); // 8 fill the ring, 21 find it full
        EXPECT_EQ(queue.lostBlocks(), 21u);
        {
            const std::lock_guard lock(gateMutex);
            open = true;
        }
        gateChanged.notify_all();
        ASSERT_TRUE(testing::waitUntil([&] { return handed.size() == 9; }, 10s));
        pushNumbered(queue, 30, 30 + following);
        queue.stop();

        std::vector<int> expected = numbers(0, 9);
        expected.insert(expected.end(), 21, 0);
        const std::vector<int> after = numbers(30, 30 + following);
        expected.insert(expected.end(), after.begin(), after.end());
        EXPECT_EQ(handed.values, expected);
        ASSERT_EQ(handed.behind.size(), expected.size());
        EXPECT_TRUE(handed.behind[1]) << "taken with 7 of 8 waiting";
        EXPECT_FALSE(handed.behind[8]) << "taken with none waiting";
        EXPECT_TRUE(std::all_of(handed.behind.begin() + 9, handed.behind.begin() + 30, [](bool b) { return b; }))
            << "the silence in place of lost blocks is behind";
    }
}

// A stop from inside the processing cannot wait: the processing is not called again, the blocks still
// waiting are left, and the queue can go, by its owner or by the processing's dropping the last
// reference to it, while the processing still runs (under the address sanitizer a use of the gone
// queue or of the processing's own captures fails the test).
TEST(RecorderProcessingQueueTest, AStopFromItsOwnProcessingLetsTheQueueGoSafely)
{
    for (const bool processingDropsIt : {false, true}) {
        SCOPED_TRACE(processingDropsIt ? "the processing drops the last reference" : "the owner destroys it");
        Handed handed;
        std::mutex holderMutex;
        std::shared_ptr<RecorderProcessingQueue> holder; // the queue's owner
        std::mutex gateMutex;
        std::condition_variable gateChanged;
        bool open = false;
        std::atomic<bool> stopped{false};
        auto alive = std::make_shared<int>(0);
        const std::weak_ptr<int> watch = alive;
        auto queue = std::make_shared<RecorderProcessingQueue>(
            blockSamples, 16, [&, alive, processingDropsIt](const RecorderProcessingQueue::Block& block) {
                handed.add(block);
                {
                    std::unique_lock lock(gateMutex);
                    gateChanged.wait(lock, [&] { return open; });
                }
                std::shared_ptr<RecorderProcessingQueue> self;
                {
                    const std::lock_guard lock(holderMutex);
                    self = processingDropsIt ? std::move(holder) : holder;
                }
                self->stop();
                self.reset(); // the queue's last reference when the processing took it
                stopped = true;
                std::this_thread::sleep_for(50ms); // the queue may be gone meanwhile
                *alive += 1; // what the processing holds is still there
            });
        pushNumbered(*queue, 0, 5);
        {
            const std::lock_guard lock(holderMutex);
            holder = std::move(queue);
        }
        alive.reset();
        {
            const std::lock_guard lock(gateMutex);
            open = true;
        }
        gateChanged.notify_all();
        ASSERT_TRUE(testing::waitUntil([&] { return stopped.load(); }, 10s));
        if (!processingDropsIt) {
            const std::lock_guard lock(holderMutex);
            holder.reset(); // while the processing still runs after its stop
        }
        ASSERT_TRUE(testing::waitUntil([&] { return watch.expired(); }, 10s))
            << "the processing thread ends and lets go of what it holds";
        EXPECT_EQ(handed.size(), 1u) << "nothing is processed after a stop from the processing";
    }
}

} // namespace quillfen::recorder_processing_queue_test
