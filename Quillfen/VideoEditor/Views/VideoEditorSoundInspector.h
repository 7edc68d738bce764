#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (reached through the model's headers)
// before them.
#include <string>
#include <vector>

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"
#include "Quillfen/VideoEditor/Views/VideoEditorInspectorStyle.h"
#include "core/Uuid.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QToolButton;

namespace quillfen {

class EditorFineSlider;
class VideoEditorLevelAutomation;

// The sound of one clip: its pan, and under "Clean up" a high-pass filter, a hum notch and a gentle
// noise gate. It keeps no settings: every redraw reads the live clip's sound (the copy it was made with
// once the clip is gone), and every change writes the whole sound back through the model. A slider drag
// is one undo step, ended at its release.
class VideoEditorSoundInspector final : public QWidget {
    Q_OBJECT

public:
    VideoEditorSoundInspector(
        const VideoEditorInspectorContext& context, const VideoEditorClip& clip, QWidget* parent = nullptr);

    void refresh();
    VideoEditorSound sound() const;

    // "C" near the centre, else "L" or "R" and the whole percentage towards that side.
    static QString panText(double pan);
    static QString highPassText(double hertz);

    EditorFineSlider* pan() const { return m_pan; }
    QToolButton* automationHeader() const { return m_automationHeader; }
    VideoEditorLevelAutomation* automation() const { return m_automation; }
    QToolButton* cleanupHeader() const { return m_cleanupHeader; }
    EditorFineSlider* highPass() const { return m_highPass; }
    QComboBox* hum() const { return m_hum; }
    QCheckBox* gate() const { return m_gate; }
    // The gate's threshold, attack, release and reduction.
    EditorFineSlider* gateSlider(int row) const { return row >= 0 && row < 4 ? m_gateSliders[row] : nullptr; }

private:
    template <typename Change> void change(Change&& edit);

    VideoEditorInspectorContext m_context;
    VideoEditorClip m_clip;
    EditorFineSlider* m_pan = nullptr;
    QToolButton* m_automationHeader = nullptr;
    VideoEditorLevelAutomation* m_automation = nullptr;
    QToolButton* m_cleanupHeader = nullptr;
    EditorFineSlider* m_highPass = nullptr;
    QComboBox* m_hum = nullptr;
    QCheckBox* m_gate = nullptr;
    QWidget* m_gateRows = nullptr;
    EditorFineSlider* m_gateSliders[4] = {};
};

} // namespace quillfen
