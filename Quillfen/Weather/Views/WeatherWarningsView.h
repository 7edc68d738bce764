#pragma once

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Weather/WeatherWarningClient.h"

#include <QWidget>

#include <optional>
#include <string>

class QVBoxLayout;

namespace quillfen {

// The warnings and advisories in force at a point, each a link to its page; asked for when the view is
// made and again every 300 s while it lives. A failure shows "Warnings unavailable · retrying" (or, for a
// forecast-area list that cannot be used, why) and is tried again soon (`weatherRetryDelay`).
class WeatherWarningsView : public QWidget {
    Q_OBJECT

public:
    WeatherWarningsView(double latitude, double longitude, WeatherWarningClient& client, Clock& clock, double fontScale,
        QWidget* parent = nullptr);
    ~WeatherWarningsView() override;

    // Another place: its warnings are asked for at once, the old place's no longer shown.
    void setPlace(double latitude, double longitude);

    // The ink of its rows (its palette's text colour where none is given): a style sheet over the view
    // can give it the application's palette instead of its card's.
    void setInk(const QColor& ink);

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
    QColor m_ink;
    std::optional<WeatherWarningReport> m_report;
    bool m_failed = false;
    // Why the latest request failed, when the user can mend it (the forecast-area list); else empty.
    std::string m_failureText;
    QVBoxLayout* m_layout;
    TaskHandle m_task;
};

} // namespace quillfen
