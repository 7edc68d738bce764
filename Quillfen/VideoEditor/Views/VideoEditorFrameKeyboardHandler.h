#pragma once

#include <QPointer>
#include <QWidget>

namespace quillfen {

class AppModel;

// Steps the media editor's playhead one frame with the Left and Right arrow keys while the workbench
// that holds this invisible, zero-size widget is shown in the active window, without taking the
// keyboard focus. It watches the application's key presses and takes only the arrows it turns into
// frame steps; every other key, and the arrows while a text field has the focus, with a modifier held,
// in audio mode, during a rebuild or without clips, go on as if it were not there.
class VideoEditorFrameKeyboardHandler final : public QWidget {
    Q_OBJECT

public:
    explicit VideoEditorFrameKeyboardHandler(AppModel& model, QWidget* parent = nullptr);
    ~VideoEditorFrameKeyboardHandler() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool stepsFrames() const;

    QPointer<AppModel> m_model;
};

} // namespace quillfen
