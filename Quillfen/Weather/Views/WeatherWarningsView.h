#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Weather/WeatherWarningClient.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace quillfen {

// The warnings and advisories in force at a point, each a link to its page; asked for when the view is
// made and again every 300 s while it lives. A failure shows "Warnings unavailable · retrying" (or, for a
// forecast-area list that cannot be used, why) and is tried again soon (`weatherRetryDelay`). A new
// answer updates the rows it has, so a link keeps its focus across the refresh.
class WeatherWarningsView : public QWidget {
    Q_OBJECT

public:
    WeatherWarningsView(double latitude, double longitude, WeatherWarningClient& client, Clock& clock, double fontScale,
        QWidget* parent = nullptr);
    ~WeatherWarningsView() override;

    // Another place: its warnings are asked for at once, the old place's no longer shown.
    void setPlace(double latitude, double longitude);

    // The palette of the card it shows in, whose ink its rows take (its own palette's text colour where
    // none is given: a style sheet over the view can give it the application's palette instead) and on
    // whose ground its warning colour keeps its legible shade.
    void setCardPalette(const DesktopDashboardPalette& palette);

    const std::optional<WeatherWarningReport>& report() const { return m_report; }
    bool failed() const { return m_failed; }

private:
    QCoro::Task<> refresh(CancellationToken token);
    void render();

    double m_latitude;
    double m_longitude;
    WeatherWarningClient& m_client;
    Clock& m_clock;
    double m_fontScale;
    std::optional<DesktopDashboardPalette> m_cardPalette;
    std::optional<WeatherWarningReport> m_report;
    bool m_failed = false;
    // Why the latest request failed, when the user can mend it (the forecast-area list); else empty.
    std::string m_failureText;
    QVBoxLayout* m_layout;
    QWidget* m_failureRow = nullptr;
    class WeatherSymbolView* m_failureSymbol = nullptr;
    QLabel* m_failureLabel = nullptr;
    QLabel* m_checking = nullptr;
    QLabel* m_none = nullptr;
    QWidget* m_headerRow = nullptr;
    WeatherSymbolView* m_headerSymbol = nullptr;
    QLabel* m_headerLabel = nullptr;
    QVBoxLayout* m_linksLayout = nullptr;
    std::vector<QLabel*> m_links;
    QLabel* m_issued = nullptr;
    QLabel* m_checked = nullptr;
    TaskHandle m_task;
};

} // namespace quillfen
