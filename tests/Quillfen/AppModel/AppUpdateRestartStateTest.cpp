/*
 * Checks that a restart record survives the trip to JSON and back without loss, and that bad input
 * or unwritable values give a typed error instead of a partial record. Most tests start from a
 * stored JSON fixture or from the smallest valid record, change one thing, and run it through the
 * encode and decode functions. The storage tests put the same record through save and load on an
 * in-memory SettingsStore, where encoding comes first, then the write, then the synchronize. Each
 * test builds its own state, so the tests can run in any order.
 */
#include "Quillfen/AppModel/AppUpdateRestartState.h"

#include "Quillfen/Foundation/SettingsStore.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillfen;
using namespace quillfen::testing;

namespace {

// Reads and parses the file anew on each call, so a test may damage its copy without affecting
// another. Malformed JSON in the fixture throws and fails the calling test.
nlohmann::json fullFixture()
{
    return nlohmann::json::parse(readFile(std::string(QUILLFEN_FIXTURES_DIR) + "/app-update-restart-state/full.json"));
}

// The result is dereferenced unchecked, so pass only literals that are well-formed UUIDs.
Uuid uuid(const char* text)
{
    return *Uuid::fromString(text);
}

// The expectation is not fatal: after a failed decode the caller goes on with a default record, so
// its later comparisons may fail too. The first failure, with the decoder's detail, is the one to
// read.
AppUpdateRestartState decodeOrFail(const nlohmann::json& json)
{
    auto decoded = decodeAppUpdateRestartStateJson(json);
    EXPECT_TRUE(decoded.ok()) << (decoded.ok() ? "" : decoded.error().detail);
    return decoded.ok() ? decoded.value() : AppUpdateRestartState{};
}

// A minimal record: every required member, no optional one.
AppUpdateRestartState minimalState()
{
    AppUpdateRestartState state;
    state.conversationID = uuid("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    return state;
}

} // namespace

TEST(AppUpdateRestartState, ReadsAStoredRecordWithEveryMember)
{
    const auto state = decodeOrFail(fullFixture());

    EXPECT_EQ(state.calculator.display, "12.5");
    EXPECT_EQ(state.calculator.accumulator, 10.0);
    EXPECT_EQ(state.calculator.pendingOperation, CalculatorOperation::add);
    EXPECT_FALSE(state.calculator.replacesDisplay);
    EXPECT_EQ(state.chatDraft, "Plan the wind map — tomorrow");
    EXPECT_EQ(state.conversationID, uuid("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));

    // Fatal, because the lines below index into the vector.
    ASSERT_EQ(state.audioEditor.clips.size(), 2u);
    const auto& clip = state.audioEditor.clips[0];
    EXPECT_EQ(clip.sourceURL, "file:///home/someone/Music/take%201.wav");
    // These peaks are exact in binary, so comparing floats with == is sound here.
    EXPECT_EQ(clip.waveformPeaks, (std::vector<float>{0, 0.5f, 0.25f, 1}));
    EXPECT_EQ(clip.selection, (AudioClipSelection{1.5, 9}));
    EXPECT_EQ(clip.gain, 0.8f);
    EXPECT_EQ(clip.trackIndex, 2);
    // The first clip has a track index and the second has none, so one fixture covers both forms
    // of the optional member.
    EXPECT_FALSE(state.audioEditor.clips[1].trackIndex);
    EXPECT_EQ(state.audioEditor.trackCount, 3);

    EXPECT_FALSE(state.videoEditor.selectedClipID);
    EXPECT_EQ(state.videoEditor.selectedTextClipID, uuid("A1B2C3D4-E5F6-4711-8899-AABBCCDDEEFF"));
    ASSERT_TRUE(state.firstDeck);
    EXPECT_EQ(state.firstDeck->playbackRate, 1.04);
    EXPECT_FALSE(state.secondDeck);
    EXPECT_TRUE(state.decksAreSwapped);
    EXPECT_EQ(state.crossfader, -0.35);

    ASSERT_EQ(state.podcasts.episodes.size(), 2u);
    // Dates count seconds from a reference instant. 86400 is one day after it and -86400 one day
    // before, so negative values must survive as well.
    EXPECT_EQ(state.podcasts.episodes[0].publishedAt, Date::fromReference(86400));
    EXPECT_EQ(state.podcasts.episodes[1].publishedAt, Date::fromReference(-86400));
    EXPECT_FALSE(state.podcasts.episodes[1].duration);
    // Compares the whole episode and not just an identifier: the record holds the current episode
    // as a full value beside the list.
    EXPECT_EQ(state.podcasts.currentEpisode, state.podcasts.episodes[0]);

    EXPECT_EQ(state.astronomy.referenceDate, Date::fromReference(787190400));
    EXPECT_EQ(state.astronomy.speed, "year");
    EXPECT_EQ(state.expandedModule, DesktopModule::videoEditor);
    EXPECT_EQ(state.fullDesktopModule, DesktopModule::moon);
    EXPECT_TRUE(state.expandedDJ);
    ASSERT_TRUE(state.session);
    // Start and end lie 7200 seconds apart, a two-hour session. The half second shows that
    // fractions are not rounded away.
    EXPECT_EQ(state.session->startedAt, Date::fromReference(787190000.5));
    EXPECT_EQ(state.session->endsAt, Date::fromReference(787197200.5));
    EXPECT_EQ(state.timeZoneConverterAnchor, Date::fromReference(787190400.25));
    EXPECT_EQ(state.timeZoneConverterOffset, 90);
}

TEST(AppUpdateRestartState, WritesTheSameMembersItReadsAndRoundTripsExactly)
{
    const auto fixture = fullFixture();
    const auto state = decodeOrFail(fixture);
    const auto text = encodeAppUpdateRestartState(state);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value().find('\n'), std::string::npos); // compact
    // Compares parsed values, not text, so member order and spellings such as 1 against 1.0 do not
    // matter. A member that is dropped, added or renamed does.
    EXPECT_EQ(nlohmann::json::parse(text.value()), fixture);

    const auto again = decodeAppUpdateRestartState(text.value());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), state);
}

TEST(AppUpdateRestartState, AbsentOptionalsAreLeftOutAndReadBackAbsent)
{
    const auto state = minimalState();
    const auto json = nlohmann::json::parse(encodeAppUpdateRestartState(state).value());
    for (const char* key :
        {"firstDeck", "secondDeck", "expandedModule", "fullDesktopModule", "session", "timeZoneConverterAnchor"}) {
        EXPECT_FALSE(json.contains(key)) << key;
    }
    EXPECT_FALSE(json["calculator"].contains("accumulator"));
    EXPECT_FALSE(json["calculator"].contains("pendingOperation"));
    EXPECT_FALSE(json["videoEditor"].contains("selectedClipID"));
    EXPECT_FALSE(json["podcasts"].contains("currentEpisode"));
    // Pins the number of top-level members in a minimal record. A new required member, or an
    // optional one written although it is absent, changes the count.
    EXPECT_EQ(json.size(), 15u);
    EXPECT_EQ(decodeOrFail(json), state);

    // Null where an optional member may stand reads as absent; unknown members are ignored.
    auto withNulls = json;
    withNulls["firstDeck"] = nullptr;
    withNulls["session"] = nullptr;
    withNulls["videoEditor"]["selectedClipID"] = nullptr;
    withNulls["somethingNewer"] = {{"a", 1}};
    EXPECT_EQ(decodeOrFail(withNulls), state);
}

TEST(AppUpdateRestartState, AnOpenEndedSessionAndDatesKeepTheirInstants)
{
    auto state = minimalState();
    // Starts half a second before the reference instant and has no end. The two flags differ, so
    // swapping them would show in the comparison below.
    state.session = Session(Date::fromReference(-0.5), Session::Duration::indefinitely(), false, true);
    state.timeZoneConverterAnchor = Date::fromUnix(1'700'000'000.125);
    const auto json = nlohmann::json::parse(encodeAppUpdateRestartState(state).value());
    // The whole object is compared, which proves that an open-ended session is marked by leaving
    // its end out, not by a null or a special number.
    EXPECT_EQ(json["session"],
        (nlohmann::json{{"startedAt", -0.5}, {"closedLidEnabled", false}, {"allowsDisplaySleep", true}}));
    // Anchors are written relative to the reference instant, 978307200 seconds after the Unix
    // epoch: 1700000000.125 becomes 721692800.125. An eighth is exact in binary, so equality
    // holds.
    EXPECT_EQ(json["timeZoneConverterAnchor"].get<double>(), 1'700'000'000.125 - 978'307'200);
    EXPECT_EQ(decodeOrFail(json), state);
}

TEST(AppUpdateRestartState, SinglePrecisionValuesAreWrittenInTheirShortestForm)
{
    auto state = minimalState();
    AudioTimelineClip clip;
    clip.id = uuid("0B7C2E7A-64A4-4E0F-9C67-3E2B0C8E9A11");
    clip.sourceURL = "file:///a.wav";
    // Widened to double, 0.1f would print as 0.10000000149011612. The encoder has to pick the
    // shortest digits that still give back the same float.
    clip.gain = 0.1f;
    clip.waveformPeaks = {0.3f, 1.0f / 3.0f};
    state.audioEditor.clips.push_back(clip);
    const auto text = encodeAppUpdateRestartState(state).value();
    // The trailing comma is part of the check: without it, 0.10000000149011612 would match too.
    // The closing bracket in the next search does the same for 0.33333334.
    EXPECT_NE(text.find("\"gain\":0.1,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"waveformPeaks\":[0.3,0.33333334]"), std::string::npos) << text;
    const auto decoded = decodeAppUpdateRestartState(text);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().audioEditor.clips.at(0), clip);
}

TEST(AppUpdateRestartState, AnyBadMemberFailsTheWholeRecord)
{
    using Kind = AppUpdateRestartStateError::Kind;
    struct Case {
        const char* name;
        // Changes a fresh copy of the full fixture in place. Erasing a key that is not there does
        // nothing, so the fixture must contain each member that a case erases.
        std::function<void(nlohmann::json&)> damage;
        Kind kind;
        // A fragment to find in the error's detail, not the whole text. Details name the path from
        // the outside in, as in "audioEditor: clips: Index 1: ...".
        const char* detail;
    };
    // A missing or null required member is valueMissing; a value of the wrong type, range or form
    // is dataCorrupted. For example, 1e39 is a valid double but exceeds the largest float, about
    // 3.4e38, so the gain is refused rather than turned into infinity.
    const Case cases[] = {
        {"required member missing", [](auto& j) { j.erase("timeZoneConverterOffset"); }, Kind::valueMissing,
            "No value associated with key \"timeZoneConverterOffset\"."},
        {"required member null", [](auto& j) { j["crossfader"] = nullptr; }, Kind::valueMissing, "crossfader"},
        {"wrong type", [](auto& j) { j["expandedDJ"] = "yes"; }, Kind::dataCorrupted, "expandedDJ"},
        {"podcasts missing", [](auto& j) { j.erase("podcasts"); }, Kind::valueMissing, "podcasts"},
        {"clip without isAnalyzing", [](auto& j) { j["audioEditor"]["clips"][1].erase("isAnalyzing"); },
            Kind::valueMissing, "audioEditor: clips: Index 1: No value associated with key \"isAnalyzing\"."},
        {"clip without waveformPeaks", [](auto& j) { j["audioEditor"]["clips"][0].erase("waveformPeaks"); },
            Kind::valueMissing, "waveformPeaks"},
        {"fractional track index", [](auto& j) { j["audioEditor"]["clips"][0]["trackIndex"] = 1.5; },
            Kind::dataCorrupted, "trackIndex"},
        {"gain beyond single precision", [](auto& j) { j["audioEditor"]["clips"][0]["gain"] = 1e39; },
            Kind::dataCorrupted, "does not fit in Float"},
        {"video id not a UUID", [](auto& j) { j["videoEditor"]["selectedClipID"] = "not-a-uuid"; }, Kind::dataCorrupted,
            "Attempted to decode UUID from invalid UUID string."},
        {"deck without wasPlaying", [](auto& j) { j["firstDeck"].erase("wasPlaying"); }, Kind::valueMissing,
            "firstDeck"},
        {"deck URL not a URL", [](auto& j) { j["firstDeck"]["sourceURL"] = ""; }, Kind::dataCorrupted,
            "Invalid URL string."},
        {"episode URL not a URL", [](auto& j) { j["podcasts"]["episodes"][0]["audioURL"] = "http://a b"; },
            Kind::dataCorrupted, "Invalid URL string."},
        {"astronomy without tilt", [](auto& j) { j["astronomy"].erase("tilt"); }, Kind::valueMissing, "tilt"},
        {"unknown module", [](auto& j) { j["expandedModule"] = "fax"; }, Kind::dataCorrupted, "fax"},
        {"unknown calculator operation", [](auto& j) { j["calculator"]["pendingOperation"] = "modulo"; },
            Kind::dataCorrupted, "modulo"},
        {"session without startedAt", [](auto& j) { j["session"].erase("startedAt"); }, Kind::valueMissing, "session"},
        {"not an object", [](auto& j) { j = nlohmann::json::array(); }, Kind::dataCorrupted, "Dictionary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto json = fullFixture();
        c.damage(json);
        const auto decoded = decodeAppUpdateRestartStateJson(json);
        // Fatal, since a successful result has no error to inspect below.
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error().kind, c.kind);
        EXPECT_NE(decoded.error().detail.find(c.detail), std::string::npos) << decoded.error().detail;
    }
}

TEST(AppUpdateRestartState, ErrorsCarryThePlatformsDescriptions)
{
    // The text stops after a colon, so parsing fails before any member is looked at.
    const auto notJson = decodeAppUpdateRestartState("{\"calculator\":");
    ASSERT_FALSE(notJson.ok());
    EXPECT_EQ(notJson.error().detail, "The given data was not valid JSON.");
    EXPECT_EQ(
        notJson.error().localizedDescription(), "The data couldn’t be read because it isn’t in the correct format.");

    auto json = fullFixture();
    json.erase("timeZoneConverterOffset");
    EXPECT_EQ(decodeAppUpdateRestartStateJson(json).error().localizedDescription(),
        "The data couldn’t be read because it is missing.");
}

TEST(AppUpdateRestartState, NumbersThatAreNotFiniteCannotBeWritten)
{
    // JSON has no notation for these values, and the JSON library would write them as null. A
    // required member that is null cannot be read back, so the encoder has to refuse the record.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (const double value : bad) {
        auto state = minimalState();
        state.podcasts.duration = value;
        const auto encoded = encodeAppUpdateRestartState(state);
        ASSERT_FALSE(encoded.ok());
        EXPECT_EQ(encoded.error().kind, AppUpdateRestartStateError::Kind::invalidValue);
        // Encoding errors name the member by a dotted path, unlike the colon-separated path of
        // decoding errors.
        EXPECT_NE(encoded.error().detail.find("podcasts.duration"), std::string::npos);
        EXPECT_EQ(encoded.error().localizedDescription(),
            "The data couldn’t be written because it isn’t in the correct format.");
    }
    auto state = minimalState();
    AudioTimelineClip clip;
    clip.sourceURL = "file:///a.wav";
    // Values nested in a clip's float array are checked as well, not only plain members.
    clip.waveformPeaks = {std::numeric_limits<float>::infinity()};
    state.audioEditor.clips.push_back(clip);
    EXPECT_FALSE(encodeAppUpdateRestartState(state).ok());
}

TEST(AppUpdateRestartState, ADraftWithBytesThatAreNotUtf8IsStillWritten)
{
    auto state = minimalState();
    // Neither byte is valid UTF-8 here: 0xE9 opens a three-byte sequence but a space follows, and
    // 0xFF never occurs in UTF-8. Each comes back as one U+FFFD, so the rest of the record is kept
    // at the cost of those bytes.
    state.chatDraft = "caf\xe9 \xff";
    const auto encoded = encodeAppUpdateRestartState(state);
    ASSERT_TRUE(encoded.ok());
    const auto decoded = decodeAppUpdateRestartState(encoded.value());
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().chatDraft, "caf\uFFFD \uFFFD");
}

TEST(AppUpdateRestartState, UuidsAreWrittenInUpperCaseAndReadInEitherCase)
{
    auto json = fullFixture();
    json["conversationID"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    const auto state = decodeOrFail(json);
    const auto written = nlohmann::json::parse(encodeAppUpdateRestartState(state).value());
    EXPECT_EQ(written["conversationID"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST(AppUpdateRestartStateStorage, SavesUnderItsKeyAndLoadsWithoutRemoving)
{
    auto defaults = SettingsStore::inMemory();
    // An empty store is a success without a value, which callers can tell apart from a decoding
    // error.
    auto none = AppUpdateRestartState::load(*defaults);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value());

    const auto state = decodeOrFail(fullFixture());
    ASSERT_TRUE(state.save(*defaults).ok());
    // One save synchronizes exactly once, and the load before it did not synchronize at all.
    EXPECT_EQ(defaults->synchronizeCount(), 1);
    const auto stored = defaults->readData("appUpdateRestartState.v1");
    ASSERT_TRUE(stored.found());
    EXPECT_EQ(nlohmann::json::parse(settingsDataString(*stored.value)), fullFixture());

    // The second pass would find nothing if loading consumed the record.
    for (int i = 0; i < 2; ++i) {
        const auto loaded = AppUpdateRestartState::load(*defaults);
        ASSERT_TRUE(loaded.ok());
        ASSERT_TRUE(loaded.value());
        EXPECT_EQ(*loaded.value(), state);
    }
    EXPECT_FALSE(defaults->hasStoredValue("appUpdateRestartState.recovery.v1"));
}

TEST(AppUpdateRestartStateStorage, FailuresLeaveWhatIsStored)
{
    auto defaults = SettingsStore::inMemory();
    // Not data: nothing to load.
    defaults->setValue("appUpdateRestartState.v1", SettingsValue(std::string("{}")));
    auto loaded = AppUpdateRestartState::load(*defaults);
    ASSERT_TRUE(loaded.ok());
    EXPECT_FALSE(loaded.value());

    // Damaged data: the decoding error, and the data stays for the next launch.
    auto json = fullFixture();
    json.erase("timeZoneConverterOffset");
    defaults->setValue("appUpdateRestartState.v1", SettingsValue(settingsData(json.dump())));
    loaded = AppUpdateRestartState::load(*defaults);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().localizedDescription(), "The data couldn’t be read because it is missing.");
    EXPECT_TRUE(defaults->readData("appUpdateRestartState.v1").found());

    // A record that cannot be encoded stores nothing.
    auto state = minimalState();
    state.crossfader = std::numeric_limits<double>::infinity();
    EXPECT_EQ(state.save(*defaults).error().kind, AppUpdateRestartStateError::Kind::invalidValue);
    // Still the damaged text from above, byte for byte: encoding fails before the store is
    // touched.
    EXPECT_EQ(settingsDataString(*defaults->readData("appUpdateRestartState.v1").value), json.dump());

    // Settings that cannot be saved: the failure is reported, the data was handed over all the same.
    defaults->setSynchronizeResult(false);
    const auto saved = minimalState().save(*defaults);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().kind, AppUpdateRestartStateError::Kind::synchronizeFailed);
    EXPECT_EQ(saved.error().localizedDescription(), "The file couldn’t be saved.");
    // The new record has replaced the damaged one although the save reported failure. The
    // comparison with a second minimal record relies on default members being the same each time.
    EXPECT_EQ(AppUpdateRestartState::load(*defaults).value(), minimalState());
}
