// Still pictures become short movies before they join the timeline.

#include "Quillfen/VideoEditor/Render/VideoEditorStillImage.h"

#include "Quillfen/VideoEditor/VideoImageConversion.h"
#include "core/PrivateFolder.h"
#include "core/Uuid.h"
#include "platform/Pictures/PictureFile.h"
#include "platform/Video/VideoMedia.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <filesystem>

namespace quillfen {

namespace {

// Truncates before making the side even, so 250.25 becomes 250 and 801 becomes 800. The floor of 2
// matters for very thin pictures: 10000 × 5 scales to a height of 0.96, which would otherwise end
// as 0.
int evenSide(double side)
{
    int whole = static_cast<int>(side);
    if (whole % 2 != 0)
        --whole;
    return std::max(whole, 2);
}

} // namespace

VideoEditorStillFrameSize videoEditorStillFrameSize(int width, int height)
{
    // Guards the divisions below against a zero side.
    if (width <= 0 || height <= 0)
        return {2, 2};
    // The smaller ratio wins, so both sides fit: 7680 × 1001 gives 0.25 from the width and becomes
    // 1920 × 250. The 1.0 stops small pictures from being enlarged.
    const double scale = std::min({1920.0 / width, 1080.0 / height, 1.0});
    return {evenSide(width * scale), evenSide(height * scale)};
}

VideoImage videoEditorStillFrame(const QImage& picture)
{
    // Takes the size from the pixels in hand, so it suits a picture held at full size; a reduced
    // one needs the overload with an explicit size.
    return videoEditorStillFrame(picture, videoEditorStillFrameSize(picture.width(), picture.height()));
}

VideoImage videoEditorStillFrame(const QImage& picture, VideoEditorStillFrameSize size)
{
    QImage frame(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be filled before anything is blended over it.
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, size.width, size.height), picture);
    // Painting must be finished before the frame's pixels are read for the conversion.
    painter.end();
    return toVideoImage(frame);
}

Result<std::string, std::string> renderStillImageMovie(
    VideoMedia& media, const std::string& imagePath, const std::string& folder, double seconds)
{
    const std::string name = std::filesystem::path(imagePath).filename().string();
    // Read upright (the camera's orientation applied) and no larger than the frame needs: the frame's size
    // comes from the picture's full size.
    PictureLimits limits;
    limits.maximumEdge = 1920;
    const auto picture = readPictureFile(imagePath, limits);
    if (!picture) {
        const PictureError& failure = picture.error();
        // Without a failure kind the reason is the system's own message, which may already end in
        // a full stop.
        if (!failure.failure) {
            const std::string& detail = failure.systemMessage;
            return Failure(
                "The file “" + name + "” couldn’t be opened: " + detail + (detail.ends_with('.') ? "" : "."));
        }
        return Failure("The file “" + name + "” couldn’t be opened because "
            + (*failure.failure == PictureFailure::tooLarge ? "it is too large." : "it isn’t in the correct format."));
    }
    const VideoEditorStillFrameSize size = videoEditorStillFrameSize(picture.value().width, picture.value().height);
    std::error_code error;
    // The folder call returns an error number, 0 for success, which the generic category turns
    // into a message.
    error = std::error_code(makeOwnerOnlyFolder(folder), std::generic_category());
    if (error)
        return Failure("The folder “" + folder + "” could not be created: " + error.message() + ".");
    const std::string movie = (std::filesystem::path(folder) / (Uuid::random().toString() + ".mov")).string();
    // A value here means failure and carries the reason.
    if (const auto failed = writeStillMovie(media, videoEditorStillFrame(picture.value().image, size), seconds, movie))
        return Failure(*failed);
    return movie;
}

} // namespace quillfen
