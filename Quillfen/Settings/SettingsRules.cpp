/*
 * Turns plain values of the Settings window into display text, symbols and badges, and runs the
 * save and remove actions of stored keys. The display functions keep no state and get their
 * wording from settingsText, which looks up the translation before a number or value is filled in.
 * The flight-key functions wrap the store's calls in callbacks that return an error message or
 * nothing. They hand these to the general key functions, which update the presence flag, draft and
 * feedback the caller passes in.
 */
#include "Quillfen/Settings/SettingsRules.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Settings/SettingsText.h"

#include <QLocale>

#include <cmath>
#include <variant>

namespace quillfen {

// Compares against the English title, so callers pass the untranslated key; a translated title
// would get the fallback symbol.
const char* moduleSymbolName(std::string_view title)
{
    // The array length is written out by hand. A length larger than the number of entries would
    // leave pairs with an empty key and a null symbol, which an empty title would then match.
    static constexpr std::array<std::pair<std::string_view, const char*>, 24> symbols{{
        {"Show clock", "clock"},
        {"Show local weather and precipitation", "cloud.sun"},
        {"Show AI Chat", "sparkles"},
        {"Show Documents", "doc.text"},
        {"Show Vocabulary Study", "character.book.closed"},
        {"Show X Feed", "xmark"},
        {"Show Podcast Catcher", "dot.radiowaves.left.and.right"},
        {"Battery temperature and trend", "thermometer.medium"},
        {"CPU, memory, and disk", "gauge.with.dots.needle.67percent"},
        {"Calculator", "plus.forwardslash.minus"},
        {"System audio visualizer", "waveform"},
        {"Audio Recorder", "record.circle"},
        {"MIDI synthesizer", "pianokeys"},
        {"DJ Deck", "record.circle"},
        {"Audio Clip Editor", "scissors"},
        {"Media Editor", "movieclapper"},
        {"Show mini calendar", "calendar"},
        {"Moon & Solar System", "moon.stars"},
        {"Tides", "water.waves"},
        {"Recent earthquakes", "waveform.path.ecg"},
        {"Flight tracker", "airplane"},
        {"Show Flight Tracker", "airplane"},
        {"Show Todo List", "checklist"},
        {"Notepad", "note.text"},
    }};
    for (const auto& [key, symbol] : symbols) {
        if (key == title) {
            return symbol;
        }
    }
    return "square.grid.2x2";
}

// Changes the height and keeps the side: bottomRight with top set gives topRight, and a corner
// already at that height comes back unchanged.
DesktopCorner verticalPositionCorner(DesktopCorner current, bool top)
{
    const bool right = side(current) == DesktopSide::right;
    if (top) {
        return right ? DesktopCorner::topRight : DesktopCorner::topLeft;
    }
    return right ? DesktopCorner::bottomRight : DesktopCorner::bottomLeft;
}

// One and zero have sentences of their own without a placeholder; other counts go through the "%d"
// text.
QString externalDisplayCountText(int count)
{
    if (count == 1) {
        return settingsText("1 external display connected");
    }
    if (count == 0) {
        return settingsText("No external display connected");
    }
    return settingsText("%d external displays connected", count);
}

QString clockTimeZoneCountText(int count)
{
    return settingsText("%d of 4", count);
}

QString earthquakeCountText(int count)
{
    return settingsText("%d most recent", count);
}

// Only 1 takes the singular, so 0 reads as "0 days".
QString forecastDaysText(int days)
{
    return days == 1 ? settingsText("%d day", days) : settingsText("%d days", days);
}

QString percentText(double fraction)
{
    const QLocale locale;
    // llround has no usable result for NaN or infinity, so those show as 0. Other values round to
    // the nearest whole: 0.376 becomes 37.6 and then 38.
    const long long whole = std::isfinite(fraction) ? std::llround(fraction * 100) : 0;
    return locale.toString(whole) + locale.percent();
}

// Text and accessibility value are built from the truncated degrees, while the warm flag tests the
// threshold itself. So 45.5 shows "45 °C" and is already warm, but exactly 45 is not.
ThermalCutoffBadge thermalCutoffBadge(double threshold)
{
    ThermalCutoffBadge badge;
    badge.degrees = std::isfinite(threshold) ? static_cast<long long>(std::trunc(threshold)) : 0;
    badge.text = settingsText("%lld °C", badge.degrees);
    badge.accessibilityValue = badge.degrees == 1 ? settingsText("%lld degree Celsius", badge.degrees)
                                                  : settingsText("%lld degrees Celsius", badge.degrees);
    badge.isWarm = threshold > 45;
    return badge;
}

// A missing version and an empty one are treated alike, so the label does not end in a blank.
QString currentVersionText(const std::optional<std::string>& version)
{
    return settingsText("Current version: %@",
        version && !version->empty() ? QString::fromStdString(*version) : QStringLiteral("\u2014"));
}

bool canSaveAPIKeyDraft(const std::string& draft)
{
    return !trimmingWhitespaceAndNewlines(draft).empty();
}

// Checks length, then control characters, then saves. The callback's result reads inversely: a
// held string means failure, even an empty one, and nullopt means success.
void saveAPIKeyDraft(const std::function<std::optional<std::string>(const std::string& draft)>& save,
    Observable<bool>& hasKey, Observable<std::string>& draft, Observable<std::optional<std::string>>& feedback,
    const char* savedText)
{
    // Measured on the untrimmed draft, so surrounding blanks count: a size of 4096 passes, 4097 is
    // refused.
    if (draft.peek().size() > std::size_t(maximumAPIKeyLength)) {
        feedback.set(
            settingsText("The pasted key is longer than %d characters; nothing was saved.", maximumAPIKeyLength)
                .toStdString());
        return;
    }
    // A line break inside a pasted key would become a header of its own where the key is sent.
    if (holdsControlCharacter(trimmingWhitespaceAndNewlines(draft.peek()))) {
        feedback.set(settingsText(controlCharacterKeyMessage).toStdString());
        return;
    }
    // The draft goes to the callback as typed, untrimmed; trimming above served the check alone.
    if (auto error = save(draft.peek())) {
        feedback.set(std::move(*error));
        return;
    }
    // Reached only after a successful save, so the flag cannot announce a key that was refused or
    // failed to store.
    hasKey.set(true);
    draft.set(std::string());
    feedback.set(settingsText(savedText).toStdString());
}

void removeSavedAPIKey(const std::function<std::optional<std::string>()>& remove, Observable<bool>& hasKey,
    Observable<std::string>& draft, Observable<std::optional<std::string>>& feedback, const char* removedText)
{
    // Leaving here on failure keeps the presence flag as it was, since the key may still be
    // stored.
    if (auto error = remove()) {
        feedback.set(std::move(*error));
        return;
    }
    hasKey.set(false);
    draft.set(std::string());
    feedback.set(settingsText(removedText).toStdString());
}

void saveFlightAPIKey(const AviationstackAPIKeyStore& store, Observable<bool>& hasKey, Observable<std::string>& draft,
    Observable<std::optional<std::string>>& feedback)
{
    // Capturing the store by reference is enough because the callback is run before
    // saveAPIKeyDraft returns and is not kept.
    saveAPIKeyDraft(
        [&store](const std::string& typed) -> std::optional<std::string> {
            const auto saved = store.saveKey(typed);
            if (saved) {
                return std::nullopt;
            }
            // The save error is a variant; the generic lambda needs description() on each
            // alternative, so a new error type must offer it too.
            return std::visit([](const auto& error) { return error.description(); }, saved.error());
        },
        hasKey, draft, feedback, "Flight API key saved securely in keyring.");
}

void removeFlightAPIKey(const AviationstackAPIKeyStore& store, Observable<bool>& hasKey, Observable<std::string>& draft,
    Observable<std::optional<std::string>>& feedback)
{
    // Same inversion as for saving: a successful delete becomes nullopt. The delete error is a
    // single type, so no visit is needed.
    removeSavedAPIKey(
        [&store]() -> std::optional<std::string> {
            const auto removed = store.deleteKey();
            if (removed) {
                return std::nullopt;
            }
            return removed.error().description();
        },
        hasKey, draft, feedback, "Flight API key removed.");
}

} // namespace quillfen
