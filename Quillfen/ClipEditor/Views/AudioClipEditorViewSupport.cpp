/*
 * Gives the clip editor's views their shared fonts, colours and texts, and the ways audio enters
 * and leaves the editor. Dropped and chosen files both end in importAudioFiles, which hands the
 * paths to the model and turns a failure into feedback text. Both export dialogs start from the
 * same proposed name and call the model's exportTimeline. The drop target watches its widget
 * through an event filter, so that widget needs no drag code of its own.
 */
#include "Quillfen/ClipEditor/Views/AudioClipEditorViewSupport.h"

#include "Quillfen/ClipEditor/AudioClipEditorModel.h"
#include "Quillfen/ClipEditor/Views/AudioExportOptionsView.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/Dashboard/Views/PaintedSymbols.h"
#include "Quillfen/Foundation/AppFontSize.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

namespace quillfen::clipeditorviews {

QColor ink(const DesktopDashboardPalette& palette, double opacity)
{
    return inkAt(palette, opacity);
}

// The point size goes through appScaledPointSize, so fonts made here follow the user's text size.
// Fixed-width digits keep changing numbers, such as the playhead time, from shifting.
QFont scaledFont(double size, QFont::Weight weight, double fontScale, bool monospacedDigits)
{
    QFont result = monospacedDigits ? QFont(QStringLiteral("DejaVu Sans Mono")) : QFont();
    result.setPointSizeF(appScaledPointSize(size, fontScale));
    result.setWeight(weight);
    return result;
}

QString text(const char* source)
{
    return QCoreApplication::translate("AudioClipEditor", source);
}

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QIcon trashIcon(const QColor& colour, int side)
{
    // The pixmap has two pixels per point, so a side of 16 makes 32 x 32 pixels, while the painter
    // still works in points.
    constexpr qreal ratio = 2;
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a grid of 16 units; the symbol's own margin is given to the can, whose lid spans 2 to 14.
    painter.scale(side / 16.0, side / 16.0);
    painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    paintTrashSymbol(painter, QRectF(-1, -1, 18, 18));
    return QIcon(pixmap);
}

// Keeps local files and skips other URLs, such as web links. Null data gives an empty list, which
// callers treat as nothing to import.
std::vector<std::string> droppedFiles(const QMimeData* data)
{
    std::vector<std::string> paths;
    if (data == nullptr)
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
}

void importAudioFiles(AudioClipEditorModel& editor, const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    // Feedback is written on failure alone; a successful import leaves the text as it was.
    if (auto imported = editor.importAudio(paths); !imported.ok())
        editor.feedback = text("Could not open audio: %1").arg(qs(imported.error().message)).toStdString();
}

void chooseAudioFiles(QWidget* parent, AudioClipEditorModel& editor)
{
    const QStringList files = QFileDialog::getOpenFileNames(parent, text("Add Audio"), QString(),
        text("Audio files (*.wav *.wave *.flac *.mp3 *.m4a *.aac *.ogg *.oga *.opus *.aif *.aiff *.caf)"));
    std::vector<std::string> paths;
    for (const QString& file : files)
        paths.push_back(file.toStdString());
    importAudioFiles(editor, paths);
}

QString proposedExportName(const AudioClipEditorModel& editor)
{
    if (editor.clips.peek().size() >= 2)
        return text("Timeline-mix.wav");
    // Reached with one clip or none: a selected clip titled Rain gives Rain-trimmed.wav, and
    // without a selection the name is Clip-trimmed.wav.
    const auto clip = editor.selectedClip();
    return (clip ? qs(clip->title) : text("Clip")) + QStringLiteral("-trimmed.wav");
}

void exportWithSavePanel(QWidget* parent, AudioClipEditorModel& editor)
{
    // The callback holds the editor by reference, so the editor must outlive the panel.
    presentClipExportPanel(parent, proposedExportName(editor),
        [&editor](const std::string& path, std::optional<MP3ExportSettings> mp3) { editor.exportTimeline(path, mp3); });
}

void exportMixToWAVWithSavePanel(QWidget* parent, AudioClipEditorModel& editor)
{
    QFileDialog panel(parent, text("Export Mix"));
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setNameFilter(text("WAV audio (*.wav)"));
    panel.setDefaultSuffix(QStringLiteral("wav"));
    panel.selectFile(proposedExportName(editor));
    // exec blocks until the dialog closes; cancelling it starts no export.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return;
    editor.exportTimeline(panel.selectedFiles().front().toStdString(), std::nullopt);
}

AudioFileDropTarget::AudioFileDropTarget(QWidget* widget, AudioClipEditorModel& editor)
    : QObject(widget)
    , m_widget(widget)
    , m_editor(editor)
{
    // Qt sends drag events to a widget only if it accepts drops, so the filter needs this line.
    // The widget is also the parent, which ends the filter with it.
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

void AudioFileDropTarget::setTargeted(bool targeted)
{
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    m_widget->update();
}

// Returning true keeps the handled events from the widget itself. A drag without local files is
// consumed too, but not accepted and not highlighted.
bool AudioFileDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        if (!droppedFiles(enter->mimeData()).empty()) {
            setTargeted(true);
            enter->acceptProposedAction();
        }
        return true;
    }
    case QEvent::DragLeave:
        setTargeted(false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The highlight is cleared first, so it goes away whether or not the drop holds usable
        // files.
        setTargeted(false);
        const auto paths = droppedFiles(drop->mimeData());
        if (!paths.empty()) {
            drop->acceptProposedAction();
            importAudioFiles(m_editor, paths);
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace quillfen::clipeditorviews
