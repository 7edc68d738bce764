/*
 * Builds the process's usage counter from its surroundings and translates the model's usage events
 * into that counter's own event kinds. The factory fills an environment with transport, sleep
 * source, version, kernel number and endpoint, then moves it into the counter together with the
 * settings store. The recorder looks up the shared counter anew at each event and drops the event
 * when there is none.
 */
#include "Quillfen/Shell/Views/ProgramUsageAnalytics.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "platform/SleepEvents/DBusSleepEvents.h"

#include <sys/utsname.h>

#include <cstdlib>

namespace quillfen {

std::unique_ptr<UsageAnalytics> makeProgramUsageAnalytics(
    std::shared_ptr<SettingsStore> defaults, std::shared_ptr<SleepEvents> sleepEvents)
{
    UsageAnalytics::Environment environment;
    environment.transport = std::make_shared<NetworkHttpTransport>();
    // Reaches the buses only when counting begins, which is after the first window is shown.
    environment.sleepEvents = sleepEvents ? std::move(sleepEvents) : std::make_shared<DBusSleepEvents>();
    environment.version = QUILLFEN_VERSION;
    utsname system{};
    if (::uname(&system) == 0) {
        // atoi stops at the first character that is not a digit, so a release such as
        // "6.8.0-45-generic" gives 6. If uname fails, the field keeps its default.
        environment.osMajor = std::atoi(system.release);
    }
    // A variable that is set but empty counts as unset, and the setting is read instead.
    if (const char* url = std::getenv("HALVANE_USAGE_URL"); url != nullptr && *url != '\0') {
        environment.endpoint = url;
    } else if (defaults) {
        environment.endpoint = defaults->stringValue("usageAnalyticsURL");
    }
    // Replaces a missing store after the endpoint was chosen, so without a store and a variable
    // the endpoint keeps its default.
    if (!defaults) {
        defaults = SettingsStore::inMemory();
    }
    return std::make_unique<UsageAnalytics>(std::move(defaults), std::move(environment));
}

void SharedUsageAnalyticsRecording::record(const UsageEvent& event, Date date)
{
    UsageAnalytics* analytics = UsageAnalytics::shared();
    if (analytics == nullptr) {
        return;
    }
    switch (event.kind) {
    case UsageEvent::Kind::applicationError:
        analytics->record(UsageAnalyticsEvent::error(UsageErrorCategory::app), date);
        break;
    case UsageEvent::Kind::chatError:
        analytics->record(UsageAnalyticsEvent::error(UsageErrorCategory::chat), date);
        break;
    case UsageEvent::Kind::voiceError:
        analytics->record(UsageAnalyticsEvent::error(UsageErrorCategory::voice), date);
        break;
    case UsageEvent::Kind::moduleUsage:
        analytics->record(
            UsageAnalyticsEvent::moduleEvent(event.module,
                event.presentation == DesktopModuleUsageEvent::fullDesktop ? UsageModuleAction::fullDesktop
                                                                           : UsageModuleAction::expanded),
            date);
        break;
    }
}

} // namespace quillfen
