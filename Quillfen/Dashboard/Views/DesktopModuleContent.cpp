#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"

#include <map>
#include <utility>

namespace quillfen {

namespace {

std::map<DesktopModule, DesktopModuleContentFactory>& contentFactories()
{
    static std::map<DesktopModule, DesktopModuleContentFactory> factories;
    return factories;
}

} // namespace

void registerDesktopModuleContent(DesktopModule module, DesktopModuleContentFactory factory)
{
    contentFactories()[module] = std::move(factory);
}

QWidget* makeDesktopModuleContent(DesktopModule module, const DesktopModuleContentContext& context, QWidget* parent)
{
    const auto found = contentFactories().find(module);
    if (found == contentFactories().end() || !found->second) {
        return nullptr;
    }
    return found->second(context, parent);
}

} // namespace quillfen
