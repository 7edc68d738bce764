#pragma once

#include "Quillfen/Dashboard/DesktopLayoutPreset.h"
#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Dashboard/DesktopSide.h"
#include "Quillfen/Foundation/AppFontSize.h"

#include <QFont>
#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillfen {

// What the column height estimates read of the application model, copied out of it. Dashboard columns
// are sized from these figures, never from laid-out views, so a relayout does not wait for the views.
// The two card heights that other features compute (the recorder and the media editor card) arrive as
// those features report them; their defaults are the empty cards.
struct DashboardEstimateState {
    AppFontSize appFontSize = AppFontSize::standard;
    bool updateAvailable = false; // the update controller offers a version
    bool isReorderingDesktopModules = false;

    bool clockIsAnalog = true;
    int clockTimeZoneCount = 0;
    bool showsTimeZoneConverter = false;
    bool isTimeZoneConverterActive = false;

    bool isSessionActive = false; // a keep-awake session is set
    int enabledResourceReadoutCount = 0; // own-process readouts switched on, 0 to 3

    bool audioVisualizerIsDetached = false;
    bool nowPlayingHasItem = false;

    double audioRecorderCardHeight = 232;
    double audioRecorderExpandedCardHeight = 232; // with its taller tiles
    // The recorder's card in a column as its content measured itself at this text size, title row
    // included; absent until then.
    std::optional<double> audioRecorderMeasuredCardHeight;
    double videoEditorCardHeight = 146;

    int earthquakeDisplayCount = 0;
    int todoItemCount = 0;
    bool todoItemsAreUnsaved = false; // the list shows a line saying so
    bool aiChatIsDetached = false;
    std::optional<double> vocabularyStudyDashboardHeight; // measured by the card, absent until then
    std::optional<double> weatherDashboardHeight; // measured by the card, absent until then
    bool weatherDashboardShowsForecast = false; // the measured card shows a forecast, not only a status row
    QString desktopNote; // its lead (`noteLead`), all that the card can show

    bool operator==(const DashboardEstimateState&) const = default;
};

// The factor on card estimates (never below 1: small text does not shrink cards): 1.0, 1.0, 1.18, 1.36.
double estimateScale(AppFontSize size);
// The application's text scale, used where text is measured: 0.88, 1.0, 1.18, 1.36.
double textScale(AppFontSize size);

// The font text is measured in: the system font at `12 x scale` points of the dashboard (device-
// independent pixels), regular weight.
QFont dashboardMeasurementFont(double scale);

// The lines of the notepad card: the most it shows; a note is measured no further than one line beyond.
constexpr int noteCardLineLimit = 15;

// The start of a note of any length that a card of `lineLimit` lines can show, and a little more: its
// first `lineLimit + 1` lines (with the line break after the last of them), at most `noteLeadBytes`
// bytes of UTF-8 cut before a character, decoded; the whole note when it is shorter. Measuring and
// painting the lead costs the same whatever the note's length.
constexpr std::size_t noteLeadBytes = 32 * 1024;
QString noteLead(std::string_view note, int lineLimit = noteCardLineLimit);

// Height of the note's text in the notepad card: the text (an empty one as one space, one ending in a
// line break with a space after it, so that the last empty line counts) wrapped at 320 points (between
// words, inside a word only when it is wider than the line), each line as tall as the font's ascent,
// descent and leading rounded up; max(34 x scale, 12 x scale + the sum of those lines). Only the text's
// lead is laid out, and no more than `lineLimit + 1` lines of it: the height of a longer text is that
// of its first `lineLimit + 1` lines, which is all a caller capping the height at `lineLimit` lines (or
// asking whether the text is taller) needs.
double measuredNoteHeight(const QString& text, double scale, int lineLimit = noteCardLineLimit);
// 12 x scale + the font's line height (ascent + descent + leading, rounded up) x max(lineCount, 1).
double measuredLineStackHeight(int lineCount, double scale);

// The clock card at scale 1.
double estimatedClockCardHeight(const DashboardEstimateState& state);
// The notepad card, in already scaled points: 23 x s + the smaller of the 15-line stack and the note's
// height, with s the text scale.
double estimatedNotepadCardHeight(const DashboardEstimateState& state);
// A module's card at scale 1 as a column counts it (notepad: its estimate; vocabulary: 272; the chat:
// 252 whether detached or not).
double baseCardHeight(const DashboardEstimateState& state, DesktopModule module);
// A module's card in a column at the text size: its base height x the estimate scale; the weather card
// is as tall as its content was measured to need (the warnings in force, a place's longer forecast)
// where that is more.
double scaledCardHeight(const DashboardEstimateState& state, DesktopModule module);

// The column that shows the update notice on a screen: right when something is shown and everything
// shown is on the right (the detached chat does not count), else left.
DesktopSide dashboardHeaderSide(const DashboardEstimateState& state, const DesktopLayoutPreset& layout);

struct ColumnEstimate {
    int cardCount = 0;
    double height = 0;

    friend bool operator==(const ColumnEstimate&, const ColumnEstimate&) = default;
};

// A column's cards without the notepad: 48 of chrome, 44 more for the update notice in the header
// column, 44 while modules are being arranged, then every shown card of the side at the estimate scale
// (the detached chat adds nothing; the vocabulary card its measured height when known). The layout is
// the one in force for the column's display, or a candidate being tested.
ColumnEstimate estimatedColumnHeight(
    const DashboardEstimateState& state, DesktopSide side, const DesktopLayoutPreset& layout);

// Column panel constants.
inline constexpr double dashboardColumnWidth = 358;
inline constexpr double dashboardCardSpacing = 12;
// A titled card's title row and the space between it and the card's content.
inline constexpr int dashboardCardTitleRowHeight = 20;
inline constexpr int dashboardCardTitleSpacing = 6;

// The vocabulary card in a column: its content's measured height under its title row when measured,
// else 272 x the estimate scale.
double vocabularyCardHeightInColumn(const DashboardEstimateState& state);

// The tallest a column may be on a screen: its visible height minus 48, at least 200; 852 when there is
// no screen to ask.
double maximumColumnPanelHeight(std::optional<double> visibleFrameHeight);

// The panel height of a column: its estimate, the notepad card when it sits in this column, 12 between
// cards; at most `maximumPanelHeight`.
double preferredColumnHeight(const DashboardEstimateState& state, DesktopSide side, const DesktopLayoutPreset& layout,
    double maximumPanelHeight);

// The chat card's height in a column of at most `maximumPanelHeight`: its estimate when the column's
// cards fit, else the estimate less what the column lacks, but never below `minimumChatCardHeight` x the
// estimate scale (its title, header, a two-line error, the composer and a few lines of the transcript).
// The other cards keep their estimates; what still does not fit scrolls in the column.
inline constexpr double minimumChatCardHeight = 172;
double chatCardHeightInColumn(const DashboardEstimateState& state, DesktopSide side, const DesktopLayoutPreset& layout,
    double maximumPanelHeight);

// One module shown on its own: estimate scale x base + 28 (the notepad's already scaled estimate is
// scaled once more).
double estimatedCardHeight(const DashboardEstimateState& state, DesktopModule module);
// The same in the expanded presentation, where the recorder's tiles are taller.
double estimatedExpandedCardHeight(const DashboardEstimateState& state, DesktopModule module);

// Whether any shown module of the layout sits in this column (a module without side counts as right).
bool columnHasModules(const DesktopLayoutPreset& layout, DesktopSide side);

} // namespace quillfen
