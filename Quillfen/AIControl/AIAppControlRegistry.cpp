/*
 * Keeps the handlers, scope texts and wallpaper designer that are registered, and hands out
 * pointers to them on lookup. The pointers lead into the registry's own storage, so a caller that
 * waits must copy what it got. A null pointer means that nothing usable is registered, which
 * includes an empty function.
 */
#include "Quillfen/AIControl/AIAppControlRegistry.h"

namespace quillfen {

std::function<void(const std::string&)> aiModuleProgressReporter(const AIAppControlContext& context)
{
    if (context.route == AIAppControlContext::Route::voice) {
        // The callbacks are copied into the closure, so the reporter does not depend on the
        // context staying alive.
        return [add = context.addChatActivity, status = context.reportStatus](const std::string& line) {
            if (status) {
                status(line);
            } else if (add) {
                add("Voice \u00B7 " + line);
            }
        };
    }
    return [report = context.reportActivity](const std::string& line) {
        if (report) {
            report(line);
        }
    };
}

QCoro::Task<AIModuleCommandResult> readyAIModuleCommandResult(AIModuleCommandResult result)
{
    co_return result;
}

void AIAppControlRegistry::registerModuleCommands(
    DesktopModule module, AIModuleCommandHandler chat, AIModuleCommandHandler voice)
{
    // Both handlers are replaced together: registering again without a voice handler drops the
    // earlier one.
    m_modules[module] = Handlers{std::move(chat), std::move(voice)};
}

void AIAppControlRegistry::registerScopeText(AIAppDataScope scope, AIAppDataScopeText text)
{
    m_scopes[scope] = std::move(text);
}

void AIAppControlRegistry::registerWallpaperDesigner(AIWallpaperDesigner designer)
{
    m_wallpaper = std::move(designer);
}

const AIModuleCommandHandler* AIAppControlRegistry::moduleCommands(
    DesktopModule module, AIAppControlContext::Route route) const
{
    const auto it = m_modules.find(module);
    if (it == m_modules.end()) {
        return nullptr;
    }
    const Handlers& handlers = it->second;
    if (route == AIAppControlContext::Route::voice && handlers.voice) {
        return &handlers.voice;
    }
    return handlers.chat ? &handlers.chat : nullptr;
}

const AIAppDataScopeText* AIAppControlRegistry::scopeText(AIAppDataScope scope) const
{
    const auto it = m_scopes.find(scope);
    return it == m_scopes.end() || !it->second ? nullptr : &it->second;
}

const AIWallpaperDesigner* AIAppControlRegistry::wallpaperDesigner() const
{
    // A designer with either function missing counts as none, so callers may use both without
    // checking them.
    return m_wallpaper && m_wallpaper->applyCommand && m_wallpaper->summary ? &*m_wallpaper : nullptr;
}

} // namespace quillfen
