// The Desktop tab's "Animated Wallpaper" section over the application model, headless: the picker's
// options, the rows of each animation, the steppers' steps and texts, the readouts and swatch, the
// terrain button, the footer, and a picture of the section kept under the build folder's
// test-artifacts.
#include "SettingsTestSupport.h"

#include "Quillfen/Foundation/SettingsValue.h"
#include "Quillfen/Settings/Views/SettingsPages.h"
#include "tests/support/SettingsSectionHost.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace quillfen {
namespace {

using A = DesktopWallpaperAnimation;
using Configuration = DesktopAnimatedWallpaperConfiguration;

// Each test gets a fresh settings model and one hosted section, with no settings window around it.
// The tests drive the pair from both ends: some edit the configuration in the model and look at
// the widgets, others work the widgets and read the configuration back. Widgets are found by
// object names under "animatedWallpaper.". No event loop is run between an edit and its checks, so
// both directions have to take effect at once. Two tests also read the stored JSON, which has to
// follow the latest edit.
class AnimatedWallpaperSection : public ::testing::Test {
protected:
    AnimatedWallpaperSection()
    {
        // Qt needs the application object before any widget is made, so this comes ahead of the
        // model and the host.
        testing::ensureSettingsTestApplication();
        fixture.model = fixture.makeModel();
        // The host is given only a category and a title to go by, so the sections are registered
        // before it is made.
        registerBuiltInSettingsSections();
        host = std::make_unique<testing::SettingsSectionHost>(
            *fixture.model, DesktopSettingsCategory::layout, "Animated Wallpaper");
        host->section->resize(620, 900);
        host->section->show();
    }

    AppModel& model() { return *fixture.model; }
    // Searches the whole tree below the section and returns null when no widget has both this name
    // and this type.
    template <typename T> T* control(const QString& name) { return host->section->findChild<T*>(name); }
    // Asks whether the widget would be visible with the section on screen, so rows hidden by the
    // section are told apart without a real display. A name that is not found counts as not shown.
    bool shown(const QString& name)
    {
        auto* widget = control<QWidget>(name);
        return widget && widget->isVisibleTo(host->section.get());
    }
    // Edits the model directly, past the widgets, as a change coming from elsewhere would.
    void change(const std::function<void(Configuration&)>& edit) { model().desktopAnimatedWallpaper.mutate(edit); }

    // Builds the scene from JSON through the validating factory, so the tests hold a scene that
    // passed its checks. The text has to be a JSON object, because the result of asObject is
    // dereferenced.
    static AIGeneratedWallpaper scene()
    {
        const auto arguments = AIJSONValue::fromJson(nlohmann::json::parse(
            R"({"name": "Star field", "background": "#050A20", "layers": [{"shape": "star", "color": "#A0C0FF", "count": 30, "size": 0.01, "motion": "orbit"}]})"));
        return AIGeneratedWallpaper::validated(*arguments.asObject()).value();
    }

    // Declared before the host, which holds widgets built over this model: members are destroyed
    // in reverse order, so the host goes first.
    testing::SettingsWindowFixture fixture;
    std::unique_ptr<testing::SettingsSectionHost> host;
};

// Keeps the picker's order, so comparing the list checks the positions as well as the names.
QStringList items(QComboBox* picker)
{
    QStringList list;
    for (int i = 0; i < picker->count(); ++i) {
        list << picker->itemText(i);
    }
    return list;
}

TEST_F(AnimatedWallpaperSection, ThePickerOffersTheAssistantsSceneOnlyWhenThereIsOne)
{
    ASSERT_TRUE(host->built);
    auto* picker = control<QComboBox>("animatedWallpaper.animation");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(items(picker),
        (QStringList{"Fluid Silk", "Fluid Tracers", "Glass Orbits", "Aurora Veil", "Mesh Gradient", "Fractal Terrain",
            "Fractal Bloom", "Audio Focus Fractal"}));
    // Adding a scene appends a ninth option at index 8 and leaves the first eight where they were.
    change([](Configuration& c) { c.generatedScene = scene(); });
    EXPECT_EQ(picker->count(), 9);
    EXPECT_EQ(picker->itemText(8), "AI Generated");
    // Each option shows its symbol before its name: an icon with ink in it, the water waves' unlike the
    // sparkles'.
    const auto drawn = [picker](int index) { return picker->itemIcon(index).pixmap(picker->iconSize()).toImage(); };
    for (int i = 0; i < picker->count(); ++i) {
        SCOPED_TRACE(picker->itemText(i).toStdString());
        const QImage symbol = drawn(i);
        ASSERT_FALSE(symbol.isNull());
        // Counts pixels with alpha above 64 of 255, about a quarter opaque, so faint edge
        // smoothing alone does not pass for a symbol.
        int inked = 0;
        for (int y = 0; y < symbol.height(); ++y)
            for (int x = 0; x < symbol.width(); ++x)
                inked += qAlpha(symbol.pixel(x, y)) > 64;
        EXPECT_GT(inked, 4);
    }
    EXPECT_NE(drawn(0), drawn(8));

    testing::choose(picker, 8);
    EXPECT_EQ(model().desktopAnimatedWallpaper.peek().animation, A::aiGenerated);
    // The scene brings its own colours, so the colour row goes away while translucency and motion
    // stay.
    EXPECT_FALSE(shown("animatedWallpaper.colorRow"));
    EXPECT_TRUE(shown("animatedWallpaper.parameters.aiGenerated"));
    EXPECT_FALSE(shown("animatedWallpaper.parameters.fluidSilk"));
    EXPECT_EQ(control<QLabel>("animatedWallpaper.sceneName")->text(), "Star field");
    EXPECT_TRUE(shown("animatedWallpaper.Translucency"));
    EXPECT_TRUE(shown("animatedWallpaper.Motion"));
}

TEST_F(AnimatedWallpaperSection, EachAnimationShowsItsOwnParametersAndKeepsTheOthers)
{
    // Set before the loop and read after it: switching through the other animations must not reset
    // a parameter whose row is hidden.
    change([](Configuration& c) { c.glassOrbCount = 9; });
    for (const A animation : allDesktopWallpaperAnimations) {
        // No scene is set in this test, so the picker has no such option to show as current.
        if (animation == A::aiGenerated) {
            continue;
        }
        change([animation](Configuration& c) { c.animation = animation; }); // from elsewhere: shown at once
        // The inner loop does include aiGenerated, whose group therefore has to stay hidden in
        // each pass.
        for (const A other : allDesktopWallpaperAnimations) {
            const QString group
                = QStringLiteral("animatedWallpaper.parameters.") + QString::fromLatin1(rawValue(other).data());
            EXPECT_EQ(shown(group), other == animation) << rawValue(animation) << " / " << rawValue(other);
        }
        EXPECT_TRUE(shown("animatedWallpaper.colorRow"));
        EXPECT_EQ(shown("animatedWallpaper.audioNote"), animation == A::audioFocusFractal);
        EXPECT_EQ(control<QComboBox>("animatedWallpaper.animation")->currentText(), displayName(animation));
    }
    EXPECT_EQ(model().desktopAnimatedWallpaper.peek().glassOrbCount, 9);
}

TEST_F(AnimatedWallpaperSection, SteppersStepAndShowTheirValues)
{
    struct Case {
        const char* name;
        int step;
        // A pointer to member lets the one loop below read a different configuration field for
        // each stepper.
        std::int64_t Configuration::*field;
    };
    for (const Case& c : {Case{"Tracer density", 8, &Configuration::tracerCount},
             Case{"Point density", 60, &Configuration::focusPointCount},
             Case{"Streamlines", 1, &Configuration::fluidStreamCount},
             Case{"Recursion depth", 1, &Configuration::fractalDepth}}) {
        SCOPED_TRACE(c.name);
        auto* stepper = control<QSpinBox>(QStringLiteral("animatedWallpaper.") + QString::fromLatin1(c.name));
        ASSERT_NE(stepper, nullptr);
        EXPECT_EQ(stepper->singleStep(), c.step);
        // Read afresh for each case, so the check does not depend on the default. It does need the
        // default to lie at least one step below the maximum, since stepUp stops there.
        const std::int64_t before = model().desktopAnimatedWallpaper.peek().*(c.field);
        stepper->stepUp();
        EXPECT_EQ(model().desktopAnimatedWallpaper.peek().*(c.field), before + c.step);
    }
    auto* detail = control<QLabel>("animatedWallpaper.Mesh detail.value");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->text(), QString::fromUtf8("18 × 18"));
    auto* points = control<QSpinBox>("animatedWallpaper.Point density");
    // With steps of 60 the range from 180 to 720 is nine whole steps, so stepping up from the
    // minimum lands exactly on the maximum.
    EXPECT_EQ(points->minimum(), 180);
    EXPECT_EQ(points->maximum(), 720);
}

TEST_F(AnimatedWallpaperSection, SlidersReadoutsAndTheSwatch)
{
    auto* translucency = control<QSlider>("animatedWallpaper.Translucency");
    auto* readout = control<QLabel>("animatedWallpaper.Translucency.value");
    ASSERT_TRUE(translucency && readout);
    EXPECT_EQ(readout->text(), "24%");
    // Uses the slider's own ends instead of tick numbers, so the check holds whatever its scale:
    // the top is opacity 0.65 and the bottom 0.05.
    translucency->setValue(translucency->maximum());
    EXPECT_DOUBLE_EQ(model().desktopAnimatedWallpaper.peek().opacity, 0.65);
    EXPECT_EQ(readout->text(), "65%");
    translucency->setValue(translucency->minimum());
    EXPECT_DOUBLE_EQ(model().desktopAnimatedWallpaper.peek().opacity, 0.05);

    auto* hue = control<QSlider>("animatedWallpaper.Color");
    auto* swatch = control<QWidget>("animatedWallpaper.Color.swatch");
    ASSERT_TRUE(hue && swatch);
    // This is integer division, so the hue is exactly 0.25 only if the maximum divides by four: on
    // a slider from 0 to 1000 the position is 250.
    hue->setValue(hue->maximum() / 4);
    EXPECT_DOUBLE_EQ(model().desktopAnimatedWallpaper.peek().hue, 0.25);
    // The colour comes from a property of the swatch, not from painted pixels. QColor stores its
    // components as integers, hence the small tolerance.
    const QColor colour = swatch->property("swatchColor").value<QColor>();
    EXPECT_NEAR(colour.hsvHueF(), 0.25, 0.01);
    EXPECT_NEAR(colour.hsvSaturationF(), 0.46, 0.01);
    EXPECT_NEAR(colour.valueF(), 0.94, 0.01);

    // Every edit is one assignment of the whole configuration, persisted under its key.
    const auto stored = fixture.defaults->readData("desktopAnimatedWallpaper");
    ASSERT_TRUE(stored.found());
    EXPECT_DOUBLE_EQ(nlohmann::json::parse(settingsDataString(*stored.value))["hue"].get<double>(), 0.25);
}

TEST_F(AnimatedWallpaperSection, GeneratingTerrainChangesOnlyTheSeed)
{
    change([](Configuration& c) { c.animation = A::fractalTerrain; });
    // Copied after the animation is chosen, so any difference found later comes from the button.
    const Configuration before = model().desktopAnimatedWallpaper.peek();
    auto* button = control<QPushButton>("animatedWallpaper.regenerateTerrain");
    ASSERT_NE(button, nullptr);
    std::set<std::int64_t> seeds;
    for (int i = 0; i < 5; ++i) {
        button->click();
        const Configuration after = model().desktopAnimatedWallpaper.peek();
        // The upper bound of 2000000000 still fits a signed 32-bit integer, whose largest value is
        // 2147483647.
        EXPECT_GE(after.terrainSeed, 1);
        EXPECT_LE(after.terrainSeed, 2000000000);
        seeds.insert(after.terrainSeed);
        // With the old seed put back, one comparison of whole configurations covers the other
        // fields.
        Configuration same = after;
        same.terrainSeed = before.terrainSeed;
        EXPECT_EQ(same, before);
    }
    // Two different seeds in five clicks are enough, so a chance repeat does not fail the test.
    EXPECT_GT(seeds.size(), 1U);
    const auto stored = fixture.defaults->readData("desktopAnimatedWallpaper");
    ASSERT_TRUE(stored.found());
    EXPECT_EQ(nlohmann::json::parse(settingsDataString(*stored.value))["terrainSeed"].get<std::int64_t>(),
        model().desktopAnimatedWallpaper.peek().terrainSeed);
}

TEST_F(AnimatedWallpaperSection, Picture)
{
    change([](Configuration& c) {
        c.isEnabled = true;
        c.animation = A::audioFocusFractal;
    });
    // Fits the section to its content in place of the fixture's 620 by 900.
    host->section->adjustSize();
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    const auto file = artifacts / "settings-animated-wallpaper.png";
    // An older picture is removed first, so one found afterwards comes from this run.
    std::filesystem::remove(file);
    // grab renders the widget into a pixmap without needing it on screen. Only the saving is
    // checked, not what the picture looks like.
    EXPECT_TRUE(host->section->grab().save(QString::fromStdString(file.string())));
}

} // namespace
} // namespace quillfen
