#pragma once

#include "Quillfen/Wallpapers/HalvaneWallpaperStyle.h"
#include "core/Result.h"

#include <QColor>
#include <QCoroTask>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class DesktopPictureSetter;

// Why a plain wallpaper could not be made or shown. The image's own failure has its fixed text; the
// file system's and the desktop's failures keep the text they came with.
struct DesktopWallpaperError {
    enum class Kind { imageCreationFailed, fileSystem, desktopPicture };
    Kind kind = Kind::imageCreationFailed;
    std::string description;

    static DesktopWallpaperError imageCreationFailed();
    const std::string& localizedDescription() const { return description; }
    bool operator==(const DesktopWallpaperError&) const = default;
};

// The grey of each plain desktop picture, as sRGB components.
QColor wallpaperFillColor(HalvaneWallpaperStyle style);

// The plain desktop picture: a 32 × 32 PNG filled with the style's grey, written into the wallpapers
// folder ("Zentrova Light Gray.png", "Zentrova Dark Gray.png") and made the desktop picture of every
// screen, in the order the screens are listed. The first screen that refuses stops the loop; the
// screens before it keep the new picture. Main thread only; the service keeps no state beyond its
// folder.
class DesktopWallpaperService {
public:
    // `wallpapersDirectory` is used as given; without one, the "Wallpapers" folder in the application
    // data folder. `screenNames` lists the window system's names of the connected screens.
    DesktopWallpaperService(std::shared_ptr<DesktopPictureSetter> desktopPicture,
        std::function<std::vector<std::string>()> screenNames,
        std::optional<std::filesystem::path> wallpapersDirectory = std::nullopt);

    const std::filesystem::path& wallpapersDirectory() const { return m_directory; }

    // Writes the style's picture and sets it on every screen; the written file.
    QCoro::Task<Result<std::filesystem::path, DesktopWallpaperError>> apply(HalvaneWallpaperStyle style) const;
    // Creates the folder and writes the style's PNG into it, replacing an earlier one at once.
    Result<std::filesystem::path, DesktopWallpaperError> writeWallpaperImage(HalvaneWallpaperStyle style) const;
    // The PNG bytes of the style's picture.
    static Result<std::string, DesktopWallpaperError> pngData(HalvaneWallpaperStyle style);
    // The file name of the style's picture.
    static const char* fileName(HalvaneWallpaperStyle style);

private:
    std::shared_ptr<DesktopPictureSetter> m_desktopPicture;
    std::function<std::vector<std::string>()> m_screenNames;
    std::filesystem::path m_directory;
};

} // namespace quillfen
