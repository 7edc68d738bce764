/*
 * Checks the text export of a temperature history and the file write that can put such a text on
 * disk. Samples go in and one exact string is expected back, while the process runs in a zone that
 * is not UTC. The write is tried once over an existing file and once into a folder that does not
 * exist, where it has to report a message and leave nothing behind.
 */
#include "Quillfen/SystemCards/TemperatureHistoryCSV.h"

#include "SystemCardsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>

using namespace quillfen;

namespace history_csv_test {

using quillfen::testing::historyOf;
using quillfen::testing::temperatureSample;

// The process's zone for one test: east of UTC, so local and UTC dates differ late in the evening.
class TokyoTime {
public:
    TokyoTime()
    {
        // The value is copied at once because setenv may reuse the memory getenv points at. An
        // unset variable becomes nullopt, so the destructor can tell it from an empty one.
        const char* zone = std::getenv("TZ");
        m_previous = zone ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "Asia/Tokyo", 1);
        ::tzset();
    }
    ~TokyoTime()
    {
        if (m_previous) {
            ::setenv("TZ", m_previous->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> m_previous;
};

TEST(TemperatureHistoryCSV, ExactTextInStoredOrderWithUTCTimes)
{
    const TokyoTime tokyo;
    const auto history = historyOf({
        temperatureSample(1'772'373'900.75, 36.25), // 2026-03-01 14:05:00.75 UTC
        temperatureSample(1'772'373'900 + 60, std::nullopt, false, false, SystemThermalState::fair),
        temperatureSample(1'772'375'400, 41.5, true, true, SystemThermalState::critical), // 23:30 in Tokyo
        temperatureSample(1'772'300'000, 29.996, true, false, SystemThermalState::serious), // older, stays last
        temperatureSample(1'772'374'020, std::numeric_limits<double>::quiet_NaN()),
    });
    // The .75 s is dropped, 29.996 rounds to 30.00, and a missing reading and NaN both leave the
    // field empty. The last row has no line break after it.
    EXPECT_EQ(temperatureHistoryCSV(history),
        "timestamp,battery_celsius,thermal_state,session_active,lid_closed\n"
        "2026-03-01T14:05:00Z,36.25,nominal,false,false\n"
        "2026-03-01T14:06:00Z,,fair,false,false\n"
        "2026-03-01T14:30:00Z,41.50,critical,true,true\n"
        "2026-02-28T17:33:20Z,30.00,serious,true,false\n"
        "2026-03-01T14:07:00Z,,nominal,false,false");
    EXPECT_EQ(temperatureHistoryCSV(TemperatureHistory()),
        "timestamp,battery_celsius,thermal_state,session_active,lid_closed");
}

TEST(TemperatureHistoryCSV, AtomicWriteReplacesOrLeavesTheFileWhole)
{
    const quillfen::testing::TemporaryDirectory directory;
    const std::string path = directory.file("history.csv");
    // The old text is longer than the new one, so overwriting without truncating would leave its
    // tail behind.
    quillfen::testing::writeFile(path, "an older, longer export that must go entirely\n1\n2\n3\n");
    EXPECT_EQ(saveTextFileAtomically(path, "timestamp"), std::nullopt);
    EXPECT_EQ(quillfen::testing::readFile(path), "timestamp");

    const std::string missingFolder = directory.file("gone/history.csv");
    const auto failure = saveTextFileAtomically(missingFolder, "timestamp");
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->empty());
    EXPECT_FALSE(std::filesystem::exists(missingFolder));
}

} // namespace history_csv_test
