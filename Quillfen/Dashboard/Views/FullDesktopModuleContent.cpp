#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"

#include <map>

namespace quillfen {

namespace {

std::map<DesktopModule, FullDesktopModuleContent>& registry()
{
    static std::map<DesktopModule, FullDesktopModuleContent> contents;
    return contents;
}

} // namespace

void registerFullDesktopModuleContent(DesktopModule module, FullDesktopModuleContent content)
{
    registry()[module] = std::move(content);
}

const FullDesktopModuleContent* fullDesktopModuleContent(DesktopModule module)
{
    const auto found = registry().find(module);
    return found == registry().end() ? nullptr : &found->second;
}

} // namespace quillfen
