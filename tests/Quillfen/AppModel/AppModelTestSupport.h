#pragma once

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "platform/Keychain/FakeKeychainItems.h"
#include "platform/LoginItem/FakeLoginItemService.h"
#include "platform/Process/FakeProcessLauncher.h"
#include "platform/ResourceUsage/ResourceUsageReading.h"
#include "tests/support/FakePowerBackend.h"
#include "tests/support/ModelTestDoubles.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quillfen::testing {

// The one application object of the test program (a GUI one on the offscreen platform, because the
// notepad's height is measured with fonts). Tests that build a model call this first.
void ensureModelTestApplication();

// Runs what the model queued on the event loop (the one-shot samples a session's start and end queue).
void drainEvents();

// The lid switch refused for want of privileges.
PowerControlError lidRefusedError();

class RecordingUsageEvents final : public UsageEventRecording {
public:
    void record(const UsageEvent& event, Date date) override;
    std::vector<UsageEvent> events;
};

// Everything a model is built from, with fakes; `makeModel` builds one over `defaults` and the older
// domains in `olderDomains` (domain name to its stored values; a domain not named there is empty, one
// in `unreadableOlderDomains` cannot be opened).
struct ModelFixture {
    ModelFixture();
    // Lets the tasks of the models made here end, so none outlives the test.
    ~ModelFixture();

    std::unique_ptr<AppModel> makeModel();
    // What `makeModel` builds its model from, for a test to change before it builds one itself.
    AppModelServices makeServices();

    std::shared_ptr<SettingsStore> defaults;
    std::map<std::string, SettingsDictionary> olderDomains;
    std::set<std::string> unreadableOlderDomains;
    std::shared_ptr<FakePowerBackend> powerBackend = std::make_shared<FakePowerBackend>();
    std::shared_ptr<PowerController> powerController = std::make_shared<PowerController>(powerBackend);
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeProcessLauncher> launcher = std::make_shared<FakeProcessLauncher>();
    std::shared_ptr<FakeLoginItemService> loginItems = std::make_shared<FakeLoginItemService>();
    std::shared_ptr<FakeKeychainItems> keychain = std::make_shared<FakeKeychainItems>();
    std::shared_ptr<RecordingUsageEvents> usage = std::make_shared<RecordingUsageEvents>();
    // Left empty: an empty history and a sensor that always reads 30 °C.
    std::shared_ptr<TemperatureHistoryPersisting> historyStore;
    std::shared_ptr<TemperatureReading> sensor;
    // Left empty: this test program's own usage, read from procfs.
    std::shared_ptr<ResourceUsageReading> resourceUsageReader;
    // The machine's own reader when empty.
    std::shared_ptr<SystemMetricsReader> systemMetricsReader;
    std::function<std::unique_ptr<AIChatSessionModeling>(const std::string&)> makeAIChatSession;
    std::shared_ptr<SleepEvents> sleepEvents; // none when empty
};

// The handlers a connected shell would install, counting their calls.
struct HandlerLog {
    void install(AppModel& model);

    int configuration = 0;
    std::vector<bool> visibility;
    std::vector<DesktopCorner> positions;
    std::vector<bool> gridSnapping;
    int weatherWallpaper = 0;
    std::vector<std::tuple<DesktopWallpaperTintStyle, double, DesktopWallpaperTintScope>> tints;
    std::vector<DesktopAnimatedWallpaperConfiguration> animatedWallpapers;
    std::vector<bool> automaticAppearance;
};

} // namespace quillfen::testing
