#include "platform/Pictures/PictureFile.h"

#include "core/PictureChunks.h"
#include "platform/Pictures/HeifImageFile.h"
#include "platform/Pictures/JpegScans.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

#include <lcms2.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <type_traits>

namespace quillfen {

namespace {

// LittleCMS, opened on the first picture that carries a profile of its own, so that starting the program
// does not load it.
struct LittleCMS {
    decltype(&cmsOpenProfileFromMem) openProfile = nullptr;
    decltype(&cmsCreate_sRGBProfile) srgbProfile = nullptr;
    decltype(&cmsGetColorSpace) colorSpace = nullptr;
    decltype(&cmsCreateTransform) createTransform = nullptr;
    decltype(&cmsCloseProfile) closeProfile = nullptr;
    decltype(&cmsDoTransform) transform = nullptr;
    decltype(&cmsDeleteTransform) deleteTransform = nullptr;

    static const LittleCMS* shared()
    {
        static const std::optional<LittleCMS> library = []() -> std::optional<LittleCMS> {
            void* handle = dlopen("liblcms2.so.2", RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                return std::nullopt;
            }
            LittleCMS cms;
            const auto bind = [handle](auto& function, const char* name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
                return function != nullptr;
            };
            if (!bind(cms.openProfile, "cmsOpenProfileFromMem") || !bind(cms.srgbProfile, "cmsCreate_sRGBProfile")
                || !bind(cms.colorSpace, "cmsGetColorSpace") || !bind(cms.createTransform, "cmsCreateTransform")
                || !bind(cms.closeProfile, "cmsCloseProfile") || !bind(cms.transform, "cmsDoTransform")
                || !bind(cms.deleteTransform, "cmsDeleteTransform")) {
                return std::nullopt;
            }
            return cms;
        }();
        return library ? &*library : nullptr;
    }
};

// Converts pixels described by an ICC profile into sRGB; false when the profile cannot be used.
bool convertWithProfile(QImage& image, const QByteArray& profile)
{
    const LittleCMS* cms = LittleCMS::shared();
    if (cms == nullptr || profile.isEmpty()) {
        return false;
    }
    cmsHPROFILE input = cms->openProfile(profile.constData(), static_cast<cmsUInt32Number>(profile.size()));
    if (input == nullptr) {
        return false;
    }
    cmsHPROFILE output = cms->srgbProfile();
    const bool rgb = cms->colorSpace(input) == cmsSigRgbData;
    cmsHTRANSFORM transform = rgb
        ? cms->createTransform(input, TYPE_RGBA_8, output, TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA)
        : nullptr;
    cms->closeProfile(input);
    cms->closeProfile(output);
    if (transform == nullptr) {
        return false;
    }
    image = image.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        cms->transform(transform, line, line, static_cast<cmsUInt32Number>(image.width()));
    }
    cms->deleteTransform(transform);
    image.setColorSpace(QColorSpace::SRgb);
    return true;
}

void bringIntoSrgb(QImage& image)
{
    const QColorSpace space = image.colorSpace();
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb)) {
        return;
    }
    if (!convertWithProfile(image, space.iccProfile())) {
        image.convertToColorSpace(QColorSpace::SRgb);
    }
}

Failure<PictureError> failed(PictureFailure failure)
{
    return Failure(PictureError{failure, {}});
}

Failure<PictureError> tooLarge(int width, int height, std::uintmax_t bytes)
{
    return Failure(PictureError{PictureFailure::tooLarge, {}, width, height, bytes});
}

// The largest size at most `maximumEdge` on its longer edge (the size itself when that is 0 or larger).
QSize boundedSize(QSize size, int maximumEdge)
{
    if (maximumEdge > 0 && std::max(size.width(), size.height()) > maximumEdge) {
        return size.scaled(maximumEdge, maximumEdge, Qt::KeepAspectRatio);
    }
    return size;
}

bool exceedsPixelLimit(int width, int height, const PictureLimits& limits)
{
    return static_cast<double>(width) * static_cast<double>(height) > limits.maximumPixels;
}

// HEIF and AVIF pictures, through libheif: the size from the file's boxes is checked before decoding.
Result<PictureFile, PictureError> readHeifPicture(const std::string& path, const PictureLimits& limits)
{
    const auto heifFailed = [](const HeifError& error) {
        switch (error.failure) {
        case HeifFailure::unavailable:
            return Failure(PictureError{std::nullopt, heifUnavailableMessage});
        case HeifFailure::tooLarge:
            return failed(PictureFailure::tooLarge);
        case HeifFailure::invalid:
            break;
        }
        return failed(PictureFailure::invalid);
    };
    auto file = HeifImageFile::open(path);
    if (!file) {
        return heifFailed(file.error());
    }
    const int width = file.value().width();
    const int height = file.value().height();
    if (width < 1 || height < 1) {
        return failed(PictureFailure::invalid);
    }
    if (exceedsPixelLimit(width, height, limits)) {
        return tooLarge(width, height, 0);
    }
    QImage image(width, height, file.value().hasAlpha() ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (image.isNull()) {
        return failed(PictureFailure::tooLarge);
    }
    if (auto decoded = file.value().decode(image.bits(), static_cast<std::size_t>(image.bytesPerLine())); !decoded) {
        return heifFailed(decoded.error());
    }
    const QSize bounded = boundedSize(image.size(), limits.maximumEdge);
    if (bounded != image.size()) {
        image = image.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const std::string& icc = file.value().iccProfile();
    if (!icc.empty()) {
        const QByteArray profile(icc.data(), static_cast<qsizetype>(icc.size()));
        if (!convertWithProfile(image, profile)) {
            image.setColorSpace(QColorSpace::fromIccProfile(profile));
            bringIntoSrgb(image);
        }
    }
    return PictureFile{std::move(image), width, height};
}

// A JPEG cut short (an interrupted copy or download) still decodes, its missing part filled with grey:
// only a file whose last bytes hold the end-of-image marker counts as whole.
bool jpegEndsWhole(int descriptor, std::uintmax_t bytes)
{
    constexpr std::uintmax_t tail = 4096;
    const std::uintmax_t from = bytes > tail ? bytes - tail : 0;
    std::string last(static_cast<std::size_t>(bytes - from), '\0');
    const ssize_t read = ::pread(descriptor, last.data(), last.size(), static_cast<off_t>(from));
    return read == static_cast<ssize_t>(last.size()) && last.find("\xFF\xD9") != std::string::npos;
}

// An open file descriptor that closes itself.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

} // namespace

Result<PictureFile, PictureError> readPictureFile(const std::string& path, const PictureLimits& limits)
{
    // Opened without waiting: a pipe with no writer or a device would otherwise hold the reader forever.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        return Failure(PictureError{std::nullopt, std::generic_category().message(errno)});
    }
    struct stat status { };
    if (::fstat(file.fd, &status) != 0) {
        return Failure(PictureError{std::nullopt, std::generic_category().message(errno)});
    }
    if (!S_ISREG(status.st_mode)) {
        return failed(PictureFailure::invalid);
    }
    const auto bytes = static_cast<std::uintmax_t>(status.st_size);
    if (bytes > limits.maximumFileBytes) {
        return tooLarge(0, 0, bytes);
    }
    // Every reader below reads the file opened here, whatever happens to the path meanwhile.
    const std::string opened = "/proc/self/fd/" + std::to_string(file.fd);
    if (isHeifFile(opened)) {
        auto heif = readHeifPicture(opened, limits);
        if (!heif && heif.error().failure == PictureFailure::tooLarge) {
            return tooLarge(heif.error().width, heif.error().height, bytes);
        }
        return heif;
    }
    if (!pngChunksFitFile(opened)) {
        return failed(PictureFailure::invalid);
    }
    // The reader's own allocation limit (128 MB) would refuse a picture within the pixel limit.
    static std::once_flag decodingLimit;
    std::call_once(decodingLimit, [] { QImageReader::setAllocationLimit(largestDecodedPictureMiB); });
    QFile device;
    if (!device.open(file.fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        return failed(PictureFailure::invalid);
    }
    // The format the name gives is asked first, so that Qt does not load every format's library to ask
    // each; a file whose name gives none, or the wrong one, is then read by its content.
    QImageReader reader(&device, QFileInfo(QString::fromStdString(path)).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead()) {
        device.seek(0);
        reader.setDevice(nullptr);
        reader.setFormat({});
        reader.setAutoDetectImageFormat(true);
        reader.setDevice(&device);
        if (!reader.canRead()) {
            return failed(PictureFailure::invalid);
        }
    }
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (limits.requireWholeJpeg && (format == "jpeg" || format == "jpg") && !jpegEndsWhole(file.fd, bytes)) {
        return failed(PictureFailure::invalid);
    }
    // The size comes from the header, before any pixel is decoded.
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() < 1 || stored.height() < 1) {
        return failed(PictureFailure::invalid);
    }
    if (exceedsPixelLimit(stored.width(), stored.height(), limits)) {
        return tooLarge(stored.width(), stored.height(), bytes);
    }
    // A progressive JPEG is refined once per scan, and one uninterruptible read decodes them all: a file
    // that repeats its scans is refused before it could hold the reader (and the program's end) for
    // minutes.
    if (format == "jpeg" || format == "jpg") {
        const int allowed = maximumJpegScans(static_cast<double>(stored.width()) * stored.height());
        if (const auto scans = jpegScanCount(file.fd, bytes, allowed); scans && *scans > allowed) {
            return Failure(PictureError{std::nullopt,
                "The JPEG picture is stored in more than " + std::to_string(allowed)
                    + " scans, more than a picture of its size is read in."});
        }
    }
    if (const QSize bounded = boundedSize(stored, limits.maximumEdge); bounded != stored) {
        reader.setScaledSize(bounded);
    }
    PictureFile picture{QImage(), stored.width(), stored.height()};
    if (!reader.read(&picture.image) || picture.image.isNull()) {
        return failed(PictureFailure::invalid);
    }
    bringIntoSrgb(picture.image);
    // Orientations that turn the picture by a quarter swap its sides.
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
        std::swap(picture.width, picture.height);
    }
    return picture;
}

} // namespace quillfen
