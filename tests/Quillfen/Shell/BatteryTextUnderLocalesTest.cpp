#include "Quillfen/Shell/BatteryThermalCardText.h"
#include "tests/support/ProcessLocale.h"

#include <gtest/gtest.h>

// The battery reading is "%.1f °C" with a full stop under every locale of the process, the C
// library's included.
namespace quillfen {
namespace {

class BatteryTextUnderLocale : public testing::UnderEachNumberLocale { };

TEST_P(BatteryTextUnderLocale, TheReadingKeepsAFullStop)
{
    TemperatureSample sample;
    for (const auto& [celsius, text] : {std::pair{30.5, "30.5 °C"}, {41.26, "41.3 °C"}, {-2.04, "-2.0 °C"}}) {
        sample.batteryCelsius = celsius;
        EXPECT_EQ(batteryTemperatureText(sample), QString::fromUtf8(text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, BatteryTextUnderLocale, ::testing::ValuesIn(testing::numberLocales), testing::LocaleParameterName());

} // namespace
} // namespace quillfen
