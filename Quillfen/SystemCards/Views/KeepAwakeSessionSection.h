#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

#include <QWidget>

namespace quillfen {

class AppModel;

// One of the section's two option symbols: a small line-art symbol whose tooltip and accessibility
// label say what it shows.
class KeepAwakeSessionSymbol final : public QWidget {
    Q_OBJECT

public:
    KeepAwakeSessionSymbol(QString symbolName, QWidget* parent);

    void setState(bool enabled, const QColor& color, const QString& label);
    bool isEnabledOption() const { return m_enabled; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbolName;
    bool m_enabled = false;
    QColor m_color;
};

// The keep-awake session section that the system metrics card shows as its last child: a hairline,
// the header (a theme-coloured dot, "KEEP-AWAKE SESSION" and the remaining time) and the details
// ("Ends at …" for a timed session, then the closed-lid and display-sleep symbols). It shows itself
// only while a session runs and follows the model: the time left counts down with the model's clock.
// It only reads the model; the ink comes from the palette of the model's desktop appearance.
class KeepAwakeSessionSection final : public QWidget {
    Q_OBJECT

public:
    KeepAwakeSessionSection(AppModel& model, double fontScale, QWidget* parent);

    QString statusText() const { return m_status; }
    // Empty for a session without end.
    QString endsAtText() const { return m_endsAt; }
    KeepAwakeSessionSymbol* closedLidSymbol() const { return m_closedLid; }
    KeepAwakeSessionSymbol* displaySleepSymbol() const { return m_displaySleep; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeSymbols();
    const DesktopDashboardPalette& palette() const;
    QFont headerFont() const;
    QFont statusFont() const;
    QFont detailFont() const;
    double headerHeight() const;
    double detailHeight() const;

    AppModel& m_model;
    double m_fontScale;
    QString m_status;
    QString m_endsAt;
    KeepAwakeSessionSymbol* m_closedLid = nullptr;
    KeepAwakeSessionSymbol* m_displaySleep = nullptr;
};

} // namespace quillfen
