#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <cstddef>

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "core/astronomy/LunarCalculator.h"

#include <QRectF>
#include <QScrollArea>
#include <QString>
#include <QTimeZone>

#include <array>
#include <vector>

namespace quillfen {

class AppModel;

// What the expanded moon workspace shows for one instant and observer, all computed afresh.
struct MoonWorkspaceContent {
    struct AltitudeSample {
        Date date;
        double altitude = 0;
    };
    struct PhaseSample {
        Date date;
        double illumination = 0;
        LunarDirection direction = LunarDirection::waxing;
        QString label; // "NOW", "+4D" … "+24D"
    };

    LunarSnapshot snapshot;
    QString phaseTitle; // upper-cased phase name
    QString illuminationLine; // "64.3% illuminated · Waxing"
    QString horizonLine; // "Moonrise Tue 9:41 PM", empty without an event
    std::array<std::pair<QString, QString>, 8> details; // label, value
    std::vector<AltitudeSample> altitudeSamples; // 25, hourly
    std::vector<PhaseSample> phaseSamples; // 7, every 4 days
    QString nextNew;
    QString nextFull;

    static MoonWorkspaceContent make(Date date, double latitude, double longitude, const QTimeZone& zone);
};

// "%02dh %02dm" of a right ascension in hours, the minutes rounded and folded into one day.
QString rightAscensionText(double hours);

// The content of the expanded moon module: the header card with the phase, illumination, place and
// next rise or set and the next new and full moon; eight positional values; the Moon's altitude over
// the next 24 hours; the phases of the next 24 days; a note that everything is computed locally.
// Stateless: recomputed on every tick of the model's clock. It scrolls; it has no controls.
class MoonExpandedWorkspaceView final : public QScrollArea {
    Q_OBJECT

public:
    MoonExpandedWorkspaceView(AppModel& model, double fontScale, QWidget* parent);

    const MoonWorkspaceContent& content() const { return m_content; }

    // The hour labels under the altitude chart as last painted, in the coordinates of the scrolled
    // content (`widget()`): each one's box and text.
    struct AxisLabel {
        QRectF box;
        QString text;
    };
    const std::vector<AxisLabel>& hourLabels() const { return m_hourLabels; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Body;
    void refresh();

    AppModel& m_model;
    double m_fontScale;
    MoonWorkspaceContent m_content;
    Body* m_body = nullptr;
    std::vector<AxisLabel> m_hourLabels;
};

} // namespace quillfen
