/*
 * Keeps one weather window per screen in step with the model's mode, the dashboard and the sleep
 * and session events. A rebuild replaces the whole set, while events and visibility callbacks only
 * decide again which existing windows run. Both ask the model afresh, so a change in it takes
 * effect only at the next call.
 */
#include "Quillfen/Wallpapers/DesktopWeatherWallpaperController.h"

#include <QTimer>

#include <algorithm>

namespace quillfen {

DesktopWeatherWallpaperController::DesktopWeatherWallpaperController(std::shared_ptr<WeatherWallpaperPanels> panels,
    std::shared_ptr<ScreenProvider> screens, std::shared_ptr<SleepEvents> sleepEvents)
    : m_panels(std::move(panels))
    , m_screens(std::move(screens))
    , m_sleepEvents(std::move(sleepEvents))
    , m_context(std::make_unique<QObject>())
{
    if (m_sleepEvents) {
        m_subscription = m_sleepEvents->observe([this](SleepEvent event) { sleepEvent(event); });
    }
}

DesktopWeatherWallpaperController::~DesktopWeatherWallpaperController()
{
    // Unsubscribing first means no sleep event can arrive while the panels are being closed.
    m_subscription.reset();
    closeAll();
}

void DesktopWeatherWallpaperController::sleepEvent(SleepEvent event)
{
    switch (event) {
    case SleepEvent::systemWillSleep:
    case SleepEvent::systemDidWake:
        m_isSystemAwake = event == SleepEvent::systemDidWake;
        break;
    case SleepEvent::sessionDidResignActive:
    case SleepEvent::sessionDidBecomeActive:
        m_isSessionActive = event == SleepEvent::sessionDidBecomeActive;
        break;
    // Display sleep changes neither flag, so it returns without a new evaluation.
    case SleepEvent::screensDidSleep:
    case SleepEvent::screensDidWake:
        return;
    }
    updateActivity();
}

void DesktopWeatherWallpaperController::rebuildPanels()
{
    closeAll();
    const auto state = model ? model() : std::nullopt;
    if (!state || state->mode == DesktopWeatherWallpaperMode::off || !state->showsDashboard) {
        return;
    }
    for (const ScreenDescription& screen : m_screens->screens()) {
        // A panel's visibility changes reach only this controller's own panels.
        auto panel = m_panels->create(screen, [this] { updateActivity(); });
        if (!panel) {
            continue;
        }
        m_entries.push_back(Entry{std::move(panel), false});
    }
    updateActivity();
    // Windows report their visibility once the window system has shown them: look again then.
    QTimer::singleShot(0, m_context.get(), [this] { updateActivity(); });
}

void DesktopWeatherWallpaperController::updateActivity()
{
    const auto state = model ? model() : std::nullopt;
    // Without a model state the mode counts as on: existing panels then depend on the other
    // conditions alone, although a rebuild would create none.
    const bool modeOn = !state || state->mode != DesktopWeatherWallpaperMode::off;
    for (Entry& entry : m_entries) {
        const bool active = modeOn && m_isSystemAwake && m_isSessionActive && entry.panel->isVisible();
        if (active != entry.isActive) {
            entry.isActive = active;
            entry.panel->setActive(active);
        }
    }
}

void DesktopWeatherWallpaperController::closeAll()
{
    // The list is emptied before the panels are touched, so a visibility callback fired by closing
    // one finds no entries to switch on again.
    auto entries = std::move(m_entries);
    m_entries.clear();
    for (Entry& entry : entries) {
        if (entry.isActive) {
            entry.panel->setActive(false);
        }
        entry.panel->orderOut();
    }
}

QSizeF weatherWallpaperMapSize(DesktopWeatherWallpaperMode mode, QSizeF panel)
{
    if (mode == DesktopWeatherWallpaperMode::fullScreen) {
        return panel;
    }
    // Each side is capped separately, so the proportions can change: 1000 × 800 gives 650 × 520,
    // but 1920 × 1080 gives 960 × 600.
    return {std::min(panel.width() * 0.65, 960.0), std::min(panel.height() * 0.65, 600.0)};
}

double weatherWallpaperCornerRadius(DesktopWeatherWallpaperMode mode)
{
    return mode == DesktopWeatherWallpaperMode::fullScreen ? 0 : 16;
}

} // namespace quillfen
