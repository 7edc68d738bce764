#pragma once

#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/WhiteBalance/VideoEditorWhiteBalance.h"

#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QProgressBar;

namespace quillfen {

class VideoEditorModel;

// The white balance eyedropper's popover: shows the frame of a clip under the playhead, drawn with the
// clip's colour settings, and writes new neutral gains from the grey patch the user clicks (or picks
// with the arrow keys and Return), then closes. Each one made loads its frame when first shown;
// hiding it cancels a load or a pick in progress and lets the frame go.
class VideoEditorWhiteBalancePicker final : public QWidget {
    Q_OBJECT
public:
    VideoEditorWhiteBalancePicker(VideoEditorModel& editor, Uuid clipID, QWidget* parent = nullptr);
    ~VideoEditorWhiteBalancePicker() override;

    const std::optional<VideoEditorWhiteBalanceFrame>& frame() const { return m_frame; }
    // The message under the frame area; empty when there is none.
    QString errorText() const;
    // Where the sample is taken: fractions of the frame from its left and top edges.
    std::array<double, 2> samplePoint() const { return m_samplePoint; }
    void setSamplePoint(std::array<double, 2> point);
    bool isSampling() const { return m_sampling.isValid(); }
    bool isLoading() const { return m_loading.isValid() && !m_loading.isFinished(); }

    // Arrow keys move the sample point by a patch's width within the frame, Return picks; false for any
    // other key.
    bool handleKeyPress(int key);
    // Picks at the sample point unless a pick runs already.
    void startSampling();

signals:
    // The popover closes: cancelled, or after a successful pick.
    void dismissed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class FrameView;
    void dismiss();
    void showState();

    VideoEditorModel& m_editor;
    Uuid m_clipID;
    std::optional<VideoEditorWhiteBalanceFrame> m_frame;
    std::optional<QString> m_error;
    std::array<double, 2> m_samplePoint{0.5, 0.5};
    TaskHandle m_loading;
    TaskHandle m_sampling;
    bool m_loaded = false;
    FrameView* m_frameView = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_errorLabel = nullptr;
};

} // namespace quillfen
