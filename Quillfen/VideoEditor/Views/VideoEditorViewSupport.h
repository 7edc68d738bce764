#pragma once

#include "Quillfen/Dashboard/Views/DesktopViewKit.h"

#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QMimeData;
class QWidget;

namespace quillfen {

class AppModel;
class VideoEditorModel;

// A text of the media editor's views, looked up in the translation tables with its English text as key.
QString videoEditorText(const char* english);

// Makes `colour` the text and symbol colour of `widget` and its children.
void setForeground(QWidget* widget, const QColor& colour);

// The file chooser of the media editor: several files at once, audio only in audio mode, else movies,
// audio and pictures. The chosen files are imported with no target track; a dismissed chooser imports
// nothing, and a chooser that could not give its files puts the reason into the editor's feedback.
void chooseVideoEditorMedia(QWidget* parent, VideoEditorModel& editor);
// The name filters of that dialog: audio files only in audio mode, else movies, audio and pictures.
QStringList videoEditorMediaNameFilters(bool audioOnly);

// The export control's flow (exportVideoEditorProject of the export control) for a menu item: the sound alone
// (`represented` "audio", in audio mode, or without a video clip), else a movie at the resolution `represented` names
// (1080p when it names none) through a save panel proposing "Zentrova-Edit.mp4".
void exportVideoEditorProject(AppModel& model, QWidget* parent, const QString& represented);

// Where a popover of `size` opens for `anchor` (the rectangle of the button that opens it, in screen
// coordinates): under it with their right edges in line, above it when there is no room below, and
// always inside `area` (the available area of the button's screen) as far as it fits.
QPoint videoEditorPopoverOrigin(const QRect& anchor, const QSize& size, const QRect& area);
// The same for a popover opened by `button`, kept on the button's screen.
QPoint videoEditorPopoverOrigin(const QWidget& button, const QSize& size);

// A number with `decimals` places after the locale's decimal sign ("2,25" under French, "2.25" under
// English): every decimal number the editor shows is written this way, the fade lengths ("0,50 s") and
// the gaps' lengths too, which elsewhere keep a full stop in every locale: one decimal sign across the
// editor reads better than two beside each other.
QString videoEditorDecimal(double value, int decimals);

// The local files a drag carries (the file manager sends them as text/uri-list), in drag order; other
// URLs are left out.
std::vector<std::string> droppedFilePaths(const QMimeData* data);

} // namespace quillfen
