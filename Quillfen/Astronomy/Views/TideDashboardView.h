#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/EarthData/RegionalTideClient.h"

#include <QWidget>

namespace quillfen {

class AppModel;
class TaskHandle;

// The tide card: the official prediction for the weather place (current level with its datum and
// trend, the next 24 hours as a curve, the next three high or low waters, provider and station),
// loaded when the card is shown and every six hours while it stays on screen. Each new forecast goes to
// the application model (`cachedTideForecast`), from which the next card starts.
class TideDashboardView final : public QWidget {
    Q_OBJECT

public:
    enum class LoadState { loaded, loading, failed, unavailable };

    TideDashboardView(AppModel& model, std::shared_ptr<RegionalTideClient> client,
        const DesktopDashboardPalette& palette, double fontScale, bool beginsRefreshingOnAppear,
        QWidget* parent = nullptr);
    ~TideDashboardView() override;

    LoadState state() const { return m_state; }
    const std::optional<TideForecast>& forecast() const { return m_forecast; }
    QSize sizeHint() const override;

    // The samples of the next 24 hours, from `now` on.
    static std::vector<TideSample> chartSamples(const TideForecast& forecast, Date now);
    // The curve's vertical range: the levels padded by 12 % (at least 5 cm), or -1...1 without samples.
    static std::pair<double, double> levelDomain(const std::vector<TideSample>& samples);
    // "+0.30 m": two decimals, sign always shown, a full stop whatever the locale.
    static QString levelText(double meters);
    // An event's weekday, hour and minute in the user's locale, in the zone named (the system's when no
    // zone has that name): "Mon 17:17", "Mo. 17:17", "Mon 5:17 PM".
    static QString eventTimeText(Date date, const std::string& timeZoneIdentifier);
    // The footer's left text.
    QString sourceLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restartLoop();
    QCoro::Task<> refreshLoop(CancellationToken token);
    QFont font(double size, QFont::Weight weight) const;
    QColor ink(double opacity) const;

    AppModel& m_model;
    std::shared_ptr<RegionalTideClient> m_client;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    bool m_beginsRefreshingOnAppear;
    LoadState m_state = LoadState::loading;
    std::optional<TideForecast> m_forecast;
    bool m_shown = false;
    std::string m_loopKey;
    std::unique_ptr<TaskHandle> m_loop;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The tide card, registered with the dashboard (`makeClient` gives the card its tide source).
void registerTideCard(std::function<std::shared_ptr<RegionalTideClient>()> makeClient);

} // namespace quillfen
