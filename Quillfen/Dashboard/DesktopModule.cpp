/*
 * Gives each dashboard module its identifier, title and search words, repairs saved module orders,
 * and runs the module search. Nearly everything rests on one constant table indexed by the
 * module's canonical position, so the table rows and the enum must stay in the same order. The
 * search folds the query and each term with the same function, ranks every module by its best
 * matching term, and sorts by that rank. JSON reading and writing use the same identifiers as the
 * saved orders.
 */
#include "Quillfen/Dashboard/DesktopModule.h"

#include "core/JsonCoding.h"

#include <QCoreApplication>

#include <algorithm>
#include <bitset>

namespace quillfen {

namespace {

// One table row. The views and the span own nothing, so what they point to must live as long as
// the table. The title is a plain C string because QCoreApplication::translate takes one.
struct ModuleInfo {
    std::string_view raw;
    const char* title;
    std::span<const std::string_view> keywords;
};

using namespace std::string_view_literals;

// These arrays stand at namespace scope because the table stores only a pointer and a length for
// each. They are written in lower case and still pass through the search folding like the titles
// do.
constexpr std::string_view kClock[] = {"time"sv, "world clock"sv};
constexpr std::string_view kTemperature[] = {"battery"sv, "thermal"sv, "temperature"sv, "trend"sv};
constexpr std::string_view kSystemMetrics[] = {"cpu"sv, "memory"sv, "disk"sv, "metrics"sv};
constexpr std::string_view kCalculator[] = {"math"sv, "arithmetic"sv};
constexpr std::string_view kAudioVisualizer[] = {"audio"sv, "visualizer"sv, "spectrum"sv, "equalizer"sv};
constexpr std::string_view kAudioRecorder[] = {"record"sv, "recorder"sv, "microphone"sv, "system audio"sv};
constexpr std::string_view kSynthesizer[] = {"midi"sv, "synth"sv, "instrument"sv};
constexpr std::string_view kDJDeck[] = {"dj"sv, "deck"sv, "turntable"sv};
constexpr std::string_view kAudioClipEditor[] = {"audio editor"sv, "clip"sv, "trim"sv, "waveform"sv};
constexpr std::string_view kVideoEditor[] = {"media editor"sv, "video editor"sv, "movie"sv, "timeline"sv, "clips"sv};
constexpr std::string_view kImageEditor[] = {"image"sv, "photo"sv, "picture"sv, "crop"sv, "markup"sv};
constexpr std::string_view kWeather[] = {"forecast"sv, "radar"sv, "rain"sv, "wind"sv};
constexpr std::string_view kMoon[] = {"lunar"sv, "astronomy"sv, "moon phase and solar system"sv};
constexpr std::string_view kTides[] = {"tide"sv, "ocean"sv};
constexpr std::string_view kEarthquakes[] = {"earthquake"sv, "quake"sv, "seismic"sv};
constexpr std::string_view kFlightTracker[] = {"flight"sv, "airplane"sv, "aviation"sv};
constexpr std::string_view kXFeed[] = {"twitter"sv, "social"sv};
constexpr std::string_view kPodcasts[] = {"podcast"sv, "rss"sv, "episodes"sv};
constexpr std::string_view kCalendar[] = {"calendar"sv, "date"sv, "month"sv};
constexpr std::string_view kNotepad[] = {"note"sv, "notes"sv};
constexpr std::string_view kTodoList[] = {"todo"sv, "to do"sv, "task"sv, "tasks"sv, "checklist"sv};
constexpr std::string_view kAIChat[] = {"ai"sv, "chat"sv, "assistant"sv, "sorrel"sv};
constexpr std::string_view kVocabularyStudy[] = {"vocabulary"sv, "words"sv, "language"sv, "study"sv};
constexpr std::string_view kDocuments[] = {"documents"sv, "forms"sv, "paperwork"sv, "inbox"sv, "receipts"sv};

// The titles are marked for translation with the English text as the key.
const std::array<ModuleInfo, desktopModuleCount> kModules = {{
    {"clock", QT_TRANSLATE_NOOP("DesktopModule", "Clock"), kClock},
    {"temperature", QT_TRANSLATE_NOOP("DesktopModule", "Battery temperature and trend"), kTemperature},
    {"systemMetrics", QT_TRANSLATE_NOOP("DesktopModule", "CPU, memory, and disk"), kSystemMetrics},
    {"calculator", QT_TRANSLATE_NOOP("DesktopModule", "Calculator"), kCalculator},
    {"audioVisualizer", QT_TRANSLATE_NOOP("DesktopModule", "System audio visualizer"), kAudioVisualizer},
    {"audioRecorder", QT_TRANSLATE_NOOP("DesktopModule", "Audio Recorder"), kAudioRecorder},
    {"synthesizer", QT_TRANSLATE_NOOP("DesktopModule", "MIDI Synthesizer"), kSynthesizer},
    {"djDeck", QT_TRANSLATE_NOOP("DesktopModule", "DJ Deck"), kDJDeck},
    {"audioClipEditor", QT_TRANSLATE_NOOP("DesktopModule", "Audio Clip Editor"), kAudioClipEditor},
    {"videoEditor", QT_TRANSLATE_NOOP("DesktopModule", "Media Editor"), kVideoEditor},
    {"imageEditor", QT_TRANSLATE_NOOP("DesktopModule", "Image Editor"), kImageEditor},
    {"weather", QT_TRANSLATE_NOOP("DesktopModule", "Local weather"), kWeather},
    {"moon", QT_TRANSLATE_NOOP("DesktopModule", "Moon & Solar System"), kMoon},
    {"tides", QT_TRANSLATE_NOOP("DesktopModule", "Tides"), kTides},
    {"earthquakes", QT_TRANSLATE_NOOP("DesktopModule", "Recent earthquakes"), kEarthquakes},
    {"flightTracker", QT_TRANSLATE_NOOP("DesktopModule", "Flight tracker"), kFlightTracker},
    {"xFeed", QT_TRANSLATE_NOOP("DesktopModule", "X feed"), kXFeed},
    {"podcasts", QT_TRANSLATE_NOOP("DesktopModule", "Podcast Catcher"), kPodcasts},
    {"calendar", QT_TRANSLATE_NOOP("DesktopModule", "Mini calendar"), kCalendar},
    {"notepad", QT_TRANSLATE_NOOP("DesktopModule", "Notepad"), kNotepad},
    {"todoList", QT_TRANSLATE_NOOP("DesktopModule", "Todo List"), kTodoList},
    {"aiChat", QT_TRANSLATE_NOOP("DesktopModule", "AI Chat"), kAIChat},
    {"vocabularyStudy", QT_TRANSLATE_NOOP("DesktopModule", "Vocabulary Study"), kVocabularyStudy},
    {"documents", QT_TRANSLATE_NOOP("DesktopModule", "Documents"), kDocuments},
}};

// The cast works because the enumerators have no explicit values and so run from 0 to 23. A module
// added to the enum also needs a larger desktopModuleCount and a table row at the same position.
constexpr std::array<DesktopModule, desktopModuleCount> makeAllModules()
{
    std::array<DesktopModule, desktopModuleCount> all{};
    for (std::size_t i = 0; i < desktopModuleCount; ++i) {
        all[i] = static_cast<DesktopModule>(i);
    }
    return all;
}

constexpr std::array<DesktopModule, desktopModuleCount> kAllModules = makeAllModules();

// The index is not checked, so the module must be one of the declared enumerators.
const ModuleInfo& info(DesktopModule module)
{
    return kModules[canonicalPosition(module)];
}

// The length is passed along because a view need not end in a null character.
QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Picks out the characters that get compatibility normalisation in the folding. Applying it to the
// whole text would change more than width, for example turning a superscript 2 into a plain 2.
bool isWidthVariant(char32_t c)
{
    // The halfwidth and fullwidth forms block and the ideographic space.
    return (c >= 0xFF00 && c <= 0xFFEF) || c == 0x3000;
}

} // namespace

const std::array<DesktopModule, desktopModuleCount>& allDesktopModules()
{
    return kAllModules;
}

std::string_view rawValue(DesktopModule module)
{
    return info(module).raw;
}

// Returns nothing for an empty string too, since no module has an empty identifier.
std::optional<DesktopModule> desktopModuleFromRawValue(std::string_view raw)
{
    for (const DesktopModule module : kAllModules) {
        if (info(module).raw == raw) {
            return module;
        }
    }
    return std::nullopt;
}

QString displayName(DesktopModule module)
{
    // The context string must be the same as in the QT_TRANSLATE_NOOP entries, or the lookup
    // misses and the English text is returned. The lookup runs on each call, so it follows the
    // translators installed at that moment.
    return QCoreApplication::translate("DesktopModule", info(module).title);
}

std::span<const std::string_view> searchKeywords(DesktopModule module)
{
    return info(module).keywords;
}

// The modules {moon, clock, moon} give moon, clock, then temperature, systemMetrics and so on, 24
// entries in all. An empty list gives the plain canonical order.
std::vector<DesktopModule> normalizedModuleOrder(const std::vector<DesktopModule>& modules)
{
    std::vector<DesktopModule> order;
    order.reserve(desktopModuleCount);
    std::bitset<desktopModuleCount> seen;
    for (const DesktopModule module : modules) {
        const std::size_t position = canonicalPosition(module);
        // The range test must come first, because bitset::test throws for a position of 24 or
        // more.
        if (position < desktopModuleCount && !seen.test(position)) {
            seen.set(position);
            order.push_back(module);
        }
    }
    // Nothing is marked as seen here, as this list holds each module once.
    for (const DesktopModule module : kAllModules) {
        if (!seen.test(canonicalPosition(module))) {
            order.push_back(module);
        }
    }
    return order;
}

// Unknown names disappear in the conversion and repeats in the other overload: {"tides", "gone",
// "tides"} becomes {tides, tides}, then tides followed by the 23 other modules.
std::vector<DesktopModule> normalizedModuleOrder(const std::vector<std::string>& rawValues)
{
    std::vector<DesktopModule> modules;
    modules.reserve(rawValues.size());
    for (const std::string& raw : rawValues) {
        if (const auto module = desktopModuleFromRawValue(raw)) {
            modules.push_back(*module);
        }
    }
    return normalizedModuleOrder(modules);
}

std::vector<std::string> rawValues(const std::vector<DesktopModule>& modules)
{
    std::vector<std::string> raw;
    raw.reserve(modules.size());
    for (const DesktopModule module : modules) {
        raw.emplace_back(rawValue(module));
    }
    return raw;
}

// Works on UTF-32 so that each step sees whole characters and not surrogate halves. As an example,
// " CAFÉ " is trimmed and lowered to "café", decomposed into "cafe" plus a combining acute, and
// ends as "cafe".
QString foldedForModuleSearch(const QString& text, const QLocale& locale)
{
    // Case first (in the locale's rules), so that a capital with a dot above lowers to a plain i.
    const std::u32string cased = locale.toLower(text.trimmed()).toCaseFolded().toStdU32String();

    // Width: full-width letters and half-width kana become their ordinary forms.
    std::u32string widened;
    widened.reserve(cased.size());
    for (const char32_t c : cased) {
        if (isWidthVariant(c)) {
            // Converting one character at a time still works for half-width kana with a separate
            // voicing mark: the mark becomes a combining one, which the diacritics step drops,
            // just as it does for the ordinary voiced kana.
            widened += QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC).toStdU32String();
        } else {
            widened += c;
        }
    }

    // Diacritics: canonical decomposition, then every non-spacing mark dropped. Both sides of every
    // comparison go through this, which also makes canonically equivalent texts compare equal.
    const std::u32string decomposed
        = QString::fromStdU32String(widened).normalized(QString::NormalizationForm_D).toStdU32String();
    std::u32string stripped;
    stripped.reserve(decomposed.size());
    for (const char32_t c : decomposed) {
        if (QChar::category(c) != QChar::Mark_NonSpacing) {
            stripped += c;
        }
    }
    // Composing again rejoins what the decomposition split without dropping, such as Korean
    // syllables.
    return QString::fromStdU32String(stripped).normalized(QString::NormalizationForm_C);
}

namespace {

// The rank of one prepared term against the prepared query: 0 equal, 1 prefix, 2 a space-separated
// word has the prefix, 3 contained; no value when the term does not match.
std::optional<int> rank(const QString& term, const QString& query)
{
    // The tests run from strictest to loosest and the first hit decides. Against "world clock",
    // the query "world" gives 1, "clock" gives 2 and "lock" gives 3. The query must not be empty,
    // since every term starts with an empty string.
    if (term == query) {
        return 0;
    }
    if (term.startsWith(query)) {
        return 1;
    }
    // Only spaces separate words, so punctuation stays attached: "cpu, memory, and disk" yields
    // "cpu,". The prefix test still finds "cpu" in it, where a test for equality would not.
    const QStringList words = term.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (std::any_of(words.begin(), words.end(), [&](const QString& word) { return word.startsWith(query); })) {
        return 2;
    }
    if (term.contains(query)) {
        return 3;
    }
    return std::nullopt;
}

} // namespace

// Uses the application's default locale.
std::vector<DesktopModule> searchModules(const QString& query)
{
    return searchModules(query, QLocale());
}

std::vector<DesktopModule> searchModules(const QString& query, const QLocale& locale)
{
    const QString prepared = foldedForModuleSearch(query, locale);
    // Covers a blank query and one made only of combining marks. Without this return, every module
    // would match.
    if (prepared.isEmpty()) {
        return {};
    }
    struct Match {
        int rank;
        DesktopModule module;
    };
    std::vector<Match> matches;
    for (const DesktopModule module : kAllModules) {
        // The title is translated while the identifier and keywords stay English, so both
        // languages find the module.
        std::vector<QString> terms{displayName(module), fromView(rawValue(module))};
        for (const std::string_view keyword : searchKeywords(module)) {
            terms.push_back(fromView(keyword));
        }
        std::optional<int> best;
        for (const QString& term : terms) {
            const auto r = rank(foldedForModuleSearch(term, locale), prepared);
            // A module keeps its lowest rank. With English titles, "clip" scores 2 on "Audio Clip
            // Editor", 3 on "audioClipEditor" and 0 on the keyword "clip", so that module gets 0
            // and comes before the media editor, whose "clips" gives 1.
            if (r && (!best || *r < *best)) {
                best = r;
            }
        }
        if (best) {
            matches.push_back({*best, module});
        }
    }
    // With English titles, "editor" ranks the audio clip, media and image editors all at 2, so
    // their canonical positions decide the order.
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        return a.rank != b.rank ? a.rank < b.rank : canonicalPosition(a.module) < canonicalPosition(b.module);
    });
    std::vector<DesktopModule> result;
    result.reserve(matches.size());
    for (const Match& match : matches) {
        result.push_back(match.module);
    }
    return result;
}

nlohmann::json toJson(DesktopModule module)
{
    return std::string(rawValue(module));
}

Result<DesktopModule, std::string> desktopModuleFromJson(const nlohmann::json& json)
{
    if (!json.is_string()) {
        return Failure(jsonTypeMismatchMessage("String", json));
    }
    // Borrows the string inside the JSON value without copying it. get_ref throws on a type
    // mismatch, so the string check above has to come first.
    const auto& raw = json.get_ref<const std::string&>();
    if (const auto module = desktopModuleFromRawValue(raw)) {
        return *module;
    }
    return Failure("Cannot initialize DesktopModule from invalid String value " + raw);
}

} // namespace quillfen
