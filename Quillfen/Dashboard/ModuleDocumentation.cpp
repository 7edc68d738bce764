/*
 * Hands out the documentation page of a module and the names of the page categories. documentation
 * selects the page function for one module and returns a new page by value; all calls it for each
 * entry of allDesktopModules and keeps the results for the life of the program. Category names are
 * looked up in both directions through one table.
 */
#include "Quillfen/Dashboard/ModuleDocumentation.h"

#include "Quillfen/Dashboard/ModuleDocumentationPages.h"
#include "Quillfen/Foundation/RawValueTable.h"

namespace quillfen {

namespace {

// The names are given in the enum's order, so a new category needs its name at the same position
// and a larger table size. The intelligence category is the one whose text differs from its
// enumerator: it reads "AI".
constexpr auto categoryNames = RawValueTable<ModuleDocumentationCategory, 5>::inDeclarationOrder(
    {"System", "Environment", "Productivity", "Media", "AI"});

} // namespace

std::string_view rawValue(ModuleDocumentationCategory category)
{
    return categoryNames.name(category);
}

std::optional<ModuleDocumentationCategory> moduleDocumentationCategoryFromRawValue(std::string_view raw)
{
    return categoryNames.value(raw);
}

ModuleDocumentation ModuleDocumentation::documentation(DesktopModule module)
{
    namespace pages = documentationpages;
    // There is no default label, which lets a compiler warn when a new DesktopModule value has no
    // case here.
    switch (module) {
    case DesktopModule::clock:
        return pages::clock();
    case DesktopModule::temperature:
        return pages::temperature();
    case DesktopModule::systemMetrics:
        return pages::systemMetrics();
    case DesktopModule::calculator:
        return pages::calculator();
    case DesktopModule::audioVisualizer:
        return pages::audioVisualizer();
    case DesktopModule::audioRecorder:
        return pages::audioRecorder();
    case DesktopModule::synthesizer:
        return pages::synthesizer();
    case DesktopModule::djDeck:
        return pages::djDeck();
    case DesktopModule::audioClipEditor:
        return pages::audioClipEditor();
    case DesktopModule::videoEditor:
        return pages::videoEditor();
    case DesktopModule::imageEditor:
        return pages::imageEditor();
    case DesktopModule::weather:
        return pages::weather();
    case DesktopModule::moon:
        return pages::moon();
    case DesktopModule::tides:
        return pages::tides();
    case DesktopModule::earthquakes:
        return pages::earthquakes();
    case DesktopModule::flightTracker:
        return pages::flightTracker();
    case DesktopModule::xFeed:
        return pages::xFeed();
    case DesktopModule::podcasts:
        return pages::podcasts();
    case DesktopModule::calendar:
        return pages::calendar();
    case DesktopModule::notepad:
        return pages::notepad();
    case DesktopModule::todoList:
        return pages::todoList();
    case DesktopModule::aiChat:
        return pages::aiChat();
    case DesktopModule::vocabularyStudy:
        return pages::vocabularyStudy();
    case DesktopModule::documents:
        return pages::documents();
    }
    // Reached only by a value that matches no case; the clock page then keeps the function
    // returning a complete page.
    return pages::clock();
}

// The reference stays valid until the program's statics are destroyed, so callers need not copy
// the pages.
const std::vector<ModuleDocumentation>& ModuleDocumentation::all()
{
    // A function-local static: made once, also when several threads ask first.
    static const std::vector<ModuleDocumentation> pages = [] {
        std::vector<ModuleDocumentation> made;
        for (const DesktopModule module : allDesktopModules()) {
            made.push_back(documentation(module));
        }
        return made;
    }();
    return pages;
}

} // namespace quillfen
