#pragma once

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"

#include <functional>
#include <memory>

namespace quillfen::weathertest {

// The one application of the test program: widgets on the offscreen platform (or on the display the
// screenshot child is given).
void ensureWidgetApplication();

// Runs the event loop until `condition` holds or `milliseconds` pass; the last answer.
bool spinUntil(const std::function<bool()>& condition, int milliseconds = 10000);
void spinFor(int milliseconds);

// An application model over an in-memory settings store, a manual clock and fakes for every machine
// service; `services` may add the weather's own.
class WeatherTestModel {
public:
    explicit WeatherTestModel(
        Date start = Date::fromReference(788918400.0), std::function<void(AppModelServices&)> services = {});
    ~WeatherTestModel();

    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<AppModel> model;
};

} // namespace quillfen::weathertest
