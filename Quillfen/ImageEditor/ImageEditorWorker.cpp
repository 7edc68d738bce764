/*
 * Does the editor's file and pixel work and reports failures as Result values. An import copies
 * the picture into the work folder and writes a session file naming that copy, the original's URL
 * and the recipe; restoreSession reads this back and opens the copy again. A thumbnail is kept in
 * memory for previews, while an export reads the full picture from m_sourcePath each time. Nothing
 * here locks, so calls must come one at a time, as the model's one-thread queue makes them.
 */
#include "Quillfen/ImageEditor/ImageEditorWorker.h"

#include "Quillfen/Foundation/UnreadableStoredData.h"

#include "Quillfen/ImageEditor/ImagePixels.h"
#include "Quillfen/ImageEditor/ImageRenderPipeline.h"
#include "core/AtomicFile.h"
#include "core/CLocaleNumbers.h"
#include "core/PrivateFolder.h"
#include "core/Uuid.h"
#include "platform/Pictures/PictureFile.h"

#include <QImageWriter>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quillfen {

namespace fs = std::filesystem;

namespace {

ImageEditorError systemError(const std::error_code& error)
{
    return ImageEditorError::system(error.message());
}

// How large a picture over the bounds is: its megapixels and size, or its file's megabytes.
std::string pictureSizeText(const PictureError& error)
{
    char text[96];
    // Multiplied as doubles because the product can exceed an int: 50000 × 50000 is 2.5 billion. A
    // picture within the pixel limit was refused for its file size, so the text gives megabytes
    // instead.
    if (error.width > 0 && error.height > 0
        && static_cast<double>(error.width) * error.height > ImageEditorWorker::maximumPixels) {
        formatCNumbers(text, sizeof text, "%.1f megapixels (%d × %d)",
            static_cast<double>(error.width) * error.height / 1e6, error.width, error.height);
    } else {
        formatCNumbers(text, sizeof text, "%.1f MB", static_cast<double>(error.bytes) / 1e6);
    }
    return text;
}

// Reads the picture at `path` scaled to at most `maximumEdge` (0: full size), after checking its file
// size and its size from the header against the editor's limits. With `wholeJpeg`, a JPEG must also end
// whole.
Result<PictureFile, ImageEditorError> readPicture(const std::string& path, int maximumEdge, bool wholeJpeg)
{
    PictureLimits limits;
    limits.maximumFileBytes = ImageEditorWorker::maximumFileBytes;
    limits.maximumPixels = ImageEditorWorker::maximumPixels;
    limits.maximumEdge = maximumEdge;
    limits.requireWholeJpeg = wholeJpeg;
    auto picture = readPictureFile(path, limits);
    if (!picture) {
        const PictureError& error = picture.error();
        // No failure kind means that the system reported the error, and its message is passed on.
        // Of the other kinds only tooLarge keeps its own meaning; the rest become invalid.
        if (!error.failure) {
            return Failure(ImageEditorError::system(error.systemMessage));
        }
        if (*error.failure == PictureFailure::tooLarge) {
            return Failure(ImageEditorError{ImageEditorFailure::tooLarge, pictureSizeText(error)});
        }
        return Failure(ImageEditorError::of(ImageEditorFailure::invalid));
    }
    return std::move(picture).value();
}

std::string readWhole(const std::string& path, std::error_code& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A stream need not set errno when it fails to open. An error code of 0 would read as
        // success, so EIO stands in for it.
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
    // weakly_canonical accepts a path whose last part does not exist yet, such as a new export
    // file, so two spellings of one place compare equal. If resolving fails, the path is only
    // tidied as text.
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? fs::path(path).lexically_normal() : resolved;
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
    // Text that is not a file URL is returned unchanged, so a plain path works as well.
    return url;
}

// Any failure gives a null image, without its reason. A JPEG is not required to end whole here,
// while open does require it.
QImage readUprightImage(const std::string& path, int maximumEdge)
{
    auto picture = readPicture(path, maximumEdge, false);
    return picture ? std::move(picture).value().image : QImage();
}

ImageEditorWorker::ImageEditorWorker(std::string directory)
    : m_directory(std::move(directory))
{
}

ImageEditorWorker::~ImageEditorWorker() = default;

// The members change only after the steps that report failure have succeeded, so a refused picture
// leaves the earlier one in use. Without `importing`, the file is used where it lies and no
// session is written.
Result<ImageEditorOpened, ImageEditorError> ImageEditorWorker::open(const std::string& path, bool importing)
{
    // The file's size and its header are checked before any pixel is decoded.
    auto picture = readPicture(path, thumbnailEdge, true);
    if (!picture) {
        return Failure(picture.error());
    }
    const QImage thumbnail = std::move(picture.value().image);
    const int width = picture.value().width;
    const int height = picture.value().height;

    std::error_code error;
    if (!importing) {
        m_sourcePath = path;
    } else {
        error = std::error_code(makeOwnerOnlyFolder(m_directory), std::generic_category());
        if (error) {
            return Failure(systemError(error));
        }
        // A new random name keeps the earlier copy intact, which the session file on disk still
        // names until it is rewritten below.
        const std::string name = Uuid::random().toString();
        const fs::path destination = fs::path(m_directory) / name;
        // Fails for a missing file, in which case the copy is skipped and the check below reports
        // the error.
        const fs::path resolved = fs::canonical(path, error);
        if (!error) {
            fs::copy_file(resolved, destination, fs::copy_options::none, error);
        }
        if (error) {
            // A copy that broke off can leave part of a file behind, so it is removed; `ignored`
            // keeps the first error as the one reported.
            std::error_code ignored;
            fs::remove(destination, ignored);
            return Failure(systemError(error));
        }
        const ImageEditorSession session{name, fileURLFromPath(fs::absolute(path).string()), ImageEditRecipe()};
        // Written before the earlier copy is deleted, so a session file on disk names a picture
        // that is still there if the program stops in between.
        if (auto written = writeSession(session); !written) {
            std::error_code ignored;
            fs::remove(destination, ignored);
            return Failure(written.error());
        }
        const std::string previous = m_sourcePath;
        m_sourcePath = destination.string();
        m_originalPath = fs::absolute(path).string();
        // The earlier picture is deleted only when it lies directly in the work folder and is not
        // the new copy; a file anywhere else is left alone.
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
    // Mode 0600 lets only the owner read the file, which holds the path of the original.
    if (auto saved = replaceFileAtomically(file, encodeImageEditorSession(session), 0600); !saved) {
        return Failure(ImageEditorError::system(
            saved.error().code == ELOOP ? saved.error().message : std::strerror(saved.error().code)));
    }
    return {};
}

Result<void, ImageEditorError> ImageEditorWorker::saveSession(const ImageEditRecipe& recipe)
{
    // restoreSession makes the same check, so a recipe it would refuse is not written in the first
    // place.
    if (auto valid = recipe.validate(); !valid) {
        return Failure(ImageEditorError::of(valid.error()));
    }
    // With no picture open this counts as success, and a session file already on disk is not
    // overwritten.
    if (m_sourcePath.empty()) {
        return {};
    }
    const std::optional<std::string> original
        = m_originalPath ? std::optional(fileURLFromPath(*m_originalPath)) : std::nullopt;
    // Only the file name is stored, since restoreSession accepts nothing but a bare name.
    return writeSession({fs::path(m_sourcePath).filename().string(), original, recipe});
}

Result<ImageEditorRestored, ImageEditorError> ImageEditorWorker::restoreSession()
{
    const std::string file = (fs::path(m_directory) / sessionFileName).string();
    std::error_code error;
    // The size is checked before reading, so an oversized file is never loaded into memory. A
    // missing file fails here as well; setAsideSession tells the two cases apart.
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
    // "sub/a" and "/a" differ from their own last part and are refused. "." and ".." equal theirs,
    // so they are named separately.
    if (session.source.empty() || name.filename() != name || session.source == "." || session.source == "..") {
        return Failure(ImageEditorError::of(ImageEditorFailure::invalid));
    }
    auto opened = open((fs::path(m_directory) / name).string(), false);
    if (!opened) {
        ImageEditorError failure = opened.error();
        // Lets the model say that the picture was refused rather than the session.
        failure.concernsPicture = true;
        return Failure(std::move(failure));
    }
    // Brought back so that exportImage still refuses to write over the original after a restart.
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
    // Looks at the entry itself without following a link, so a link to a missing file still counts
    // as present and is set aside. An empty result means there was nothing to move.
    if (fs::symlink_status(file, error).type() == fs::file_type::not_found) {
        return std::nullopt;
    }
    return setAsideUnreadableItem(file, m_directory, now);
}

Result<QImage, ImageEditorFailure> ImageEditorWorker::render(
    const QImage& image, const ImageEditRecipe& recipe, int width, bool preview, bool opaque)
{
    // Made at the first render and kept for the later ones.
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
    // An edge of 0 reads the picture at full size, so the export does not depend on the preview's
    // thumbnail.
    auto read = readPicture(m_sourcePath, 0, false);
    if (!read) {
        return Failure(read.error());
    }
    const QImage full = std::move(read.value().image);
    // Resolved first, so that a link or a ".." leading to the original is recognised as the
    // original.
    const fs::path target = standardised(destination);
    if (m_originalPath && target == standardised(*m_originalPath)) {
        return failed(ImageEditorFailure::invalid);
    }
    // The work folder holds the session file and the imported copy, which an export must not
    // replace.
    if (target.parent_path() == standardised(m_directory)) {
        return failed(ImageEditorFailure::invalid);
    }
    if (width < 1 || width > ImageRenderLimits::maximumExportWidth) {
        return failed(ImageEditorFailure::tooLarge);
    }
    // The last argument asks for an opaque picture, as JPEG has no transparency.
    auto rendered = render(full, recipe, width, false, jpeg);
    if (!rendered) {
        return failed(rendered.error());
    }
    // Placed in the destination's own folder so that the rename stays on one file system. An
    // existing file there keeps its contents until the new one is complete.
    const fs::path temporary = fs::path(destination).parent_path() / (".halvane-" + Uuid::random().toString());
    const auto discardTemporary = [&temporary] {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    };
    QImageWriter writer(QString::fromStdString(temporary.string()), jpeg ? "jpeg" : "png");
    if (jpeg) {
        // Qt takes 0 to 100: 0.9 becomes 90, and 1.7 is clamped to 100.
        writer.setQuality(static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    }
    // Only pixels are written: the original's metadata stays behind. Converted in place, the rendering
    // being this call's own.
    QImage encoded = std::move(rendered).value();
    encoded.convertTo(jpeg ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
    if (!writer.write(encoded)) {
        // A failed write can leave a partial file, so the temporary is removed on this path and
        // after a failed rename.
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
