#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (reached through the model's headers)
// before them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quillfen/VideoEditor/Views/VideoEditorInspectorStyle.h"
#include "core/Uuid.h"

#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quillfen {

struct VideoEditorClip;
class VideoEditorAdjustmentBlock;
class VideoEditorAudioProcessingSection;
class VideoEditorColorInspector;
class VideoEditorSoundInspector;
class VideoEditorValueSlider;

// The fade-in and fade-out menus of a clip: 0, 0.25, 0.5, 1 and 2 seconds, each choice one model call.
QWidget* makeVideoEditorFadeMenus(VideoEditorModel& editor, const Uuid& clipID, const QFont& font, QWidget* parent);

// The inspector's settings of one selected media clip: its title with the switch between the video and
// the audio page, the position and level readouts, in audio mode the level slider and fade menus, then
// the video page (brightness, exposure, saturation) or the audio page (compression and equaliser), the
// right-click hint and the keyframe inspector's place. The page shown is fixed when the inspector is
// made; values follow the model on `refresh`.
class VideoEditorClipInspector final : public QWidget {
    Q_OBJECT

public:
    VideoEditorClipInspector(
        const VideoEditorInspectorContext& context, const VideoEditorClip& clip, QWidget* parent = nullptr);

    void refresh();

    // Whether the clip shows its audio page (in audio mode, for an audio clip, or while the workbench's
    // page switch says so).
    static bool showsAudioPage(const VideoEditorInspectorContext& context, const VideoEditorClip& clip);
    // Whether the header holds the page switch: a video clip with its sound kept, in video mode.
    static bool showsPageSwitch(const VideoEditorInspectorContext& context, const VideoEditorClip& clip);

    QToolButton* pageSwitch() const { return m_pageSwitch; }
    QLabel* positionReadout() const { return m_position; }
    QLabel* levelReadout() const { return m_level; }
    VideoEditorValueSlider* levelSlider() const { return m_levelSlider; }
    VideoEditorAdjustmentBlock* adjustment(int row) const { return row >= 0 && row < 3 ? m_adjustments[row] : nullptr; }
    VideoEditorAudioProcessingSection* audioProcessing() const { return m_audioProcessing; }
    VideoEditorSoundInspector* soundInspector() const { return m_soundInspector; }
    VideoEditorColorInspector* colorInspector() const { return m_colorInspector; }
    // Where the clip's keyframe inspector is placed, below the hint.
    QVBoxLayout* keyframeInspectorSlot() const { return m_keyframeInspectorSlot; }

private:
    const VideoEditorClip* liveClip() const;
    // Hands a position of the video page's slider `row` (brightness, exposure, saturation) to the model.
    void applyAdjustment(int row, double value);

    VideoEditorInspectorContext m_context;
    Uuid m_clipID;
    QToolButton* m_pageSwitch = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_level = nullptr;
    VideoEditorValueSlider* m_levelSlider = nullptr;
    VideoEditorAdjustmentBlock* m_adjustments[3] = {};
    VideoEditorAudioProcessingSection* m_audioProcessing = nullptr;
    VideoEditorSoundInspector* m_soundInspector = nullptr;
    VideoEditorColorInspector* m_colorInspector = nullptr;
    QVBoxLayout* m_keyframeInspectorSlot = nullptr;
};

} // namespace quillfen
