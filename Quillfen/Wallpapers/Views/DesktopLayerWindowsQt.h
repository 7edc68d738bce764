#pragma once

#include "Quillfen/Wallpapers/DesktopLayerWindow.h"

#include <QWidget>

namespace quillfen {

// A desktop layer as a Qt window: frameless, click-through, never focused, below normal windows and on
// every workspace (see applyDesktopWindowHints), covering its screen and filled with its colour.
class DesktopLayerWidget final : public QWidget {
public:
    DesktopLayerWidget(const QString& title, const QColor& background, double alpha, QWidget* parent = nullptr);
    void setFill(const QColor& background, double alpha);
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
};

// Places a desktop layer window on the Qt screen `screen` stands for (the primary one when it is gone)
// and shows it without activating the program.
void showOnScreen(QWidget* window, const ScreenDescription& screen);

class QtDesktopLayerWindows final : public DesktopLayerWindows {
public:
    std::unique_ptr<DesktopLayerWindow> create(const ScreenDescription& screen, int level, const std::string& title,
        const QColor& background, double alpha) override;
};

} // namespace quillfen
