#pragma once

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"

#include <memory>
#include <string>

namespace quillfen::testing {

// An application model over an in-memory settings store and a manual clock, with fakes for every
// machine service; the system's zone is `TZ` for the fixture's life.
class ClockModelFixture {
public:
    explicit ClockModelFixture(const std::string& systemZone = "Europe/Berlin");
    ~ClockModelFixture();

    std::shared_ptr<SettingsStore> defaults;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<AppModel> model;

    // Moves the model's `now` to the instant (as a clock tick does).
    void setNow(Date date);

private:
    std::string m_previousZone;
    bool m_hadZone = false;
};

// Sets `TZ` for a scope and puts the previous one back.
class ScopedSystemZone {
public:
    explicit ScopedSystemZone(const std::string& zone);
    ~ScopedSystemZone();
    ScopedSystemZone(const ScopedSystemZone&) = delete;
    ScopedSystemZone& operator=(const ScopedSystemZone&) = delete;

private:
    std::string m_previous;
    bool m_had = false;
};

// The instant of a wall-clock time in a zone ("2026-07-15T10:14:59").
Date localInstant(const char* zone, const char* localTime);

} // namespace quillfen::testing
