/*
 * Draws desktop layers as Qt windows and keeps them in order beneath the rest of the desktop.
 * Showing a layer creates its native window, sizes it to a screen and marks it as a desktop
 * window, then one shared step decides by content and compositing state whether it appears. That
 * step runs again when compositing starts or stops, so a layer remembers that it is wanted, and at
 * which level, even while hidden. Layers that appear join one process-wide list that sets their
 * order.
 */
#include "Quillfen/Wallpapers/Views/DesktopLayerWindowsQt.h"

#include "Quillfen/Dashboard/QtScreenProvider.h"
#include "Quillfen/Dashboard/Views/X11Compositor.h"
#include "Quillfen/Wallpapers/Views/X11DesktopWindowType.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace quillfen {

namespace {

// Owns the widget, which has no parent. The guarded pointer turns null if Qt destroys the widget
// first, so later calls do nothing and the destructor deletes null.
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
            m_widget->orderOut();
        }
    }

private:
    QPointer<DesktopLayerWidget> m_widget;
};

// The program's layer windows with their levels, in the order they were last stacked.
std::vector<std::pair<QPointer<QWidget>, int>>& layerWindows()
{
    static std::vector<std::pair<QPointer<QWidget>, int>> windows;
    return windows;
}

} // namespace

// Layers are lowered one after another, so the last one lowered ends at the bottom: with levels 5
// and 3, 5 goes down first and 3 then goes beneath it. Among equal levels the window stacked most
// recently ends lowest, because it is appended last and the sort is stable. Destroyed windows drop
// out here, and a null window only restacks the others.
void stackDesktopLayer(QWidget* window, int level)
{
    auto& windows = layerWindows();
    std::erase_if(windows, [window](const auto& entry) { return entry.first.isNull() || entry.first == window; });
    if (window != nullptr) {
        windows.emplace_back(window, level);
    }
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [layer, layerLevel] : windows) {
        if (layer && layer->isVisible()) {
            layer->lower();
        }
    }
}

DesktopLayerWidget::DesktopLayerWidget(
    const QString& title, const QColor& background, double alpha, DesktopLayerContent content, QWidget* parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::WindowTransparentForInput
            | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
    , m_content(content)
{
    setWindowTitle(title);
    // A see-through visual either way: a compositing manager that starts later blends it without the
    // window being made anew.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setFill(background, alpha);
    connect(&CompositorWatcher::shared(), &CompositorWatcher::compositingChanged, this,
        [this](bool compositing) { followCompositor(compositing); });
}

// The two opacities multiply: an alpha of 0.5 on a colour that is itself half opaque gives 0.25.
void DesktopLayerWidget::setFill(const QColor& background, double alpha)
{
    m_fill = background;
    m_fill.setAlphaF(float(std::clamp(alpha, 0.0, 1.0) * background.alphaF()));
    update();
}

void DesktopLayerWidget::setBackdrop(const QColor& backdrop)
{
    m_backdrop = backdrop;
    // Full opacity is forced because this colour is what makes a picture opaque when nothing
    // blends the window.
    m_backdrop.setAlpha(255);
    update();
}

bool DesktopLayerWidget::drawsOpaque() const
{
    return m_content == DesktopLayerContent::picture && !CompositorWatcher::shared().compositing();
}

void DesktopLayerWidget::showLayer(const ScreenDescription& screen, int level)
{
    m_wanted = true;
    m_level = level;
    QScreen* qtScreen = QtScreenProvider::qtScreen(screen);
    if (qtScreen == nullptr) {
        qtScreen = QGuiApplication::primaryScreen();
    }
    // Asking for the id creates the native window, without which windowHandle() would be null
    // below.
    winId();
    if (qtScreen != nullptr) {
        windowHandle()->setScreen(qtScreen);
        setGeometry(qtScreen->geometry());
    }
    markAsDesktopWindow(windowHandle());
    followCompositor(CompositorWatcher::shared().compositing());
}

void DesktopLayerWidget::orderOut()
{
    // Cleared so that a compositing change no longer brings the window back.
    m_wanted = false;
    hide();
}

void DesktopLayerWidget::followCompositor(bool compositing)
{
    // Repainted even when visibility stays the same, since a picture switches between opaque and
    // see-through drawing.
    update();
    if (!m_wanted) {
        return;
    }
    // Without a compositing manager a veil would show as an opaque sheet over the desktop.
    const bool shows = compositing || m_content == DesktopLayerContent::picture;
    if (!shows) {
        hide();
        return;
    }
    if (!isVisible()) {
        show();
    }
    // Comes after show() because stacking passes over windows that are not visible.
    stackDesktopLayer(this, m_level);
}

void DesktopLayerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode replaces the old pixels, alpha included; blending a see-through fill would leave
    // the previous frame beneath it. Over the backdrop the fill is blended normally, so the result
    // stays opaque.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (drawsOpaque()) {
        painter.fillRect(rect(), m_backdrop);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter.fillRect(rect(), m_fill);
}

std::unique_ptr<DesktopLayerWindow> QtDesktopLayerWindows::create(
    const ScreenDescription& screen, int level, const std::string& title, const QColor& background, double alpha)
{
    auto* widget = new DesktopLayerWidget(QString::fromStdString(title), background, alpha);
    widget->setObjectName(QStringLiteral("desktopLayer%1").arg(level));
    widget->showLayer(screen, level);
    return std::make_unique<QtDesktopLayerWindow>(widget);
}

} // namespace quillfen
