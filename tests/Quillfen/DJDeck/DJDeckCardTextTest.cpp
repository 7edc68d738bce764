/*
 * Pins down the strings and small decisions behind the deck cards: time and tempo readouts, the
 * spoken crossfader value, the choice of a dropped file and the JSON form of a deck's restart
 * state. Most cases call a free function with plain values; the tempo case needs a real player on
 * the shared deck fixture, and the drop case needs real files in a temporary folder. The restart
 * case encodes a state, compares the exact text, then feeds it back through the decoder.
 */
#include "DJDeckTestDecks.h"

#include "Quillfen/DJDeck/DJDeckCardText.h"
#include "Quillfen/DJDeck/DJDeckRestartState.h"

#include <gtest/gtest.h>

namespace quillfen::dj_deck_card_text_test {

TEST(DJDeckCardTextTest, TimesReadAsMinutesOrHours)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Seconds are rounded before they are split, so 59.5 becomes 60 and carries into "1:00", while
    // 3599.4 stays just below the hour form. 3725 is 1 h, 2 min and 5 s. Negative and non-finite
    // inputs fall back to "0:00".
    for (const Case c : {Case{0, "0:00"}, Case{59.4, "0:59"}, Case{59.5, "1:00"}, Case{3599.4, "59:59"},
             Case{3600, "1:00:00"}, Case{3725, "1:02:05"}, Case{-1, "0:00"}, Case{std::nan(""), "0:00"},
             Case{std::numeric_limits<double>::infinity(), "0:00"}}) {
        EXPECT_EQ(djDeckTimeText(c.seconds), c.text) << c.seconds;
    }
}

TEST(DJDeckCardTextTest, TempoReadoutsShowTheMatchOnTrack2)
{
    djdeck_decks::DeckFixture fixture;
    DJDeckPlayer deck(fixture.services);
    EXPECT_EQ(djDeckBPMText(deck, false, false), std::nullopt);
    // The half rounds up: 120.5 reads as 121.
    deck.detectedBPM.set(120.5);
    EXPECT_EQ(djDeckBPMText(deck, false, true), std::optional<std::string>("121 BPM"));
    // After a tempo nudge Track 2 plays at 1.04 x: the row gives the tempo it plays at, not its own 87.
    deck.detectedBPM.set(87);
    // 87 x 1.04 is 90.48, shown as 90. The rate suffix appears only when both flags are true.
    deck.setPlaybackRate(1.04);
    EXPECT_EQ(djDeckBPMText(deck, true, true), std::optional<std::string>("90 BPM \u00B7 MATCH 1.04\u00D7"))
        << "Track 2 shows the tempo it plays at beside the rate that matches it";
    EXPECT_EQ(djDeckBPMText(deck, true, false), std::optional<std::string>("90 BPM"));
    EXPECT_EQ(djDeckBPMText(deck, false, true), std::optional<std::string>("90 BPM"));
}

TEST(DJDeckCardTextTest, CrossfaderAccessibilityValues)
{
    struct Case {
        double position;
        const char* text;
    };
    // Positions close to an end or to the middle snap to a plain phrase, so 0.02 is not read out
    // as 98% and 2%.
    for (const Case c :
        {Case{0.02, "Track 1 only"}, Case{0.985, "Track 2 only"}, Case{0.515, "Tracks 1 and 2 balanced"},
            Case{0.25, "Track 1 75% \u00B7 Track 2 25%"}, Case{0.7, "Track 1 30% \u00B7 Track 2 70%"}}) {
        EXPECT_EQ(djCrossfaderAccessibilityValue(c.position), c.text) << c.position;
    }
}

TEST(DJDeckCardTextTest, OnlyLocalAudioFilesAreTakenFromADrop)
{
    testing::TemporaryDirectory folder;
    const std::string notes = folder.file("notes.txt");
    testing::writeFile(notes, "text");
    const std::string loud = folder.file("LOUD.MP3");
    const std::string wav = folder.file("take.wav");
    EXPECT_EQ(djFirstAudioFile({"file://" + notes, "file://" + loud, "file://" + wav}),
        std::optional<std::string>("file://" + loud))
        << "the first acceptable one; MP3 in any case";
    EXPECT_EQ(djFirstAudioFile({folder.path(), notes}), std::nullopt) << "a folder or a text file alone is refused";
    // A remote address is passed over despite its audio extension, and a plain path is accepted
    // and returned without a file scheme being added.
    EXPECT_EQ(djFirstAudioFile({"https://example.invalid/a.mp3", wav}), std::optional<std::string>(wav));
    EXPECT_EQ(djFirstAudioFile({folder.file("noextension")}), std::nullopt);
}

TEST(DJDeckCardTextTest, TheDeckRestartStateKeepsItsSevenKeys)
{
    const DJDeckRestartState state{"file:///music/a%20b.mp3", 12.5, 1.05, 0.8, 0.25, true, false};
    // The ordered JSON type keeps insertion order, so the comparison below fixes the order of the
    // keys as well as their names.
    const nlohmann::ordered_json json = encodeDJDeckRestartState(state);
    EXPECT_EQ(json.dump(),
        "{\"sourceURL\":\"file:///music/a%20b.mp3\",\"currentTime\":12.5,\"playbackRate\":1.05,"
        "\"outputGain\":0.8,\"highPassAmount\":0.25,\"lowPassEnabled\":true,\"wasPlaying\":false}");
    const auto decoded = decodeDJDeckRestartState(nlohmann::json::parse(json.dump()));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value(), state);
    nlohmann::json missing = nlohmann::json::parse(json.dump());
    // A missing key fails the decode instead of being given a default.
    missing.erase("wasPlaying");
    EXPECT_FALSE(decodeDJDeckRestartState(missing).ok());
    nlohmann::json mistyped = nlohmann::json::parse(json.dump());
    // The number 1 does not pass for true.
    mistyped["lowPassEnabled"] = 1;
    EXPECT_FALSE(decodeDJDeckRestartState(mistyped).ok());
}

} // namespace quillfen::dj_deck_card_text_test
