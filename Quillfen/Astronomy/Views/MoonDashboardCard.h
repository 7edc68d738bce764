#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <cstddef>

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "core/astronomy/LunarCalculator.h"

#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <optional>

namespace quillfen {

class AppModel;
class DesktopIconButton;

// Every text of the moon card for one snapshot.
struct MoonCardTexts {
    QString phaseName;
    QString illuminated; // "64% illuminated"
    QString direction; // "Waxing" or "Waning"
    QString directionSymbol;
    std::optional<QString> horizonLabel; // "Moonrise" or "Moonset"
    QString horizonSymbol;
    QString horizonTime;
    QString age;
    QString altitude;
    QString azimuth;
    QString distance;
    QString nextNewMoon;
    QString nextFullMoon;

    static MoonCardTexts make(const LunarSnapshot& snapshot, const QTimeZone& zone);
    bool operator==(const MoonCardTexts&) const = default;
};

// The moon card's content below its title: the location with the expand and Dera Dovodov buttons, the
// drawn phase with its name, illumination, direction and the next rise or set, the age, altitude,
// azimuth and distance, and the next new and full moon. One snapshot per evaluation, made again on
// every tick of the model's clock and on every change of the weather place.
class MoonDashboardCard final : public QWidget {
    Q_OBJECT

public:
    MoonDashboardCard(AppModel& model, double fontScale, QWidget* parent);

    const LunarSnapshot& snapshot() const { return m_snapshot; }
    const MoonCardTexts& texts() const { return m_texts; }
    QSize sizeHint() const override;
    DesktopIconButton* expandButton() const { return m_expand; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Makes the snapshot and texts again and draws the card; on a clock tick (`onlyWhenChanged`) it is
    // drawn again only when something it shows has changed.
    void refresh(bool onlyWhenChanged = false);
    void placeButtons();
    const DesktopDashboardPalette& palette() const;

    AppModel& m_model;
    double m_fontScale;
    LunarSnapshot m_snapshot;
    MoonCardTexts m_texts;
    QString m_locationName;
    bool m_shownExpanded = false;
    DesktopIconButton* m_expand = nullptr;
    DesktopIconButton* m_fullDesktop = nullptr;
};

} // namespace quillfen
