/*
 * Builds a plain one-colour PNG in memory, saves it in the wallpapers folder and sets it on the
 * connected screens. Calls run in one direction: apply calls writeWallpaperImage, which calls
 * pngData, and only a file that was saved is handed to the desktop. Each step returns its failure
 * as a DesktopWallpaperError, and the caller passes it on and stops.
 */
#include "Quillfen/Wallpapers/DesktopWallpaperService.h"

#include "Quillfen/Foundation/SettingsFolders.h"
#include "core/AtomicFile.h"
#include "core/PrivateFolder.h"
#include "platform/DesktopPicture/DesktopPicture.h"

#include <QColor>

#include <zlib.h>

#include <array>
#include <cstdint>

namespace quillfen {

namespace {

DesktopWallpaperError fileSystemError(std::string description)
{
    return DesktopWallpaperError{DesktopWallpaperError::Kind::fileSystem, std::move(description)};
}

} // namespace

QColor wallpaperFillColor(HalvaneWallpaperStyle style)
{
    // Any style other than darkGray gets the light grey; fileName makes the same split, so colour
    // and file name stay paired.
    return style == HalvaneWallpaperStyle::darkGray ? QColor::fromRgbF(0.15f, 0.16f, 0.18f, 1.0f)
                                                    : QColor::fromRgbF(0.92f, 0.92f, 0.91f, 1.0f);
}

DesktopWallpaperError DesktopWallpaperError::imageCreationFailed()
{
    return DesktopWallpaperError{Kind::imageCreationFailed, "Zentrova could not create the wallpaper image."};
}

// The application data folder is looked up only when no directory is passed. Nothing is created on
// disk here; that waits for writeWallpaperImage.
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
    // Encoded here rather than by Qt's picture writer, which loads every picture format plugin (with
    // the TIFF and WebP libraries) to ask each whether it writes PNG: the program writes this picture
    // at start and has no other use for them.
    constexpr std::uint32_t side = 32;
    const QRgb colour = wallpaperFillColor(style).rgba();
    const std::array<unsigned char, 4> pixel{static_cast<unsigned char>(qRed(colour)),
        static_cast<unsigned char>(qGreen(colour)), static_cast<unsigned char>(qBlue(colour)),
        static_cast<unsigned char>(qAlpha(colour))};
    // PNG wants the filter byte in front of every row, so the buffer holds 32 × (1 + 32 × 4) =
    // 4128 bytes.
    std::string rows; // each row: filter type 0 (none), then its RGBA pixels
    for (std::uint32_t y = 0; y < side; ++y) {
        rows.push_back('\0');
        for (std::uint32_t x = 0; x < side; ++x) {
            rows.append(reinterpret_cast<const char*>(pixel.data()), pixel.size());
        }
    }
    // packedSize goes in as the buffer's capacity, the worst case for this input, and comes back
    // as the length really used.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
            static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION)
        != Z_OK) {
        return Failure(DesktopWallpaperError::imageCreationFailed());
    }
    // Cuts off the unused tail, which would otherwise be stored as part of the image data.
    packed.resize(packedSize);

    // PNG stores its integers with the highest byte first, whatever the machine's own order: 32
    // becomes the bytes 0, 0, 0, 32.
    const auto bigEndian = [](std::string& out, std::uint32_t value) {
        for (const int shift : {24, 16, 8, 0}) {
            out.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    };
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // Appends one chunk to the picture, so the order of the calls is the order in the file. The
    // length counts the data alone, but the checksum covers the type and the data, which is why
    // the two are joined first.
    const auto chunk = [&](const char* type, const std::string& data) {
        bigEndian(png, static_cast<std::uint32_t>(data.size()));
        const std::string typed = std::string(type, 4) + data;
        png += typed;
        bigEndian(png,
            static_cast<std::uint32_t>(crc32(
                crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
    };
    std::string header;
    bigEndian(header, side);
    bigEndian(header, side);
    // The explicit length of 5 is needed because the text contains zero bytes; without it the
    // string would end after the second byte. With the two sizes the header comes to the 13 bytes
    // that IHDR requires.
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits a sample, RGBA, deflate, no interlace
    chunk("IHDR", header);
    chunk("IDAT", packed);
    // The closing chunk has no data: a length of 0, the type and its checksum.
    chunk("IEND", {});
    return png;
}

Result<std::filesystem::path, DesktopWallpaperError> DesktopWallpaperService::writeWallpaperImage(
    HalvaneWallpaperStyle style) const
{
    std::error_code error;
    // The returned number is taken as an errno value, so 0 means success and anything else
    // supplies the message text.
    error = std::error_code(makeOwnerOnlyFolder(m_directory.string()), std::generic_category());
    if (error) {
        return Failure(fileSystemError(
            "The folder “" + m_directory.filename().string() + "” could not be created: " + error.message()));
    }
    auto png = pngData(style);
    if (!png.ok()) {
        return Failure(png.error());
    }
    const std::filesystem::path file = m_directory / fileName(style);
    // The desktop reads the picture as this user; like everything in the data folder it is the user's alone.
    if (auto saved = saveFileAtomically(file.string(), png.value(), 0600); !saved) {
        return Failure(fileSystemError(saved.error().message));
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
    // This copy of the shared pointer keeps the setter alive while the coroutine is suspended. The
    // loop below asks for the screen names once, before its first wait, so a screen connected
    // later is not included. After that wait only locals are used, not the service's members.
    const auto desktopPicture = m_desktopPicture;
    for (const std::string& screen : m_screenNames ? m_screenNames() : std::vector<std::string>{}) {
        const auto set = co_await desktopPicture->setPicture(screen, file.string());
        if (!set.ok()) {
            co_return Failure(DesktopWallpaperError{DesktopWallpaperError::Kind::desktopPicture, set.error().message});
        }
    }
    // With no screens, or no function to list them, the loop does nothing and the written file
    // still counts as success.
    co_return file;
}

} // namespace quillfen
