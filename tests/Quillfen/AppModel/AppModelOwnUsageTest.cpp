// The program's own usage in the metrics refresh: the model asks its reader for the quantities the
// user chose to show, and shows what the reader answers.
#include "AppModelTestSupport.h"

#include "platform/ResourceUsage/FakeResourceUsageReader.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;

TEST(AppModelOwnUsageTest, TheRefreshAsksForTheShownQuantitiesAndShowsTheReading)
{
    testing::ModelFixture fixture;
    auto reader = std::make_shared<FakeResourceUsageReader>();
    reader->setUsage(HalvaneResourceUsage{0.25, 1024, 4096});
    fixture.resourceUsageReader = reader;
    auto model = fixture.makeModel();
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
        fixture.clock->advance(2s);
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return reader->requests().size() > before && model->halvaneResourceUsage.peek() == c.shown;
            },
            5s));
        EXPECT_EQ(reader->requests().back(), (FakeResourceUsageReader::Request{c.cpu, c.memory, c.storage}));
    }
}

} // namespace
} // namespace quillfen
