/*
 * Pins down the fixed set of desktop modules and what is derived from it: raw values, titles,
 * keywords, repaired orders, search results and JSON. A literal list of raw values fixes the
 * canonical order, and the order tests then build their expectations from allDesktopModules()
 * rather than repeating it. Adding or moving a module therefore means changing the literal list,
 * and possibly the prefixes and search results that depend on position. Search is given an
 * explicit locale so that its results do not follow the machine's settings.
 */
#include "Quillfen/Dashboard/DesktopModule.h"

#include <gtest/gtest.h>

#include <set>

namespace quillfen {
namespace {

using M = DesktopModule;

// Copies the list into a vector, because the tests compare it with returned vectors and also erase
// from it or reverse it.
std::vector<DesktopModule> canonicalModules()
{
    const auto& all = allDesktopModules();
    return {all.begin(), all.end()};
}

TEST(DesktopModuleTest, RawValuesRoundTripInCanonicalOrderAndAreCaseSensitive)
{
    const std::vector<std::string> expected{"clock", "temperature", "systemMetrics", "calculator", "audioVisualizer",
        "audioRecorder", "synthesizer", "djDeck", "audioClipEditor", "videoEditor", "imageEditor", "weather", "moon",
        "tides", "earthquakes", "flightTracker", "xFeed", "podcasts", "calendar", "notepad", "todoList", "aiChat",
        "vocabularyStudy", "documents"};
    // Comparing whole vectors checks spelling, order and count together, here 24 values.
    ASSERT_EQ(rawValues(canonicalModules()), expected);
    for (const DesktopModule module : allDesktopModules()) {
        EXPECT_EQ(desktopModuleFromRawValue(rawValue(module)), module);
    }
    // Reading a raw value is exact: capitals, a trailing space and empty text give no module.
    // Search is the lenient path and accepts "  Clock \n".
    EXPECT_FALSE(desktopModuleFromRawValue("Clock"));
    EXPECT_FALSE(desktopModuleFromRawValue("clock "));
    EXPECT_FALSE(desktopModuleFromRawValue(""));
}

TEST(DesktopModuleTest, DisplayNamesAndKeywordsAreTheFixedTexts)
{
    EXPECT_EQ(displayName(DesktopModule::systemMetrics), QStringLiteral("CPU, memory, and disk"));
    EXPECT_EQ(displayName(DesktopModule::moon), QStringLiteral("Moon & Solar System"));
    // A title need not resemble its raw value: videoEditor is shown as "Media Editor", so one
    // cannot be computed from the other.
    EXPECT_EQ(displayName(DesktopModule::videoEditor), QStringLiteral("Media Editor"));
    EXPECT_EQ(displayName(DesktopModule::xFeed), QStringLiteral("X feed"));
    const auto keywords = searchKeywords(DesktopModule::todoList);
    EXPECT_EQ(std::vector<std::string_view>(keywords.begin(), keywords.end()),
        (std::vector<std::string_view>{"todo", "to do", "task", "tasks", "checklist"}));
    std::set<QString> titles;
    for (const DesktopModule module : allDesktopModules()) {
        titles.insert(displayName(module));
        EXPECT_FALSE(searchKeywords(module).empty());
    }
    // The set drops repeated titles, so its size reaches the module count only if no two modules
    // share one.
    EXPECT_EQ(titles.size(), desktopModuleCount);
}

TEST(DesktopModuleTest, NormalizedModuleOrderRepairsSavedOrders)
{
    struct Case {
        const char* name;
        std::vector<std::string> input;
        // Holds just the start of the expected order; the size and uniqueness checks in the loop
        // cover the remainder.
        std::vector<DesktopModule> expectedPrefix;
    };
    const std::vector<Case> cases{
        {"empty", {}, {}},
        {"repeats and unknown", {"weather", "clock", "weather", "bogus"},
            {DesktopModule::weather, DesktopModule::clock, DesktopModule::temperature}},
        {"wrong case is unknown", {"Documents", "documents"}, {DesktopModule::documents, DesktopModule::clock}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto order = normalizedModuleOrder(c.input);
        // Must stop the test on failure, since std::equal below reads from order without knowing
        // where it ends.
        ASSERT_EQ(order.size(), desktopModuleCount);
        // As many distinct entries as there are modules, in a list of that same length, means that
        // none is missing and none repeated.
        EXPECT_EQ(std::set<DesktopModule>(order.begin(), order.end()).size(), desktopModuleCount);
        // For weather, clock, weather, bogus the second weather and the unknown name drop out, and
        // temperature comes third as the first canonical module not yet placed. An empty prefix
        // matches trivially, so the empty input is compared in full further down.
        EXPECT_TRUE(std::equal(c.expectedPrefix.begin(), c.expectedPrefix.end(), order.begin()));
    }

    // Missing modules follow in canonical order: after weather and clock, the other 22 in order.
    auto rest = canonicalModules();
    std::erase(rest, DesktopModule::weather);
    std::erase(rest, DesktopModule::clock);
    const auto order = normalizedModuleOrder(std::vector<std::string>{"weather", "clock", "weather", "bogus"});
    // Skips the two saved modules at the front, leaving the 22 that were filled in.
    EXPECT_EQ(std::vector<DesktopModule>(order.begin() + 2, order.end()), rest);

    EXPECT_EQ(normalizedModuleOrder(std::vector<std::string>{}), canonicalModules());
    auto reversed = canonicalModules();
    std::reverse(reversed.begin(), reversed.end());
    // A complete saved order comes back untouched, even fully reversed: the repair fills gaps and
    // never sorts.
    EXPECT_EQ(normalizedModuleOrder(rawValues(reversed)), reversed);
}

TEST(DesktopModuleTest, SearchRanksExactThenPrefixThenWordThenAnywhere)
{
    struct Case {
        QString query;
        std::vector<DesktopModule> expected;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The order of each expected list counts. Modules of equal rank keep canonical order, which
    // shows in "tr": canonical places 2, 9 and 16 come first, then the list drops back to 3, 5, 7
    // and 13 for the weaker matches. Blank queries give nothing rather than every module.
    const std::vector<Case> cases{
        {"audio", {M::audioVisualizer, M::audioRecorder, M::audioClipEditor}},
        {"editor", {M::audioClipEditor, M::videoEditor, M::imageEditor}},
        {"cal", {M::calculator, M::calendar, M::weather}},
        {"sol", {M::moon}},
        // Word starts (rank 2) come before matches inside a word (rank 3), whatever their positions.
        {"ca", {M::calculator, M::calendar, M::podcasts, M::weather, M::vocabularyStudy}},
        {"tr",
            {M::temperature, M::audioClipEditor, M::flightTracker, M::systemMetrics, M::audioVisualizer, M::synthesizer,
                M::moon}},
        {"  Clock \n", {M::clock}},
        {"to do", {M::todoList}},
        {"", {}},
        {" \t\n ", {}},
        {"zzz", {}},
        // Full-width letters, accents and capitals fold to their plain forms.
        {QStringLiteral("\uFF43\uFF4C\uFF4F\uFF43\uFF4B"), {M::clock}},
        {QStringLiteral("cl\u00F3ck"), {M::clock}},
        {QStringLiteral("CALENDAR"), {M::calendar}},
        // A decomposed accent matches the composed text it is canonically equal to.
        {QStringLiteral("Moo\u0301n"), {M::moon}},
        // Word starts inside titles: "Recent earthquakes" and "Battery temperature and trend".
        {"trend", {M::temperature}},
        {"earth", {M::earthquakes}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(searchModules(c.query, english), c.expected);
    }
}

TEST(DesktopModuleTest, SearchKeepsTheSpaceInsideTheQuery)
{
    // "system audio" is a keyword of the recorder (rank 0) and begins the visualizer's title (rank 1).
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The query is matched as one phrase, so the audio clip editor, which "audio" alone finds, is
    // absent. The recorder leads although the visualizer precedes it canonically, because rank
    // outweighs position.
    EXPECT_EQ(searchModules(QStringLiteral("system audio"), english),
        (std::vector<DesktopModule>{DesktopModule::audioRecorder, DesktopModule::audioVisualizer}));
}

TEST(DesktopModuleTest, JsonIsTheRawValueAndUnknownOrMistypedValuesFail)
{
    EXPECT_EQ(toJson(DesktopModule::flightTracker), nlohmann::json("flightTracker"));
    const auto decoded = desktopModuleFromJson(nlohmann::json("aiChat"));
    // Stops here on failure, as the next line reads the value.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value(), DesktopModule::aiChat);

    const auto capital = desktopModuleFromJson(nlohmann::json("Clock"));
    ASSERT_FALSE(capital);
    // The message has to quote the rejected text; the rest of its wording is left open.
    EXPECT_NE(capital.error().find("Clock"), std::string::npos);
    // A number or a null is reported through the result, not by an exception, which would fail the
    // test.
    EXPECT_FALSE(desktopModuleFromJson(nlohmann::json(3)));
    EXPECT_FALSE(desktopModuleFromJson(nlohmann::json()));
}

} // namespace
} // namespace quillfen
