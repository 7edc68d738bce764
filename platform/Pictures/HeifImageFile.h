#pragma once

#include "core/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillfen {

// True when `head` (the first bytes of a file) opens an ISO media file whose brands name a HEIF or AVIF
// still image (HEIC photos, AVIF pictures).
bool looksLikeHeif(std::string_view head);
// The same for the file at `path`; false when it cannot be read.
bool isHeifFile(const std::string& path);

enum class HeifFailure {
    unavailable, // libheif is not installed
    invalid, // not a picture libheif can read, or its decoding failed
    tooLarge, // larger than libheif agrees to read
};

struct HeifError {
    HeifFailure failure = HeifFailure::invalid;
    std::string detail; // libheif's own words, when it gave any
    bool operator==(const HeifError&) const = default;
};

// The message shown when HEIF pictures cannot be read on this computer.
inline constexpr const char* heifUnavailableMessage
    = "HEIF and AVIF images need libheif, which is not installed on this computer.";

// The primary picture of a HEIF or AVIF file, read through libheif (opened on first use, so that starting
// the program does not load it). Opening reads only the file's boxes: the size is known before any pixel
// is decoded. Sizes and pixels are upright: the file's rotation, mirroring and crop are applied.
class HeifImageFile {
public:
    static Result<HeifImageFile, HeifError> open(const std::string& path);

    HeifImageFile(HeifImageFile&&) noexcept;
    HeifImageFile& operator=(HeifImageFile&&) noexcept;
    ~HeifImageFile();

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool hasAlpha() const { return m_alpha; }
    // The embedded ICC profile, empty when the file carries none.
    const std::string& iccProfile() const { return m_iccProfile; }

    // Decodes the picture as 8-bit RGBA into `rgba`, width() × height() pixels with rows `stride` bytes
    // apart.
    Result<void, HeifError> decode(std::uint8_t* rgba, std::size_t stride) const;

private:
    struct Handle;
    explicit HeifImageFile(std::unique_ptr<Handle> handle);

    std::unique_ptr<Handle> m_handle;
    int m_width = 0;
    int m_height = 0;
    bool m_alpha = false;
    std::string m_iccProfile;
};

} // namespace quillfen
