#pragma once

#include "Quillfen/Foundation/Observable.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace quillfen {

class AppModel;

// What the dashboard's columns see of the program's software updates: the version on offer and the
// button that installs it. The application shell provides it from its update controller; without it no
// column offers an update.
struct DashboardUpdateOffer {
    // The display version on offer, none while nothing is offered; it lives as long as the offer is set.
    const Observable<std::optional<std::string>>* availableVersion = nullptr;
    // The column's "UPDATE" button in the model's theme colour, owned by `parent`.
    std::function<QWidget*(AppModel& model, QWidget* parent)> makeButton;
};

// Main thread only; an empty offer takes the previous one away.
void setDashboardUpdateOffer(DashboardUpdateOffer offer);
const DashboardUpdateOffer& dashboardUpdateOffer();
// Whether a version is on offer, read as a model property is (a view observing its reads follows it).
bool dashboardUpdateIsAvailable();

} // namespace quillfen
