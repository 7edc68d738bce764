/*
 * Pins how tall dashboard cards and columns are estimated to be. A table gives each card a base
 * height from the module state, a font scale enlarges it, and a column adds its fixed chrome, the
 * notepad and the gaps between cards, cut to the room on the screen. Notes are measured with real
 * font metrics, while vocabulary and weather can replace their table height with a reported one.
 * The tests follow that path from single cards to whole columns, changing a shared state object
 * step by step, so the order of assignments within a test matters.
 */
#include "GuiApplicationForTests.h"

#include "Quillfen/Dashboard/DashboardHeightEstimates.h"

#include <QFontMetricsF>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace quillfen {
namespace {

using M = DesktopModule;
using S = DesktopSide;

// The state member is created anew for each test and starts with its defaults; assertions that
// don't set a field, such as the clock's 164, rest on those defaults.
class DashboardHeightEstimates : public ::testing::Test {
protected:
    // Qt's font classes need a GUI application object, so it has to exist before any metrics are
    // asked for.
    void SetUp() override { testing::guiApplication(); }

    // One line of the measurement font, as the estimates see it.
    static double lineHeight(double scale)
    {
        // Works out the expected line height from the font itself, so the tests don't depend on
        // which font a machine has. A negative leading counts as zero rather than pulling the
        // lines together.
        const QFontMetricsF metrics(dashboardMeasurementFont(scale));
        return metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading());
    }

    // Modules of the right column get no entry in moduleSides: a visible module without one
    // belongs to the right. Left modules need both the visibility and the side entry.
    static DesktopLayoutPreset layout(std::initializer_list<M> right, std::initializer_list<M> left = {})
    {
        DesktopLayoutPreset preset;
        for (const M module : right) {
            preset.visibleModules.insert(module);
        }
        for (const M module : left) {
            preset.visibleModules.insert(module);
            preset.moduleSides[module] = S::left;
        }
        return preset;
    }

    DashboardEstimateState state;
};

TEST_F(DashboardHeightEstimates, CardTableFollowsTheModuleState)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing;
        // each one changes just the fields its case is about.
        void (*set)(DashboardEstimateState&);
        M module;
        double height;
    };
    // Some lists have a floor and a ceiling. Earthquakes give 126 for 0 to 2 entries and 222 for
    // 5, a step of 32, and stop at 318; to-dos give 94 for 0 or 1 and 150 for 3, a step of 28, and
    // stop at 234. The converter changes nothing with a single zone, but opened with two zones it
    // turns 126 into 174. A measured vocabulary height leaves the table's 272 alone.
    const Case cases[] = {
        {"analog, no zone", [](DashboardEstimateState& s) { s.clockTimeZoneCount = 0; }, M::clock, 164},
        {"analog, one zone, converter on",
            [](DashboardEstimateState& s) {
                s.clockTimeZoneCount = 1;
                s.showsTimeZoneConverter = true;
            },
            M::clock, 164},
        {"analog, two zones", [](DashboardEstimateState& s) { s.clockTimeZoneCount = 2; }, M::clock, 126},
        {"analog, five zones", [](DashboardEstimateState& s) { s.clockTimeZoneCount = 5; }, M::clock, 88},
        {"digital, one zone",
            [](DashboardEstimateState& s) {
                s.clockIsAnalog = false;
                s.clockTimeZoneCount = 1;
            },
            M::clock, 72},
        {"digital, three zones",
            [](DashboardEstimateState& s) {
                s.clockIsAnalog = false;
                s.clockTimeZoneCount = 3;
            },
            M::clock, 120},
        {"digital, five zones, converter closed",
            [](DashboardEstimateState& s) {
                s.clockIsAnalog = false;
                s.clockTimeZoneCount = 5;
                s.showsTimeZoneConverter = true;
            },
            M::clock, 180},
        {"analog, two zones, converter open",
            [](DashboardEstimateState& s) {
                s.clockTimeZoneCount = 2;
                s.showsTimeZoneConverter = true;
                s.isTimeZoneConverterActive = true;
            },
            M::clock, 174},
        {"metrics", [](DashboardEstimateState&) {}, M::systemMetrics, 72},
        {"metrics in a session with two readouts",
            [](DashboardEstimateState& s) {
                s.isSessionActive = true;
                s.enabledResourceReadoutCount = 2;
            },
            M::systemMetrics, 172},
        {"metrics with too many readouts", [](DashboardEstimateState& s) { s.enabledResourceReadoutCount = 9; },
            M::systemMetrics, 144},
        {"visualizer", [](DashboardEstimateState&) {}, M::audioVisualizer, 112},
        {"detached visualizer playing",
            [](DashboardEstimateState& s) {
                s.audioVisualizerIsDetached = true;
                s.nowPlayingHasItem = true;
            },
            M::audioVisualizer, 91},
        {"recorder as reported", [](DashboardEstimateState& s) { s.audioRecorderCardHeight = 314; }, M::audioRecorder,
            314},
        {"media editor as reported", [](DashboardEstimateState& s) { s.videoEditorCardHeight = 174; }, M::videoEditor,
            174},
        {"earthquakes 0", [](DashboardEstimateState& s) { s.earthquakeDisplayCount = 0; }, M::earthquakes, 126},
        {"earthquakes 1", [](DashboardEstimateState& s) { s.earthquakeDisplayCount = 1; }, M::earthquakes, 126},
        {"earthquakes 2", [](DashboardEstimateState& s) { s.earthquakeDisplayCount = 2; }, M::earthquakes, 126},
        {"earthquakes 5", [](DashboardEstimateState& s) { s.earthquakeDisplayCount = 5; }, M::earthquakes, 222},
        {"earthquakes 20", [](DashboardEstimateState& s) { s.earthquakeDisplayCount = 20; }, M::earthquakes, 318},
        {"to-dos 0", [](DashboardEstimateState& s) { s.todoItemCount = 0; }, M::todoList, 94},
        {"to-dos 1", [](DashboardEstimateState& s) { s.todoItemCount = 1; }, M::todoList, 94},
        {"to-dos 3", [](DashboardEstimateState& s) { s.todoItemCount = 3; }, M::todoList, 150},
        {"to-dos 6", [](DashboardEstimateState& s) { s.todoItemCount = 6; }, M::todoList, 234},
        {"to-dos 40", [](DashboardEstimateState& s) { s.todoItemCount = 40; }, M::todoList, 234},
        {"detached chat", [](DashboardEstimateState& s) { s.aiChatIsDetached = true; }, M::aiChat, 252},
        {"vocabulary measured", [](DashboardEstimateState& s) { s.vocabularyStudyDashboardHeight = 300; },
            M::vocabularyStudy, 272},
        {"documents", [](DashboardEstimateState&) {}, M::documents, 660},
        {"weather", [](DashboardEstimateState&) {}, M::weather, 326},
    };
    for (const Case& c : cases) {
        // A new state for each case, instead of the fixture's, keeps one case's settings out of
        // the next.
        DashboardEstimateState s;
        c.set(s);
        EXPECT_EQ(baseCardHeight(s, c.module), c.height) << c.what;
    }
}

TEST_F(DashboardHeightEstimates, ScalesAreTheTwoTables)
{
    // Both arrays follow the order of allAppFontSizes, from small to extra large. They differ in
    // the first entry alone: small text shrinks to 0.88, but card estimates stay at 1.0.
    const double estimate[] = {1.0, 1.0, 1.18, 1.36};
    const double text[] = {0.88, 1.0, 1.18, 1.36};
    for (std::size_t index = 0; index < allAppFontSizes.size(); ++index) {
        EXPECT_EQ(estimateScale(allAppFontSizes[index]), estimate[index]);
        EXPECT_EQ(textScale(allAppFontSizes[index]), text[index]);
    }
}

TEST_F(DashboardHeightEstimates, NoteHeightsComeFromTheFontMetrics)
{
    for (const double scale : {0.88, 1.0, 1.36}) {
        SCOPED_TRACE(scale);
        const double line = lineHeight(scale);
        ASSERT_GT(line, 0);
        // A stack is 12 points of padding, scaled, plus whole lines. Each line is rounded up
        // before multiplying, so the fractions don't add up over fifteen lines.
        EXPECT_EQ(measuredLineStackHeight(15, scale), 12 * scale + std::ceil(line) * 15);
        // Zero lines count as one, which leaves an empty stack room for a line of text.
        EXPECT_EQ(measuredLineStackHeight(0, scale), 12 * scale + std::ceil(line));

        // A note has a minimum height of 34 points, scaled; a single line takes whichever is
        // larger, that minimum or its padding plus the line.
        const double oneLine = std::max(34 * scale, 12 * scale + std::ceil(line));
        EXPECT_DOUBLE_EQ(measuredNoteHeight("", scale), oneLine);
        EXPECT_DOUBLE_EQ(measuredNoteHeight("milk", scale), oneLine);
        // A final line break counts its empty line; explicit lines add up.
        EXPECT_DOUBLE_EQ(measuredNoteHeight("milk\n", scale), std::max(34 * scale, 12 * scale + 2 * std::ceil(line)));
        // Four lines are expected to stand above the 34-point minimum, so no maximum is taken
        // here.
        EXPECT_DOUBLE_EQ(measuredNoteHeight("a\nb\nc\nd", scale), 12 * scale + 4 * std::ceil(line));
        // Fifteen lines of note stand exactly as tall as the fifteen-line stack.
        EXPECT_DOUBLE_EQ(
            measuredNoteHeight(QString("line\n").repeated(14) + "line", scale), measuredLineStackHeight(15, scale));
    }
}

TEST_F(DashboardHeightEstimates, LongTextWrapsAtTheCardWidth)
{
    const double oneLine = measuredNoteHeight("x", 1.0);
    // One text can wrap at its spaces; the other is a single run of 400 letters and must be broken
    // inside the word, or it would be measured as one line. Where the breaks fall depends on the
    // font, so the checks compare heights and name no figure.
    const QString words = QString("buy bread and milk ").repeated(20);
    const QString unbroken = QString("x").repeated(400);
    EXPECT_GT(measuredNoteHeight(words, 1.0), oneLine);
    EXPECT_GT(measuredNoteHeight(unbroken, 1.0), oneLine);
    // Larger text wraps sooner and stands taller.
    EXPECT_GT(measuredNoteHeight(words, 1.36), measuredNoteHeight(words, 1.0));
}

// The card is 23 points, scaled, plus the note's height, with the note limited to a fifteen-line
// stack.
TEST_F(DashboardHeightEstimates, NotepadGrowsWithItsTextUpToFifteenLines)
{
    for (const AppFontSize size : allAppFontSizes) {
        state.appFontSize = size;
        const double s = textScale(size);
        const double cap = measuredLineStackHeight(15, s);

        state.desktopNote = "";
        // An empty note is measured as a single space, so the card keeps the height of one line.
        EXPECT_DOUBLE_EQ(estimatedNotepadCardHeight(state), 23 * s + std::min(cap, measuredNoteHeight(" ", s)));

        QStringList lines;
        // Forty numbered lines are well past fifteen, so the cap decides the height at each font
        // size.
        for (int index = 0; index < 40; ++index) {
            lines << QString::number(index);
        }
        state.desktopNote = lines.join('\n');
        EXPECT_DOUBLE_EQ(estimatedNotepadCardHeight(state), 23 * s + cap);
    }
    // Only the notepad shrinks at the small size.
    state.desktopNote = "note";
    state.appFontSize = AppFontSize::small;
    const double small = estimatedNotepadCardHeight(state);
    state.appFontSize = AppFontSize::standard;
    EXPECT_LT(small, estimatedNotepadCardHeight(state));
}

// A note is measured and shown by its lead, whatever its length: the first sixteen lines (one beyond
// the card), at most a bounded number of bytes cut before a character, so that a long note costs what
// a short one does and still stands as tall as the card.
TEST_F(DashboardHeightEstimates, ALongNoteIsMeasuredByTheLinesTheCardCanShow)
{
    EXPECT_EQ(noteLead(std::string("a\n").append(std::string(100, 'b'))), "a\n" + QString(100, 'b'));
    // Sixteen breaks are kept out of forty, which makes seventeen lines counting the empty one at
    // the end. The next check passes a limit of 3 and keeps 4 breaks: the lead goes one beyond the
    // lines asked for, so a note that overflows still measures as overflowing.
    EXPECT_EQ(noteLead(std::string(40, '\n')), QString(16, '\n')) << "cut after the sixteenth line break";
    EXPECT_EQ(noteLead(std::string(40, '\n'), 3), QString(4, '\n'));

    const std::size_t size = 4 * 1024 * 1024;
    struct Case {
        const char* name;
        std::string unit;
    };
    // The first text has enough line breaks for the line limit to end its lead; the others have
    // none, so the byte limit ends theirs. Characters of two, three and four bytes are there
    // because a cut at a fixed byte count could fall inside one.
    for (const Case& note : {Case{"short lines", "milk\n"}, Case{"one paragraph of words", "milk and bread "},
             Case{"one word", "x"}, Case{"two-byte letters", "\u00e9"}, Case{"four-byte letters", "\U0001D11E"},
             Case{"three bytes after one", "a\u20ac"}}) {
        SCOPED_TRACE(note.name);
        std::string text;
        while (text.size() < size) {
            text += note.unit;
        }
        const QString lead = noteLead(text);
        ASSERT_FALSE(lead.isEmpty());
        // Measured in UTF-8 bytes, not in QString's UTF-16 units, since the limit is a number of
        // bytes.
        EXPECT_LE(static_cast<std::size_t>(lead.toUtf8().size()), noteLeadBytes);
        EXPECT_FALSE(lead.contains(QChar::ReplacementCharacter)) << "cut before a character";
        // Converts just the first part of the four-megabyte text. This cut may split a character
        // at its own end, but the lead is at most half as long, so the comparison never gets
        // there.
        EXPECT_TRUE(QString::fromStdString(text.substr(0, 2 * noteLeadBytes)).startsWith(lead));
        for (const double scale : {1.0, 1.36}) {
            // The lead has to be taller than fifteen lines; otherwise cutting the text would make
            // the card shorter than the full note does.
            EXPECT_GT(measuredNoteHeight(lead, scale), measuredLineStackHeight(15, scale));
            // The whole text as it is, measured no further than its lead.
            EXPECT_EQ(measuredNoteHeight(QString::fromStdString(text), scale), measuredNoteHeight(lead, scale));
        }
        state.desktopNote = lead;
        // The font size is the standard one here, so the 23 points and the stack are at scale 1.
        EXPECT_DOUBLE_EQ(estimatedNotepadCardHeight(state), 23 + measuredLineStackHeight(15, 1));
    }
}

TEST_F(DashboardHeightEstimates, SmallTextKeepsTheStandardCardEstimates)
{
    // With default state the five cards are 164, 326, 252, 94 and 660 high, to which the column
    // adds 48 of chrome.
    const DesktopLayoutPreset all = layout({M::clock, M::weather, M::calculator, M::todoList, M::documents});
    state.appFontSize = AppFontSize::small;
    const ColumnEstimate small = estimatedColumnHeight(state, S::right, all);
    state.appFontSize = AppFontSize::standard;
    EXPECT_EQ(small, estimatedColumnHeight(state, S::right, all));
    EXPECT_EQ(small, (ColumnEstimate{5, 48 + 164 + 326 + 252 + 94 + 660}));

    state.appFontSize = AppFontSize::large;
    // The scale applies to the cards and not to the chrome: 48 + 1.18 * 1496. Gaps between cards
    // are not part of this estimate.
    EXPECT_DOUBLE_EQ(estimatedColumnHeight(state, S::right, all).height, 48 + 1.18 * (164 + 326 + 252 + 94 + 660));
}

TEST_F(DashboardHeightEstimates, ColumnChromeUpdateHeaderAndArranging)
{
    struct Case {
        const char* what;
        DesktopLayoutPreset layout;
        bool update;
        bool arranging;
        bool chatDetached;
        ColumnEstimate left;
        ColumnEstimate right;
    };
    // An update header adds 44 to one column, and arranging adds 44 to both, as in 48 + 44 = 92
    // for an empty one. A detached chat is neither counted as a card nor given height. The notepad
    // gives 0 cards too, because preferredColumnHeight adds it separately.
    const Case cases[] = {
        {"nothing shown", layout({}), false, false, false, {0, 48}, {0, 48}},
        {"nothing shown, update: header column is left", layout({}), true, false, false, {0, 92}, {0, 48}},
        {"all right, update", layout({M::temperature}), true, false, false, {0, 48}, {1, 48 + 44 + 125}},
        {"one left moves the header", layout({M::temperature}, {M::moon}), true, false, false, {1, 48 + 44 + 146},
            {1, 48 + 125}},
        {"arranging adds to both", layout({M::temperature}), false, true, false, {0, 92}, {1, 92 + 125}},
        {"detached chat adds nothing and keeps the header away", layout({M::temperature}, {M::aiChat}), true, false,
            true, {0, 48}, {1, 48 + 44 + 125}},
        {"attached chat counts", layout({M::temperature}, {M::aiChat}), true, false, false, {1, 48 + 44 + 252},
            {1, 48 + 125}},
        {"notepad is left to the caller", layout({M::notepad}), false, false, false, {0, 48}, {0, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three flags are set again in each pass, so nothing carries over from the case
        // before.
        state.updateAvailable = c.update;
        state.isReorderingDesktopModules = c.arranging;
        state.aiChatIsDetached = c.chatDetached;
        EXPECT_EQ(estimatedColumnHeight(state, S::left, c.layout), c.left);
        EXPECT_EQ(estimatedColumnHeight(state, S::right, c.layout), c.right);
    }
}

// The header goes to the left column if it holds a card that counts, or if neither column does;
// otherwise it goes right.
TEST_F(DashboardHeightEstimates, HeaderSide)
{
    EXPECT_EQ(dashboardHeaderSide(state, layout({})), S::left);
    EXPECT_EQ(dashboardHeaderSide(state, layout({M::clock, M::weather})), S::right);
    EXPECT_EQ(dashboardHeaderSide(state, layout({M::clock}, {M::documents})), S::left);
    // Detaching the visualizer leaves a card in the column, so it still holds the header on the
    // left. A detached chat leaves none, and the header moves right.
    state.audioVisualizerIsDetached = true;
    EXPECT_EQ(dashboardHeaderSide(state, layout({M::clock}, {M::audioVisualizer})), S::left);
    state.aiChatIsDetached = true;
    EXPECT_EQ(dashboardHeaderSide(state, layout({M::clock}, {M::aiChat})), S::right);
    // With the detached chat as the sole module, both columns count as empty, which leads back to
    // the left.
    EXPECT_EQ(dashboardHeaderSide(state, layout({}, {M::aiChat})), S::left);
}

// The card measures its content; the column counts the card, that content under the card's title row.
TEST_F(DashboardHeightEstimates, VocabularyUsesItsMeasuredHeightUnscaledUnderItsTitle)
{
    const DesktopLayoutPreset vocabulary = layout({M::vocabularyStudy});
    state.appFontSize = AppFontSize::extraLarge;
    // Until a measured height arrives, the table's 272 is used and scaled like other cards.
    EXPECT_DOUBLE_EQ(estimatedColumnHeight(state, S::right, vocabulary).height, 48 + 272 * 1.36);
    EXPECT_DOUBLE_EQ(vocabularyCardHeightInColumn(state), 272 * 1.36);
    state.vocabularyStudyDashboardHeight = 301;
    // The measured 301 already reflects the large text, so scaling it again would make the card
    // too tall. The title row adds 20 + 6 as it is, 327 in all.
    EXPECT_DOUBLE_EQ(vocabularyCardHeightInColumn(state), 301 + 20 + 6);
    EXPECT_DOUBLE_EQ(estimatedColumnHeight(state, S::right, vocabulary).height, 48 + 301 + 20 + 6);
    // The height of a single card doesn't take the measurement: it stays at the scaled table value
    // plus 28.
    EXPECT_DOUBLE_EQ(estimatedCardHeight(state, M::vocabularyStudy), 272 * 1.36 + 28);
}

// The weather card's forecast (its warnings in force, more rows) can need more than its table height: the
// card and its column take the measured height where it is more, never less than the table's. A card with
// only its loading or failure row takes what that row needs, leaving the rest to the cards below.
TEST_F(DashboardHeightEstimates, WeatherTakesItsMeasuredHeightWhereItIsMore)
{
    const DesktopLayoutPreset weather = layout({M::weather});
    state.appFontSize = AppFontSize::large;
    // The scaled table height is 326 * 1.18 = 384.68. With a forecast showing, the larger of this
    // and the measured height wins, so 100 changes nothing and 512 is taken unscaled.
    EXPECT_DOUBLE_EQ(scaledCardHeight(state, M::weather), 326 * 1.18) << "not measured yet";
    state.weatherDashboardShowsForecast = true;
    state.weatherDashboardHeight = 100;
    EXPECT_DOUBLE_EQ(scaledCardHeight(state, M::weather), 326 * 1.18);
    state.weatherDashboardHeight = 512;
    EXPECT_DOUBLE_EQ(scaledCardHeight(state, M::weather), 512);
    EXPECT_DOUBLE_EQ(estimatedColumnHeight(state, S::right, weather).height, 48 + 512);
    // Without a forecast the measured height replaces the table's even though 96 is smaller. The
    // flag decides between the two rules, so it has to be updated together with the height.
    state.weatherDashboardShowsForecast = false;
    state.weatherDashboardHeight = 96;
    EXPECT_DOUBLE_EQ(scaledCardHeight(state, M::weather), 96);
    EXPECT_DOUBLE_EQ(estimatedColumnHeight(state, S::right, weather).height, 48 + 96);
    EXPECT_DOUBLE_EQ(scaledCardHeight(state, M::tides), 151 * 1.18) << "the others keep their tables";
}

TEST_F(DashboardHeightEstimates, PreferredHeightAddsNotepadAndSpacingUpToTheScreen)
{
    const DesktopLayoutPreset three = layout({M::temperature, M::moon, M::tides});
    const ColumnEstimate estimate = estimatedColumnHeight(state, S::right, three);
    ASSERT_EQ(estimate.cardCount, 3);
    // Three cards have two gaps of 12. Here that is 48 + 125 + 146 + 151 + 24 = 494, so the room
    // of 300 on the next line cuts it.
    EXPECT_EQ(preferredColumnHeight(state, S::right, three, 10000), estimate.height + 2 * 12);
    EXPECT_EQ(preferredColumnHeight(state, S::right, three, 300), 300);

    // The notepad is one more card with its own estimate; on the other side it counts nothing.
    state.desktopNote = "shopping\nbread";
    const DesktopLayoutPreset withNote = layout({M::temperature, M::moon, M::tides, M::notepad});
    // The estimate still counts three cards, so the notepad brings its own height and a third gap.
    EXPECT_DOUBLE_EQ(preferredColumnHeight(state, S::right, withNote, 10000),
        estimate.height + estimatedNotepadCardHeight(state) + 3 * 12);
    const DesktopLayoutPreset noteLeft = layout({M::temperature, M::moon, M::tides}, {M::notepad});
    EXPECT_DOUBLE_EQ(preferredColumnHeight(state, S::left, noteLeft, 10000), 48 + estimatedNotepadCardHeight(state));
    // An empty column is just its chrome. The number of gaps must stop at zero, since counting one
    // fewer than no cards would take 12 away.
    EXPECT_EQ(preferredColumnHeight(state, S::left, three, 10000), 48);

    // The panel gets the visible height less 48: 805 - 48 = 757. For 230 that would be 182, so the
    // minimum of 200 applies. Without a known screen height it is 852, as 900 would give.
    EXPECT_EQ(maximumColumnPanelHeight(805), 757);
    EXPECT_EQ(maximumColumnPanelHeight(230), 200);
    EXPECT_EQ(maximumColumnPanelHeight(std::nullopt), 852);
}

TEST_F(DashboardHeightEstimates, ChatCardGivesUpWhatItsColumnLacks)
{
    // The first dashboard: a digital clock with one zone, then 125, 72, 326, 156 and the chat's 252, with 48
    // of chrome and five gaps: 1111 in all.
    state.clockIsAnalog = false;
    state.clockTimeZoneCount = 1;
    const DesktopLayoutPreset first
        = layout({M::clock, M::temperature, M::systemMetrics, M::weather, M::calendar, M::aiChat});
    // Fixes the starting sum, because the rooms in the table below are chosen in relation to 1111.
    ASSERT_EQ(preferredColumnHeight(state, S::right, first, 10000), 1111);
    struct Case {
        const char* what;
        AppFontSize size;
        DesktopLayoutPreset layout;
        S side;
        double room;
        double height;
    };
    // A room of 1032 is 79 short of 1111, so the chat gives up 79 and keeps 173. At 752 the lack
    // is 359, more than it can give, and it stops at 172; that minimum grows with the text, to 172
    // * 1.36. Large text needs about 1292 in all, so in 2000 the chat keeps its full scaled
    // height. Alone on the left, 48 + 252 fills 300 exactly.
    const Case cases[] = {
        {"the column fits", AppFontSize::standard, first, S::right, 1111, 252},
        {"a 1080-pixel screen", AppFontSize::standard, first, S::right, 1032, 173},
        {"a screen too small for the composer", AppFontSize::standard, first, S::right, 752, 172},
        {"large text on a tall screen", AppFontSize::large, first, S::right, 2000, 252 * 1.18},
        {"extra large text on a 1080-pixel screen", AppFontSize::extraLarge, first, S::right, 1032, 172 * 1.36},
        {"the chat alone in the other column", AppFontSize::standard,
            layout({M::clock, M::temperature, M::systemMetrics, M::weather, M::calendar}, {M::aiChat}), S::left, 300,
            252},
    };
    for (const Case& c : cases) {
        state.appFontSize = c.size;
        EXPECT_DOUBLE_EQ(chatCardHeightInColumn(state, c.side, c.layout, c.room), c.height) << c.what;
    }
}

TEST_F(DashboardHeightEstimates, SingleCard)
{
    // A card on its own is its scaled height plus 28, here 252 + 28, without the column's chrome
    // of 48. Detaching the chat doesn't change this, although a column would stop counting it.
    EXPECT_EQ(estimatedCardHeight(state, M::calculator), 280);
    state.aiChatIsDetached = true;
    EXPECT_EQ(estimatedCardHeight(state, M::aiChat), 280);
    state.appFontSize = AppFontSize::large;
    EXPECT_DOUBLE_EQ(estimatedCardHeight(state, M::weather), 1.18 * 326 + 28);
    EXPECT_DOUBLE_EQ(estimatedCardHeight(state, M::notepad), 1.18 * estimatedNotepadCardHeight(state) + 28);
}

TEST_F(DashboardHeightEstimates, ColumnOccupancy)
{
    EXPECT_FALSE(columnHasModules(layout({}), S::left));
    EXPECT_FALSE(columnHasModules(layout({}), S::right));
    EXPECT_TRUE(columnHasModules(layout({M::clock}), S::right));
    EXPECT_FALSE(columnHasModules(layout({M::clock}), S::left));
    // A side entry for a hidden module does not fill the column.
    DesktopLayoutPreset hiddenLeft = layout({M::clock});
    // The side entry stays behind when a module is hidden, so visibility has to be checked as
    // well; going by moduleSides alone would report a column with nothing in it as filled.
    hiddenLeft.moduleSides[M::moon] = S::left;
    EXPECT_FALSE(columnHasModules(hiddenLeft, S::left));
}

} // namespace
} // namespace quillfen
