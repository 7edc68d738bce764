#include "Quillfen/SystemCards/SystemMetricsCardText.h"
#include "Quillfen/SystemCards/TemperatureHistoryCSV.h"
#include "Quillfen/SystemCards/TemperatureHistoryChart.h"

#include "SystemCardsTestSupport.h"
#include "tests/support/ProcessLocale.h"

#include <gtest/gtest.h>

#include <algorithm>

// The temperature history's export and the cards' fixed-format readings keep a full stop under every
// locale of the process, the C library's included.
namespace quillfen {
namespace {

class SystemCardsUnderLocale : public testing::UnderEachNumberLocale { };

TEST_P(SystemCardsUnderLocale, ACSVLineHasFiveFieldsAndAFullStopInItsReading)
{
    const struct {
        double celsius;
        const char* line;
    } cases[] = {{30.5, "2026-03-01T14:05:00Z,30.50,nominal,false,false"},
        {-3.126, "2026-03-01T14:05:00Z,-3.13,nominal,false,false"},
        {41.0, "2026-03-01T14:05:00Z,41.00,nominal,false,false"}};
    for (const auto& c : cases) {
        const std::string line = temperatureHistoryCSVLine(testing::temperatureSample(1'772'373'900, c.celsius));
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 4) << line;
    }
}

TEST_P(SystemCardsUnderLocale, FixedFormatReadingsKeepAFullStop)
{
    EXPECT_EQ(celsiusText(30.54), QStringLiteral("30.5 °C"));
    EXPECT_EQ(resourceUsageRow("x", std::nullopt, 0.0123).value, QStringLiteral("1.23%"));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, SystemCardsUnderLocale, ::testing::ValuesIn(testing::numberLocales), testing::LocaleParameterName());

} // namespace
} // namespace quillfen
