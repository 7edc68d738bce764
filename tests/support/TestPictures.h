#pragma once

// Picture files made by the tests: encoded with Qt's writers, a JPEG carrying a camera's EXIF
// orientation, and HEIF and AVIF pictures made with Debian's heif-enc and ffmpeg. Header-only; needs
// QtGui.

#include "tests/support/TestMediaFiles.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quillfen::testing {

inline std::string encodedPicture(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return bytes.toStdString();
}

// A JPEG of `stored` with an EXIF orientation (1 to 8) inserted after its start marker: 6 is a phone held
// upright, whose sensor stored the picture turned a quarter anticlockwise.
inline std::string jpegWithOrientation(const QImage& stored, int orientation)
{
    const std::string jpeg = encodedPicture(stored, "jpeg", 95);
    const std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + std::string("\0\x01", 2)
        + std::string("\x01\x12\0\x03\0\0\0\x01", 8) + std::string("\0", 1) + static_cast<char>(orientation)
        + std::string("\0\0", 2) + std::string("\0\0\0\0", 4);
    const std::string exif = std::string("Exif\0\0", 6) + tiff;
    const auto length = static_cast<std::uint16_t>(exif.size() + 2);
    const std::string segment
        = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + exif;
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// `image` written as a HEIF picture at `path` with heif-enc (lossless RGB, so that colours come back
// exactly), or as AVIF with ffmpeg when the name ends in ".avif"; `path` + ".png" is the source it
// leaves beside it.
inline void writeHeifPicture(const QImage& image, const std::string& path)
{
    const std::string png = path + ".png";
    writeFile(png, encodedPicture(image, "png"));
    const bool avif = path.ends_with(".avif");
    const auto [ok, output] = run(avif
            ? "ffmpeg -v error -y -i '" + png + "' -c:v libaom-av1 -still-picture 1 -pix_fmt yuv420p '" + path + "'"
            : "heif-enc -L -p chroma=444 --matrix_coefficients=0 '" + png + "' -o '" + path + "'");
    EXPECT_TRUE(ok && fileExists(path)) << path << " could not be made: " << output;
}

} // namespace quillfen::testing
