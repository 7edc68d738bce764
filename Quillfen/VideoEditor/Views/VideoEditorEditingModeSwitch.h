#pragma once

#include <QWidget>

class QToolButton;

namespace quillfen {

class AppModel;

// The header's switch between the editing modes: "Video" and "Audio", the current one highlighted.
// Pressing either sets the mode, also the one already on (audio mode then selects its clip again).
// Main thread only.
class VideoEditorEditingModeSwitch final : public QWidget {
    Q_OBJECT

public:
    explicit VideoEditorEditingModeSwitch(AppModel& model, QWidget* parent = nullptr);

    QToolButton* videoButton() const { return m_video; }
    QToolButton* audioButton() const { return m_audio; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppModel& m_model;
    QToolButton* m_video = nullptr;
    QToolButton* m_audio = nullptr;
};

} // namespace quillfen
