#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class QMimeData;
class QWidget;

namespace quillfen {

class AudioClipEditorModel;

// What the clip editor's views share: colours, fonts, texts and the file dialogs.
namespace clipeditorviews {

QColor ink(const DesktopDashboardPalette& palette, double opacity);
QFont scaledFont(double size, QFont::Weight weight, double fontScale, bool monospacedDigits = false);
QString text(const char* source);
QString qs(const std::string& text);
// A line drawing of a trash can in `colour`, `side` points square (no font here has such a glyph).
QIcon trashIcon(const QColor& colour, int side);

// The local files of a drag (in drag order).
std::vector<std::string> droppedFiles(const QMimeData* data);
// Imports dropped or chosen files; a failure shows as "Could not open audio: %@" in the editor's feedback.
void importAudioFiles(AudioClipEditorModel& editor, const std::vector<std::string>& paths);
// The file chooser for audio files (several at once).
void chooseAudioFiles(QWidget* parent, AudioClipEditorModel& editor);
// The save panel for the WAV export, with the proposed name; starts the export when confirmed.
void exportWithSavePanel(QWidget* parent, AudioClipEditorModel& editor);
// The save panel of the Dera Dovodov menu's "Export Mix…": WAV only, with the proposed name; starts the
// export when confirmed.
void exportMixToWAVWithSavePanel(QWidget* parent, AudioClipEditorModel& editor);
// The name the save panel proposes: "<title>-trimmed.wav" for one clip, "Timeline-mix.wav" for more.
QString proposedExportName(const AudioClipEditorModel& editor);

// Takes audio files dropped on `widget` into the editor (see `importAudioFiles`) and follows whether a
// drag of files hovers over it, repainting the widget when that changes.
class AudioFileDropTarget final : public QObject {
public:
    AudioFileDropTarget(QWidget* widget, AudioClipEditorModel& editor);
    bool isTargeted() const { return m_targeted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTargeted(bool targeted);

    QWidget* m_widget;
    AudioClipEditorModel& m_editor;
    bool m_targeted = false;
};

} // namespace clipeditorviews

} // namespace quillfen
