#pragma once

#include "Quillfen/Dashboard/DesktopLayoutOperations.h"
#include "Quillfen/Planner/ReminderNotificationScheduling.h"
#include "core/Date.h"
#include "core/Result.h"
#include "core/history/TemperatureHistory.h"
#include "core/history/TemperatureHistoryError.h"
#include "core/power/PowerControlError.h"
#include "core/power/PowerController.h"
#include "core/sensors/TemperatureSample.h"

#include <QCoroTask>

#include <memory>
#include <string>
#include <vector>

namespace quillfen {

class TemperatureHistoryStore;

// The power controller as the application model reaches it.
class PowerControlling {
public:
    virtual ~PowerControlling() = default;
    virtual Result<void, PowerControlError> start(bool allowsDisplaySleep, bool closedLidEnabled) = 0;
    virtual Result<void, PowerControlError> stop() = 0;
    virtual Result<void, PowerControlError> restoreClosedLidSleep() = 0;
};

// A PowerController shared with its owner (the tests keep theirs to look at its backend).
class SharedPowerController final : public PowerControlling {
public:
    explicit SharedPowerController(std::shared_ptr<PowerController> controller)
        : m_controller(std::move(controller))
    {
    }
    Result<void, PowerControlError> start(bool allowsDisplaySleep, bool closedLidEnabled) override
    {
        return m_controller->start(allowsDisplaySleep, closedLidEnabled);
    }
    Result<void, PowerControlError> stop() override { return m_controller->stop(); }
    Result<void, PowerControlError> restoreClosedLidSleep() override { return m_controller->restoreClosedLidSleep(); }
    const std::shared_ptr<PowerController>& controller() const { return m_controller; }

private:
    std::shared_ptr<PowerController> m_controller;
};

// The temperature history as the application model reaches it. The awaited results arrive on the
// main thread, as the store's shared views: handing one over copies no sample.
class TemperatureHistoryPersisting {
public:
    using Samples = TemperatureHistory;
    virtual ~TemperatureHistoryPersisting() = default;
    virtual QCoro::Task<Result<Samples, TemperatureHistoryError>> load() = 0;
    virtual QCoro::Task<Result<Samples, TemperatureHistoryError>> append(
        TemperatureSample sample, int retainingDays, Date now)
        = 0;
    virtual QCoro::Task<Result<void, TemperatureHistoryError>> clear() = 0;
};

// The history store on disk behind that interface: its work runs on the store's own thread and the
// results are handed back to the main thread.
class TemperatureHistoryStoreAdapter final : public TemperatureHistoryPersisting {
public:
    explicit TemperatureHistoryStoreAdapter(std::shared_ptr<TemperatureHistoryStore> store);
    ~TemperatureHistoryStoreAdapter() override;
    QCoro::Task<Result<Samples, TemperatureHistoryError>> load() override;
    QCoro::Task<Result<Samples, TemperatureHistoryError>> append(
        TemperatureSample sample, int retainingDays, Date now) override;
    QCoro::Task<Result<void, TemperatureHistoryError>> clear() override;

private:
    std::shared_ptr<TemperatureHistoryStore> m_store;
};

// The usage counts of the opt-in usage report: an application error, a chat error ("error.chat"), or
// a module presentation.
struct UsageEvent {
    enum class Kind { applicationError, moduleUsage, chatError, voiceError };
    Kind kind = Kind::applicationError;
    DesktopModule module = DesktopModule::clock;
    DesktopModuleUsageEvent presentation = DesktopModuleUsageEvent::expanded;

    friend bool operator==(const UsageEvent&, const UsageEvent&) = default;
};

class UsageEventRecording {
public:
    virtual ~UsageEventRecording() = default;
    virtual void record(const UsageEvent& event, Date date) = 0;
};

} // namespace quillfen
