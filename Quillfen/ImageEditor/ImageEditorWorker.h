#pragma once

#include "core/Date.h"

#include "Quillfen/ImageEditor/ImageEditRecipe.h"
#include "core/Result.h"

#include <QImage>

#include <memory>
#include <optional>
#include <string>

namespace quillfen {

class VideoEditorColorRenderer;

// A failure of the worker: one of the editor's own failures, or a failure of the file system with its
// own description.
struct ImageEditorError {
    std::optional<ImageEditorFailure> failure;
    std::string systemMessage; // for a picture too large: how large it is ("52.4 megapixels (8000 × 6550)")
    bool concernsPicture = false; // a restored session whose picture did not open (the session itself read)

    static ImageEditorError of(ImageEditorFailure f) { return {f, {}}; }
    static ImageEditorError system(std::string text) { return {std::nullopt, std::move(text)}; }
    std::string description() const { return failure ? message(*failure) : systemMessage; }
    bool operator==(const ImageEditorError&) const = default;
};

struct ImageEditorOpened {
    QImage thumbnail; // upright, at most 1600 pixels on its longer edge
    int width = 0; // oriented pixel size of the full image
    int height = 0;
};

struct ImageEditorRestored {
    ImageEditorOpened image;
    ImageEditRecipe recipe;
};

// All file and pixel work of the image editor: the checked import into the work folder (one copy and
// "session.json"), the bounded thumbnail that previews are rendered from, the session's saving and
// restoring, and the export. Not thread-safe: its owner calls it from one serialised queue, so that a
// render, a session write and an export never overlap.
class ImageEditorWorker {
public:
    static constexpr std::uintmax_t maximumFileBytes = 100'000'000;
    static constexpr double maximumPixels = 40'000'000;
    static constexpr std::uintmax_t maximumSessionBytes = 2'000'000;
    static constexpr int thumbnailEdge = 1600;
    static constexpr const char* sessionFileName = "session.json";

    explicit ImageEditorWorker(std::string directory);
    ~ImageEditorWorker();
    ImageEditorWorker(const ImageEditorWorker&) = delete;
    ImageEditorWorker& operator=(const ImageEditorWorker&) = delete;

    // Checks and reads the image at `path`; with `importing` copies it into the work folder under a new
    // UUID name and writes a fresh session with the default recipe (the earlier copy goes). A failure
    // leaves the current image, copy and session as they were.
    Result<ImageEditorOpened, ImageEditorError> open(const std::string& path, bool importing);
    // Writes "session.json" for the current image; nothing before any image was opened.
    Result<void, ImageEditorError> saveSession(const ImageEditRecipe& recipe);
    Result<ImageEditorRestored, ImageEditorError> restoreSession();
    // Moves a "session.json" that did not restore, as it is, into the work folder's "Unreadable" folder
    // (UnreadableStoredData.h), out of the way of the next save; gives its new path or why it could not
    // be moved, or none when there is no session file.
    std::optional<Result<std::string, std::string>> setAsideSession(Date now);
    // Renders the full image and writes it to `destination` as JPEG or PNG, without the original's
    // metadata, through a temporary sibling that replaces the destination only once it is complete.
    Result<void, ImageEditorError> exportImage(
        const ImageEditRecipe& recipe, const std::string& destination, int width, bool jpeg, double quality);
    Result<QImage, ImageEditorFailure> render(
        const QImage& image, const ImageEditRecipe& recipe, int width, bool preview, bool opaque);

    const std::string& directory() const { return m_directory; }
    const QImage& thumbnail() const { return m_thumbnail; }
    const std::string& sourcePath() const { return m_sourcePath; }
    const std::optional<std::string>& originalPath() const { return m_originalPath; }

private:
    Result<void, ImageEditorError> writeSession(const ImageEditorSession& session);

    std::string m_directory;
    std::unique_ptr<VideoEditorColorRenderer> m_colors;
    QImage m_thumbnail;
    std::string m_sourcePath;
    std::optional<std::string> m_originalPath;
};

// Reads an image with its stored orientation applied and its colours brought into sRGB (through its
// ICC profile when it carries one). `maximumEdge` > 0 bounds the longer edge. A null image when the file
// cannot be decoded.
QImage readUprightImage(const std::string& path, int maximumEdge);

// A file URL for an absolute path, and the path of a file URL (or of a plain path).
std::string fileURLFromPath(const std::string& path);
std::string pathFromFileURL(const std::string& url);

} // namespace quillfen
