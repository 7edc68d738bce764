/*
 * Pins down the order and number of calls that an assignment to an Observable causes, and how
 * observers and trackings end. An assignment stores the value, announces it if it counts as
 * changed, applies a normalizer if one is set, then runs the change handler. The tests record
 * these steps in logs or counters. get() registers a read with withObservationTracking, while
 * peek() does not.
 */
#include "Quillfen/Foundation/Observable.h"

#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {
namespace {

// A setting as the models declare it: the change handler writes and records what it saw.
struct RecordedSetting {
    Observable<int> value{4};
    std::vector<std::string> log;

    RecordedSetting()
    {
        // The handler receives the old value and finds the new one through peek(), so it must run
        // after the store. It captures this, so a RecordedSetting has to stay where it was
        // constructed.
        value.setChangeHandler([this](const int& previous) {
            log.push_back("handler " + std::to_string(previous) + "->" + std::to_string(value.peek()));
        });
    }
};

TEST(ObservableTest, EqualAssignmentRunsTheHandlerButAnnouncesNothing)
{
    RecordedSetting setting;
    auto connection
        = setting.value.observe([&] { setting.log.push_back("observed " + std::to_string(setting.value.peek())); });

    setting.value = 4;
    setting.value = 5;
    setting.value = 5;

    // The first write repeats the initial 4 and the third repeats 5, so those two log the handler
    // alone. For 4 to 5 the observer comes before the handler.
    EXPECT_EQ(setting.log, (std::vector<std::string>{"handler 4->4", "observed 5", "handler 4->5", "handler 5->5"}));
}

TEST(ObservableTest, NaNNeverEqualsSoEveryNaNAssignmentIsAnnounced)
{
    Observable<double> value{std::numeric_limits<double>::quiet_NaN()};
    int announcements = 0;
    auto connection = value.observe([&] { ++announcements; });
    // NaN to NaN counts as a change because NaN is unequal to itself; NaN to 1.0 is the second
    // announcement, the repeated 1.0 adds none.
    value = std::numeric_limits<double>::quiet_NaN();
    value = 1.0;
    value = 1.0;
    EXPECT_EQ(announcements, 2);
}

struct NormalisingCase {
    int assigned;
    int stored;
    std::vector<std::string> log;
};

TEST(ObservableTest, OutOfRangeValuesAreNormalisedBeforeTheHandlerRuns)
{
    // Each row starts again from 4. For 10, the raw value is announced first, then the clamped 8,
    // and the handler runs once with 10, not 4, as its previous value. For 6 the normalizer
    // changes nothing, so the previous value is 4.
    const NormalisingCase cases[] = {
        {10, 8, {"observed 10", "observed 8", "handler 10->8"}},
        {0, 2, {"observed 0", "observed 2", "handler 0->2"}},
        {6, 6, {"observed 6", "handler 4->6"}},
        {4, 4, {"handler 4->4"}},
    };
    for (const auto& c : cases) {
        RecordedSetting setting;
        setting.value.setNormalizer([](const int& v) { return std::clamp(v, 2, 8); });
        auto connection
            = setting.value.observe([&] { setting.log.push_back("observed " + std::to_string(setting.value.peek())); });
        setting.value = c.assigned;
        EXPECT_EQ(setting.value.peek(), c.stored) << c.assigned;
        EXPECT_EQ(setting.log, c.log) << c.assigned;
    }
}

TEST(ObservableTest, NaNIsNormalisedOnce)
{
    Observable<double> opacity{0.22};
    std::vector<double> written;
    // NaN needs its own branch: std::clamp compares with <, which is false for NaN, and would hand
    // it back unchanged.
    opacity.setNormalizer([](const double& v) { return std::isnan(v) ? 0.05 : std::clamp(v, 0.05, 0.8); });
    opacity.setChangeHandler([&](const double&) { written.push_back(opacity.peek()); });
    opacity = std::numeric_limits<double>::quiet_NaN();
    opacity = 0.9;
    opacity = 0.22;
    EXPECT_EQ(written, (std::vector<double>{0.05, 0.8, 0.22}));
}

TEST(ObservableTest, AlwaysAnnouncedValuesAnnounceEqualWrites)
{
    struct Usage {
        std::optional<double> cpu;
    };
    // Usage has no operator==, so with this policy the value must be announced without comparing.
    Observable<Usage, ObservableAnnouncement::always> usage;
    int announcements = 0;
    auto connection = usage.observe([&] { ++announcements; });
    usage = Usage{};
    usage = Usage{};
    EXPECT_EQ(announcements, 2);
}

TEST(ObservableTest, InPlaceMutationIsOneAssignment)
{
    Observable<std::vector<int>> items;
    int handlerRuns = 0;
    int announcements = 0;
    // The whole mutation is one write: previous is the empty vector from before it, not the state
    // between the two push_back calls.
    items.setChangeHandler([&](const std::vector<int>& previous) {
        ++handlerRuns;
        EXPECT_TRUE(previous.empty());
    });
    auto connection = items.observe([&] { ++announcements; });
    items.mutate([](std::vector<int>& v) {
        v.push_back(1);
        v.push_back(2);
    });
    EXPECT_EQ(items.peek(), (std::vector<int>{1, 2}));
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_EQ(announcements, 1);
}

TEST(ObservableTest, InitializeStoresSilently)
{
    RecordedSetting setting;
    auto connection = setting.value.observe([&] { setting.log.push_back("observed"); });
    setting.value.initialize(7);
    EXPECT_EQ(setting.value.peek(), 7);
    EXPECT_TRUE(setting.log.empty());
}

TEST(ObservableTest, ConnectionsEndObservationAndMayOutliveTheValue)
{
    auto value = std::make_unique<Observable<int>>(0);
    int calls = 0;
    auto first = value->observe([&] { ++calls; });
    ObserverConnection second = value->observe([&] { ++calls; });
    *value = 1;
    EXPECT_EQ(calls, 2);
    first.disconnect();
    EXPECT_FALSE(first.connected());
    *value = 2;
    EXPECT_EQ(calls, 3);
    value.reset();
    second.disconnect(); // the value is gone: nothing to do, no crash
}

TEST(ObservableTest, ObserversMayRemoveThemselvesAndOthersWhileBeingNotified)
{
    Observable<int> value{0};
    std::vector<std::string> calls;
    // Declared ahead of the first observer, whose lambda refers to it, and filled in once that
    // observer exists. When value becomes 1, first removes second before its turn in the same
    // round, so second never logs.
    ObserverConnection second;
    ObserverConnection first = value.observe([&] {
        calls.push_back("first");
        second.disconnect();
        first.disconnect();
    });
    second = value.observe([&] { calls.push_back("second"); });
    value = 1;
    value = 2;
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST(ObservableTest, ContextObserverEndsWithItsContext)
{
    Observable<int> value{0};
    int calls = 0;
    auto context = std::make_unique<QObject>();
    value.observe(context.get(), [&] { ++calls; });
    value = 1;
    context.reset();
    value = 2;
    EXPECT_EQ(calls, 1);
}

TEST(ObservableTest, TrackingFiresOnceForTheFirstChangeOfWhatWasRead)
{
    Observable<bool> cpu{false};
    Observable<bool> memory{false};
    Observable<bool> storage{false};
    // Addition evaluates both get() calls, so both values are tracked; with || a true cpu would
    // leave memory unread.
    const auto readoutCount = [&] { return int(cpu.get()) + int(memory.get()); };

    int result = -1;
    int changes = 0;
    auto tracking = withObservationTracking([&] { result = readoutCount(); }, [&] { ++changes; });
    EXPECT_EQ(result, 0);

    storage = true; // not read
    cpu = false; // equal: not announced
    EXPECT_EQ(changes, 0);
    // This change uses the tracking up, so the cpu change after it isn't counted.
    memory = true;
    cpu = true;
    EXPECT_EQ(changes, 1);

    auto cancelled = withObservationTracking([&] { (void)cpu.get(); }, [&] { ++changes; });
    cancelled.disconnect();
    cpu = false;
    EXPECT_EQ(changes, 1);
}

TEST(ObservableTest, NestedTrackingReportsInnerReadsToTheOuterTracking)
{
    Observable<int> outerValue{0};
    Observable<int> innerValue{0};
    int outerChanges = 0;
    int innerChanges = 0;
    ObservationTracking inner;
    auto outer = withObservationTracking(
        [&] {
            (void)outerValue.get();
            inner = withObservationTracking([&] { (void)innerValue.get(); }, [&] { ++innerChanges; });
        },
        [&] { ++outerChanges; });
    // innerValue was read only in the inner block, yet the outer tracking fires too. That spends
    // it, so the later change of outerValue leaves its count at 1.
    innerValue = 1;
    EXPECT_EQ(innerChanges, 1);
    EXPECT_EQ(outerChanges, 1);
    outerValue = 1;
    EXPECT_EQ(outerChanges, 1);
}

TEST(ObservableTest, PeekDoesNotRecordAReadForTracking)
{
    Observable<int> value{0};
    int changes = 0;
    auto tracking = withObservationTracking([&] { (void)value.peek(); }, [&] { ++changes; });
    value = 1;
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace quillfen
