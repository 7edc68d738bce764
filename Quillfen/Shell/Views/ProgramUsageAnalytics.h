#pragma once

#include "Quillfen/AppModel/AppModelServices.h"
#include "Quillfen/Shell/UsageAnalytics.h"

#include <memory>

namespace quillfen {

class SettingsStore;

// The program's usage summary: the service address from HALVANE_USAGE_URL or the setting
// "usageAnalyticsURL" (none: nothing is ever sent), this build's version and the kernel's major number;
// counting pauses while the computer or its screens sleep and while the session is switched away, as
// `sleepEvents` tells (the desktop's, over D-Bus, when empty).
std::unique_ptr<UsageAnalytics> makeProgramUsageAnalytics(
    std::shared_ptr<SettingsStore> defaults, std::shared_ptr<SleepEvents> sleepEvents = nullptr);

// The model's usage events, counted by the process's usage summary when there is one.
class SharedUsageAnalyticsRecording final : public UsageEventRecording {
public:
    void record(const UsageEvent& event, Date date) override;
};

} // namespace quillfen
