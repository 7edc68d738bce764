#pragma once

#include <QColor>
#include <QWidget>

namespace quillfen {

class VideoEditorModel;
class VideoEditorWorkbenchState;

// The header's export progress while an export runs: a small bar of the export's progress that turns
// into a cancel button under the pointer (dimmed, with an "xmark" over it). A click asks for the cancel
// confirmation through the workbench state; the workbench presents it. 52 × 20 points.
class VideoEditorExportProgress final : public QWidget {
    Q_OBJECT

public:
    VideoEditorExportProgress(VideoEditorModel& editor, VideoEditorWorkbenchState& state, QWidget* parent = nullptr);

    void setInk(const QColor& ink);
    // "N percent complete", N the progress in whole percent (truncated), in the user's number format.
    QString accessibleValueText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);
    void refresh();

    VideoEditorModel& m_editor;
    VideoEditorWorkbenchState& m_state;
    QColor m_ink{Qt::white};
};

} // namespace quillfen
