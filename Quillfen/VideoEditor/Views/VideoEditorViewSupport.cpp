/*
 * Holds what several of the editor's views share: translated text, colours, number formatting,
 * file input and popover placement. Files chosen in the dialog go straight to the editor, while
 * dropped ones are returned for the caller to handle. Popovers are placed by rectangle arithmetic
 * in global coordinates, and the overload taking a widget only gathers the rectangles for it.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorViewSupport.h"
#include "Quillfen/VideoEditor/Views/VideoEditorExportControl.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ClipEditor/Views/AudioExportOptionsView.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLocale>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace quillfen {

QString videoEditorText(const char* english)
{
    return QCoreApplication::translate("VideoEditor", english);
}

void setForeground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    // Widgets draw their text with different roles: labels use WindowText, buttons ButtonText and
    // entry fields Text.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

namespace {

const char* const audioPatterns = "*.wav *.wave *.flac *.mp3 *.m4a *.aac *.ogg *.oga *.opus *.aif *.aiff *.caf";
const char* const moviePatterns = "*.mov *.mp4 *.m4v *.mkv *.webm *.avi *.mpg *.mpeg";
const char* const picturePatterns = "*.png *.jpg *.jpeg *.heic *.heif *.avif *.tif *.tiff *.gif *.webp *.bmp";

} // namespace

QStringList videoEditorMediaNameFilters(bool audioOnly)
{
    const QString audio = videoEditorText("Audio files (%1)").arg(QLatin1String(audioPatterns));
    if (audioOnly)
        return {audio};
    // The combined filter stands first because the dialog opens with the first one selected.
    return {videoEditorText("Movies, audio and pictures (%1 %2 %3)")
                .arg(QLatin1String(moviePatterns), QLatin1String(audioPatterns), QLatin1String(picturePatterns)),
        videoEditorText("Movies (%1)").arg(QLatin1String(moviePatterns)), audio,
        videoEditorText("Pictures (%1)").arg(QLatin1String(picturePatterns))};
}

void chooseVideoEditorMedia(QWidget* parent, VideoEditorModel& editor)
{
    const bool audioOnly = editor.isAudioMode.peek();
    QFileDialog dialog(parent, audioOnly ? videoEditorText("Add Audio") : videoEditorText("Add Media"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(videoEditorMediaNameFilters(audioOnly));
    QPointer<QFileDialog> alive(&dialog);
    if (dialog.exec() != QDialog::Accepted || !alive)
        return;
    std::vector<std::string> paths;
    for (const QString& file : dialog.selectedFiles())
        paths.push_back(file.toStdString());
    if (paths.empty()) {
        editor.feedback = videoEditorText("The chosen files could not be read.").toStdString();
        return;
    }
    editor.importMedia(paths, std::nullopt);
}

void exportVideoEditorProject(AppModel& model, QWidget* parent, const QString& represented)
{
    // The string carries either a resolution or the word "audio", so it is passed on both as a
    // parsed resolution and as an audio flag.
    exportVideoEditorProject(model.videoEditor(), parent, videoEditorExportResolutionFromRaw(represented.toStdString()),
        represented == QLatin1String("audio"));
}

std::vector<std::string> droppedFilePaths(const QMimeData* data)
{
    std::vector<std::string> paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        // URLs that are not local files are skipped, so a drop of web links alone gives an empty
        // list.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
}

QPoint videoEditorPopoverOrigin(const QRect& anchor, const QSize& size, const QRect& area)
{
    // QRect's right() and bottom() are the last pixels inside, hence the + 1. The popover hangs
    // below the anchor with their right edges in line.
    QPoint origin(anchor.right() + 1 - size.width(), anchor.bottom() + 1);
    // Moves above only if there is no room below and enough above. In an area 1000 high from 0, an
    // anchor from 900 to 929 and a popover of 200 would reach 1130, so it opens at 700.
    if (origin.y() + size.height() > area.bottom() + 1 && anchor.top() - size.height() >= area.top())
        origin.setY(anchor.top() - size.height());
    // An empty area, as passed for a button without a screen, gives nothing to clamp to.
    if (area.isEmpty())
        return origin;
    // std::clamp needs an upper bound no lower than the lower one; the inner max ensures it, so a
    // popover wider than the area starts at its left edge.
    origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    return origin;
}

QString videoEditorDecimal(double value, int decimals)
{
    // A value that rounds to zero shows no sign ("0.00", never "-0.00").
    const double scale = std::pow(10.0, decimals);
    // With two decimals, -0.004 scales to 0.4 and rounds to 0, so it loses its sign; -0.006 rounds
    // to 1 and shows as -0.01.
    if (std::isfinite(value) && std::round(std::abs(value) * scale) == 0)
        value = 0;
    return QLocale().toString(value, 'f', decimals);
}

QPoint videoEditorPopoverOrigin(const QWidget& button, const QSize& size)
{
    const QRect anchor(button.mapToGlobal(QPoint(0, 0)), button.size());
    const QScreen* screen = button.screen();
    return videoEditorPopoverOrigin(anchor, size, screen ? screen->availableGeometry() : QRect());
}

} // namespace quillfen
