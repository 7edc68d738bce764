/*
 * Recognises HEIF and AVIF files by their leading bytes and reads their primary picture through
 * libheif functions looked up at run time. open() gets the shared function table, lets libheif
 * parse the file, and keeps the size, alpha flag and ICC profile beside the image handle; decode()
 * later uses that same handle to produce pixels. Recognition needs no library, so it works even
 * where open() reports unavailable. Errors from libheif pass through errorOf(), while failures
 * found here carry an empty detail.
 */
#include "platform/Pictures/HeifImageFile.h"

#include <libheif/heif.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <optional>
#include <type_traits>

namespace quillfen {

namespace {

// libheif, opened on the first HEIF or AVIF picture.
struct LibHeif {
    // Each pointer takes its type from the libheif header, so calls through it are type-checked,
    // yet decltype leaves no reference for the linker to resolve.
    decltype(&heif_init) init = nullptr;
    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_read_from_file) readFromFile = nullptr;
    decltype(&heif_context_get_primary_image_handle) primaryHandle = nullptr;
    decltype(&heif_image_handle_release) handleRelease = nullptr;
    decltype(&heif_image_handle_get_width) handleWidth = nullptr;
    decltype(&heif_image_handle_get_height) handleHeight = nullptr;
    decltype(&heif_image_handle_has_alpha_channel) handleHasAlpha = nullptr;
    decltype(&heif_image_handle_get_color_profile_type) profileType = nullptr;
    decltype(&heif_image_handle_get_raw_color_profile_size) rawProfileSize = nullptr;
    decltype(&heif_image_handle_get_raw_color_profile) rawProfile = nullptr;
    decltype(&heif_decode_image) decodeImage = nullptr;
    decltype(&heif_image_get_width) imageWidth = nullptr;
    decltype(&heif_image_get_height) imageHeight = nullptr;
    decltype(&heif_image_get_plane_readonly) planeReadonly = nullptr;
    decltype(&heif_image_release) imageRelease = nullptr;

    // Opens and binds the library on the first call. The static keeps the outcome, failure
    // included, so a libheif installed while the program runs is not noticed until the next start.
    // The result is null unless all symbols were found and init succeeded, so callers need to test
    // only this pointer.
    static const LibHeif* shared()
    {
        static const std::optional<LibHeif> library = []() -> std::optional<LibHeif> {
            void* handle = dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                return std::nullopt;
            }
            LibHeif heif;
            const auto bind = [handle](auto& function, const char* name) {
                // The cast takes the field's own type, and the compiler cannot compare it with the
                // name: a wrong pairing in the list below would show only when called.
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
                return function != nullptr;
            };
            if (!bind(heif.init, "heif_init") || !bind(heif.contextAlloc, "heif_context_alloc")
                || !bind(heif.contextFree, "heif_context_free")
                || !bind(heif.readFromFile, "heif_context_read_from_file")
                || !bind(heif.primaryHandle, "heif_context_get_primary_image_handle")
                || !bind(heif.handleRelease, "heif_image_handle_release")
                || !bind(heif.handleWidth, "heif_image_handle_get_width")
                || !bind(heif.handleHeight, "heif_image_handle_get_height")
                || !bind(heif.handleHasAlpha, "heif_image_handle_has_alpha_channel")
                || !bind(heif.profileType, "heif_image_handle_get_color_profile_type")
                || !bind(heif.rawProfileSize, "heif_image_handle_get_raw_color_profile_size")
                || !bind(heif.rawProfile, "heif_image_handle_get_raw_color_profile")
                || !bind(heif.decodeImage, "heif_decode_image") || !bind(heif.imageWidth, "heif_image_get_width")
                || !bind(heif.imageHeight, "heif_image_get_height")
                || !bind(heif.planeReadonly, "heif_image_get_plane_readonly")
                || !bind(heif.imageRelease, "heif_image_release")) {
                return std::nullopt;
            }
            // Registers the decoders; the library stays loaded for the life of the process.
            if (heif.init(nullptr).code != heif_error_Ok) {
                return std::nullopt;
            }
            return heif;
        }();
        return library ? &*library : nullptr;
    }
};

// Only the security limit becomes tooLarge; other codes count as invalid. The message is copied
// into a string, so the error outlives the libheif objects it came from.
HeifError errorOf(const heif_error& error)
{
    const bool limit = error.subcode == heif_suberror_Security_limit_exceeded;
    return {limit ? HeifFailure::tooLarge : HeifFailure::invalid, error.message != nullptr ? error.message : ""};
}

// Each byte becomes unsigned first, since a signed char of 0x80 or more would widen with its upper
// bits set. Bytes 00 00 00 18 give 24. The caller ensures that four bytes follow `at`.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24
        | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16
        | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8
        | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

} // namespace

bool looksLikeHeif(std::string_view head)
{
    // A leading "ftyp" box: its size, the type, the major brand, a version, then compatible brands.
    if (head.size() < 16 || head.substr(4, 4) != "ftyp") {
        return false;
    }
    static constexpr std::array<std::string_view, 13> brands
        = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "mif1", "mif2", "msf1", "avif", "avis"};
    const auto isStillImageBrand
        = [](std::string_view brand) { return std::find(brands.begin(), brands.end(), brand) != brands.end(); };
    if (isStillImageBrand(head.substr(8, 4))) {
        return true;
    }
    // The brand list ends with the box, or with the bytes at hand if those are fewer. A box of 24
    // bytes has compatible brands at 16 and 20; the loop stops there, so the next box is not read
    // as brands.
    const std::size_t end = std::min<std::size_t>(bigEndian32(head, 0), head.size());
    for (std::size_t at = 16; at + 4 <= end; at += 4) {
        if (isStillImageBrand(head.substr(at, 4))) {
            return true;
        }
    }
    return false;
}

// Looks at no more than 256 bytes. A shorter file is cut to what was read, and an unreadable one
// leaves an empty head, which fails the length check.
bool isHeifFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(256, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return looksLikeHeif(head);
}

// Owns the libheif objects of one file. Either pointer may still be null, so open() can return
// early at any step; `heif` must be set before them because the destructor calls through it. The
// image handle goes before the context it was taken from.
struct HeifImageFile::Handle {
    const LibHeif* heif = nullptr;
    heif_context* context = nullptr;
    heif_image_handle* image = nullptr;

    ~Handle()
    {
        if (image != nullptr) {
            heif->handleRelease(image);
        }
        if (context != nullptr) {
            heif->contextFree(context);
        }
    }
};

HeifImageFile::HeifImageFile(std::unique_ptr<Handle> handle)
    : m_handle(std::move(handle))
{
}

// Defaulted here, where Handle is complete, because unique_ptr needs the full type to delete it. A
// moved-from file keeps its width and height but has no handle, so decode() must not be called on
// it.
HeifImageFile::HeifImageFile(HeifImageFile&&) noexcept = default;
HeifImageFile& HeifImageFile::operator=(HeifImageFile&&) noexcept = default;
HeifImageFile::~HeifImageFile() = default;

Result<HeifImageFile, HeifError> HeifImageFile::open(const std::string& path)
{
    const LibHeif* heif = LibHeif::shared();
    if (heif == nullptr) {
        return Failure(HeifError{HeifFailure::unavailable, {}});
    }
    auto handle = std::make_unique<Handle>();
    handle->heif = heif;
    handle->context = heif->contextAlloc();
    if (handle->context == nullptr) {
        return Failure(HeifError{HeifFailure::invalid, {}});
    }
    // Reading parses the boxes only; nothing is decoded yet.
    if (const heif_error read = heif->readFromFile(handle->context, path.c_str(), nullptr);
        read.code != heif_error_Ok) {
        return Failure(errorOf(read));
    }
    if (const heif_error primary = heif->primaryHandle(handle->context, &handle->image);
        primary.code != heif_error_Ok) {
        return Failure(errorOf(primary));
    }
    HeifImageFile file(std::move(handle));
    const heif_image_handle* image = file.m_handle->image;
    file.m_width = heif->handleWidth(image);
    file.m_height = heif->handleHeight(image);
    file.m_alpha = heif->handleHasAlpha(image) != 0;
    const heif_color_profile_type type = heif->profileType(image);
    // Only these two types hold raw ICC data; for others iccProfile() stays empty. A profile that
    // cannot be read is left out without failing the open.
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        std::string profile(heif->rawProfileSize(image), '\0');
        if (!profile.empty() && heif->rawProfile(image, profile.data()).code == heif_error_Ok) {
            file.m_iccProfile = std::move(profile);
        }
    }
    return file;
}

// `rgba` must have room for stride × (height() - 1) + width() × 4 bytes, which cannot be checked
// here: 10 × 2 pixels with a stride of 48 need 88.
Result<void, HeifError> HeifImageFile::decode(std::uint8_t* rgba, std::size_t stride) const
{
    const LibHeif* heif = m_handle->heif;
    heif_image* decoded = nullptr;
    // Decoding applies the file's rotation, mirroring and crop.
    const heif_error error
        = heif->decodeImage(m_handle->image, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    const auto release = [heif](heif_image* image) { heif->imageRelease(image); };
    // Takes ownership before the error check so that each return below releases the image; a null
    // pointer is not passed to the deleter.
    const std::unique_ptr<heif_image, decltype(release)> owned(decoded, release);
    if (error.code != heif_error_Ok) {
        return Failure(errorOf(error));
    }
    int planeStride = 0;
    const std::uint8_t* plane = heif->planeReadonly(decoded, heif_channel_interleaved, &planeStride);
    // The bytes of one row without padding, 400 for a width of 100. The decoded size must equal
    // the one read at opening, since the caller laid out its buffer by that. A negative plane
    // stride is refused before the cast, which would turn it into a huge value that passes.
    const std::size_t row = static_cast<std::size_t>(m_width) * 4;
    if (plane == nullptr || heif->imageWidth(decoded, heif_channel_interleaved) != m_width
        || heif->imageHeight(decoded, heif_channel_interleaved) != m_height || planeStride < 0
        || static_cast<std::size_t>(planeStride) < row || stride < row) {
        return Failure(HeifError{HeifFailure::invalid, {}});
    }
    // Copied row by row because the two strides may differ; padding in the caller's rows is left
    // untouched.
    for (int y = 0; y < m_height; ++y) {
        std::memcpy(rgba + stride * static_cast<std::size_t>(y),
            plane + static_cast<std::size_t>(planeStride) * static_cast<std::size_t>(y), row);
    }
    return {};
}

} // namespace quillfen
