// The Settings window's conversions and texts, the flight key's save and remove actions over a fake
// keyring, and the data sources disclosure.
#include "Quillfen/Settings/SettingsRules.h"
#include "Quillfen/Settings/APIUsageDisclosure.h"
#include "Quillfen/Settings/SettingsWindowState.h"
#include "platform/Keychain/FakeKeychainItems.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace quillfen {
namespace settingsrulestest {

// Converts to UTF-8, so an expected text with a degree sign or an em dash is compared byte for
// byte with what the rule returned.
std::string text(const QString& value)
{
    return value.toStdString();
}

TEST(SettingsRules, ModuleSymbolsFollowTheEnglishTitle)
{
    // "Show Image Editor", "show clock" and the empty title all end at the fallback grid symbol,
    // so an unknown title gives a usable name and not an empty one. "Flight tracker" and "Show
    // Flight Tracker" both give the airplane, with or without the leading word and with either
    // case of "tracker".
    const std::vector<std::pair<const char*, const char*>> cases{
        {"Show mini calendar", "calendar"},
        {"Show Image Editor", "square.grid.2x2"},
        {"Audio Recorder", "record.circle"},
        {"DJ Deck", "record.circle"},
        {"Flight tracker", "airplane"},
        {"Show Flight Tracker", "airplane"},
        {"show clock", "square.grid.2x2"}, // case-sensitive
        {"", "square.grid.2x2"},
    };
    for (const auto& [title, symbol] : cases) {
        // Compares the characters and not the two pointers, since the rule returns a C string; the
        // title is printed to tell which row failed.
        EXPECT_STREQ(moduleSymbolName(title), symbol) << title;
    }
}

TEST(SettingsRules, VerticalPositionKeepsTheColumnSide)
{
    struct Case {
        DesktopCorner current;
        bool top;
        DesktopCorner expected;
    };
    // The flag picks the row and the current corner supplies the side: bottomLeft with top true
    // gives topLeft, and topRight with top false gives bottomRight. The last row asks for the
    // position already held and expects the corner back unchanged.
    for (const Case& c : std::vector<Case>{{DesktopCorner::bottomLeft, true, DesktopCorner::topLeft},
             {DesktopCorner::topRight, false, DesktopCorner::bottomRight},
             {DesktopCorner::bottomRight, true, DesktopCorner::topRight},
             {DesktopCorner::topLeft, false, DesktopCorner::bottomLeft},
             {DesktopCorner::topLeft, true, DesktopCorner::topLeft}}) {
        EXPECT_EQ(verticalPositionCorner(c.current, c.top), c.expected);
    }
}

TEST(SettingsRules, CountTextsAndPercentages)
{
    // Zero has its own wording, one takes the singular, and three stands for the plurals, so each
    // of the three forms is checked once.
    EXPECT_EQ(text(externalDisplayCountText(0)), "No external display connected");
    EXPECT_EQ(text(externalDisplayCountText(1)), "1 external display connected");
    EXPECT_EQ(text(externalDisplayCountText(3)), "3 external displays connected");
    EXPECT_EQ(text(clockTimeZoneCountText(4)), "4 of 4");
    EXPECT_EQ(text(earthquakeCountText(2)), "2 most recent");
    EXPECT_EQ(text(forecastDaysText(5)), "5 days");
    // 0.999 tells rounding from truncation: 99.9 rounds to 100, while cutting off the fraction
    // would show 99%.
    EXPECT_EQ(text(percentText(0.999)), "100%");
    EXPECT_EQ(text(percentText(0.45)), "45%");
}

TEST(SettingsRules, ThermalBadgeDropsTheFractionAndWarmsAbove45)
{
    // Exactly 45 is not warm and 46 is, so the comparison with 45 is a strict one.
    const auto at45 = thermalCutoffBadge(45);
    EXPECT_EQ(text(at45.text), "45 °C");
    EXPECT_FALSE(at45.isWarm);
    const auto at46 = thermalCutoffBadge(46);
    EXPECT_TRUE(at46.isWarm);
    // Rounding would turn 45.7 into 46; expecting 45 here pins the truncation. The spoken value is
    // built from the same whole degrees as the badge, while the warm flag comes from the
    // untruncated number.
    const auto fraction = thermalCutoffBadge(45.7);
    EXPECT_EQ(fraction.degrees, 45);
    EXPECT_EQ(text(fraction.accessibilityValue), "45 degrees Celsius");
    EXPECT_TRUE(fraction.isWarm); // the stored value is above 45, whatever the badge shows
}

TEST(SettingsRules, VersionLineShowsAnEmDashWithoutAVersion)
{
    EXPECT_EQ(text(currentVersionText(std::nullopt)), "Current version: \u2014");
    // An empty string counts as no version, just like nullopt, so the line does not end in a bare
    // colon.
    EXPECT_EQ(text(currentVersionText(std::string())), "Current version: \u2014");
    EXPECT_EQ(text(currentVersionText(std::string("1.4.2"))), "Current version: 1.4.2");
}

TEST(SettingsRules, VoiceAgentOptionsAreNumberedOutOfCaseOrder)
{
    // Checked by index because the position in the array carries the meaning: xAI stands second,
    // between the two OpenAI choices. Rearranging the entries to follow some other order breaks
    // these lines.
    EXPECT_STREQ(voiceAgentOptions[0].first, "Voice 1 (Default)");
    EXPECT_EQ(voiceAgentOptions[0].second, AIRealtimeVoiceSelection::openAI);
    EXPECT_EQ(voiceAgentOptions[1].second, AIRealtimeVoiceSelection::xAI);
    EXPECT_EQ(voiceAgentOptions[2].second, AIRealtimeVoiceSelection::openAILive);
}

TEST(SettingsRules, CategoriesAndTheEditingContext)
{
    EXPECT_EQ(desktopSettingsCategoryFromRawValue("services"), DesktopSettingsCategory::services);
    // Raw values are matched exactly, and one that differs in case gives nullopt, not a default
    // category.
    EXPECT_EQ(desktopSettingsCategoryFromRawValue("Services"), std::nullopt);
    SettingsWindowState state;
    state.desktopModuleEditingContext.set(DesktopDisplayContext::external);
    // Mirror mode answers primary although external is stored. The stored choice is left as it
    // was, which the next line shows by getting external back in separate mode.
    EXPECT_EQ(state.moduleEditingContext(DesktopDisplayMode::mirror), DesktopDisplayContext::primary);
    EXPECT_EQ(state.moduleEditingContext(DesktopDisplayMode::separate), DesktopDisplayContext::external);
    EXPECT_FALSE(state.showsEditingBar(DesktopDisplayMode::separate)); // layout category
    state.desktopSettingsCategory.set(DesktopSettingsCategory::modules);
    EXPECT_TRUE(state.showsEditingBar(DesktopDisplayMode::separate));
    // The bar needs both conditions: the modules category is still selected here, yet a mode other
    // than separate hides it.
    EXPECT_FALSE(state.showsEditingBar(DesktopDisplayMode::externalOnly));
}

// The flight key's actions over a fake keyring.
class FlightKeyActions : public ::testing::Test {
protected:
    std::string storedKey() const
    {
        const auto found = keychain->items.find({store.service, store.account});
        if (found == keychain->items.end()) {
            return "<none>";
        }
        // Built from pointer and length, because the stored bytes need not end in a zero.
        return std::string(reinterpret_cast<const char*>(found->second.data()), found->second.size());
    }

    std::shared_ptr<FakeKeychainItems> keychain = std::make_shared<FakeKeychainItems>();
    // Must stay below keychain: members are initialised in declaration order, and this initialiser
    // reads keychain. Sharing one fake is what lets a test set failUpdate or failDelete and have
    // the store meet that failure.
    AviationstackAPIKeyStore store{.keychain = keychain};
    // These three stand in for the window's state. The actions report through them and return
    // nothing the tests use, and each test starts with a new fixture: no key, an empty draft and
    // no feedback.
    Observable<bool> hasKey{false};
    Observable<std::string> draft;
    Observable<std::optional<std::string>> feedback;
};

TEST_F(FlightKeyActions, SavingStoresTheTrimmedKeyAndEmptiesTheDraft)
{
    // Blanks in front and a line break behind, as a paste may bring them; both have to be gone
    // from the stored bytes.
    draft.set("  0123abcd\n");
    saveFlightAPIKey(store, hasKey, draft, feedback);
    EXPECT_EQ(storedKey(), "0123abcd");
    EXPECT_TRUE(hasKey.peek());
    EXPECT_EQ(draft.peek(), "");
    EXPECT_EQ(feedback.peek(), "Flight API key saved securely in keyring.");

    // Saving again replaces the stored key.
    draft.set("fedc");
    // An item already exists by now, so this save has to overwrite it and not stop at a duplicate.
    saveFlightAPIKey(store, hasKey, draft, feedback);
    EXPECT_EQ(storedKey(), "fedc");
}

TEST_F(FlightKeyActions, FailuresKeepTheDraftAndNeverShowTheKey)
{
    struct Case {
        std::string typed;
        // The status the fake reports for an update; nullopt leaves the keyring working, so in
        // those rows the refusal comes from the text itself.
        std::optional<std::int32_t> failUpdate;
        std::string expectedFeedback;
    };
    // Blank text trims to nothing and asks for a key, a known status gets a sentence, and the
    // unknown -4242 is shown as its number. The last row is one character over the limit; its
    // number is formatted through QLocale because digit grouping depends on the locale. Comparing
    // whole messages also proves that no typed key is in them.
    const std::vector<Case> cases{
        {"   \n", std::nullopt, "Add an aviationstack API key in Settings first."},
        {"secret-key-1", keychainStatus::authFailed, "Keyring error: The keyring is locked."},
        {"secret-key-2", -4242, "Keyring error: -4242"},
        {std::string(std::size_t(maximumAPIKeyLength) + 1, 'k'), std::nullopt,
            "The pasted key is longer than " + QLocale().toString(maximumAPIKeyLength).toStdString()
                + " characters; nothing was saved."},
    };
    for (const Case& c : cases) {
        // Assigned on each pass, so a nullopt row also clears the failure the row before it had
        // set.
        keychain->failUpdate = c.failUpdate;
        draft.set(c.typed);
        // Cleared so that a message left by the previous row can't satisfy the check below.
        feedback.set(std::nullopt);
        saveFlightAPIKey(store, hasKey, draft, feedback);
        EXPECT_EQ(feedback.peek(), c.expectedFeedback);
        EXPECT_EQ(draft.peek(), c.typed);
        EXPECT_FALSE(hasKey.peek());
        EXPECT_EQ(storedKey(), "<none>");
    }
    // A key of the longest length is kept whole.
    keychain->failUpdate.reset();
    // Together with the refused row above this fixes the limit as inclusive: maximumAPIKeyLength
    // characters are stored, one more is not.
    const std::string longest(std::size_t(maximumAPIKeyLength), 'a');
    draft.set(longest);
    saveFlightAPIKey(store, hasKey, draft, feedback);
    EXPECT_EQ(storedKey(), longest);
}

TEST_F(FlightKeyActions, RemovingAMissingKeySucceedsAndAFailureChangesNothing)
{
    // The flag claims a key while the fake keyring holds none. Removal then has to count as done
    // and bring the flag back in line, and not report a missing item as an error.
    hasKey.set(true);
    draft.set("typed");
    removeFlightAPIKey(store, hasKey, draft, feedback);
    EXPECT_FALSE(hasKey.peek());
    EXPECT_EQ(draft.peek(), "");
    EXPECT_EQ(feedback.peek(), "Flight API key removed.");

    // Set again because the successful removal cleared it; only from true can the check show that
    // a failed removal leaves the flag alone.
    hasKey.set(true);
    keychain->failDelete = keychainStatus::notAvailable;
    removeFlightAPIKey(store, hasKey, draft, feedback);
    EXPECT_TRUE(hasKey.peek());
    EXPECT_EQ(feedback.peek(), "Keyring error: No keyring service can be reached.");
}

TEST(APIUsageDisclosure, ListsTheServicesThisProgramReachesWithTheirLinuxProviders)
{
    std::set<std::string> titles;
    // Provider and detail of every row in one text, for the phrase searches below. The line break
    // between rows keeps a phrase from matching across two of them.
    std::string everything;
    for (const APIUsageRow& row : apiUsageRows()) {
        titles.insert(row.title);
        everything += std::string(row.provider) + " " + row.detail + "\n";
    }
    for (const char* expected : {"Weather Forecast", "Precipitation Radar", "Animated Wind Map", "Recent Earthquakes",
             "Flight Tracker", "X Feed", "Podcast Catcher", "Place Search", "Current Location", "Tide Predictions",
             "AI Chat", "Vocabulary Study", "System Audio & Now Playing", "Usage Summaries", "Software Updates",
             "Local-only Features"}) {
        // Looks for missing titles only; a row added to the disclosure does not fail here.
        EXPECT_TRUE(titles.contains(expected)) << expected;
    }
    // What the program reads besides the sound: the players' now-playing metadata; and the vocabulary
    // cards come from the chat provider with the user's key.
    EXPECT_NE(everything.find("MPRIS"), std::string::npos);
    EXPECT_EQ(everything.find("It does not use the AI Chat key"), std::string::npos);
    // This program reaches no platform weather, geocoding or map service of another system.
    for (const char* absent : {"WeatherKit", "Apple Weather", "Apple Geocoder", "MapKit", "Core Location", "macOS",
             "Mac’s", "MediaRemote", "iCloud", "Application Support", "menu bar", "trackpad"}) {
        // A case-sensitive substring search, so "menu bar" anywhere inside a longer sentence fails
        // the test, and the message names the phrase that was found.
        EXPECT_EQ(everything.find(absent), std::string::npos) << absent;
    }
    EXPECT_NE(everything.find("Open-Meteo"), std::string::npos);
    // The bundled forecast-area map names its source and that it was processed, as the agency's terms ask.
    EXPECT_NE(everything.find("bundled JMA forecast-area map remain on this computer. The map is made from the "
                              "Japan Meteorological Agency’s"),
        std::string::npos);
    EXPECT_NE(everything.find("気象庁「予報区等GISデータ」を加工して作成"), std::string::npos);
    // The bundled city list names GeoNames and its licence, as CC BY asks.
    EXPECT_NE(everything.find("bundled city list (Source: GeoNames, geonames.org, CC BY 4.0)"), std::string::npos);
    for (const APIUsageLink& link : apiUsageLinks()) {
        EXPECT_EQ(std::string(link.url).rfind("https://", 0), 0u) << link.url;
    }
}

} // namespace settingsrulestest
} // namespace quillfen
