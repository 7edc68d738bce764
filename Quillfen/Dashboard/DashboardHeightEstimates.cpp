/*
 * Works out how tall dashboard cards and columns should be from a plain state struct, without
 * asking a laid-out view. Most cards start as a scale 1 figure from `baseCardHeight`, grow with
 * the text size in `scaledCardHeight`, and are summed by `estimatedColumnHeight`;
 * `preferredColumnHeight` then adds the notepad, the gaps and the cap. The notepad is different:
 * its text is really wrapped in the dashboard font, so its height is already scaled and stays out
 * of the scaling loop. No state is kept between calls, but measuring reads the application font
 * and primary screen, so a QGuiApplication must exist first.
 */
#include "Quillfen/Dashboard/DashboardHeightEstimates.h"

#include "Quillfen/Dashboard/RoundedFont.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillfen {

namespace {

constexpr double noteWidth = 320;
// The column figures are added as they stand; only the cards grow with the text size.
constexpr double columnChrome = 48;
constexpr double updateHeader = 44;
constexpr double arrangingHeader = 44;
constexpr double heightReserve = 48;
constexpr double minimumAvailableHeight = 200;
constexpr double heightWithoutScreen = 852;
constexpr double noteAllowance = 23;
constexpr double singleCardChrome = 28;

// The dashboard measures in device-independent pixels; Qt sizes fonts in typographic points at the
// screen's logical resolution.
double logicalDotsPerInch()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const double dpi = screen->logicalDotsPerInchY();
        // The result is used as a divisor, so a zero must not get through.
        if (dpi > 0) {
            return dpi;
        }
    }
    return 96;
}

double lineHeight(const QFontMetricsF& metrics)
{
    // Only positive leading counts, as in a QTextLine with leading included, so stacked and
    // laid-out lines stay comparable.
    return metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading());
}

bool isShownIn(const DesktopLayoutPreset& layout, DesktopModule module, DesktopSide side)
{
    return layout.visibleModules.contains(module) && layout.side(module) == side;
}

} // namespace

double estimateScale(AppFontSize size)
{
    switch (size) {
    case AppFontSize::small:
    case AppFontSize::standard:
        return 1.0;
    case AppFontSize::large:
        return 1.18;
    case AppFontSize::extraLarge:
        return 1.36;
    }
    return 1.0;
}

double textScale(AppFontSize size)
{
    return scale(size);
}

QFont dashboardMeasurementFont(double scale)
{
    // The notepad's text is drawn in the rounded design, and is measured in it.
    QFont font = QGuiApplication::font();
    applyRoundedDesign(font);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    // Qt turns points into pixels by dpi / 72, which this factor cancels: at 96 dpi and scale 1
    // the font is 9 points, or 12 pixels.
    font.setPointSizeF(12 * scale * 72 / logicalDotsPerInch());
    return font;
}

namespace {

// Where the lead of `size` units of text ends: after the line break that ends its `lineLimit + 1`th
// line, else at `limit` units (moved back before a character that `isContinuation` says goes on), else
// at its end.
template <typename IsLineBreak, typename IsContinuation>
std::size_t leadLength(
    std::size_t size, int lineLimit, std::size_t limit, IsLineBreak isLineBreak, IsContinuation isContinuation)
{
    const std::size_t end = std::min(size, limit);
    int breaks = 0;
    for (std::size_t i = 0; i < end; ++i) {
        // With a `lineLimit` of 1, "a\nb\nc" ends at its second break and gives a length of 4,
        // that break included.
        if (isLineBreak(i) && ++breaks > lineLimit) {
            return i + 1;
        }
    }
    std::size_t cut = end;
    // At `size` no character follows, so `cut < size` also keeps the callback in range. A
    // three-byte character starting at 32767 puts a cut of 32768 on its second byte, and the cut
    // moves back to 32767.
    while (cut > 0 && cut < size && isContinuation(cut)) {
        --cut;
    }
    return cut;
}

} // namespace

QString noteLead(std::string_view note, int lineLimit)
{
    // UTF-8 continuation bytes have the form 10xxxxxx, which the mask 0xC0 reduces to 0x80.
    const std::size_t length = leadLength(
        note.size(), lineLimit, noteLeadBytes, [&](std::size_t i) { return note[i] == '\n'; },
        [&](std::size_t i) { return (static_cast<unsigned char>(note[i]) & 0xC0) == 0x80; });
    return QString::fromUtf8(note.data(), static_cast<qsizetype>(length));
}

double measuredNoteHeight(const QString& text, double scale, int lineLimit)
{
    // The limit counts UTF-16 units here, not bytes. Decoding UTF-8 never yields more units than
    // bytes, so a lead already cut by `noteLead` with the same `lineLimit` is not shortened again.
    const std::size_t length = leadLength(
        static_cast<std::size_t>(text.size()), lineLimit, noteLeadBytes,
        [&](std::size_t i) { return text[static_cast<qsizetype>(i)] == QLatin1Char('\n'); },
        [&](std::size_t i) { return text[static_cast<qsizetype>(i)].isLowSurrogate(); });
    QString measured = text.first(static_cast<qsizetype>(length));
    if (measured.isEmpty()) {
        measured = QStringLiteral(" ");
    } else if (measured.endsWith(QLatin1Char('\n'))) {
        measured += QLatin1Char(' ');
    }
    // Line breaks are paragraph separators for the layout.
    measured.replace(QLatin1Char('\n'), QChar::LineSeparator);

    const QFont font = dashboardMeasurementFont(scale);
    QTextLayout layout(measured, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    // (A line made and not laid out would take the rest of the text at endLayout.)
    for (int lines = 0; lines <= lineLimit; ++lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLeadingIncluded(true);
        // Setting the width is what fills the line with text, so the height can be read only
        // afterwards, and the next line starts where this one stopped.
        line.setLineWidth(noteWidth);
        line.setPosition(QPointF(0, height));
        // Each line is rounded up by itself, as in `measuredLineStackHeight`: three lines of 14.2
        // take 45, not 43.
        height += std::ceil(line.height());
    }
    layout.endLayout();
    // The first term wins for one short line: at scale 1 a 15-high line gives 27, raised to 34,
    // while two give 42.
    return std::max(34 * scale, 12 * scale + std::ceil(height));
}

double measuredLineStackHeight(int lineCount, double scale)
{
    const QFontMetricsF metrics(dashboardMeasurementFont(scale));
    return 12 * scale + std::ceil(lineHeight(metrics)) * std::max(lineCount, 1);
}

double estimatedClockCardHeight(const DashboardEstimateState& state)
{
    const int zones = std::max(state.clockTimeZoneCount, 0);
    double height = 0;
    if (state.clockIsAnalog) {
        height = zones <= 1 ? 164 : zones == 2 ? 126 : 88;
    } else {
        // Three zones take 120; from four on the height stays at 160.
        height = zones <= 1 ? 72 : 40.0 * std::min(zones, 4);
    }
    // The converter needs two zones to count: an analog clock with two zones and an active
    // converter takes 126 + 48 = 174.
    if (state.showsTimeZoneConverter && zones >= 2) {
        height += state.isTimeZoneConverterActive ? 48 : 20;
    }
    return height;
}

double estimatedNotepadCardHeight(const DashboardEstimateState& state)
{
    const double scale = textScale(state.appFontSize);
    // A long note is measured one line past the limit, so the stack wins: with 15-high lines at
    // scale 1, 40 lines measure 252, the stack is 237 and the card 260.
    return noteAllowance * scale
        + std::min(measuredLineStackHeight(noteCardLineLimit, scale), measuredNoteHeight(state.desktopNote, scale));
}

// The notepad's result already carries the text scale, while the other figures still need the
// estimate scale.
double baseCardHeight(const DashboardEstimateState& state, DesktopModule module)
{
    using M = DesktopModule;
    switch (module) {
    case M::clock:
        return estimatedClockCardHeight(state);
    case M::temperature:
        return 125;
    case M::systemMetrics:
        return (state.isSessionActive ? 124 : 72) + 24.0 * std::clamp(state.enabledResourceReadoutCount, 0, 3);
    case M::calculator:
        return 252;
    case M::audioVisualizer:
        return (state.audioVisualizerIsDetached ? 40 : 112) + (state.nowPlayingHasItem ? 51 : 0);
    case M::audioRecorder:
        return state.audioRecorderCardHeight;
    case M::synthesizer:
        return 174;
    case M::djDeck:
        return 196;
    case M::audioClipEditor:
        return 136;
    case M::videoEditor:
        return state.videoEditorCardHeight;
    case M::imageEditor:
        return 230;
    case M::weather:
        return 326;
    case M::moon:
        return 146;
    case M::tides:
        return 151;
    case M::earthquakes:
        // Counts below 2 still reserve two rows, 126 in all; the most is 318 at eight.
        return 62 + 32.0 * std::clamp(state.earthquakeDisplayCount, 2, 8);
    case M::flightTracker:
        return 160;
    case M::xFeed:
        return 252;
    case M::podcasts:
        return 186;
    case M::calendar:
        return 156;
    case M::notepad:
        return estimatedNotepadCardHeight(state);
    case M::todoList:
        // An empty list is as tall as one item (66 + 28 = 94), and growth stops at six items, 234.
        return (state.todoItemCount <= 0 ? 94 : 66 + 28.0 * std::min(state.todoItemCount, 6))
            + (state.todoItemsAreUnsaved ? 28 : 0);
    case M::aiChat:
        return 252;
    case M::vocabularyStudy:
        return 272;
    case M::documents:
        return 660;
    }
    return 0;
}

double vocabularyCardHeightInColumn(const DashboardEstimateState& state)
{
    // The measured height covers the content alone and is not scaled again: 300 becomes 326 with
    // the title row and its spacing.
    if (state.vocabularyStudyDashboardHeight) {
        return *state.vocabularyStudyDashboardHeight + dashboardCardTitleRowHeight + dashboardCardTitleSpacing;
    }
    return scaledCardHeight(state, DesktopModule::vocabularyStudy);
}

double scaledCardHeight(const DashboardEstimateState& state, DesktopModule module)
{
    // This measurement was taken at the current text size with the title row included, so it must
    // bypass the scaling below.
    if (module == DesktopModule::audioRecorder && state.audioRecorderMeasuredCardHeight) {
        return *state.audioRecorderMeasuredCardHeight;
    }
    const double height = baseCardHeight(state, module) * estimateScale(state.appFontSize);
    if (module == DesktopModule::weather && state.weatherDashboardHeight) {
        // A forecast takes at least the table's height (its map fills what its rows leave); a card with
        // only its loading or failure row takes what that row needs, and leaves the rest to the column.
        return state.weatherDashboardShowsForecast ? std::max(height, *state.weatherDashboardHeight)
                                                   : *state.weatherDashboardHeight;
    }
    return height;
}

DesktopSide dashboardHeaderSide(const DashboardEstimateState& state, const DesktopLayoutPreset& layout)
{
    // Tells an empty layout, which falls back to the left, from one with everything on the right.
    // The notepad counts here, although `estimatedColumnHeight` leaves it out.
    bool anyShown = false;
    for (const DesktopModule module : allDesktopModules()) {
        if (!layout.visibleModules.contains(module)) {
            continue;
        }
        if (module == DesktopModule::aiChat && state.aiChatIsDetached) {
            continue;
        }
        anyShown = true;
        if (layout.side(module) != DesktopSide::right) {
            return DesktopSide::left;
        }
    }
    return anyShown ? DesktopSide::right : DesktopSide::left;
}

ColumnEstimate estimatedColumnHeight(
    const DashboardEstimateState& state, DesktopSide side, const DesktopLayoutPreset& layout)
{
    ColumnEstimate estimate{0, columnChrome};
    if (state.updateAvailable && dashboardHeaderSide(state, layout) == side) {
        estimate.height += updateHeader;
    }
    if (state.isReorderingDesktopModules) {
        estimate.height += arrangingHeader;
    }
    for (const DesktopModule module : allDesktopModules()) {
        // `scaledCardHeight` would scale the notepad a second time, so `preferredColumnHeight`
        // adds it instead.
        if (!isShownIn(layout, module, side) || module == DesktopModule::notepad) {
            continue;
        }
        if (module == DesktopModule::aiChat && state.aiChatIsDetached) {
            continue;
        }
        if (module == DesktopModule::vocabularyStudy) {
            estimate.height += vocabularyCardHeightInColumn(state);
        } else {
            estimate.height += scaledCardHeight(state, module);
        }
        // The gaps are not in `height` yet; the caller derives them from this count once the
        // notepad is included.
        ++estimate.cardCount;
    }
    return estimate;
}

double maximumColumnPanelHeight(std::optional<double> visibleFrameHeight)
{
    if (!visibleFrameHeight) {
        return heightWithoutScreen;
    }
    // A visible height of 230 leaves 182, which is raised to 200.
    return std::max(*visibleFrameHeight - heightReserve, minimumAvailableHeight);
}

double preferredColumnHeight(
    const DashboardEstimateState& state, DesktopSide side, const DesktopLayoutPreset& layout, double maximumPanelHeight)
{
    ColumnEstimate estimate = estimatedColumnHeight(state, side, layout);
    if (isShownIn(layout, DesktopModule::notepad, side)) {
        estimate.height += estimatedNotepadCardHeight(state);
        ++estimate.cardCount;
    }
    // Three cards have two gaps, 24; the lower bound stops an empty column from losing 12.
    estimate.height += dashboardCardSpacing * std::max(estimate.cardCount - 1, 0);
    return std::min(maximumPanelHeight, estimate.height);
}

double chatCardHeightInColumn(
    const DashboardEstimateState& state, DesktopSide side, const DesktopLayoutPreset& layout, double maximumPanelHeight)
{
    const double scale = estimateScale(state.appFontSize);
    const double estimate = baseCardHeight(state, DesktopModule::aiChat) * scale;
    // An infinite cap gives the full height, so the difference is what the cap cuts off. At scale
    // 1, a column needing 900 under a cap of 850 lacks 50 and the chat gets 202; under 700 it
    // lacks 200 and the chat stops at 172.
    const double lacking = preferredColumnHeight(state, side, layout, std::numeric_limits<double>::infinity())
        - preferredColumnHeight(state, side, layout, maximumPanelHeight);
    if (lacking <= 0) {
        return estimate;
    }
    return std::max(estimate - lacking, std::min(estimate, minimumChatCardHeight * scale));
}

double estimatedCardHeight(const DashboardEstimateState& state, DesktopModule module)
{
    // The 28 is added after scaling: a calculator takes 280 at the standard size and 325.36 at
    // large. Heights measured by the cards are not consulted here, unlike in `scaledCardHeight`.
    return estimateScale(state.appFontSize) * baseCardHeight(state, module) + singleCardChrome;
}

double estimatedExpandedCardHeight(const DashboardEstimateState& state, DesktopModule module)
{
    if (module == DesktopModule::audioRecorder) {
        return estimateScale(state.appFontSize) * state.audioRecorderExpandedCardHeight + singleCardChrome;
    }
    return estimatedCardHeight(state, module);
}

bool columnHasModules(const DesktopLayoutPreset& layout, DesktopSide side)
{
    for (const DesktopModule module : allDesktopModules()) {
        // A detached chat still counts here, unlike in `dashboardHeaderSide` and the column
        // estimate.
        if (isShownIn(layout, module, side)) {
            return true;
        }
    }
    return false;
}

} // namespace quillfen
