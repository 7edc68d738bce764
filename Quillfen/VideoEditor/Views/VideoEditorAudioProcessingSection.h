#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (reached through the model's headers)
// before them.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quillfen/VideoEditor/Views/VideoEditorInspectorStyle.h"
#include "core/Uuid.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace quillfen {

struct VideoEditorClip;
class VideoEditorCompressionKnob;
class VideoEditorEqualizerGraph;
class VideoEditorValueSlider;

// The audio processing of one media clip in the inspector: the four-step compression dial and a
// five-band equaliser whose sliders shape the clip's 31-band equaliser through the model's anchor
// bands, with a button that opens the whole 31-band graph in a popover. Drags merge into one undo step
// and end it with the model's audio commit; the compression is one step per change. Reads the model
// again on `refresh`.
class VideoEditorAudioProcessingSection final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::array<int, 5> positionBands{5, 11, 17, 23, 29};
    static constexpr std::array<const char*, 5> positionLabels{"63", "250", "1K", "4K", "16K"};

    VideoEditorAudioProcessingSection(
        const VideoEditorInspectorContext& context, const VideoEditorClip& clip, QWidget* parent = nullptr);
    ~VideoEditorAudioProcessingSection() override;

    // Shows the model's current values and opens or closes the popover as the workbench asks.
    void refresh();

    VideoEditorCompressionKnob* compressionKnob() const { return m_knob; }
    VideoEditorValueSlider* bandSlider(int position) const { return m_sliders.at(static_cast<std::size_t>(position)); }
    QLabel* bandReadout(int position) const { return m_readouts.at(static_cast<std::size_t>(position)); }
    QToolButton* graphButton() const { return m_graphButton; }
    // The 31-band popover while it exists (made when first opened).
    QWidget* popover() const { return m_popover; }
    VideoEditorEqualizerGraph* popoverGraph() const { return m_graph; }

    // The gain of `band` of the clip as it stands now, 0 dB for a band it lacks.
    double liveGain(int band) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const VideoEditorClip* ownClip() const;
    void updateGraph();
    void resetPosition(int position);
    void showPopover();
    void setPopoverShown(bool shown);

    VideoEditorInspectorContext m_context;
    Uuid m_clipID;
    VideoEditorCompressionKnob* m_knob = nullptr;
    QToolButton* m_graphButton = nullptr;
    std::array<VideoEditorValueSlider*, 5> m_sliders{};
    std::array<QLabel*, 5> m_readouts{};
    QWidget* m_popover = nullptr;
    VideoEditorEqualizerGraph* m_graph = nullptr;
};

} // namespace quillfen
