#pragma once

#include "core/Result.h"

#include <QLocale>
#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// The kinds of card the desktop dashboard can show. The declaration order is the canonical order:
// every iteration over all modules follows it, and repairs of a saved order append in it.
enum class DesktopModule {
    clock,
    temperature,
    systemMetrics,
    calculator,
    audioVisualizer,
    audioRecorder,
    synthesizer,
    djDeck,
    audioClipEditor,
    videoEditor,
    imageEditor,
    weather,
    moon,
    tides,
    earthquakes,
    flightTracker,
    xFeed,
    podcasts,
    calendar,
    notepad,
    todoList,
    aiChat,
    vocabularyStudy,
    documents,
};

inline constexpr std::size_t desktopModuleCount = 24;

// All modules in canonical order.
const std::array<DesktopModule, desktopModuleCount>& allDesktopModules();

// The module's position in the canonical order (0 to 23).
constexpr std::size_t canonicalPosition(DesktopModule module)
{
    return static_cast<std::size_t>(module);
}

// The stable identifier stored and exchanged everywhere (the case name); never localised.
std::string_view rawValue(DesktopModule module);

// Exact, case-sensitive match of a raw value; any other text gives no module.
std::optional<DesktopModule> desktopModuleFromRawValue(std::string_view raw);

// The module's title in menus, search results and replies: the English text looked up in the
// application's string table.
QString displayName(DesktopModule module);

// Fixed lower-case English search words, not localised, in their list order.
std::span<const std::string_view> searchKeywords(DesktopModule module);

// Repairs a saved order: names of no module are skipped, repeats dropped (the first stays), and every
// module not yet listed is appended in canonical order. The result lists each module exactly once.
std::vector<DesktopModule> normalizedModuleOrder(const std::vector<std::string>& rawValues);
// The same repair for a list already made of modules.
std::vector<DesktopModule> normalizedModuleOrder(const std::vector<DesktopModule>& modules);

// The stored form of a module order: the raw names in order.
std::vector<std::string> rawValues(const std::vector<DesktopModule>& modules);

// The dashboard's module search: modules ranked by how well their title, identifier or keywords match
// the query (exact, prefix, word prefix, anywhere), ties in canonical order. Case, diacritics and
// character width are ignored; a blank query gives nothing.
std::vector<DesktopModule> searchModules(const QString& query);
std::vector<DesktopModule> searchModules(const QString& query, const QLocale& locale);

// Text prepared for the module search: trimmed, then folded for case, diacritics and width.
QString foldedForModuleSearch(const QString& text, const QLocale& locale);

// JSON: the raw-value string. Reading fails for a value that is not a string or names no module.
nlohmann::json toJson(DesktopModule module);
Result<DesktopModule, std::string> desktopModuleFromJson(const nlohmann::json& json);

} // namespace quillfen
