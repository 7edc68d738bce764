// The module documentation catalogue: one page per module in module order, the categories and their
// raw values, the section and bullet counts the pages promise, and fresh equal values on every call.
#include "Quillfen/Dashboard/ModuleDocumentation.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace quillfen {
namespace moduledocumentationtest {

using M = DesktopModule;
using C = ModuleDocumentationCategory;

TEST(ModuleDocumentation, OnePagePerModuleInModuleOrder)
{
    const auto& all = ModuleDocumentation::all();
    // The loop indexes the module list by page position, so differing sizes must stop the test
    // before it.
    ASSERT_EQ(all.size(), desktopModuleCount);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].module, allDesktopModules()[i]);
        // The lookup by module has to agree with the catalogue entry in every compared field, not
        // just name the same module.
        EXPECT_EQ(all[i], ModuleDocumentation::documentation(allDesktopModules()[i]));
        EXPECT_FALSE(all[i].title.empty());
        EXPECT_EQ(all[i].summary.back(), '.') << all[i].title;
        EXPECT_GE(all[i].sections.size(), 4U);
        EXPECT_LE(all[i].sections.size(), 12U);
        // Collects the summary and each section's title, body and bullets, so one pass below can
        // search the page's wording.
        std::vector<std::string> texts{all[i].summary};
        for (const auto& section : all[i].sections) {
            EXPECT_FALSE(section.body.empty()) << all[i].title << ": " << section.title;
            texts.push_back(section.title);
            texts.push_back(section.body);
            texts.insert(texts.end(), section.bullets.begin(), section.bullets.end());
        }
        // The platform reads as Linux, never as the Apple one.
        static const std::regex otherPlatform(
            R"(macOS|\bMac|Application Support|IOKit|Apple Calendar|Apple silicon|[Tt]rackpad|Finder|ProcessInfo|AVFoundation|AVPlayer|Core Audio|Core Location|ScreenCaptureKit)");
        // The search is case-sensitive, and \bMac matches at the start of a word: "MacBook" is
        // caught, and so is a capitalised "Machine", while "machine" passes. Wording on a page has
        // to avoid such words too.
        for (const auto& text : texts) {
            EXPECT_FALSE(std::regex_search(text, otherPlatform)) << all[i].title << ": " << text;
        }
    }
    EXPECT_EQ(ModuleDocumentation::documentation(M::systemMetrics).title, "System Metrics");
    EXPECT_EQ(ModuleDocumentation::documentation(M::audioVisualizer).summary,
        "A transient, audio-reactive visualization of computer system output.");
}

// The assistant's and the vocabulary's pages say what the program does with the user's own key, not
// what only a hosted service does (recorded pronunciations, a partner catalogue, voice through a relay).
TEST(ModuleDocumentation, TheAssistantPagesDescribeTheOwnKeyPath)
{
    for (const auto module : {M::aiChat, M::vocabularyStudy}) {
        const ModuleDocumentation page = ModuleDocumentation::documentation(module);
        // The parts are joined with line breaks, so a searched phrase cannot arise by accident
        // across the end of one part and the start of the next.
        std::string all = page.summary;
        for (const auto& section : page.sections) {
            all += "\n" + section.title + "\n" + section.body;
        }
        SCOPED_TRACE(page.title);
        // One mention anywhere in the joined text is enough, but each of the two pages needs its
        // own.
        EXPECT_NE(all.find("your own key"), std::string::npos);
        for (const char* hostedOnly : {"partner vocabulary catalogue", "Catalogue pages come through the hosted",
                 "never generated", "go through the hosted relay", "Chat goes through the hosted service"}) {
            EXPECT_EQ(all.find(hostedOnly), std::string::npos) << hostedOnly;
        }
    }
}

TEST(ModuleDocumentation, CategoriesKeepModuleOrder)
{
    // Pages are appended in catalogue order, which the first test ties to module order, so each
    // list below checks membership and order together. A category without pages yields an empty
    // list, and its comparison fails without throwing.
    std::map<C, std::vector<M>> byCategory;
    for (const auto& page : ModuleDocumentation::all()) {
        byCategory[page.category].push_back(page.module);
    }
    // A module added to one of these categories must also enter its list here, at its place in
    // module order.
    EXPECT_EQ(byCategory[C::system], (std::vector<M>{M::clock, M::temperature, M::systemMetrics}));
    EXPECT_EQ(
        byCategory[C::environment], (std::vector<M>{M::weather, M::moon, M::tides, M::earthquakes, M::flightTracker}));
    EXPECT_EQ(byCategory[C::productivity],
        (std::vector<M>{M::calculator, M::xFeed, M::calendar, M::notepad, M::todoList, M::vocabularyStudy}));
    EXPECT_EQ(byCategory[C::media],
        (std::vector<M>{M::audioVisualizer, M::audioRecorder, M::synthesizer, M::djDeck, M::audioClipEditor,
            M::videoEditor, M::imageEditor, M::podcasts}));
    EXPECT_EQ(byCategory[C::intelligence], (std::vector<M>{M::aiChat, M::documents}));

    // The raw value is matched exactly, including case, and differs from the enumerator's name:
    // "AI" is accepted but "ai" and "intelligence" are not, just as "System" is accepted and
    // "system" is not.
    EXPECT_EQ(moduleDocumentationCategoryFromRawValue("AI"), C::intelligence);
    for (const char* other : {"intelligence", "ai", "Ai", "", "system"}) {
        EXPECT_FALSE(moduleDocumentationCategoryFromRawValue(other).has_value()) << other;
    }
    EXPECT_EQ(moduleDocumentationCategoryFromRawValue("System"), C::system);
}

TEST(ModuleDocumentation, SectionsAndBulletsAsPromised)
{
    struct Case {
        M module;
        std::size_t sections;
        std::map<std::string, std::size_t> unusualBullets; // every other section has three
    };
    // The map names just the sections that depart from three bullets. The synthesizer, for
    // example, has nine sections: four listed with 4, 4, 6 and 4 bullets, and five with three
    // each, 33 bullets in all.
    const std::vector<Case> cases = {
        {M::clock, 7, {}},
        {M::temperature, 7, {}},
        {M::audioVisualizer, 8, {}},
        {M::audioRecorder, 7, {{"Performance and resource bounds", 4}}},
        {M::synthesizer, 9,
            {{"Procedural voice engine", 4}, {"Fluid visualization", 4}, {"Tracks, loops, and effects", 6},
                {"AI scores and Music Library", 4}}},
        {M::djDeck, 9, {}},
        {M::videoEditor, 8, {{"Lazy FFmpeg composition", 4}, {"Expanded and Dera Dovodov modes", 4}}},
        {M::weather, 11, {}},
        {M::moon, 10, {{"Star map", 4}, {"Dera Dovodov orbital atlas", 5}, {"Accuracy envelope", 4}}},
        {M::podcasts, 8, {}},
        {M::aiChat, 12, {{"AI animated wallpapers", 4}}},
        {M::documents, 9, {}},
    };
    for (const auto& c : cases) {
        const auto page = ModuleDocumentation::documentation(c.module);
        EXPECT_EQ(page.sections.size(), c.sections) << page.title;
        for (const auto& section : page.sections) {
            // Sections are looked up by their exact title. If a listed section is renamed on the
            // page, the lookup misses, three bullets are expected, and the test fails until the
            // table follows.
            const auto unusual = c.unusualBullets.find(section.title);
            EXPECT_EQ(section.bullets.size(), unusual == c.unusualBullets.end() ? 3U : unusual->second)
                << page.title << ": " << section.title;
        }
    }
    // This page stands outside the table because its sections have no bullets at all, which the
    // table's default of three would reject.
    const auto vocabulary = ModuleDocumentation::documentation(M::vocabularyStudy);
    ASSERT_EQ(vocabulary.sections.size(), 4U);
    std::vector<std::string> vocabularyTitles;
    for (const auto& section : vocabulary.sections) {
        EXPECT_TRUE(section.bullets.empty()) << section.title;
        vocabularyTitles.push_back(section.title);
    }
    // The comparison fixes the order of the sections as well as their titles.
    EXPECT_EQ(vocabularyTitles,
        (std::vector<std::string>{"Catalog and difficulty", "Recorded pronunciation", "Storage and connectivity",
            "Availability and accuracy"}));
    // The temperature page as given, with the sensor pipeline of this platform.
    const auto temperature = ModuleDocumentation::documentation(M::temperature);
    EXPECT_EQ(temperature.summary, "Built-in battery temperature, trend history, and thermal safety state.");
    // The indexes depend on section order: 0 is the first and 6 the last of the seven sections the
    // table gives this page, so inserting or moving a section means changing them.
    EXPECT_EQ(temperature.sections[0].title, "Kernel sensor pipeline");
    // The expected text has a typographic apostrophe in "user’s"; a plain one on the page would
    // not compare equal.
    EXPECT_EQ(temperature.sections[6].bullets[1],
        "A provider sees that snapshot only when the user’s AI request causes the scope to be used.");
}

} // namespace moduledocumentationtest
} // namespace quillfen
