// The plain desktop picture the model sets for the Settings window and the automatic appearance.
#include "Quillfen/AppModel/AppModel.h"

#include "Quillfen/Wallpapers/DesktopWallpaperService.h"
#include "platform/DesktopPicture/DesktopPicture.h"
#include "platform/Screens/ScreenProvider.h"

#include <QCoroTimer>
#include <QPointer>

namespace quillfen {

QCoro::Task<Result<std::string, std::string>> AppModel::applyDesktopWallpaper(
    HalvaneWallpaperStyle style, bool disablesAutomaticMatching)
{
    QPointer<AppModel> self(this);
    if (disablesAutomaticMatching) {
        automaticallyMatchesSystemWallpaperAppearance.set(false);
    }
    const bool previousDarkAppearance = usesDarkDesktopAppearance.peek();
    usesDarkDesktopAppearance.set(style == HalvaneWallpaperStyle::darkGray);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self) {
        co_return Failure(std::string("Zentrova could not change the desktop wallpaper."));
    }
    const std::shared_ptr<ScreenProvider> screens = m_screens;
    const DesktopWallpaperService service(
        m_desktopPicture,
        [screens] {
            std::vector<std::string> names;
            for (const ScreenDescription& screen : screens->screens()) {
                names.push_back(screen.name);
            }
            return names;
        },
        std::filesystem::path(m_applicationSupportDirectory) / "Wallpapers");
    const auto applied = co_await service.apply(style);
    if (!self) {
        co_return applied.ok() ? Result<std::string, std::string>(applied.value().string())
                               : Failure(applied.error().description);
    }
    if (!applied.ok()) {
        usesDarkDesktopAppearance.set(previousDarkAppearance);
        co_return Failure(applied.error().description);
    }
    // The first plain wallpaper also starts the animated one, drawing the fractal terrain with its
    // default tuning; a configuration the user already has is left as it is.
    if (!m_defaults->readData("desktopAnimatedWallpaper").found()) {
        DesktopAnimatedWallpaperConfiguration starting;
        starting.isEnabled = true;
        starting.animation = DesktopWallpaperAnimation::fractalTerrain;
        desktopAnimatedWallpaper.set(starting);
    }
    co_return applied.value().string();
}

} // namespace quillfen
