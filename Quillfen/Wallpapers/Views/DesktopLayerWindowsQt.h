#pragma once

#include "Quillfen/Wallpapers/DesktopLayerWindow.h"

#include <QWidget>

namespace quillfen {

// What a desktop layer shows, which decides how it is drawn where no compositing manager blends windows
// over the desktop (and the X server shows a see-through window's pixels as they are, black where it
// draws nothing): a picture (a wallpaper) is drawn opaque there, over `backdrop`; a veil (the tint) is
// taken off the screen until a compositing manager runs again.
enum class DesktopLayerContent { picture, veil };

// A desktop layer as a Qt window: frameless, click-through, never focused, a desktop-type window on every
// workspace (the window manager keeps it below the dashboard's columns and every other window), stacked
// among the program's other layers by its level, covering its screen and filled with its colour. It
// follows the compositing manager as it starts and stops.
class DesktopLayerWidget final : public QWidget {
public:
    DesktopLayerWidget(const QString& title, const QColor& background, double alpha,
        DesktopLayerContent content = DesktopLayerContent::veil, QWidget* parent = nullptr);
    void setFill(const QColor& background, double alpha);
    QColor fill() const { return m_fill; }
    // What a picture shows where it leaves the desktop see-through and no compositing manager runs.
    void setBackdrop(const QColor& backdrop);
    DesktopLayerContent content() const { return m_content; }

    // Places the window on the Qt screen `screen` stands for (the primary one when it is gone) and shows
    // it without activating the program at `level` among the program's layers; a veil stays off the
    // screen while no compositing manager runs, and comes when one starts.
    void showLayer(const ScreenDescription& screen, int level);
    // Takes the window off the screen for good (until showLayer).
    void orderOut();
    // Whether the window draws opaque: a picture without a compositing manager.
    bool drawsOpaque() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void followCompositor(bool compositing);

    QColor m_fill;
    QColor m_backdrop = Qt::black;
    DesktopLayerContent m_content;
    bool m_wanted = false;
    int m_level = 0;
};

// Keeps the program's desktop layers in order among themselves, below everything else: `window`, shown
// at `level`, and every other layer window still shown are sent to the bottom of the stack from the
// highest level down, so that the lowest level ends at the bottom (the wallpapers, then the tint) with
// the dashboard's columns and every other window above them. A window manager keeps desktop-type windows
// in a layer of their own under all others, and orders them there as asked; without one the X server
// stacks them so itself.
void stackDesktopLayer(QWidget* window, int level);

class QtDesktopLayerWindows final : public DesktopLayerWindows {
public:
    std::unique_ptr<DesktopLayerWindow> create(const ScreenDescription& screen, int level, const std::string& title,
        const QColor& background, double alpha) override;
};

} // namespace quillfen
