#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QImage;
class QLabel;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QSlider;
class QComboBox;
class QStackedLayout;
class QToolButton;

namespace quillfen {

class AppModel;
class ImageEditorControlPanel;
class ImageEditorModel;
class ImageMarkupGesture;
struct ImageEditorViewState;

// The image shown at its display size with the live outline of a drag over it; the drag itself goes to
// the markup gesture.
class ImageEditorCanvasContent final : public QWidget {
    Q_OBJECT

public:
    ImageEditorCanvasContent(ImageEditorViewState& state, ImageMarkupGesture& gesture, QWidget* parent);
    void setPicture(const QImage* picture);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ImageEditorViewState& m_state;
    ImageMarkupGesture& m_gesture;
    const QImage* m_picture = nullptr;
    std::optional<QPointF> m_start;
};

// The box that shows the picture: the empty state without one, else the picture in a scroll area, centred.
class ImageEditorCanvas final : public QWidget {
    Q_OBJECT

public:
    ImageEditorCanvas(ImageEditorViewState& state, ImageMarkupGesture& gesture, QWidget* parent);
    void setPicture(std::shared_ptr<const QImage> picture);
    void updateDisplaySize();
    ImageEditorCanvasContent* content() const { return m_content; }
    std::function<void()> onTap; // the card's canvas expands the module

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ImageEditorViewState& m_state;
    std::shared_ptr<const QImage> m_picture;
    QStackedLayout* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    ImageEditorCanvasContent* m_content = nullptr;
};

// The image editor's one view: a card in a dashboard column (`expanded` false), or the workspace of the
// expanded panel and of Dera Dovodov (`expanded` true) with the tool picker, the zoom row and the control
// panel. It keeps only its own drawing state; everything edited lives in the editor model.
class DesktopImageEditorModule final : public QWidget {
    Q_OBJECT

public:
    // `fontScale` scales the application's font for the view's text (the card's and the panel's, which
    // take no font from a window of the program); none: the font of the window it is in.
    DesktopImageEditorModule(AppModel& model, ImageEditorModel& editor, bool expanded,
        std::optional<double> fontScale = std::nullopt, QWidget* parent = nullptr);
    ~DesktopImageEditorModule() override;

    ImageEditorViewState& state() { return *m_state; }
    ImageMarkupGesture& gesture() { return *m_gesture; }
    ImageEditorCanvas* canvas() const { return m_canvas; }
    // Applies a change of the drawing state made from outside (the panel's markup controls, tests).
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* headerButtons();
    QWidget* header(QWidget* buttons);
    QWidget* toolbar();
    QWidget* workspaceBody();
    void refresh();
    void showErrorIfAny();

    AppModel& m_model;
    ImageEditorModel& m_editor;
    bool m_expanded;
    std::unique_ptr<ImageEditorViewState> m_state;
    std::unique_ptr<ImageMarkupGesture> m_gesture;
    ImageEditorCanvas* m_canvas = nullptr;
    ImageEditorControlPanel* m_panel = nullptr;
    QWidget* m_toolbar = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_busyText = nullptr;
    QToolButton* m_undo = nullptr;
    QToolButton* m_redo = nullptr;
    QPushButton* m_before = nullptr;
    QPushButton* m_export = nullptr;
    QComboBox* m_tool = nullptr;
    QSlider* m_zoom = nullptr;
    QLabel* m_sizeCaption = nullptr;
    QPointer<QMessageBox> m_alert;
    QPointer<QWidget> m_headerButtons;
};

// The expand button: leaves Dera Dovodov and expands, collapses when expanded, else expands.
void toggleImageEditorExpansion(AppModel& model);

} // namespace quillfen
