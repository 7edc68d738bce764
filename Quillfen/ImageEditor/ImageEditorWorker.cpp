#include "Quillfen/ImageEditor/ImageEditorWorker.h"

#include "Quillfen/Foundation/UnreadableStoredData.h"

#include "Quillfen/ImageEditor/HeifImageFile.h"
#include "Quillfen/ImageEditor/ImagePixels.h"
#include "Quillfen/ImageEditor/ImageRenderPipeline.h"
#include "core/AtomicFile.h"
#include "core/PictureChunks.h"
#include "core/PrivateFolder.h"
#include "core/Uuid.h"

#include <QColorSpace>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QUrl>

#include <lcms2.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <type_traits>

namespace quillfen {

namespace fs = std::filesystem;

namespace {

ImageEditorError systemError(const std::error_code& error)
{
    return ImageEditorError::system(error.message());
}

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

// A decoded picture: upright, in sRGB, and its full upright size.
struct UprightPicture {
    QImage image;
    int width = 0;
    int height = 0;
};

// The largest size at most `maximumEdge` on its longer edge (the size itself when that is 0 or larger).
QSize boundedSize(QSize size, int maximumEdge)
{
    if (maximumEdge > 0 && std::max(size.width(), size.height()) > maximumEdge) {
        return size.scaled(maximumEdge, maximumEdge, Qt::KeepAspectRatio);
    }
    return size;
}

bool exceedsPixelLimit(int width, int height)
{
    return static_cast<double>(width) * static_cast<double>(height) > ImageEditorWorker::maximumPixels;
}

// HEIF and AVIF pictures, through libheif: the size from the file's boxes is checked before decoding.
Result<UprightPicture, ImageEditorError> readHeifPicture(const std::string& path, int maximumEdge)
{
    const auto failed = [](const HeifError& error) {
        switch (error.failure) {
        case HeifFailure::unavailable:
            return Failure(ImageEditorError::system(heifUnavailableMessage));
        case HeifFailure::tooLarge:
            return Failure(ImageEditorError::of(ImageEditorFailure::tooLarge));
        case HeifFailure::invalid:
            break;
        }
        return Failure(ImageEditorError::of(ImageEditorFailure::invalid));
    };
    auto file = HeifImageFile::open(path);
    if (!file) {
        return failed(file.error());
    }
    const int width = file.value().width();
    const int height = file.value().height();
    if (width < 1 || height < 1) {
        return Failure(ImageEditorError::of(ImageEditorFailure::invalid));
    }
    if (exceedsPixelLimit(width, height)) {
        return Failure(ImageEditorError::of(ImageEditorFailure::tooLarge));
    }
    QImage image(width, height, file.value().hasAlpha() ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (image.isNull()) {
        return Failure(ImageEditorError::of(ImageEditorFailure::tooLarge));
    }
    if (auto decoded = file.value().decode(image.bits(), static_cast<std::size_t>(image.bytesPerLine())); !decoded) {
        return failed(decoded.error());
    }
    const QSize bounded = boundedSize(image.size(), maximumEdge);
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
    return UprightPicture{std::move(image), width, height};
}

// A JPEG cut short (an interrupted copy or download) still decodes, its missing part filled with grey:
// only a file whose last bytes hold the end-of-image marker counts as whole.
bool jpegEndsWhole(const std::string& path, std::uintmax_t bytes)
{
    constexpr std::uintmax_t tail = 4096;
    std::ifstream in(path, std::ios::binary);
    const std::uintmax_t from = bytes > tail ? bytes - tail : 0;
    in.seekg(static_cast<std::streamoff>(from));
    std::string last(static_cast<std::size_t>(bytes - from), '\0');
    in.read(last.data(), static_cast<std::streamsize>(last.size()));
    return in.good() && last.find("\xFF\xD9") != std::string::npos;
}

std::string readWhole(const std::string& path, std::error_code& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::error_code(errno ? errno : EIO, std::generic_category());
        return {};
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The same file, with every link resolved as far as the path exists.
fs::path standardised(const std::string& path)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? fs::path(path).lexically_normal() : resolved;
}

// Reads the picture at `path` scaled to at most `maximumEdge` (0: full size), after checking its size
// from the header against the pixel limit. With `fileBytes`, a JPEG must also end whole.
Result<UprightPicture, ImageEditorError> readPicture(
    const std::string& path, int maximumEdge, std::optional<std::uintmax_t> fileBytes)
{
    const auto failed = [](ImageEditorFailure failure) { return Failure(ImageEditorError::of(failure)); };
    if (isHeifFile(path)) {
        return readHeifPicture(path, maximumEdge);
    }
    if (!pngChunksFitFile(path)) {
        return failed(ImageEditorFailure::invalid);
    }
    // The reader's own allocation limit (128 MB) would refuse a picture within the pixel limit.
    static std::once_flag decodingLimit;
    std::call_once(decodingLimit, [] { QImageReader::setAllocationLimit(largestDecodedPictureMiB); });
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        return failed(ImageEditorFailure::invalid);
    }
    if (fileBytes && reader.format() == "jpeg" && !jpegEndsWhole(path, *fileBytes)) {
        return failed(ImageEditorFailure::invalid);
    }
    // The size comes from the header, before any pixel is decoded.
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() < 1 || stored.height() < 1) {
        return failed(ImageEditorFailure::invalid);
    }
    if (exceedsPixelLimit(stored.width(), stored.height())) {
        return failed(ImageEditorFailure::tooLarge);
    }
    if (const QSize bounded = boundedSize(stored, maximumEdge); bounded != stored) {
        reader.setScaledSize(bounded);
    }
    UprightPicture picture{QImage(), stored.width(), stored.height()};
    if (!reader.read(&picture.image) || picture.image.isNull()) {
        return failed(ImageEditorFailure::invalid);
    }
    bringIntoSrgb(picture.image);
    // Orientations that turn the picture by a quarter swap its sides.
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
        std::swap(picture.width, picture.height);
    }
    return picture;
}

} // namespace

std::string fileURLFromPath(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

std::string pathFromFileURL(const std::string& url)
{
    const QUrl parsed(QString::fromStdString(url));
    if (parsed.isLocalFile()) {
        return parsed.toLocalFile().toStdString();
    }
    return url;
}

QImage readUprightImage(const std::string& path, int maximumEdge)
{
    auto picture = readPicture(path, maximumEdge, std::nullopt);
    return picture ? std::move(picture).value().image : QImage();
}

ImageEditorWorker::ImageEditorWorker(std::string directory)
    : m_directory(std::move(directory))
{
}

ImageEditorWorker::~ImageEditorWorker() = default;

Result<ImageEditorOpened, ImageEditorError> ImageEditorWorker::open(const std::string& path, bool importing)
{
    std::error_code error;
    const std::uintmax_t bytes = fs::file_size(path, error);
    if (error) {
        return Failure(systemError(error));
    }
    if (bytes > maximumFileBytes) {
        return Failure(ImageEditorError::of(ImageEditorFailure::tooLarge));
    }
    auto picture = readPicture(path, thumbnailEdge, bytes);
    if (!picture) {
        return Failure(picture.error());
    }
    const QImage thumbnail = std::move(picture.value().image);
    const int width = picture.value().width;
    const int height = picture.value().height;

    if (!importing) {
        m_sourcePath = path;
    } else {
        error = std::error_code(makeOwnerOnlyFolder(m_directory), std::generic_category());
        if (error) {
            return Failure(systemError(error));
        }
        const std::string name = Uuid::random().toString();
        const fs::path destination = fs::path(m_directory) / name;
        const fs::path resolved = fs::canonical(path, error);
        if (!error) {
            fs::copy_file(resolved, destination, fs::copy_options::none, error);
        }
        if (error) {
            std::error_code ignored;
            fs::remove(destination, ignored);
            return Failure(systemError(error));
        }
        const ImageEditorSession session{name, fileURLFromPath(fs::absolute(path).string()), ImageEditRecipe()};
        if (auto written = writeSession(session); !written) {
            std::error_code ignored;
            fs::remove(destination, ignored);
            return Failure(written.error());
        }
        const std::string previous = m_sourcePath;
        m_sourcePath = destination.string();
        m_originalPath = fs::absolute(path).string();
        if (!previous.empty() && standardised(fs::path(previous).parent_path().string()) == standardised(m_directory)
            && standardised(previous) != standardised(m_sourcePath)) {
            std::error_code ignored;
            fs::remove(previous, ignored);
        }
    }
    m_thumbnail = thumbnail;
    return ImageEditorOpened{thumbnail, width, height};
}

Result<void, ImageEditorError> ImageEditorWorker::writeSession(const ImageEditorSession& session)
{
    // The program's own restart state: a link in its place is replaced by the file itself, never
    // written through, and what it led to is left as it was.
    const std::string file = (fs::path(m_directory) / sessionFileName).string();
    if (auto saved = replaceFileAtomically(file, encodeImageEditorSession(session), 0600); !saved) {
        return Failure(ImageEditorError::system(
            saved.error().code == ELOOP ? saved.error().message : std::strerror(saved.error().code)));
    }
    return {};
}

Result<void, ImageEditorError> ImageEditorWorker::saveSession(const ImageEditRecipe& recipe)
{
    if (auto valid = recipe.validate(); !valid) {
        return Failure(ImageEditorError::of(valid.error()));
    }
    if (m_sourcePath.empty()) {
        return {};
    }
    const std::optional<std::string> original
        = m_originalPath ? std::optional(fileURLFromPath(*m_originalPath)) : std::nullopt;
    return writeSession({fs::path(m_sourcePath).filename().string(), original, recipe});
}

Result<ImageEditorRestored, ImageEditorError> ImageEditorWorker::restoreSession()
{
    const std::string file = (fs::path(m_directory) / sessionFileName).string();
    std::error_code error;
    const std::uintmax_t bytes = fs::file_size(file, error);
    if (error) {
        return Failure(systemError(error));
    }
    if (bytes > maximumSessionBytes) {
        return Failure(ImageEditorError::of(ImageEditorFailure::tooLarge));
    }
    const std::string text = readWhole(file, error);
    if (error) {
        return Failure(systemError(error));
    }
    auto decoded = decodeImageEditorSession(text);
    if (!decoded) {
        return Failure(ImageEditorError::system("The data couldn’t be read because it isn’t in the correct format."));
    }
    ImageEditorSession session = std::move(decoded).value();
    if (auto valid = session.recipe.validate(); !valid) {
        return Failure(ImageEditorError::of(valid.error()));
    }
    // Only a bare name inside the work folder.
    const fs::path name(session.source);
    if (session.source.empty() || name.filename() != name || session.source == "." || session.source == "..") {
        return Failure(ImageEditorError::of(ImageEditorFailure::invalid));
    }
    auto opened = open((fs::path(m_directory) / name).string(), false);
    if (!opened) {
        return Failure(opened.error());
    }
    if (session.original) {
        m_originalPath = pathFromFileURL(*session.original);
    } else {
        m_originalPath.reset();
    }
    return ImageEditorRestored{std::move(opened).value(), session.recipe};
}

std::optional<Result<std::string, std::string>> ImageEditorWorker::setAsideSession(Date now)
{
    const std::string file = (fs::path(m_directory) / sessionFileName).string();
    std::error_code error;
    if (fs::symlink_status(file, error).type() == fs::file_type::not_found) {
        return std::nullopt;
    }
    return setAsideUnreadableItem(file, m_directory, now);
}

Result<QImage, ImageEditorFailure> ImageEditorWorker::render(
    const QImage& image, const ImageEditRecipe& recipe, int width, bool preview, bool opaque)
{
    if (!m_colors) {
        m_colors = std::make_unique<VideoEditorColorRenderer>();
    }
    return renderEditedImage(image, recipe, width, preview, opaque, *m_colors);
}

Result<void, ImageEditorError> ImageEditorWorker::exportImage(
    const ImageEditRecipe& recipe, const std::string& destination, int width, bool jpeg, double quality)
{
    const auto failed = [](ImageEditorFailure failure) { return Failure(ImageEditorError::of(failure)); };
    if (m_sourcePath.empty()) {
        return failed(ImageEditorFailure::invalid);
    }
    auto read = readPicture(m_sourcePath, 0, std::nullopt);
    if (!read) {
        return Failure(read.error());
    }
    const QImage full = std::move(read.value().image);
    const fs::path target = standardised(destination);
    if (m_originalPath && target == standardised(*m_originalPath)) {
        return failed(ImageEditorFailure::invalid);
    }
    if (target.parent_path() == standardised(m_directory)) {
        return failed(ImageEditorFailure::invalid);
    }
    if (width < 1 || width > ImageRenderLimits::maximumExportWidth) {
        return failed(ImageEditorFailure::tooLarge);
    }
    auto rendered = render(full, recipe, width, false, jpeg);
    if (!rendered) {
        return failed(rendered.error());
    }
    const fs::path temporary = fs::path(destination).parent_path() / (".halvane-" + Uuid::random().toString());
    const auto discardTemporary = [&temporary] {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    };
    QImageWriter writer(QString::fromStdString(temporary.string()), jpeg ? "jpeg" : "png");
    if (jpeg) {
        writer.setQuality(static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    }
    // Only pixels are written: the original's metadata stays behind. Converted in place, the rendering
    // being this call's own.
    QImage encoded = std::move(rendered).value();
    encoded.convertTo(jpeg ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
    if (!writer.write(encoded)) {
        discardTemporary();
        return failed(ImageEditorFailure::render);
    }
    std::error_code error;
    fs::rename(temporary, destination, error);
    if (error) {
        discardTemporary();
        return failed(ImageEditorFailure::render);
    }
    return {};
}

} // namespace quillfen
