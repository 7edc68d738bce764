#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "core/Date.h"
#include "core/Uuid.h"
#include "platform/SleepEvents/SleepEvents.h"

#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QTimer;

namespace quillfen {

class SettingsStore;

enum class UsageErrorCategory { app, chat, voice, update };
enum class UsageModuleAction { visibleMinutes, activeMinutes, interaction, expanded, fullDesktop };

// One countable event of the opt-in usage summary.
struct UsageAnalyticsEvent {
    enum class Form { error, module, launch, unexpectedExit };
    Form form = Form::launch;
    UsageErrorCategory category = UsageErrorCategory::app;
    DesktopModule module = DesktopModule::clock;
    UsageModuleAction action = UsageModuleAction::visibleMinutes;

    static UsageAnalyticsEvent error(UsageErrorCategory category);
    static UsageAnalyticsEvent moduleEvent(DesktopModule module, UsageModuleAction action);
    static UsageAnalyticsEvent launch();
    static UsageAnalyticsEvent unexpectedExit();
    // "error.chat", "module.videoEditor.expanded", "app.launch", ...
    std::string counterName() const;
};

// The 126 counter names a report may hold, in their fixed order.
const std::vector<std::string>& allowedUsageCounterNames();
// 1440 for the minute counters, 10000 for the others.
int usageCounterCap(const std::string& name);
// The UTC calendar day of a date, "yyyy-MM-dd".
std::string usageDayKey(Date date);

// One day of counts.
struct UsageReport {
    int schema = 1;
    std::string id; // the canonical upper-case UUID text
    std::string day;
    std::string version;
    int osMajor = 0;
    std::map<std::string, int> counters;

    bool isValid() const;
    friend bool operator==(const UsageReport&, const UsageReport&) = default;
};

// The unsent reports, oldest first.
struct UsageJournal {
    std::vector<UsageReport> reports;
    friend bool operator==(const UsageJournal&, const UsageJournal&) = default;
};

std::string encodeUsageJournal(const UsageJournal& journal, bool pretty = false);
std::optional<UsageJournal> decodeUsageJournal(const std::string& json);
std::string encodeUsageReport(const UsageReport& report);

// What the engine asks of a marker that a module view places behind its content.
class UsageProbe {
public:
    virtual ~UsageProbe() = default;
    virtual Uuid probeID() const = 0;
    virtual DesktopModule probeModule() const = 0;
    // Shown, not hidden by an ancestor, with a visible area, in a window that is shown and not minimised.
    virtual bool isVisibleOnScreen() const = 0;
};

// The opt-in, anonymous daily usage counts: kept per UTC day in a small journal in the settings (at
// most eight reports), each finished day sent as one report to the product's service, which must
// answer 204 to take it. Nothing is counted or sent until the user opts in; opting out deletes every
// unsent report.
class UsageAnalytics final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* sharingKey = "privacy.usageSharing.v1";
    static constexpr const char* journalKey = "privacy.usageJournal.v1";
    static constexpr const char* runningKey = "privacy.usageRunning.v1";
    static constexpr std::size_t maximumJournalBytes = 131072;

    struct Environment {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<HttpTransport> transport;
        std::string version = "0.0.0";
        int osMajor = 0;
        // Where reports go; none: nothing is ever sent.
        std::optional<std::string> endpoint;
        // Whether the minute timer runs on its own (tests tick by hand).
        bool runsTimer = true;
        // The system's sleep, the screens' sleep and session switches, which pause counting; started
        // and observed while counting is active. None: counting never pauses.
        std::shared_ptr<SleepEvents> sleepEvents;
    };

    UsageAnalytics(std::shared_ptr<SettingsStore> defaults, Environment environment, QObject* parent = nullptr);
    ~UsageAnalytics() override;

    static UsageAnalytics* shared();
    static void setShared(UsageAnalytics* analytics);

    Observable<bool> enabled{false};
    Observable<UsageJournal> journal;

    bool isStarted() const { return m_started; }
    bool isActive() const { return m_active; }

    void start();
    void stop();
    void setEnabled(bool on);
    void record(const UsageAnalyticsEvent& event, Date date);
    void clearUnsentSummaries();
    std::string previewText();
    void registerProbe(const std::shared_ptr<UsageProbe>& probe);

    // The minute tick and a click in a module's probes.
    void tick();
    void moduleClicked(DesktopModule module);
    // The names of the suspending sleep events in force ("systemWillSleep", ...); counting pauses
    // while there is any.
    const std::set<std::string>& suspensionReasons() const { return m_suspensionReasons; }

    const std::optional<std::string>& endpoint() const { return m_environment.endpoint; }
    bool isUploading() const { return m_uploading; }

private:
    void activate();
    void deactivate();
    void save();
    void prune(Date now);
    void uploadIfDue();
    void handleSleepEvent(SleepEvent event);

    std::shared_ptr<SettingsStore> m_defaults;
    Environment m_environment;
    bool m_started = false;
    bool m_active = false;
    std::unique_ptr<QTimer> m_timer;
    SleepEvents::Subscription m_sleepObserver;
    std::set<std::string> m_suspensionReasons;
    Date m_lastTick;
    Date m_lastSave = Date::fromReference(-1e12);
    Date m_nextUpload = Date::fromReference(-1e12);
    bool m_uploading = false;
    TaskHandle m_upload;
    Uuid m_generation;
    std::map<Uuid, std::weak_ptr<UsageProbe>> m_probes;
    std::map<DesktopModule, Date> m_recentInput;
    std::map<DesktopModule, Date> m_lastInteraction;
};

} // namespace quillfen
