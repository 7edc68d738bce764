#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// The headings the documentation pages are filed under, in display order.
enum class ModuleDocumentationCategory { system, environment, productivity, media, intelligence };

inline constexpr ModuleDocumentationCategory allModuleDocumentationCategories[] = {ModuleDocumentationCategory::system,
    ModuleDocumentationCategory::environment, ModuleDocumentationCategory::productivity,
    ModuleDocumentationCategory::media, ModuleDocumentationCategory::intelligence};

// "System", "Environment", "Productivity", "Media", "AI".
std::string_view rawValue(ModuleDocumentationCategory category);
std::optional<ModuleDocumentationCategory> moduleDocumentationCategoryFromRawValue(std::string_view raw);

// One titled paragraph of a page, with its supplementary points.
struct ModuleDocumentationSection {
    std::string title;
    std::string body;
    std::vector<std::string> bullets;
    friend bool operator==(const ModuleDocumentationSection&, const ModuleDocumentationSection&) = default;
};

// One module's technical page: how it works inside, which data it keeps and where it goes, how it
// refreshes and where its results stop being trustworthy. Texts are shown as they stand.
struct ModuleDocumentation {
    DesktopModule module = DesktopModule::clock;
    std::string title;
    std::string symbol;
    ModuleDocumentationCategory category = ModuleDocumentationCategory::system;
    std::string summary;
    std::vector<ModuleDocumentationSection> sections;
    friend bool operator==(const ModuleDocumentation&, const ModuleDocumentation&) = default;

    // The module's page, built afresh on every call.
    static ModuleDocumentation documentation(DesktopModule module);
    // Every page in the modules' canonical order, built once.
    static const std::vector<ModuleDocumentation>& all();
};

} // namespace quillfen
