// The study model's rules on the manual clock: which card is shown on which day and at which difficulty,
// the look-ahead that prepares the next cards' clips, and the pronunciation player.
#include "VocabularyTestSupport.h"

#include <gtest/gtest.h>

namespace quillfen::vocabularystudymodeltest {

using namespace std::chrono_literals;
using vocabularytesting::catalogPage;
using vocabularytesting::catalogueCard;
using vocabularytesting::FakeRecordings;
using vocabularytesting::StudyFixture;

// Instants in the table are given as seconds since 1970-01-01 00:00 UTC, and negative values reach
// back before it.
Date unix(double seconds)
{
    return Date::fromUnix(seconds);
}

// The day is taken from the zone's calendar and not from UTC, so one instant can carry two IDs:
// 1772668800 is March 5 in UTC but still March 4 in New York. The year 987 row adds 43,200
// seconds, which puts the instant at noon, well away from either midnight.
TEST(VocabularyDayIDTest, FormatsTheLocalCalendarDay)
{
    const struct {
        Date date;
        const char* zone;
        const char* expected;
    } cases[] = {
        {unix(1772668800), "UTC", "2026-03-05"}, // 2026-03-05 00:00 UTC
        {unix(1772668799), "UTC", "2026-03-04"}, {unix(1772668799), "Asia/Tokyo", "2026-03-05"}, // 09:59:59 in Tokyo
        {unix(1772668800), "America/New_York", "2026-03-04"}, // 19:00 the evening before
        {unix(1772668800), "Pacific/Kiritimati", "2026-03-05"}, // UTC+14
        {unix(1772668800), "Pacific/Pago_Pago", "2026-03-04"}, // UTC-11
        {unix(-31'020'451'200.0 + 43'200), "UTC", "0987-01-01"}, // a year below 1000 keeps four digits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vocabularyDayID(c.date, QTimeZone(c.zone)), c.expected) << c.zone;
    }
}

// The load only starts a request. The card arrives while settle() moves the manual clock through
// 20 one-second steps and runs the event loop, so the result can be checked only after that call.
// The clock starts at 07:00 UTC, which is 16:00 in the fixture's Tokyo zone, hence the day ID
// 2026-03-05.
TEST(VocabularyStudyModelTest, TheFirstLoadOfADayRequestsACardAndStoresIt)
{
    StudyFixture f;
    f.model->loadDailyCard(f.clock->now(), VocabularyDifficulty::beginner);
    f.settle();
    ASSERT_EQ(f.model->card.peek(), catalogueCard(1));
    EXPECT_FALSE(f.model->isLoading.peek());
    EXPECT_EQ(f.model->presentedDayID(), "2026-03-05");
    // A second store over the same settings reads what was really written, independent of anything
    // the model holds in memory.
    const auto stored = VocabularyDailyCardStore(f.defaults.get(), VocabularyDailyCardStore::standardKey)
                            .snapshot(f.clock->now(), VocabularyDifficulty::beginner, f.zone);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->card, catalogueCard(1));
    // The expected entry is the source name without its hyphens, then revision r1, then record 1.
    // It is the sole entry, so the cards read ahead must not count as seen words.
    EXPECT_EQ(f.defaults->readStringList(VocabularyWordHistoryStore::standardKey).value,
        std::vector<std::string>{"tkreference382r11"});
}

// The card of the day after a restart, by how much time has passed and in which zone.
TEST(VocabularyStudyModelTest, TheStoredCardLastsUntilLocalMidnight)
{
    // The card is first shown at 2026-03-05 07:00 UTC.
    const struct {
        const char* zone;
        // Seconds counted from the first showing at 07:00 UTC, not from the local midnight.
        double laterSeconds;
        bool sameCard;
    } cases[] = {
        {"Asia/Tokyo", 6 * 3600, true}, // 16:00 → 22:00 in Tokyo
        {"Asia/Tokyo", 8 * 3600 + 60, false}, // → 00:01 the next day
        {"America/New_York", 21 * 3600 + 59 * 60, true}, // 02:00 → 23:59
        {"America/New_York", 22 * 3600 + 60, false}, // → 00:01 the next day
        {"UTC", 16 * 3600 + 59 * 60 + 59, true}, // 07:00 → 23:59:59
        {"UTC", 17 * 3600, false}, // → 00:00
        {"Pacific/Kiritimati", 2 * 3600, true}, // 21:00 → 23:00
        {"Pacific/Kiritimati", 3 * 3600 + 60, false}, // → 00:01 the next day
    };
    for (const auto& c : cases) {
        StudyFixture f;
        // The model asks for its zone through a function that reads this field, so a change made
        // after the fixture is built still takes effect.
        f.zone = QTimeZone(c.zone);
        const Date shown = f.clock->now();
        f.model->loadDailyCard(shown, VocabularyDifficulty::advanced);
        f.settle();
        ASSERT_EQ(f.model->card.peek(), catalogueCard(1)) << c.zone;

        // The time is set from the saved instant and not advanced from the current one, because
        // settle() has already moved the clock by 20 seconds. Added to those, the 23:59:59 row
        // would slip past midnight.
        f.clock->setNow(shown + c.laterSeconds);
        // The new model shares only the settings with the old one, so whatever it knows about the
        // card must come from there.
        f.makeModel();
        f.model->loadDailyCard(f.clock->now(), VocabularyDifficulty::advanced);
        // There is deliberately no settle() on this branch: the stored card has to be in place as
        // soon as loadDailyCard returns.
        if (c.sameCard) {
            EXPECT_FALSE(f.model->isLoading.peek()) << c.zone << ": the stored card needs no request";
            EXPECT_EQ(f.model->card.peek(), catalogueCard(1)) << c.zone;
        } else {
            f.settle();
            // The catalogue position and the word history are in the settings too, so the
            // restarted model goes on to card 2 and does not offer card 1 again.
            EXPECT_EQ(f.model->card.peek(), catalogueCard(2)) << c.zone << ": a new day brings a new word";
        }
    }
}

// Three loads on one day cover both ways to avoid a request: the card is already shown, or it is
// gone from the model but still in the store.
TEST(VocabularyStudyModelTest, WhenNothingNeedsARequestNoneIsMade)
{
    StudyFixture f;
    f.model->loadDailyCard(f.clock->now(), VocabularyDifficulty::beginner);
    f.settle();
    const auto pages = f.catalogue.calls.size();

    // Again on the same day: nothing changes, no request, messages untouched.
    f.model->audioErrorMessage = std::string("kept");
    f.model->loadDailyCard(f.clock->now() + 60, VocabularyDifficulty::beginner);
    EXPECT_FALSE(f.model->isLoading.peek());
    EXPECT_EQ(f.model->audioErrorMessage.peek(), "kept");

    // After a reset the stored card comes back without a request.
    f.model->reset();
    EXPECT_FALSE(f.model->card.peek());
    f.model->loadDailyCard(f.clock->now(), VocabularyDifficulty::beginner);
    EXPECT_FALSE(f.model->isLoading.peek());
    EXPECT_EQ(f.model->card.peek(), catalogueCard(1));
    f.settle();
    // Only look-ahead pages were read; no card was taken.
    EXPECT_EQ(f.catalog->positions().at(VocabularyDifficulty::beginner), 1);
    EXPECT_GE(f.catalogue.calls.size(), pages);
}

// The fake catalogue serves the same cards at each level, so the shared history decides the
// result. Advanced starts at card 1, already seen, and gives card 2. Beginner then continues after
// card 1, skips card 2 as seen at advanced, and gives card 3.
TEST(VocabularyStudyModelTest, ADifficultyChangeRequestsAnotherCardAndTheStoreKeepsOnlyTheLast)
{
    StudyFixture f;
    f.model->loadDailyCard(f.clock->now(), VocabularyDifficulty::beginner);
    f.settle();
    ASSERT_EQ(f.model->card.peek(), catalogueCard(1));
    f.model->loadDailyCard(f.clock->now(), VocabularyDifficulty::advanced);
    f.settle();
    // The history is shared by the levels: the advanced catalogue's first word was seen already.
    EXPECT_EQ(f.model->card.peek(), catalogueCard(2));
    EXPECT_EQ(f.model->presentedDifficulty(), VocabularyDifficulty::advanced);
    // Back to beginner the same day: the store holds the advanced card, so another request.
    f.model->loadDailyCard(f.clock->now(), VocabularyDifficulty::beginner);
    f.settle();
    EXPECT_EQ(f.model->card.peek(), catalogueCard(3));
    EXPECT_EQ(f.model->presentedDifficulty(), VocabularyDifficulty::beginner);
}

TEST(VocabularyStudyModelTest, AStoredCardWithoutCatalogueSourceIsReplaced)
{
    // The stored entry matches in day and level, so the missing source is the one reason left to
    // reject it. Card 7 is stored because a fresh catalogue starts at card 1, which makes the two
    // outcomes easy to tell apart.
    StudyFixture f;
    VocabularyStudyCard old = catalogueCard(7);
    old.catalogSource.reset();
    VocabularyDailyCardStore(f.defaults.get(), VocabularyDailyCardStore::standardKey)
        .save({"2026-03-05", VocabularyDifficulty::beginner, old});
    f.model->loadDailyCard(f.clock->now(), VocabularyDifficulty::beginner);
    f.settle();
    EXPECT_EQ(f.model->card.peek(), catalogueCard(1));
    EXPECT_EQ(f.catalog->positions().at(VocabularyDifficulty::beginner), 1) << "a card was requested";
}

// The five-second delay keeps the first request open while the others are tried. The single
// recorded call shows that neither a second next word nor a daily load at another level gets
// through while isLoading is true.
TEST(VocabularyStudyModelTest, RequestsWhileOneRunsAreIgnoredAndCancelDropsTheLateCard)
{
    StudyFixture f;
    f.catalogue.delay = 5s;
    f.model->showNextWord(VocabularyDifficulty::expert);
    ASSERT_TRUE(f.model->isLoading.peek());
    f.model->showNextWord(VocabularyDifficulty::expert);
    f.model->loadDailyCard(f.clock->now(), VocabularyDifficulty::beginner);
    EXPECT_EQ(f.catalogue.calls.size(), 1u);

    f.model->cancel();
    EXPECT_FALSE(f.model->isLoading.peek());
    // The 20 seconds passed here exceed the five-second delay, so a request that had survived
    // cancel() would have delivered its card by now.
    f.settle();
    EXPECT_FALSE(f.model->card.peek()) << "a cancelled request never presents its card";
    EXPECT_FALSE(f.model->errorMessage.peek());
}

TEST(VocabularyStudyModelTest, AFailedRequestKeepsTheCardAndShowsItsMessage)
{
    // A described failure shows its own text, a catalogue error shows a fixed sentence, and a
    // cancellation shows nothing, because it is not an error the user needs to hear about.
    const struct {
        VocabularyFailure failure;
        std::optional<std::string> message;
    } cases[] = {
        {VocabularyFailure::described("The hosted service is disabled."), "The hosted service is disabled."},
        {VocabularyFailure::of(VocabularyCatalogError::invalidResponse),
            "The recorded vocabulary service returned an invalid response."},
        {VocabularyFailure::cancelled(), std::nullopt},
    };
    for (const auto& c : cases) {
        StudyFixture f;
        // Pages of one card: every next word needs a page.
        f.catalogue.pages = [](VocabularyDifficulty, std::int64_t offset) -> VocabularyResult<VocabularyCatalogPage> {
            return catalogPage(offset, 1, 40);
        };
        f.model->showNextWord(VocabularyDifficulty::beginner);
        f.settle();
        ASSERT_EQ(f.model->card.peek(), catalogueCard(1));
        // Each fixture is built inside the loop body and is gone before the next case, so holding
        // the case by reference is fine here. The swap comes after card 1 is shown, so there is a
        // card to keep when the next request fails.
        f.catalogue.pages = [&c](VocabularyDifficulty, std::int64_t) -> VocabularyResult<VocabularyCatalogPage> {
            return Failure(c.failure);
        };
        f.model->showNextWord(VocabularyDifficulty::beginner);
        f.settle();
        EXPECT_EQ(f.model->card.peek(), catalogueCard(1));
        EXPECT_FALSE(f.model->isLoading.peek());
        EXPECT_EQ(f.model->errorMessage.peek(), c.message);
    }
}

TEST(VocabularyStudyModelTest, AnExhaustedLevelSaysSoAndKeepsTheLastCard)
{
    StudyFixture f;
    // A page size of 4 with a total of 2 gives one page holding cards 1 and 2 and no next offset.
    // The third next word therefore finds the level used up.
    f.catalogue.pages = [](VocabularyDifficulty, std::int64_t offset) -> VocabularyResult<VocabularyCatalogPage> {
        return catalogPage(offset, 4, 2);
    };
    for (int i = 0; i < 3; ++i) {
        f.model->showNextWord(VocabularyDifficulty::beginner);
        f.settle();
    }
    EXPECT_EQ(f.model->card.peek(), catalogueCard(2));
    EXPECT_EQ(f.model->errorMessage.peek(), "You have studied every word at this level in the current catalog.");
}

// MARK: Look-ahead

TEST(VocabularyStudyModelTest, TheNextCardsClipsArePreparedAndHandedOverOnNextWord)
{
    // The first word is shown before anything has been prepared. Once it is up, the look-ahead
    // fills the window with the two cards that follow it, and the shown card's own clips are not
    // part of that work.
    StudyFixture f;
    f.model->showNextWord(VocabularyDifficulty::beginner);
    f.settle();
    ASSERT_EQ(
        f.model->recordedWindow().cards(), (std::vector<VocabularyStudyCard>{catalogueCard(2), catalogueCard(3)}));
    // One clip for each speech target: the term and the sentence, in English and in Japanese.
    EXPECT_EQ(f.model->recordedWindow().clips()[0].size(), 4u);
    EXPECT_EQ(f.model->recordedWindow().clips()[1].size(), 4u);
    EXPECT_EQ(f.recordings.downloads.size(), 8u) << "two cards, four clips each";
    EXPECT_EQ(f.catalog->positions().at(VocabularyDifficulty::beginner), 1) << "the look-ahead takes no card";

    f.model->showNextWord(VocabularyDifficulty::beginner);
    f.settle();
    ASSERT_EQ(f.model->card.peek(), catalogueCard(2));
    // These four clips were downloaded while card 2 was still in the window. Next word moves them
    // into the cache of the shown card.
    EXPECT_EQ(f.model->cachedAudio().size(), 4u);
    // The count is taken after settling, so downloads made by the look-ahead for later cards are
    // not mistaken for one started by speak().
    const auto downloads = f.recordings.downloads.size();
    f.model->speak(VocabularySpeechTarget::japaneseSentence);
    EXPECT_EQ(f.model->audioTargetBeingGenerated.peek(), std::nullopt) << "played at once, no download";
    EXPECT_EQ(f.player->played.back(), FakeRecordings::clipOf(2, VocabularySpeechTarget::japaneseSentence));
    EXPECT_EQ(f.recordings.downloads.size(), downloads);
}

// Clips belong to the level they were prepared for. A next word at the same level keeps the window
// and uses it, while a change of level must empty it at once, before the new card is known.
TEST(VocabularyStudyModelTest, TheWindowSurvivesNextWordAtOneLevelAndIsEmptiedOnAnother)
{
    StudyFixture f;
    f.model->showNextWord(VocabularyDifficulty::beginner);
    f.settle();
    // Next word while the look-ahead is still downloading: what it has stays and is handed over.
    f.recordings.delay = 2s;
    f.model->showNextWord(VocabularyDifficulty::beginner);
    f.settle();
    f.recordings.delay = 0ms;
    EXPECT_EQ(f.model->cachedAudio().size(), 4u);

    // Holding the expert page open for five seconds lets the next check see the window right after
    // the change of level, before a new look-ahead can refill it.
    f.catalogue.delay = 5s;
    f.model->showNextWord(VocabularyDifficulty::expert);
    EXPECT_TRUE(f.model->recordedWindow().cards().empty()) << "no clip of one level reaches a card of another";
    f.settle();
    // By now the expert card is shown, but its cache is empty: no look-ahead had run at this level
    // before it, so there was nothing to hand over.
    EXPECT_TRUE(f.model->cachedAudio().empty());
}

// The look-ahead is background work the user did not ask for, so its failure must set neither of
// the two messages. A finished look-ahead also still counts as started; otherwise each repeated
// load of the same day would read pages again.
TEST(VocabularyStudyModelTest, ALookAheadFailureShowsNothingAndRepeatedLoadsStartNoSecondOne)
{
    StudyFixture f;
    f.catalogue.pages = [](VocabularyDifficulty, std::int64_t offset) -> VocabularyResult<VocabularyCatalogPage> {
        return catalogPage(offset, 1, 40);
    };
    f.model->showNextWord(VocabularyDifficulty::beginner);
    f.settle();
    f.catalogue.pages = [](VocabularyDifficulty, std::int64_t) -> VocabularyResult<VocabularyCatalogPage> {
        return Failure(VocabularyFailure::described("offline"));
    };
    // Resetting and loading again takes card 1 from the store, so the card itself needs no page
    // and the failing catalogue is met by the look-ahead alone.
    f.model->reset();
    f.model->loadDailyCard(f.clock->now(), VocabularyDifficulty::beginner);
    f.settle();
    EXPECT_EQ(f.model->card.peek(), catalogueCard(1));
    EXPECT_FALSE(f.model->errorMessage.peek());
    EXPECT_FALSE(f.model->audioErrorMessage.peek());
    const auto calls = f.catalogue.calls.size();
    ASSERT_TRUE(f.model->hasLookAheadTask());
    f.model->loadDailyCard(f.clock->now(), VocabularyDifficulty::beginner);
    f.model->loadDailyCard(f.clock->now(), VocabularyDifficulty::beginner);
    f.settle();
    EXPECT_EQ(f.catalogue.calls.size(), calls) << "the finished look-ahead's handle is kept";
}

// MARK: Pronunciation

TEST(VocabularyStudyModelTest, SpeakingDownloadsOnceThenPlaysFromTheCache)
{
    // The model starts without a card here, so speak() has nothing to pronounce and must leave
    // even an older message in place.
    StudyFixture f;
    f.model->speak(VocabularySpeechTarget::englishTerm);
    f.model->audioErrorMessage = std::string("earlier");
    f.model->speak(VocabularySpeechTarget::englishTerm);
    EXPECT_EQ(f.model->audioErrorMessage.peek(), "earlier") << "no card: nothing at all";

    // A card placed in the store is shown without a request and with no prepared clips, so the
    // first speak() has to download.
    VocabularyDailyCardStore(f.defaults.get(), VocabularyDailyCardStore::standardKey)
        .save({"2026-03-05", VocabularyDifficulty::beginner, catalogueCard(9)});
    f.model->loadDailyCard(f.clock->now(), VocabularyDifficulty::beginner);
    f.recordings.delay = 2s;
    f.model->speak(VocabularySpeechTarget::englishTerm);
    f.model->speak(VocabularySpeechTarget::englishTerm);
    EXPECT_EQ(f.model->audioTargetBeingGenerated.peek(), VocabularySpeechTarget::englishTerm);
    // A request for another target replaces the one under way. The English clip must then neither
    // play nor enter the cache when its two seconds are over.
    f.model->speak(VocabularySpeechTarget::japaneseTerm);
    EXPECT_EQ(f.model->audioTargetBeingGenerated.peek(), VocabularySpeechTarget::japaneseTerm);
    f.settle();
    EXPECT_EQ(
        f.player->played, std::vector<std::string>{FakeRecordings::clipOf(9, VocabularySpeechTarget::japaneseTerm)})
        << "only the last request plays";
    EXPECT_FALSE(f.model->cachedAudio().count(VocabularySpeechTarget::englishTerm)) << "the late clip is not kept";
    EXPECT_EQ(f.model->audioTargetBeingGenerated.peek(), std::nullopt);

    const auto downloads = f.recordings.downloads.size();
    f.model->speak(VocabularySpeechTarget::japaneseTerm);
    // The second play is counted straight after speak(), with no settle(), because a cached clip
    // needs no waiting.
    EXPECT_EQ(f.player->played.size(), 2u);
    EXPECT_EQ(f.recordings.downloads.size(), downloads);
}

// The first case fails before there is a clip, the other two when the player is given one. A
// creation failure shows the player's own text, while a start failure without text falls back to a
// fixed sentence.
TEST(VocabularyStudyModelTest, PronunciationFailuresShowTheirMessages)
{
    const struct {
        bool missing;
        std::optional<VocabularyClipPlayFailure> playerFailure;
        const char* message;
    } cases[] = {
        {true, std::nullopt, "No existing recording is available for this text."},
        {false, VocabularyClipPlayFailure{VocabularyClipPlayFailure::Kind::creationFailed, "Invalid data found"},
            "Invalid data found"},
        {false, VocabularyClipPlayFailure{VocabularyClipPlayFailure::Kind::startFailed, {}},
            "Zentrova could not play the generated audio."},
    };
    for (const auto& c : cases) {
        StudyFixture f;
        VocabularyDailyCardStore(f.defaults.get(), VocabularyDailyCardStore::standardKey)
            .save({"2026-03-05", VocabularyDifficulty::beginner, catalogueCard(9)});
        f.model->loadDailyCard(f.clock->now(), VocabularyDifficulty::beginner);
        if (c.missing) {
            // The fake answers a missing target with an empty resolution and not with a failure,
            // so the message comes from the client's reading of that answer.
            f.recordings.missing = {VocabularySpeechTarget::englishSentence};
        }
        f.player->failure = c.playerFailure;
        f.model->speak(VocabularySpeechTarget::englishSentence);
        f.settle();
        EXPECT_EQ(f.model->audioTargetBeingGenerated.peek(), std::nullopt);
        EXPECT_EQ(f.model->audioErrorMessage.peek(), c.message);
        // A missing recording leaves nothing to cache. A clip that the player refused was still
        // downloaded, so it is kept and a later try needs no new download.
        EXPECT_EQ(f.model->cachedAudio().count(VocabularySpeechTarget::englishSentence), c.missing ? 0u : 1u)
            << "a clip the player refuses stays cached";
        // The other buttons still work.
        f.player->failure.reset();
        f.model->speak(VocabularySpeechTarget::englishTerm);
        f.settle();
        // A request that succeeds also clears the message left by the earlier failure.
        EXPECT_EQ(f.model->audioErrorMessage.peek(), std::nullopt);
        EXPECT_FALSE(f.player->played.empty());
    }
}

// The download belongs to the card being left. Next word has to drop it at once, and after its
// three seconds it must neither play over the new card nor report an error.
TEST(VocabularyStudyModelTest, NextWordDuringADownloadSilencesIt)
{
    StudyFixture f;
    f.model->showNextWord(VocabularyDifficulty::beginner);
    f.settle();
    f.recordings.delay = 3s;
    f.model->speak(VocabularySpeechTarget::englishSentence);
    // The clip of the shown card is not in the cache (only the next cards' are prepared).
    ASSERT_EQ(f.model->audioTargetBeingGenerated.peek(), VocabularySpeechTarget::englishSentence);
    f.model->showNextWord(VocabularyDifficulty::beginner);
    EXPECT_EQ(f.model->audioTargetBeingGenerated.peek(), std::nullopt);
    f.settle();
    EXPECT_FALSE(f.model->audioErrorMessage.peek());
    EXPECT_TRUE(f.player->played.empty());
}

// Without a card the text is one line of sentences; with a card it is one field per line, and the
// reading follows the Japanese term in full-width brackets. The card here has no catalogue source,
// and the text does not need one.
TEST(VocabularyScopeTextTest, ReportsTheCardOrItsAbsence)
{
    EXPECT_EQ(vocabularyScopeText(VocabularyDifficulty::advanced, std::nullopt),
        "Difficulty: advanced. No vocabulary card is currently loaded. Audio targets: englishTerm, japaneseTerm, "
        "englishSentence, japaneseSentence.");
    EXPECT_EQ(
        vocabularyScopeText(VocabularyDifficulty::beginner,
            VocabularyStudyCard{"apple", "りんご", "リンゴ", "An apple a day.", "一日一個のりんご。", std::nullopt}),
        "Difficulty: beginner\nAudio targets: englishTerm, japaneseTerm, englishSentence, japaneseSentence\n"
        "English: apple\nJapanese: りんご（リンゴ）\nEnglish example: An apple a day.\nJapanese example: "
        "一日一個のりんご。");
}

} // namespace quillfen::vocabularystudymodeltest
