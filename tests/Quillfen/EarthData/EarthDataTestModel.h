#pragma once

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "platform/Keychain/FakeKeychainItems.h"
#include "tests/support/ModelTasks.h"

#include <memory>

namespace quillfen::earthdatatesting {

// The one application of the test program: widgets on the offscreen platform (or on the display a
// screenshot child is given).
void ensureWidgetApplication();
void processEvents();

// An application model over an in-memory settings store, a manual clock, an in-memory keyring and
// fakes for every machine service.
class EarthDataTestModel {
public:
    EarthDataTestModel();
    ~EarthDataTestModel();

    // Stores a key the way Settings does and raises the model's key flag.
    void storeKey(const std::string& key);

    std::shared_ptr<ManualClock> clock
        = std::make_shared<ManualClock>(Date::fromUnix(1714557600)); // 2024-05-01 10:00 UTC
    std::shared_ptr<FakeKeychainItems> keychain = std::make_shared<FakeKeychainItems>();
    quillfen::testing::ModelTasks tasks;
    std::unique_ptr<AppModel> model;
};

// The JSON of one aviationstack flight record.
struct FlightFixture {
    std::string iata = "NH105";
    std::string status = "active";
    std::string departureScheduled = "2024-05-01T16:00:00+00:00";
    std::string arrivalScheduled = "2024-05-01T20:00:00+00:00";
    std::string departureZone = "Asia/Tokyo";
    std::string arrivalZone = "America/Los_Angeles";
    std::string live; // a "live" object, or empty for null
    std::string json() const;
};
std::string flightsBody(const std::vector<FlightFixture>& records);

} // namespace quillfen::earthdatatesting
