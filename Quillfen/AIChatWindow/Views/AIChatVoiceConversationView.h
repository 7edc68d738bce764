#pragma once

#include "Quillfen/AIChatWindow/Views/AIChatViewStyle.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace quillfen {

class AppModel;
class AudioVisualizerCanvas;
class AudioVisualizerColorModePicker;
class AudioVisualizerPresetPicker;
class XAIRealtimeVoiceModel;

// The spoken conversation that takes the chat module's place while a realtime voice session runs: a
// status header with the colour choice and a stop button, the visualizer of the voice audio with its
// preset choice, the user's and the assistant's current utterances, and the composer's footer line.
// The preset and colour choices are the visualizer module's own settings. Main thread only.
class AIChatVoiceConversationView final : public QWidget {
    Q_OBJECT

public:
    using Options = AIChatViewOptions;

    AIChatVoiceConversationView(AppModel& model, XAIRealtimeVoiceModel& voice, Options options,
        std::function<QString()> footerText, QWidget* parent = nullptr);

    // Reads the voice model, the settings and the footer again.
    void refresh();
    // The palette and text size of a restyled chat: the widgets it has take them.
    void setStyle(const DesktopDashboardPalette& palette, double fontScale);

    QLabel* statusLabel() const { return m_status; }
    QToolButton* stopButton() const { return m_stop; }
    AudioVisualizerCanvas* canvas() const { return m_canvas; }
    AudioVisualizerPresetPicker* presetPicker() const { return m_presets; }
    AudioVisualizerColorModePicker* colorModePicker() const { return m_colorModes; }
    QLabel* userLabel() const { return m_userName; }
    QLabel* userText() const { return m_userText; }
    QLabel* assistantText() const { return m_assistantText; }
    QLabel* footer() const { return m_footer; }

protected:
    // The one-line texts are cut to the new width.
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRefresh();
    void updateLevels();
    void applyStyle();

    AppModel& m_model;
    XAIRealtimeVoiceModel& m_voice;
    Options m_options;
    std::function<QString()> m_footerText;
    bool m_refreshPending = false;

    QLabel* m_dot = nullptr;
    QLabel* m_status = nullptr;
    AudioVisualizerColorModePicker* m_colorModes = nullptr;
    QToolButton* m_stop = nullptr;
    AudioVisualizerCanvas* m_canvas = nullptr;
    AudioVisualizerPresetPicker* m_presets = nullptr;
    QLabel* m_userName = nullptr;
    QLabel* m_userText = nullptr;
    QLabel* m_assistantName = nullptr;
    QLabel* m_assistantText = nullptr;
    QLabel* m_footer = nullptr;
};

} // namespace quillfen
