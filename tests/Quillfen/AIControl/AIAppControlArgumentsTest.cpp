/*
 * Checks how tool-call arguments, held as a parsed JSON object, become typed values or exact
 * refusal texts, and how instrument names and hex text are judged. In the JSON tests a reader gets
 * a key and an object, and outcome flattens its result to a plain string that a table can compare.
 * Two refusals recur: one for a required key with nothing usable under it, and one opening with
 * "Invalid app action:" for a value that doesn't fit. The messages are compared in full, so
 * rewording one in the readers means changing it here too. No state passes from one test to
 * another.
 */
#include "AIControlTestSupport.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/Recorder/AudioRecorderTypes.h"
#include "Quillfen/SynthStudio/SynthInstrument.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace quillfen {
namespace argumentstest {

using aicontroltesting::object;

// Success drops the value, so "ok" says no more than that the reader accepted the input. Tests
// that care about the value unwrap the result themselves. It is a template because the readers
// return different types.
template <typename T> std::string outcome(const AIArgumentResult<T>& result)
{
    return result ? "ok" : result.error().errorDescription();
}

// Readers don't convert between JSON kinds: the string "3" is no integer, the string "true" is no
// boolean, and neither is a number. An explicit null counts as a value of the wrong kind, not as
// an absent key.
TEST(AIAppControlArguments, ReadersAcceptOnlyTheirKind)
{
    // The numbers sit at the edges of a signed 64-bit integer. 3.0 has no fraction and passes as
    // 3, while 3.5 doesn't. 1e19 is whole but exceeds the maximum of about 9.22e18, so it is
    // refused, and the negative value is exactly -2^63, the lowest that still fits.
    const AIJSONValue::Object args = object(R"({"count":3.0,"half":3.5,"text":"3","spaces":"   ","flag":true,
        "word":"true","nothing":null,"big":1e19,"negative":-9.2233720368547758e18,"list":[1]})");
    struct Case {
        std::string label;
        std::string result;
        std::string expected;
    };
    // The results are computed while the table is built, so the loop below merely compares
    // strings. A blank string under a required key is reported as missing, with the same text as
    // an absent key, because it is empty once trimmed.
    const std::vector<Case> cases{
        {"integer 3.0", outcome(optionalIntegerArgument("count", args)), "ok"},
        {"integer 3.5", outcome(optionalIntegerArgument("half", args)),
            "Invalid app action: 'half' must be an integer"},
        {"integer \"3\"", outcome(optionalIntegerArgument("text", args)),
            "Invalid app action: 'text' must be a finite number"},
        {"integer 1e19", outcome(optionalIntegerArgument("big", args)), "Invalid app action: 'big' must be an integer"},
        {"integer -2^63", outcome(requiredIntegerArgument("negative", args)), "ok"},
        {"integer absent", outcome(requiredIntegerArgument("absent", args)), "The app action requires 'absent'."},
        {"number null", outcome(optionalNumberArgument("nothing", args)),
            "Invalid app action: 'nothing' must be a finite number"},
        {"string blank required", outcome(requiredStringArgument("spaces", args)), "The app action requires 'spaces'."},
        {"string array", outcome(optionalStringArgument("list", args)), "Invalid app action: 'list' must be a string"},
        {"bool \"true\"", outcome(optionalBoolArgument("word", args)),
            "Invalid app action: 'word' must be true or false"},
        {"bool 1", outcome(optionalBoolArgument("count", args)), "Invalid app action: 'count' must be true or false"},
        {"array", outcome(optionalArrayArgument("list", args)), "ok"},
        {"array string", outcome(optionalArrayArgument("text", args)), "Invalid app action: 'text' must be an array"},
        {"uuid", outcome(requiredUUIDArgument("text", args)),
            "Invalid app action: 'text' must be a UUID returned by Zentrova"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.label;
    }
    // Two layers are unwrapped here: value() opens the result, and the star opens the optional
    // inside it, which would be empty for an absent key.
    EXPECT_EQ(*optionalIntegerArgument("count", args).value(), 3);
    // An optional string keeps "present but blank" apart from "absent": three spaces are trimmed
    // to an empty string, whereas the missing key in the next check gives no value at all.
    EXPECT_EQ(optionalStringArgument("spaces", args).value(), std::optional<std::string>(""));
    EXPECT_EQ(optionalStringArgument("absent", args).value(), std::nullopt);
    EXPECT_EQ(*optionalBoolArgument("flag", args).value(), true);
    // Surrounding spaces and lower case are accepted on input, and the id prints in upper case.
    // Code that compares ids as text has to allow for that change.
    const auto id = requiredUUIDArgument("id", object(R"({"id":" e621e1f8-c36c-495a-93fc-0c247a3e6e5f "})"));
    ASSERT_TRUE(id);
    EXPECT_EQ(id.value().toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(outcome(requiredUUIDArgument("id", object(R"({"id":"clip-1"})"))),
        "Invalid app action: 'id' must be a UUID returned by Zentrova");
}

// Names match whatever their case, spaces, hyphens, underscores or punctuation, and "Grand Piano
// 2" shows that a trailing number does no harm. The whole remaining name must match: "Cellos"
// finds nothing. A music symbol after "Piano" is ignored, but an accented letter counts as part of
// the name and spoils the match. A lone "2" or an empty name gives no instrument.
TEST(AIAppControlArguments, InstrumentNames)
{
    using I = SynthInstrument;
    const struct {
        const char* name;
        std::optional<I> instrument;
    } cases[]{
        {"concertPiano", I::concertPiano},
        {"Concert Grand", I::concertPiano},
        {"concert-grand", I::concertPiano},
        {"concertgrand", I::concertPiano},
        {"Grand Piano 2", I::concertPiano},
        {"E. Piano", I::electricPiano},
        {"electric piano", I::electricPiano},
        {"Strings", I::warmCello},
        {"Solar Strings", I::solarStrings},
        {"solar_strings", I::solarStrings},
        {"SOLARSTRINGS", I::solarStrings},
        {"horns!", I::brassEnsemble},
        {"Organ", I::tidalOrgan},
        {"classical guitar", I::nylonGuitar},
        {"Marimba", I::marimba},
        {"drumKit", std::nullopt},
        {"Cellos", std::nullopt},
        {"Piano \u266A", I::concertPiano},
        {"Cello\u00E9", std::nullopt},
        {"πιάνο", std::nullopt},
        {"2", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(synthInstrument(c.name), c.instrument) << c.name;
    }
}

// A note name is worth (octave + 1) * 12 plus its semitone. C4 is 5 * 12 + 0 = 60, A+4 is 60 + 9 =
// 69 and G9 is 120 + 7 = 127, the top of the range. G#9 would be 128 and Cb-1 would be -1, so both
// are refused.
TEST(AIAppControlArguments, MidiNotes)
{
    // Sharps and flats may be ASCII or the Unicode signs, and C# and Db meet at 61. The letter may
    // be lower case, but a flat needs a small b, so "BB4" is refused, as is a space inside the
    // name.
    const AIJSONValue::Object args = object(R"({"c4":"C4","lower":" c4 ","sharp":"C#4","flat":"Db4",
        "sharpSign":"C\u266F4","flatSign":"D\u266D4","lowest":"C-1","highest":"G9","octavePlus":"A+4",
        "bottom":"C-2","over":"G#9","under":"Cb-1","noOctave":"C","h":"H2","octaveFar":"C11","bigB":"BB4",
        "spaced":"C 4","n127":127,"n0":0,"whole":60.0,"n128":128,"neg":-1,"half":60.5,"yes":true,"nothing":null,
        "list":[60],"obj":{"note":60}})");
    // Begins with the closing quote because each expected text puts the key directly in front of
    // it.
    const std::string noteForm = "' must be a MIDI integer 0...127 or a note name such as C4";
    const struct {
        const char* key;
        std::string expected;
    } cases[]{
        {"c4", "60"},
        {"lower", "60"},
        {"sharp", "61"},
        {"flat", "61"},
        {"sharpSign", "61"},
        {"flatSign", "61"},
        {"lowest", "0"},
        {"highest", "127"},
        {"octavePlus", "69"},
        {"n127", "127"},
        {"n0", "0"},
        {"whole", "60"},
        {"bottom", "Invalid app action: 'bottom" + noteForm},
        {"over", "Invalid app action: 'over" + noteForm},
        {"under", "Invalid app action: 'under" + noteForm},
        {"noOctave", "Invalid app action: 'noOctave" + noteForm},
        {"h", "Invalid app action: 'h" + noteForm},
        {"octaveFar", "Invalid app action: 'octaveFar" + noteForm},
        {"bigB", "Invalid app action: 'bigB" + noteForm},
        {"spaced", "Invalid app action: 'spaced" + noteForm},
        {"yes", "Invalid app action: 'yes" + noteForm},
        {"nothing", "Invalid app action: 'nothing" + noteForm},
        {"list", "Invalid app action: 'list" + noteForm},
        {"obj", "Invalid app action: 'obj" + noteForm},
        {"n128", "Invalid app action: 'n128' must be between 0 and 127"},
        {"neg", "Invalid app action: 'neg' must be between 0 and 127"},
        {"half", "Invalid app action: 'half' must be an integer"},
        {"absent", "The app action requires 'absent'."},
    };
    // The refusal depends on the kind of input. A name outside the range gets the general note
    // message, a whole number such as 128 gets the range message, and 60.5 gets the integer
    // message.
    for (const auto& c : cases) {
        const auto note = midiNoteArgument(c.key, args);
        EXPECT_EQ(note ? std::to_string(note.value()) : note.error().errorDescription(), c.expected) << c.key;
    }
}

// An absent source means system audio, but a source that is present must be one of three exact
// words. An empty string is therefore refused instead of falling back to the default. Surrounding
// whitespace, including a newline, is trimmed; capitals are not forgiven.
TEST(AIAppControlArguments, RecordingSources)
{
    using S = AudioRecorderSource;
    const std::string refusal = "Invalid app action: source must be system-audio, audio-input, or audio-input-2";
    const struct {
        const char* arguments;
        std::optional<S> source;
        std::string refusal;
    } cases[]{
        {"{}", S::systemAudio, ""},
        {R"({"source":"system-audio"})", S::systemAudio, ""},
        {R"({"source":" audio-input "})", S::audioInput, ""},
        {R"({"source":"audio-input-2\n"})", S::secondAudioInput, ""},
        {R"({"source":"Audio-Input"})", std::nullopt, refusal},
        {R"({"source":""})", std::nullopt, refusal},
        {R"({"source":"microphone"})", std::nullopt, refusal},
        {R"({"source":2})", std::nullopt, "Invalid app action: 'source' must be a string"},
        {R"({"source":null})", std::nullopt, "Invalid app action: 'source' must be a string"},
    };
    for (const auto& c : cases) {
        const auto source = recordingSourceArgument(object(c.arguments));
        // A row with a source expects success with that value, and a row without one expects the
        // refusal text. The empty text in the successful rows is never compared.
        if (c.source) {
            EXPECT_TRUE(source && source.value() == *c.source) << c.arguments;
        } else {
            EXPECT_EQ(outcome(source), c.refusal) << c.arguments;
        }
    }
}

TEST(AIAppControlArguments, TimestampsNeedAnExplicitZone)
{
    const std::string refusal
        = "Invalid app action: 'at' must be an ISO-8601 timestamp with timezone, such as 2026-09-04T09:00:00+09:00";
    // The first, second and fourth rows name the same instant: 09:00 at +09:00 is midnight UTC,
    // and 18:30 on the day before at -05:30 plus five and a half hours is that midnight too. The
    // fraction .250 must survive as a quarter second. A time without an offset, a bare date, 30
    // February and hour 24 are all refused.
    const std::vector<std::pair<std::string, std::optional<double>>> cases{
        {"2026-09-04T09:00:00+09:00", 1788480000},
        {"2026-09-04T00:00:00Z", 1788480000},
        {" 2026-09-04T09:00:00.250+09:00 ", 1788480000.25},
        {"2026-09-03T18:30:00-05:30", 1788480000},
        {"2026-09-04T09:00:00", std::nullopt},
        {"2026-09-04", std::nullopt},
        {"2026-02-30T09:00:00Z", std::nullopt},
        {"2026-09-04T24:00:00Z", std::nullopt},
        {"tomorrow morning", std::nullopt},
    };
    for (const auto& [text, unix] : cases) {
        const auto read = optionalTimestampArgument("at", {{"at", AIJSONValue::string(text)}});
        if (unix) {
            ASSERT_TRUE(read) << text;
            EXPECT_DOUBLE_EQ(read.value()->unixTime(), *unix) << text;
        } else {
            EXPECT_EQ(outcome(read), refusal) << text;
        }
    }
    EXPECT_EQ(outcome(optionalTimestampArgument("at", {{"at", AIJSONValue::number(5)}})),
        "Invalid app action: 'at' must be a string");
}

// Month and day need two digits and the date must exist, so 29 February passes for 2024 and fails
// for 2025. The required and optional readers are both used, since they share the format rule.
TEST(AIAppControlArguments, DaysMustBeExactDayKeys)
{
    for (const char* text : {"2026-09-04", " 2026-09-04 ", "2024-02-29"}) {
        const auto day = requiredDayArgument("date", {{"date", AIJSONValue::string(text)}});
        ASSERT_TRUE(day) << text;
        // The reader returns an instant, not a calendar day, so the check converts it back in the
        // system's zone. Reading the hour in UTC would make the test depend on where it runs.
        const QDateTime local
            = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(day.value().unixTime()), QTimeZone::systemTimeZone());
        EXPECT_EQ(local.time().hour(), 12) << "noon of the day, in the system's zone";
    }
    for (const char* text : {"2026-9-4", "2026-09-4", "2026-02-30", "2026-13-01", "2025-02-29", "04/09/2026"}) {
        EXPECT_EQ(outcome(optionalDayArgument("date", {{"date", AIJSONValue::string(text)}})),
            "Invalid app action: 'date' must use YYYY-MM-DD")
            << text;
    }
    EXPECT_EQ(outcome(requiredDayArgument("date", {})), "The app action requires 'date'.");
}

TEST(AIAppControlArguments, RemindersMustLieAfterNowAndHexCheck)
{
    const Date now = Date::fromUnix(1788480000);
    // Having no reminder is acceptable. One that is set must be strictly later than now: one
    // second after passes, and the same instant fails.
    EXPECT_TRUE(requireFutureReminder(std::nullopt, now));
    EXPECT_TRUE(requireFutureReminder(now + 1, now));
    const auto equal = requireFutureReminder(now, now);
    ASSERT_FALSE(equal);
    EXPECT_EQ(equal.error().errorDescription(), "Invalid app action: reminder_at must be a future ISO-8601 timestamp");

    EXPECT_FALSE(containsNonHexDigit("0a0B9f"));
    // Empty text holds no offending character, so the answer is false. A caller that needs a
    // certain number of digits has to check the length itself.
    EXPECT_FALSE(containsNonHexDigit(""));
    EXPECT_TRUE(containsNonHexDigit("0a0G9f"));
    EXPECT_TRUE(containsNonHexDigit("0a 0B9"));
}

} // namespace argumentstest
} // namespace quillfen
