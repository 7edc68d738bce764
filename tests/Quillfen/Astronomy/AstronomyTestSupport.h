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
