// The records' JSON forms, the daily card store and the word history.
#include "VocabularyTestSupport.h"

#include "Quillfen/Foundation/SettingsFileFormat.h"
#include "tests/support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include <gtest/gtest.h>

namespace quillfen::vocabularystorestest {

using vocabularytesting::catalogueCard;

// Checks what the vocabulary records look like once stored and how the two stores treat what they
// read back. Cards and snapshots go through JSON, where a wrong field makes the whole decode fail.
// The daily card store keeps one snapshot under one key and gives it out only when both day and
// difficulty match. The word history reduces each word to an identifier and stores the sorted set
// of those. Both stores work on an in-memory SettingsStore, so a test can plant a damaged value
// first and inspect the exact stored value afterwards.
TEST(VocabularyRecordsTest, CardAndSnapshotCoding)
{
    // A card without a source: no key on the way out, equal to one built without a source.
    const auto plain = decodeVocabularyStudyCard(nlohmann::json::parse(
        R"({"englishWord":"a","japaneseTranslation":"b","japaneseReading":"","englishSentence":"c","japaneseSentence":"d","extra":1})"));
    ASSERT_TRUE(plain);
    // The unknown key "extra" in the input is passed over and does not make the decode fail.
    EXPECT_EQ(plain.value(), (VocabularyStudyCard{"a", "b", "", "c", "d", std::nullopt}));
    EXPECT_FALSE(encodeVocabularyStudyCard(plain.value()).contains("catalogSource"));

    VocabularyStudyCard other = catalogueCard(1);
    // Relies on catalogueCard giving the card a source; the optional is dereferenced without a
    // check.
    other.catalogSource->revision = "r2";
    EXPECT_NE(catalogueCard(1), other) << "cards differing only in their source's revision";

    const VocabularyDailyCardSnapshot snapshot{"2026-03-05", VocabularyDifficulty::expert, catalogueCard(4)};
    // Goes through text with dump and parse, not just through a JSON object, so the written form
    // itself is shown to read back equal.
    const auto again
        = decodeVocabularyDailyCardSnapshot(nlohmann::json::parse(encodeVocabularyDailyCardSnapshot(snapshot).dump()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value(), snapshot);

    // In order: a difficulty in the wrong case, a card without its translation, a sourceRecordID
    // given as text instead of a number, and a snapshot without a dayID. The third shows that a
    // bad source fails the whole snapshot and is not simply dropped from the card.
    for (const char* broken :
        {
            R"({"dayID":"2026-03-05","difficulty":"Expert","card":{"englishWord":"a","japaneseTranslation":"b","japaneseReading":"","englishSentence":"c","japaneseSentence":"d"}})",
            R"({"dayID":"2026-03-05","difficulty":"expert","card":{"englishWord":"a","japaneseReading":"","englishSentence":"c","japaneseSentence":"d"}})",
            R"({"dayID":"2026-03-05","difficulty":"expert","card":{"englishWord":"a","japaneseTranslation":"b","japaneseReading":"","englishSentence":"c","japaneseSentence":"d","catalogSource":{"source":"x","sourceRecordID":"1","revision":"r","frequencyBand":1}}})",
            R"({"difficulty":"expert","card":{}})",
        }) {
        EXPECT_FALSE(decodeVocabularyDailyCardSnapshot(nlohmann::json::parse(broken))) << broken;
    }
}

TEST(VocabularyDailyCardStoreTest, GivesTheSnapshotOnlyForItsDayAndDifficulty)
{
    auto defaults = SettingsStore::inMemory();
    VocabularyDailyCardStore store(defaults.get(), VocabularyDailyCardStore::standardKey);
    const QTimeZone tokyo("Asia/Tokyo");
    const Date evening = Date::fromUnix(1772715540); // 2026-03-05 21:59 in Tokyo
    store.save({vocabularyDayID(evening, tokyo), VocabularyDifficulty::beginner, catalogueCard(1)});
    const auto bytes = defaults->readData(VocabularyDailyCardStore::standardKey).value;
    ASSERT_TRUE(bytes);
    // rfind with position 0 can match only at the start, so this is a prefix test. It also fixes
    // the order of the keys as dayID, difficulty, card.
    EXPECT_EQ(settingsDataString(*bytes).rfind(R"({"dayID":"2026-03-05","difficulty":"beginner","card":{)", 0), 0u);

    // One hour later it is 22:59 in Tokyo, still 5 March. The next line adds 2 h 1 min to 21:59
    // and lands on 00:00 of 6 March, the first moment at which the snapshot no longer counts.
    EXPECT_TRUE(store.snapshot(evening + 3600, VocabularyDifficulty::beginner, tokyo));
    EXPECT_FALSE(store.snapshot(evening + 2 * 3600 + 60, VocabularyDifficulty::beginner, tokyo)) << "after midnight";
    EXPECT_FALSE(store.snapshot(evening, VocabularyDifficulty::advanced, tokyo));
    // Asked again after two misses: a lookup for another day or difficulty must neither remove nor
    // rewrite what is stored, which the byte comparison below confirms.
    EXPECT_TRUE(store.snapshot(evening, VocabularyDifficulty::beginner, tokyo)) << "nothing was removed";
    EXPECT_EQ(defaults->readData(VocabularyDailyCardStore::standardKey).value, bytes);

    // Damaged values count as none and stay as they are.
    for (const SettingsValue& damaged :
        {SettingsValue(settingsData("{not json")), SettingsValue("text"), SettingsValue(7)}) {
        defaults->setValue(VocabularyDailyCardStore::standardKey, damaged);
        EXPECT_FALSE(store.snapshot(evening, VocabularyDifficulty::beginner, tokyo));
        EXPECT_EQ(defaults->storedValue(VocabularyDailyCardStore::standardKey), damaged);
    }
    // Text that is not UTF-8 cannot be encoded: the earlier snapshot stays.
    VocabularyStudyCard bad = catalogueCard(2);
    // The byte 0xFF never occurs in UTF-8, and nlohmann's dump refuses such text by default, so
    // there is no JSON to save.
    bad.englishWord = "\xff";
    store.save({"2026-03-05", VocabularyDifficulty::beginner, bad});
    // The 7 is what the loop above stored last. If the order of its values changes, this
    // expectation has to change with it.
    EXPECT_EQ(defaults->storedValue(VocabularyDailyCardStore::standardKey), SettingsValue(7));
}

TEST(VocabularyWordHistoryStoreTest, IdentifiersFoldCaseDiacriticsAndWidth)
{
    // Letters and digits stay; spaces, hyphens and other punctuation go. "Well-being" and its
    // full-width form both become "wellbeing", and an accent is dropped whether it is part of the
    // letter or a separate combining mark. A word of punctuation alone has an empty identifier.
    const std::pair<const char*, const char*> cases[] = {
        {"Well-being", "wellbeing"},
        {"well being", "wellbeing"},
        {"ＷＥＬＬ－ＢＥＩＮＧ", "wellbeing"},
        {"café", "cafe"},
        {"Café", "cafe"}, // a combining acute accent
        {"!?", ""},
        {"tk-reference-382-r7-41", "tkreference382r741"},
        {"ｶﾀｶﾅ", "カタカナ"}, // half-width forms
        {"１２３", "123"},
    };
    for (const auto& [word, expected] : cases) {
        EXPECT_EQ(VocabularyWordHistoryStore::identifier(word), expected) << word;
    }
}

TEST(VocabularyWordHistoryStoreTest, RemembersEachWordOnceAndStoresTheSortedSet)
{
    auto defaults = SettingsStore::inMemory();
    defaults->setValue(VocabularyWordHistoryStore::standardKey, 42); // not a list of strings: empty
    VocabularyWordHistoryStore history(defaults.get(), VocabularyWordHistoryStore::standardKey);
    // remember returns true only for a word that is new after folding, so "apple" after "Apple"
    // and "cafe" after "café" give false.
    EXPECT_TRUE(history.remember("b"));
    EXPECT_TRUE(history.remember("Apple"));
    EXPECT_FALSE(history.remember("apple"));
    EXPECT_TRUE(history.remember("café"));
    EXPECT_FALSE(history.remember("cafe"));
    // With an empty identifier there is nothing to record, so the word is turned down and contains
    // does not find it either.
    EXPECT_FALSE(history.remember("!?"));
    EXPECT_TRUE(history.contains("APPLE"));
    EXPECT_FALSE(history.contains("!?"));
    // The identifiers are stored, not the words as typed, and in sorted order although "b" was
    // remembered first.
    EXPECT_EQ(defaults->readStringList(VocabularyWordHistoryStore::standardKey).value,
        (std::vector<std::string>{"apple", "b", "cafe"}));

    // A later run reads what was stored.
    VocabularyWordHistoryStore later(defaults.get(), VocabularyWordHistoryStore::standardKey);
    EXPECT_FALSE(later.remember("B"));
}

// A stored history with an entry that is not a word keeps every word, and the stored value as it was
// is kept aside before the words that read replace it.
TEST(VocabularyWordHistoryStoreTest, AHistoryThatDoesNotReadWholeKeepsEveryWordAndItsValueAside)
{
    testing::TemporaryDirectory support;
    auto defaults = SettingsStore::inMemory();
    // The 7 between two good words stands for the entry that cannot be read; the words on either
    // side of it must both survive.
    const SettingsValue stored(SettingsArray{SettingsValue("apple"), SettingsValue(7), SettingsValue("cafe")});
    defaults->setValue(VocabularyWordHistoryStore::standardKey, stored);
    // The third argument is the directory under which the unreadable value is put aside, in a
    // folder named "Unreadable".
    VocabularyWordHistoryStore history(defaults.get(), VocabularyWordHistoryStore::standardKey, support.path());
    EXPECT_TRUE(history.contains("Apple"));
    EXPECT_TRUE(history.contains("café"));
    // The stored list is already cleaned here, before any call to remember, so reading the history
    // is enough to replace it.
    EXPECT_EQ(defaults->readStringList(VocabularyWordHistoryStore::standardKey).value,
        (std::vector<std::string>{"apple", "cafe"}));
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(support.file("Unreadable"))) {
        kept.push_back(entry.path().string());
    }
    // Exactly one file is expected, and the check below needs it to be there before it uses
    // kept[0].
    ASSERT_EQ(kept.size(), 1u);
    // The copy is a settings file with the same key and the whole original array, the 7 included,
    // so nothing of the old value is lost.
    EXPECT_EQ(parseSettingsFile(testing::readFile(kept[0])).value(),
        (SettingsDictionary{{VocabularyWordHistoryStore::standardKey, stored}}));

    // After the repair the history goes on as usual: a new word is added to those that were read.
    EXPECT_TRUE(history.remember("b"));
    EXPECT_EQ(defaults->readStringList(VocabularyWordHistoryStore::standardKey).value,
        (std::vector<std::string>{"apple", "b", "cafe"}));
}

} // namespace quillfen::vocabularystorestest
