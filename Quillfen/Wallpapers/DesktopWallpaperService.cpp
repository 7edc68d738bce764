#include "Quillfen/Wallpapers/DesktopWallpaperService.h"

#include "Quillfen/Foundation/SettingsFolders.h"
#include "platform/DesktopPicture/DesktopPicture.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QSaveFile>

namespace quillfen {

namespace {

// The fill colour of each style, as sRGB components.
QColor fillColor(HalvaneWallpaperStyle style)
{
    return style == HalvaneWallpaperStyle::darkGray ? QColor::fromRgbF(0.15f, 0.16f, 0.18f, 1.0f)
                                                    : QColor::fromRgbF(0.92f, 0.92f, 0.91f, 1.0f);
}

DesktopWallpaperError fileSystemError(std::string description)
{
    return DesktopWallpaperError{DesktopWallpaperError::Kind::fileSystem, std::move(description)};
}

} // namespace

DesktopWallpaperError DesktopWallpaperError::imageCreationFailed()
{
    return DesktopWallpaperError{Kind::imageCreationFailed, "Zentrova could not create the wallpaper image."};
}

DesktopWallpaperService::DesktopWallpaperService(std::shared_ptr<DesktopPictureSetter> desktopPicture,
    std::function<std::vector<std::string>()> screenNames, std::optional<std::filesystem::path> wallpapersDirectory)
    : m_desktopPicture(std::move(desktopPicture))
    , m_screenNames(std::move(screenNames))
    , m_directory(
          wallpapersDirectory ? *wallpapersDirectory : std::filesystem::path(applicationDataFolder()) / "Wallpapers")
{
}

const char* DesktopWallpaperService::fileName(HalvaneWallpaperStyle style)
{
    return style == HalvaneWallpaperStyle::darkGray ? "Zentrova Dark Gray.png" : "Zentrova Light Gray.png";
}

Result<std::string, DesktopWallpaperError> DesktopWallpaperService::pngData(HalvaneWallpaperStyle style)
{
    QImage image(32, 32, QImage::Format_RGBA8888);
    if (image.isNull()) {
        return Failure(DesktopWallpaperError::imageCreationFailed());
    }
    image.fill(fillColor(style));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty()) {
        return Failure(DesktopWallpaperError::imageCreationFailed());
    }
    return bytes.toStdString();
}

Result<std::filesystem::path, DesktopWallpaperError> DesktopWallpaperService::writeWallpaperImage(
    HalvaneWallpaperStyle style) const
{
    std::error_code error;
    std::filesystem::create_directories(m_directory, error);
    if (error) {
        return Failure(fileSystemError(
            "The folder “" + m_directory.filename().string() + "” could not be created: " + error.message()));
    }
    auto png = pngData(style);
    if (!png.ok()) {
        return Failure(png.error());
    }
    const std::filesystem::path file = m_directory / fileName(style);
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly)
        || out.write(png.value().data(), static_cast<qint64>(png.value().size()))
            != static_cast<qint64>(png.value().size())
        || !out.commit()) {
        return Failure(fileSystemError(
            "The file “" + file.filename().string() + "” could not be saved: " + out.errorString().toStdString()));
    }
    return file;
}

QCoro::Task<Result<std::filesystem::path, DesktopWallpaperError>> DesktopWallpaperService::apply(
    HalvaneWallpaperStyle style) const
{
    auto written = writeWallpaperImage(style);
    if (!written.ok()) {
        co_return written;
    }
    const std::filesystem::path file = written.value();
    const auto desktopPicture = m_desktopPicture;
    for (const std::string& screen : m_screenNames ? m_screenNames() : std::vector<std::string>{}) {
        const auto set = co_await desktopPicture->setPicture(screen, file.string());
        if (!set.ok()) {
            co_return Failure(DesktopWallpaperError{DesktopWallpaperError::Kind::desktopPicture, set.error().message});
        }
    }
    co_return file;
}

QCoro::Task<Result<void, DesktopWallpaperError>> DesktopWallpaperService::restorePreviousPicture() const
{
    const auto desktopPicture = m_desktopPicture;
    const auto restored = co_await desktopPicture->restorePreviousPicture();
    if (!restored.ok()) {
        co_return Failure(DesktopWallpaperError{DesktopWallpaperError::Kind::desktopPicture, restored.error().message});
    }
    co_return Result<void, DesktopWallpaperError>::success();
}

} // namespace quillfen
