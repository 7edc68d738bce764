#pragma once

#include "core/Date.h"

#include <string>

namespace quillfen::astronomytesting {

// The test program's one application: widgets on the offscreen platform (or on the display a
// screenshot child is given).
void ensureApplication();
// Lets queued events run for a moment.
void processEvents();

// An instant given by its UTC calendar fields.
Date utcDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// The small hand-made star catalogue of the tests' fixtures.
std::string fixtureCatalogPath();

} // namespace quillfen::astronomytesting

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"

#include <memory>

namespace quillfen::astronomytesting {

// An application model over an in-memory settings store, a manual clock and fakes for every machine
// service, with the weather place set to Tokyo.
class AstronomyTestModel {
public:
    AstronomyTestModel();
    ~AstronomyTestModel();

    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<AppModel> model;
};

} // namespace quillfen::astronomytesting
