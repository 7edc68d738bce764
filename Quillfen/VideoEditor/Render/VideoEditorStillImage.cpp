// Still pictures become short movies before they join the timeline.

#include "Quillfen/VideoEditor/Render/VideoEditorStillImage.h"

#include "Quillfen/VideoEditor/VideoImageConversion.h"
#include "core/PrivateFolder.h"
#include "core/Uuid.h"
#include "platform/Video/VideoMedia.h"

#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <filesystem>

namespace quillfen {

namespace {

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
    if (width <= 0 || height <= 0)
        return {2, 2};
    const double scale = std::min({1920.0 / width, 1080.0 / height, 1.0});
    return {evenSide(width * scale), evenSide(height * scale)};
}

VideoImage videoEditorStillFrame(const QImage& picture)
{
    const VideoEditorStillFrameSize size = videoEditorStillFrameSize(picture.width(), picture.height());
    QImage frame(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, size.width, size.height), picture);
    painter.end();
    return toVideoImage(frame);
}

Result<std::string, std::string> renderStillImageMovie(
    VideoMedia& media, const std::string& imagePath, const std::string& folder, double seconds)
{
    const QImage picture(QString::fromStdString(imagePath));
    if (picture.isNull()) {
        return Failure("The file “" + std::filesystem::path(imagePath).filename().string()
            + "” couldn’t be opened because it isn’t in the correct format.");
    }
    std::error_code error;
    error = std::error_code(makeOwnerOnlyFolder(folder), std::generic_category());
    if (error)
        return Failure("The folder “" + folder + "” could not be created: " + error.message() + ".");
    const std::string movie = (std::filesystem::path(folder) / (Uuid::random().toString() + ".mov")).string();
    if (const auto failed = writeStillMovie(media, videoEditorStillFrame(picture), seconds, movie))
        return Failure(*failed);
    return movie;
}

} // namespace quillfen
