/*
 * Builds a real model over replaced services so that tests can drive it and read back what it did.
 * The constructor hands the model the same settings store and event list that the fixture exposes,
 * so both sides see one state. Events pile up from construction on, and the counting method scans
 * that whole list.
 */
#include "DashboardModelFixture.h"
#include "tests/support/TestSupport.h"

#include "Quillfen/Foundation/TaskHandle.h"

#include "GuiApplicationForTests.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "platform/Keychain/UnavailableKeychainItems.h"
#include "platform/LoginItem/FakeLoginItemService.h"
#include "platform/Process/FakeProcessLauncher.h"
#include "tests/support/FakePowerBackend.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ModelTestDoubles.h"

namespace quillfen::testing {

namespace {

class RecordedUsage final : public UsageEventRecording {
public:
    explicit RecordedUsage(std::shared_ptr<std::vector<UsageEvent>> events)
        : m_events(std::move(events))
    {
    }
    // Drops the date, so only the order of events can be checked.
    void record(const UsageEvent& event, Date) override { m_events->push_back(event); }

private:
    std::shared_ptr<std::vector<UsageEvent>> m_events;
};

} // namespace

DashboardModelFixture::DashboardModelFixture()
    : defaults(SettingsStore::inMemory())
{
    // Qt allows one application object per process, so one the test has already made is kept.
    if (!QCoreApplication::instance()) {
        guiApplication();
    }
    AppModelServices services = quillfen::testing::isolatedModelServices(
        std::make_shared<ManualClock>(), processScratchFolder("quillfen-dashboard-tests"));
    services.defaults = defaults;
    services.usageEvents = std::make_shared<RecordedUsage>(usageEvents);
    model = std::make_unique<AppModel>(std::move(services));
}

DashboardModelFixture::~DashboardModelFixture()
{
    // Members are destroyed only after this body, so without the explicit reset the drain would
    // run while the model still lived.
    model.reset();
    TaskHandle::drain(std::chrono::seconds(5)); // the model's cancelled tasks end before the test does
}

void DashboardModelFixture::arrange(const std::vector<std::pair<DesktopModule, DesktopSide>>& modules)
{
    DesktopLayoutPreset layout;
    for (const auto& [module, side] : modules) {
        layout.visibleModules.insert(module);
        // For a module given twice, the last side wins, yet the order lists it twice until
        // normalizing.
        layout.moduleSides[module] = side;
        layout.moduleOrder.push_back(module);
    }
    model->applyDesktopLayout(
        DesktopLayoutPreset::normalizing(layout.visibleModules, layout.moduleSides, layout.moduleOrder));
}

int DashboardModelFixture::expandedEvents(DesktopModule module) const
{
    return static_cast<int>(std::count_if(usageEvents->begin(), usageEvents->end(), [module](const UsageEvent& e) {
        return e.kind == UsageEvent::Kind::moduleUsage && e.module == module
            && e.presentation == DesktopModuleUsageEvent::expanded;
    }));
}

} // namespace quillfen::testing
