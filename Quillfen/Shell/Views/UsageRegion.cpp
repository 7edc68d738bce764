/*
 * Keeps a process-wide list of the living marker widgets and turns one mouse press into at most
 * one count per module. A marker joins the list when it is built and leaves it when it is
 * destroyed. On being shown it hands the analytics its probe, which answers for the marker without
 * keeping it alive. The click monitor drops repeats of a press and passes window and position to a
 * static lookup that tests the listed markers.
 */
#include "Quillfen/Shell/Views/UsageRegion.h"

#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace quillfen {

namespace {

std::vector<QPointer<UsageRegion>>& liveRegions()
{
    static std::vector<QPointer<UsageRegion>> regions;
    return regions;
}

} // namespace

// Shared ownership lets a probe outlive its marker. The guarded pointer then reads null, and the
// probe answers "not visible" with `clock` as a filler module.
class UsageRegion::Probe final : public UsageProbe {
public:
    explicit Probe(UsageRegion& region)
        : m_region(&region)
    {
    }
    Uuid probeID() const override { return m_id; }
    DesktopModule probeModule() const override { return m_region ? m_region->module() : DesktopModule::clock; }
    bool isVisibleOnScreen() const override { return m_region && m_region->isVisibleOnScreen(); }

private:
    // Drawn once per probe, so a marker shown again registers under the same id.
    Uuid m_id = Uuid::random();
    QPointer<UsageRegion> m_region;
};

UsageRegion::UsageRegion(DesktopModule module, QWidget* parent)
    : QWidget(parent)
    , m_module(module)
    , m_probe(std::make_shared<Probe>(*this))
{
    // Presses go to the widgets around the marker, so its clicks are found by position in
    // `clicked`, not by mouse events of its own.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    liveRegions().emplace_back(this);
}

UsageRegion::~UsageRegion()
{
    // The entry for `this` must be matched by address: its guarded pointer is not null yet while
    // this destructor body runs.
    std::erase_if(
        liveRegions(), [this](const QPointer<UsageRegion>& region) { return region.isNull() || region == this; });
}

void UsageRegion::setModule(DesktopModule module)
{
    m_module = module;
}

bool UsageRegion::isVisibleOnScreen() const
{
    const QWidget* top = window();
    // A widget has no window handle until its native window exists; such a marker counts as not
    // visible.
    const QWindow* handle = top != nullptr ? top->windowHandle() : nullptr;
    return isVisible() && !visibleRegion().isEmpty() && top->isVisible() && !top->isMinimized() && handle != nullptr
        && handle->isExposed();
}

void UsageRegion::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (UsageAnalytics* analytics = UsageAnalytics::shared()) {
        analytics->registerProbe(m_probe);
    }
}

void UsageRegion::clicked(QWidget* window, const QPoint& globalPosition)
{
    UsageAnalytics* analytics = UsageAnalytics::shared();
    if (analytics == nullptr || window == nullptr) {
        return;
    }
    // Modules are gathered first and without duplicates, so two overlapping markers of one module
    // give one click.
    std::vector<DesktopModule> modules;
    for (const auto& region : liveRegions()) {
        if (!region || region->window() != window || !region->isVisibleOnScreen()) {
            continue;
        }
        const QPoint local = region->mapFromGlobal(globalPosition);
        if (region->visibleRegion().contains(local)
            && std::find(modules.begin(), modules.end(), region->module()) == modules.end()) {
            modules.push_back(region->module());
        }
    }
    for (const DesktopModule module : modules) {
        analytics->moduleClicked(module);
    }
}

UsageClickMonitor::UsageClickMonitor(QObject* parent)
    : QObject(parent)
{
}

bool UsageClickMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        // A press that a widget leaves to its parents passes here once per widget: count it once.
        const QPoint global = mouse->globalPosition().toPoint();
        const bool repeated = mouse->timestamp() == m_lastTimestamp && global == m_lastPosition;
        if ((mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) && !repeated) {
            m_lastTimestamp = mouse->timestamp();
            m_lastPosition = global;
            UsageRegion::clicked(widget->window(), global);
        }
    }
    // The base filter returns false, so the press still reaches its widget.
    return QObject::eventFilter(watched, event);
}

} // namespace quillfen
