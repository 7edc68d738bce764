#pragma once

// The services of an application model that reaches nothing outside its test: settings in memory, no
// temperature history, a battery at a fixed reading, fake power, processes and login items, no keychain
// and no older settings domains. Header-only, for the suites that link the model.

#include "Quillfen/AppModel/AppModel.h"
#include "platform/DesktopPicture/FakeDesktopPicture.h"
#include "platform/Keychain/UnavailableKeychainItems.h"
#include "platform/LoginItem/FakeLoginItemService.h"
#include "platform/Process/FakeProcessLauncher.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "tests/support/FakePowerBackend.h"
#include "tests/support/ModelTestDoubles.h"

#include <memory>
#include <string>

namespace quillfen::testing {

inline AppModelServices isolatedModelServices(std::shared_ptr<Clock> clock, std::string applicationSupportDirectory)
{
    AppModelServices services;
    services.defaults = SettingsStore::inMemory();
    services.historyStore = std::make_shared<EmptyTemperatureHistory>();
    services.powerController = std::make_shared<SharedPowerController>(
        std::make_shared<PowerController>(std::make_shared<FakePowerBackend>()));
    services.sensor = std::make_shared<FixedTemperatureReading>();
    services.clock = std::move(clock);
    services.processLauncher = std::make_shared<FakeProcessLauncher>();
    services.loginItemService = std::make_shared<FakeLoginItemService>();
    services.keychain = std::make_shared<UnavailableKeychainItems>();
    services.applicationSupportDirectory = std::move(applicationSupportDirectory);
    services.watchdogExecutable = "/nonexistent/quillfen-watchdog";
    // The desktop picture is never the real one: a fake desktop with one screen.
    services.desktopPicture = std::make_shared<FakeDesktopPicture>();
    services.screens = std::make_shared<FakeScreenProvider>(
        std::vector<ScreenDescription>{FakeScreenProvider::screen("Virtual-1", ScreenRect{0, 0, 1280, 800})});
    services.openLegacyDomain = [](const std::string&) -> std::unique_ptr<SettingsStore> { return nullptr; };
    return services;
}

} // namespace quillfen::testing
