/*
 * Checks the texts and colours of the battery and thermal card, first as plain functions of a
 * sample and a threshold, then through a card that follows the model's properties. A missing
 * sample and a sample without a battery reading are separate cases: both show a dash for the
 * temperature, but only the first shows the thermal state as loading.
 */
#include "Quillfen/Shell/Views/BatteryThermalCard.h"
#include "Quillfen/Shell/BatteryThermalCardText.h"
#include "ShellTestSupport.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace quillfen {
namespace {

// An empty celsius gives a sample that exists but has no battery reading, while its thermal state
// is still known.
TemperatureSample sampleOf(std::optional<double> celsius, SystemThermalState state = SystemThermalState::nominal)
{
    TemperatureSample sample;
    sample.batteryCelsius = celsius;
    sample.thermalState = state;
    return sample;
}

TEST(BatteryThermalCardTextTest, TemperatureColourAgainstTheThreshold)
{
    // With the threshold at 40.0, red starts at the threshold itself and orange covers the five
    // degrees below it: 35.0 is orange and 34.9 is primary.
    const struct {
        double celsius;
        CardColor color;
    } cases[] = {{40.0, CardColor::red}, {45.0, CardColor::red}, {39.9, CardColor::orange}, {35.0, CardColor::orange},
        {34.9, CardColor::primary}, {-3.0, CardColor::primary}};
    for (const auto& c : cases) {
        EXPECT_EQ(batteryTemperatureColor(sampleOf(c.celsius), 40.0), c.color) << c.celsius;
    }
    EXPECT_EQ(batteryTemperatureColor(std::nullopt, 40.0), CardColor::secondary);
    EXPECT_EQ(batteryTemperatureColor(sampleOf(std::nullopt), 40.0), CardColor::secondary);
}

TEST(BatteryThermalCardTextTest, TemperatureTextUsesAFullStopWhateverTheLocale)
{
    // A default-constructed QLocale takes the current default, so this keeps it for restoring.
    // German writes a decimal comma, which would show up in the texts if they used the default
    // locale. The checks between are EXPECTs, so a failure does not skip the restoring.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(batteryTemperatureText(sampleOf(36.0)), "36.0 °C");
    EXPECT_EQ(batteryTemperatureText(sampleOf(41.26)), "41.3 °C");
    QLocale::setDefault(previous);
    EXPECT_EQ(batteryTemperatureText(sampleOf(std::nullopt)), "—");
    EXPECT_EQ(batteryTemperatureText(std::nullopt), "—");
}

TEST(BatteryThermalCardTextTest, ThermalStateTextsAndColours)
{
    EXPECT_EQ(thermalStateText(std::nullopt), "Loading…");
    EXPECT_EQ(thermalStateColor(std::nullopt), CardColor::secondary);
    const struct {
        SystemThermalState state;
        const char* text;
        CardColor color;
    } cases[] = {{SystemThermalState::nominal, "Nominal", CardColor::secondary},
        {SystemThermalState::fair, "Fair", CardColor::secondary},
        {SystemThermalState::serious, "Serious", CardColor::orange},
        {SystemThermalState::critical, "Critical", CardColor::red}};
    for (const auto& c : cases) {
        EXPECT_EQ(thermalStateText(sampleOf(20.0, c.state)), c.text);
        EXPECT_EQ(thermalStateColor(sampleOf(20.0, c.state)), c.color);
        EXPECT_EQ(localizedDisplayName(c.state), c.text);
    }
}

TEST(BatteryThermalCardTest, FollowsTheModel)
{
    testing::ShellModelFixture fixture;
    auto model = fixture.makeModel();
    // Clears any sample the model was made with, so the card starts in its loading state.
    model->latestSample.set(std::nullopt);
    model->highTemperatureThreshold.set(40.0);
    BatteryThermalCard card(*model, {});
    EXPECT_EQ(card.temperatureText(), "—");
    EXPECT_EQ(card.thermalText(), "Loading…");
    EXPECT_TRUE(card.safetyText().isEmpty());

    // No battery reading beside a fair state: the dash in the secondary colour, "Fair" in secondary.
    model->latestSample.set(sampleOf(std::nullopt, SystemThermalState::fair));
    EXPECT_EQ(card.temperatureText(), "—");
    EXPECT_EQ(card.temperatureColor(), CardColor::secondary);
    EXPECT_EQ(card.thermalText(), "Fair");
    EXPECT_EQ(card.thermalColor(), CardColor::secondary);

    // The temperature colour and the state colour are independent.
    model->latestSample.set(sampleOf(30.0, SystemThermalState::critical));
    EXPECT_EQ(card.temperatureText(), "30.0 °C");
    EXPECT_EQ(card.temperatureColor(), CardColor::primary);
    EXPECT_EQ(card.thermalColor(), CardColor::red);
    // Only the threshold changes: the orange band now starts at 29.0, so the same 30.0 reading
    // turns from primary to orange.
    model->highTemperatureThreshold.set(34.0);
    EXPECT_EQ(card.temperatureColor(), CardColor::orange);

    model->safetyMessage.set(std::string("Stopped: the battery reached 40.0 °C."));
    EXPECT_EQ(card.safetyText(), "Stopped: the battery reached 40.0 °C.");
    model->safetyMessage.set(std::nullopt);
    EXPECT_TRUE(card.safetyText().isEmpty());
}

} // namespace
} // namespace quillfen
