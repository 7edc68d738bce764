#pragma once

// The standard headers come first: moc cannot read <compare> when it is the first standard header it meets.
#include <optional>

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <QObject>

namespace quillfen {

class VideoEditorFullscreenPreviewController;

// What the regions of one workbench share while it is on screen: gesture baselines, which page of the
// inspector is open, the popovers and alerts it presents and which text field has the keyboard. It
// starts at these values each time a workbench is made and holds no project data: every edit goes
// through VideoEditorModel. A region that writes a value calls `notify()` so the others follow.
// Main thread only.
class VideoEditorWorkbenchState final : public QObject {
    Q_OBJECT

public:
    explicit VideoEditorWorkbenchState(bool fullDesktop, QObject* parent = nullptr)
        : QObject(parent)
        , isFullDesktop(fullDesktop)
    {
    }

    // Dera Dovodov page (true) or the expanded panel (false).
    const bool isFullDesktop;

    bool isChoosingFiles = false;
    // Crop scale and offset when the viewer's current pinch or drag began.
    double gestureStartScale = 1;
    VideoEditorCropOffset gestureStartOffset;
    // Playhead time when a playhead drag began.
    std::optional<double> playheadDragStartTime;
    double timelineZoom = 1;
    double timelineGestureStartZoom = 1;
    bool showsAllProjects = false;
    bool showsDetailedEqualizer = false;
    bool inspectorShowsAudio = false;
    bool textIsDragging = false;
    bool exportProgressIsHovered = false;
    bool showsCancelExportConfirmation = false;
    // Made by the viewer's fullscreen button on first use; lives until the workbench leaves the screen.
    VideoEditorFullscreenPreviewController* fullscreenPreviewController = nullptr;
    // While either field has the keyboard, the timeline toolbar's shortcuts do nothing.
    bool projectNameIsFocused = false;
    bool textEditorIsFocused = false;

    bool shortcutsSuppressed() const { return projectNameIsFocused || textEditorIsFocused; }

    // Tells every region that a value above changed.
    void notify() { emit changed(); }

signals:
    void changed();
};

} // namespace quillfen
