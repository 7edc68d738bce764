/*
 * Builds an app model on isolated services for the earth-data tests and writes the flight answers
 * they parse. The constructor makes the Qt application first, then the model on the fixture's own
 * clock and keychain, and lets the first events run. The JSON half is separate: a response body
 * joins the records' own texts.
 */
#include "EarthDataTestModel.h"
#include "tests/support/TestSupport.h"

#include "Quillfen/Foundation/TaskHandle.h"
#include "platform/LoginItem/FakeLoginItemService.h"
#include "platform/Process/FakeProcessLauncher.h"
#include "tests/support/FakePowerBackend.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ModelTestDoubles.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillfen::earthdatatesting {

void ensureWidgetApplication()
{
    quillfen::testing::ensureWidgetApplication("earthdata_tests", quillfen::testing::screenOrOffscreenPlatform());
}

void processEvents()
{
    // Handling an event can post another, so several short rounds are run, for about 100
    // milliseconds at most.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

EarthDataTestModel::EarthDataTestModel()
{
    ensureWidgetApplication();
    AppModelServices services = quillfen::testing::isolatedModelServices(
        clock, quillfen::testing::processScratchFolder("quillfen-earthdata-tests"));
    services.keychain = keychain;
    model = std::make_unique<AppModel>(std::move(services));
    processEvents();
}

EarthDataTestModel::~EarthDataTestModel()
{
    // The model goes before the drain, so that tasks ended by its destruction are waited for too.
    model.reset();
    tasks.drain(std::chrono::seconds(5));
}

void EarthDataTestModel::storeKey(const std::string& key)
{
    // A failed save leaves only this function, with the flag unset; the calling test goes on.
    ASSERT_TRUE(model->aviationstackAPIKeyStore().saveKey(key));
    model->hasAviationstackAPIKey.set(true);
}

std::string FlightFixture::json() const
{
    // Values are inserted without escaping, and live as bare JSON, or null when empty.
    return R"({"flight_status":")" + status + R"(","departure":{"airport":"Haneda Airport","timezone":")"
        + departureZone + R"(","iata":"HND","terminal":"3","gate":"110","delay":15,"scheduled":")" + departureScheduled
        + R"("},"arrival":{"airport":"Los Angeles International","timezone":")" + arrivalZone
        + R"(","iata":"LAX","scheduled":")" + arrivalScheduled
        + R"("},"airline":{"name":"All Nippon Airways"},"flight":{"iata":")" + iata
        + R"(","icao":"ANA105"},"aircraft":{"registration":"JA791A","icao24":"86d6d1"},"live":)"
        + (live.empty() ? "null" : live) + "}";
}

std::string flightsBody(const std::vector<FlightFixture>& records)
{
    std::string body = R"({"pagination":{"limit":10},"data":[)";
    for (std::size_t i = 0; i < records.size(); ++i) {
        body += (i ? "," : "") + records[i].json();
    }
    return body + "]}";
}

} // namespace quillfen::earthdatatesting
