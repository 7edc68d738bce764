#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (reached through the model's headers)
// before them.
#include <optional>

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <QString>
#include <QWidget>

class QMenu;
class QToolButton;

namespace quillfen {

class AppModel;
class VideoEditorModel;

// The name a resolution has in the export menu: "8K (HEVC)", "4K", "1080p", "720p".
QString videoEditorExportResolutionName(VideoEditorExportResolution resolution);
// An export menu item's title, "MP4 · 1080p · 1920 × 1080", with the numbers in the user's locale.
QString videoEditorExportResolutionTitle(VideoEditorExportResolution resolution, VideoEditorRenderSize size);

// The media editor's export: a movie at `resolution` (1080p when none) through a save panel proposing
// "Zentrova-Edit.mp4" while the editor shows video and has a video clip; otherwise, or with
// `soundOnly`, the sound alone through the audio export panel. A dismissed panel changes nothing; the
// editor decides whether the export can start and reports its outcome itself.
void exportVideoEditorProject(VideoEditorModel& editor, QWidget* parent,
    std::optional<VideoEditorExportResolution> resolution, bool soundOnly = false);

// The workbench header's "Export" control: a menu of the four MP4 resolutions, titled with the sizes
// the project's frame shape gives, while the editor shows video and has a video clip, disabled while
// an export or a rebuild runs; otherwise a button opening the audio export panel, disabled also while
// the project has no clip. Main thread only.
class VideoEditorExportControl final : public QWidget {
    Q_OBJECT

public:
    explicit VideoEditorExportControl(AppModel& model, QWidget* parent = nullptr);
    VideoEditorExportControl(VideoEditorModel& editor, double fontScale, QWidget* parent = nullptr);
    ~VideoEditorExportControl() override;

    // The menu form (a menu of resolutions) rather than the button form.
    bool showsMenu() const;
    QToolButton* button() const { return m_button; }
    QMenu* menu() const { return m_menu; }

private:
    void follow();

    VideoEditorModel& m_editor;
    QToolButton* m_button = nullptr;
    QMenu* m_menu = nullptr;
};

} // namespace quillfen
