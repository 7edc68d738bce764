#pragma once

// The standard headers come first: moc cannot read <compare> when it is the first standard header it meets.
#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class QLabel;
class QScreen;
class QToolButton;

namespace quillfen {

class AppModel;
class TaskHandle;
class VideoEditorPreviewView;
class VideoEditorProgressBar;
class VideoEditorTextOverlay;

// The fullscreen preview: the project played on black, fitted to the window in the project's frame
// shape, with its text overlays (display only), an exit button in the top right corner (Escape too)
// and a transport bar at the bottom that fades out one second after the pointer last moved over the
// window. Nothing is edited here. Main thread only.
class VideoEditorFullscreenPreview final : public QWidget {
    Q_OBJECT

public:
    VideoEditorFullscreenPreview(AppModel& model, std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~VideoEditorFullscreenPreview() override;

    static constexpr double controlsHideDelay = 1;

    // The picture's size in a window of `available`: the largest of frame shape `ratio` that fits;
    // 0 by 0 unless both sides are positive.
    static QSizeF pictureSize(QSizeF available, double ratio);
    // "m:ss" of a time rounded to whole seconds (halves away from zero; negative and not finite read
    // as 0); minutes are not folded into hours.
    static QString timeText(double seconds);

    bool controlsAreVisible() const { return m_controlsAreVisible; }
    QWidget* picture() const { return m_stage; }
    QWidget* transportBar() const { return m_bar; }
    QToolButton* exitButton() const { return m_exitButton; }
    QToolButton* playPauseButton() const { return m_playPause; }
    VideoEditorProgressBar* progressBar() const { return m_progress; }
    QLabel* timeLabel() const { return m_time; }
    QList<VideoEditorTextOverlay*> overlays() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void handleHover(bool inside);
    void scheduleControlsHide();
    void setControlsVisible(bool visible);
    void layoutPicture();
    void updateOverlays();
    void updateTransport();

    AppModel& m_model;
    std::function<void()> m_onDismiss;
    bool m_controlsAreVisible = true;
    std::unique_ptr<TaskHandle> m_controlsHideTask;
    QWidget* m_stage = nullptr;
    VideoEditorPreviewView* m_surface = nullptr;
    QWidget* m_bar = nullptr;
    QToolButton* m_exitButton = nullptr;
    QToolButton* m_playPause = nullptr;
    VideoEditorProgressBar* m_progress = nullptr;
    QLabel* m_time = nullptr;
    QList<VideoEditorTextOverlay*> m_overlays;
};

// Makes, places and shows the fullscreen preview's window: frameless, above other windows while the
// application is in front (it hides while another application is), covering the whole of a screen. The
// window is made on the first show and kept; closing the preview only hides it, so the next show brings
// back the same window with its state.
class VideoEditorFullscreenPreviewController final : public QObject {
    Q_OBJECT

public:
    explicit VideoEditorFullscreenPreviewController(AppModel& model, QObject* parent = nullptr);
    ~VideoEditorFullscreenPreviewController() override;

    // Shows the preview over the whole of `screen` (the primary screen when none; 1280 × 800 without
    // any) and gives it the keyboard.
    void show(QScreen* screen);
    // Hides the window, if there is one.
    void orderOut();
    VideoEditorFullscreenPreview* window() const { return m_window; }

    // The application went to the background (the window hides) or came back (a window hidden so shows
    // again); the application's own state changes call it.
    void applicationStateChanged(Qt::ApplicationState state);

private:
    AppModel& m_model;
    QPointer<VideoEditorFullscreenPreview> m_window;
    bool m_hiddenByDeactivation = false;
};

} // namespace quillfen
