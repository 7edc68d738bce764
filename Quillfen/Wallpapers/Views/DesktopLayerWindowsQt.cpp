#include "Quillfen/Wallpapers/Views/DesktopLayerWindowsQt.h"

#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/X11DesktopWindowHints.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace quillfen {

namespace {

class QtDesktopLayerWindow final : public DesktopLayerWindow {
public:
    explicit QtDesktopLayerWindow(DesktopLayerWidget* widget)
        : m_widget(widget)
    {
    }
    ~QtDesktopLayerWindow() override { delete m_widget.data(); }
    void setColor(const QColor& background, double alpha) override
    {
        if (m_widget) {
            m_widget->setFill(background, alpha);
        }
    }
    void orderOut() override
    {
        if (m_widget) {
            m_widget->hide();
        }
    }

private:
    QPointer<DesktopLayerWidget> m_widget;
};

} // namespace

DesktopLayerWidget::DesktopLayerWidget(const QString& title, const QColor& background, double alpha, QWidget* parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::WindowTransparentForInput
            | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
{
    setWindowTitle(title);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setFill(background, alpha);
}

void DesktopLayerWidget::setFill(const QColor& background, double alpha)
{
    m_fill = background;
    m_fill.setAlphaF(float(std::clamp(alpha, 0.0, 1.0) * background.alphaF()));
    update();
}

void DesktopLayerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), m_fill);
}

void showOnScreen(QWidget* window, const ScreenDescription& screen)
{
    QScreen* qtScreen = QtScreenProvider::qtScreen(screen);
    if (qtScreen == nullptr) {
        qtScreen = QGuiApplication::primaryScreen();
    }
    window->winId();
    if (qtScreen != nullptr) {
        window->windowHandle()->setScreen(qtScreen);
        window->setGeometry(qtScreen->geometry());
    }
    applyDesktopWindowHints(window->windowHandle());
    window->show();
}

std::unique_ptr<DesktopLayerWindow> QtDesktopLayerWindows::create(
    const ScreenDescription& screen, int level, const std::string& title, const QColor& background, double alpha)
{
    auto* widget = new DesktopLayerWidget(QString::fromStdString(title), background, alpha);
    widget->setObjectName(QStringLiteral("desktopLayer%1").arg(level));
    showOnScreen(widget, screen);
    return std::make_unique<QtDesktopLayerWindow>(widget);
}

} // namespace quillfen
