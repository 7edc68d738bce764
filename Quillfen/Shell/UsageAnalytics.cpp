/*
 * Counts usage events into one report per UTC day, keeps the reports in the settings and posts
 * finished days to the endpoint. Events reach the journal through record(), which drops them
 * unless sharing is on and start() has run. While counting is active, the minute tick turns
 * visible probes into minute counters, saves every few minutes and starts an upload when one is
 * due. The journal is pruned before it is recorded into, saved or previewed. The generation value
 * ties an upload to the state it started from, so a result that arrives after an opt-out or a stop
 * is ignored.
 */
#include "Quillfen/Shell/UsageAnalytics.h"

#include "Quillfen/Foundation/SettingsStore.h"

#include <QPointer>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace quillfen {

namespace {

// Returned by reference so that setShared() and the destructor can assign to it. The pointer does
// not own the object.
UsageAnalytics*& sharedAnalytics()
{
    static UsageAnalytics* analytics = nullptr;
    return analytics;
}

const char* actionSuffix(UsageModuleAction action)
{
    switch (action) {
    case UsageModuleAction::visibleMinutes:
        return "visible_minutes";
    case UsageModuleAction::activeMinutes:
        return "active_minutes";
    case UsageModuleAction::interaction:
        return "interaction";
    case UsageModuleAction::expanded:
        return "expanded";
    case UsageModuleAction::fullDesktop:
        return "full_desktop";
    }
    return "";
}

const char* categoryName(UsageErrorCategory category)
{
    switch (category) {
    case UsageErrorCategory::app:
        return "app";
    case UsageErrorCategory::chat:
        return "chat";
    case UsageErrorCategory::voice:
        return "voice";
    case UsageErrorCategory::update:
        return "update";
    }
    return "";
}

// Whether the text is groups of ASCII digits of the given lengths (`minimum` to `maximum` each)
// separated by `separator`.
bool isDigitGroups(const std::string& text, char separator, const std::vector<std::pair<int, int>>& groups)
{
    // The position moves through the text once and must end exactly at its end. With three groups
    // of 1 to 3 digits, "1.20.3" passes, "1.2" fails at the missing second separator and "1.2.3b"
    // fails the final length check.
    std::size_t at = 0;
    for (std::size_t group = 0; group < groups.size(); ++group) {
        if (group > 0) {
            if (at >= text.size() || text[at] != separator) {
                return false;
            }
            ++at;
        }
        // All digits in a row are taken before the length is judged, so "1234" fails a limit of 3
        // instead of leaving the 4 for the next group.
        int length = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
            ++length;
        }
        if (length < groups[group].first || length > groups[group].second) {
            return false;
        }
    }
    return at == text.size();
}

bool isShortVersion(const std::string& text)
{
    return isDigitGroups(text, '.', {{1, 3}, {1, 3}, {1, 3}});
}

} // namespace

UsageAnalyticsEvent UsageAnalyticsEvent::error(UsageErrorCategory category)
{
    UsageAnalyticsEvent event;
    event.form = Form::error;
    event.category = category;
    return event;
}

UsageAnalyticsEvent UsageAnalyticsEvent::moduleEvent(DesktopModule module, UsageModuleAction action)
{
    UsageAnalyticsEvent event;
    event.form = Form::module;
    event.module = module;
    event.action = action;
    return event;
}

UsageAnalyticsEvent UsageAnalyticsEvent::launch()
{
    // A default-constructed event already has the launch form.
    return UsageAnalyticsEvent{};
}

UsageAnalyticsEvent UsageAnalyticsEvent::unexpectedExit()
{
    UsageAnalyticsEvent event;
    event.form = Form::unexpectedExit;
    return event;
}

std::string UsageAnalyticsEvent::counterName() const
{
    // The form decides which other fields count: an error uses only its category, a module event
    // only its module and action. The rest keep their defaults and do not show in the name.
    switch (form) {
    case Form::error:
        return std::string("error.") + categoryName(category);
    case Form::module:
        return "module." + std::string(rawValue(module)) + "." + actionSuffix(action);
    case Form::launch:
        return "app.launch";
    case Form::unexpectedExit:
        return "app.unexpected_exit";
    }
    return {};
}

const std::vector<std::string>& allowedUsageCounterNames()
{
    // Built once, on the first call. Each module gives five names and six fixed ones follow, so 24
    // modules make 126. A new counter has to be added here too, or isValid() refuses the reports
    // that hold it.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const DesktopModule module : allDesktopModules()) {
            for (const auto action : {UsageModuleAction::visibleMinutes, UsageModuleAction::activeMinutes,
                     UsageModuleAction::interaction, UsageModuleAction::expanded, UsageModuleAction::fullDesktop}) {
                all.push_back(UsageAnalyticsEvent::moduleEvent(module, action).counterName());
            }
        }
        for (const char* name :
            {"app.launch", "app.unexpected_exit", "error.app", "error.chat", "error.voice", "error.update"}) {
            all.emplace_back(name);
        }
        return all;
    }();
    return names;
}

int usageCounterCap(const std::string& name)
{
    // The suffix decides, so visible and active minutes both stop at 1440, the number of minutes
    // in a day.
    return name.ends_with("_minutes") ? 1440 : 10000;
}

std::string usageDayKey(Date date)
{
    // Rounded down, not towards zero, so a time before 1970 stays in its own day: -0.5 becomes -1,
    // the last second of 1969, where a plain cast would give 0 and the next day.
    const auto seconds = static_cast<std::time_t>(std::floor(date.unixTime()));
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[16];
    // Year first and zero-padded, so comparing two keys as text orders the days. prune() and
    // uploadIfDue() depend on that.
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

bool UsageReport::isValid() const
{
    // The operating system's major version: Linux's kernel major number, so from 1 on.
    if (schema != 1 || !isShortVersion(version) || !isDigitGroups(day, '-', {{4, 4}, {2, 2}, {2, 2}}) || osMajor < 1
        || osMajor > 99) {
        return false;
    }
    // One unknown name, or one count outside 1 to its cap, makes the whole report invalid. A
    // report without counters passes. The id is not looked at here; reportFromJson() checks it
    // when a journal is read.
    const auto& allowed = allowedUsageCounterNames();
    return std::all_of(counters.begin(), counters.end(), [&allowed](const auto& counter) {
        return std::find(allowed.begin(), allowed.end(), counter.first) != allowed.end() && counter.second >= 1
            && counter.second <= usageCounterCap(counter.first);
    });
}

namespace {

nlohmann::json reportJson(const UsageReport& report)
{
    // Made an object explicitly, since a default JSON value is null and a report without counters
    // would then be written with null instead of an empty object.
    nlohmann::json counters = nlohmann::json::object();
    for (const auto& [name, count] : report.counters) {
        counters[name] = count;
    }
    return {{"schema", report.schema}, {"id", report.id}, {"day", report.day}, {"version", report.version},
        {"osMajor", report.osMajor}, {"counters", counters}};
}

UsageReport reportFromJson(const nlohmann::json& json)
{
    UsageReport report;
    // A missing key or a value of the wrong type throws here and below; decodeUsageJournal()
    // catches it.
    report.schema = json.at("schema").get<int>();
    const auto id = Uuid::fromString(json.at("id").get<std::string>());
    if (!id) {
        // Thrown as one of the library's own exceptions so that the same catch handles a bad id.
        throw nlohmann::json::type_error::create(302, "id is not a UUID", &json);
    }
    report.id = id->toString();
    report.day = json.at("day").get<std::string>();
    report.version = json.at("version").get<std::string>();
    report.osMajor = json.at("osMajor").get<int>();
    for (const auto& [name, count] : json.at("counters").items()) {
        report.counters[name] = count.get<int>();
    }
    return report;
}

} // namespace

std::string encodeUsageJournal(const UsageJournal& journal, bool pretty)
{
    // An explicit array, so an empty journal is written with an empty list that decodes again.
    nlohmann::json reports = nlohmann::json::array();
    for (const auto& report : journal.reports) {
        reports.push_back(reportJson(report));
    }
    const nlohmann::json json{{"reports", reports}};
    return pretty ? json.dump(2) : json.dump();
}

std::optional<UsageJournal> decodeUsageJournal(const std::string& text)
{
    // All or nothing: one malformed report gives up the whole journal. Only structure and types
    // are checked here; ranges and counter names are left to prune().
    try {
        const auto json = nlohmann::json::parse(text);
        UsageJournal journal;
        for (const auto& report : json.at("reports")) {
            journal.reports.push_back(reportFromJson(report));
        }
        return journal;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::string encodeUsageReport(const UsageReport& report)
{
    return reportJson(report).dump();
}

UsageAnalytics::UsageAnalytics(std::shared_ptr<SettingsStore> defaults, Environment environment, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_environment(std::move(environment))
    , m_generation(Uuid::random())
{
    if (!m_environment.clock) {
        m_environment.clock = std::make_shared<SystemClock>();
    }
    // isValid() refuses any other form of version, and prune() would then drop each report made
    // with it, so an unusable one is replaced by a form that passes.
    if (!isShortVersion(m_environment.version)) {
        m_environment.version = "0.0.0";
    }
    // Without an endpoint uploadIfDue() returns early, so counting goes on locally and nothing is
    // sent.
    if (m_environment.endpoint && !isAcceptableServiceUrl(*m_environment.endpoint)) {
        m_environment.endpoint.reset();
    }
    m_lastTick = m_environment.clock->now();
    enabled.initialize(m_defaults->readBool(sharingKey).valueOr(false));
    // The stored journal is read only with sharing on. Text at or over the size limit, or text
    // that does not decode, leaves the journal empty.
    if (enabled.peek()) {
        const auto stored = m_defaults->readData(journalKey);
        if (stored.value && stored.value->size() < maximumJournalBytes) {
            const std::string text = settingsDataString(*stored.value);
            if (auto decoded = decodeUsageJournal(text)) {
                journal.initialize(std::move(*decoded));
                // Decoding does not check validity or age, so invalid, expired and future reports
                // are removed here.
                prune(m_environment.clock->now());
            }
        }
    }
}

UsageAnalytics::~UsageAnalytics()
{
    m_upload.cancel();
    // Another instance may have been made the shared one since; only this object's own entry is
    // cleared.
    if (sharedAnalytics() == this) {
        sharedAnalytics() = nullptr;
    }
}

UsageAnalytics* UsageAnalytics::shared()
{
    return sharedAnalytics();
}

void UsageAnalytics::setShared(UsageAnalytics* analytics)
{
    sharedAnalytics() = analytics;
}

void UsageAnalytics::start()
{
    if (m_started) {
        return;
    }
    // Set even with sharing off, so that a later setEnabled(true) knows it may activate at once.
    // It also has to be set before activate(), whose record() calls would otherwise be dropped.
    m_started = true;
    if (enabled.peek()) {
        activate();
    }
}

void UsageAnalytics::stop()
{
    if (!m_started) {
        return;
    }
    // Saves the last counts, then removes the running mark. activate() takes a mark that is still
    // there as a run that ended without stop(), and counts an unexpected exit.
    save();
    m_defaults->removeValue(runningKey);
    deactivate();
    m_started = false;
}

void UsageAnalytics::setEnabled(bool on)
{
    if (on == enabled.peek()) {
        return;
    }
    // Changed before activate() runs, because record() and save() do nothing while this is false.
    enabled = on;
    m_defaults->setValue(sharingKey, on);
    if (!on) {
        deactivate();
        clearUnsentSummaries();
        // Without this, opting in again later would be counted as an unexpected exit.
        m_defaults->removeValue(runningKey);
    } else if (m_started) {
        activate();
    }
}

void UsageAnalytics::record(const UsageAnalyticsEvent& event, Date date)
{
    if (!enabled.peek() || !m_started) {
        return;
    }
    // Also drops reports dated after this event's day, so the last report left is of this day or
    // an earlier one.
    prune(date);
    const std::string day = usageDayKey(date);
    const std::string name = event.counterName();
    journal.mutate([&](UsageJournal& current) {
        // Only the last report is compared, as the journal runs oldest first. The first event of a
        // new UTC day therefore opens a new report with its own id and the current version.
        if (current.reports.empty() || current.reports.back().day != day) {
            UsageReport report;
            report.id = Uuid::random().toString();
            report.day = day;
            report.version = m_environment.version;
            report.osMajor = m_environment.osMajor;
            current.reports.push_back(std::move(report));
        }
        // A name not yet counted starts at 0, so its first event gives 1. At the cap the count
        // stays put: min(10000 + 1, 10000) is 10000.
        int& count = current.reports.back().counters[name];
        count = std::min(count + 1, usageCounterCap(name));
    });
}

void UsageAnalytics::clearUnsentSummaries()
{
    // An upload still waiting for its answer compares this value when it resumes, and then leaves
    // the new journal alone.
    m_generation = Uuid::random();
    m_upload.cancel();
    m_upload = {};
    // The disowned upload returns before it resets the flag itself, so it is reset here; otherwise
    // no later upload could start.
    m_uploading = false;
    journal = UsageJournal{};
    m_recentInput.clear();
    m_lastInteraction.clear();
    m_defaults->removeValue(journalKey);
}

std::string UsageAnalytics::previewText()
{
    prune(m_environment.clock->now());
    return encodeUsageJournal(journal.peek(), true);
}

void UsageAnalytics::registerProbe(const std::shared_ptr<UsageProbe>& probe)
{
    if (probe) {
        // Held weakly: whoever registers the probe must keep it alive, and tick() removes the
        // entry once it is gone. A second probe with the same id replaces the first.
        m_probes[probe->probeID()] = probe;
    }
}

void UsageAnalytics::prune(Date now)
{
    // Seven days in seconds. With today included this keeps eight day keys: on the 10th, the 3rd
    // up to the 10th.
    const std::string cutoff = usageDayKey(now - 604800);
    const std::string today = usageDayKey(now);
    UsageJournal kept;
    for (const auto& report : journal.peek().reports) {
        if (report.isValid() && report.day >= cutoff && report.day <= today) {
            kept.reports.push_back(report);
        }
    }
    if (kept.reports.size() > 8) {
        // The oldest reports stand at the front, so they go first.
        kept.reports.erase(kept.reports.begin(), kept.reports.end() - 8);
    }
    if (!(kept == journal.peek())) {
        journal = std::move(kept);
    }
}

void UsageAnalytics::save()
{
    if (!enabled.peek()) {
        return;
    }
    const Date now = m_environment.clock->now();
    prune(now);
    const std::string text = encodeUsageJournal(journal.peek());
    // The constructor refuses a journal of this size, so it is not written; the value stored
    // before stays.
    if (text.size() < maximumJournalBytes) {
        m_defaults->setValue(journalKey, settingsData(text));
    }
    // Set even when nothing was written, so tick() waits the full interval before it tries again.
    m_lastSave = now;
}

void UsageAnalytics::activate()
{
    if (m_active) {
        return;
    }
    m_active = true;
    const Date now = m_environment.clock->now();
    // Read before the mark is set below. The order matters, as otherwise each launch would look
    // like one after an unexpected exit.
    if (m_defaults->readBool(runningKey).valueOr(false)) {
        record(UsageAnalyticsEvent::unexpectedExit(), now);
    }
    m_defaults->setValue(runningKey, true);
    record(UsageAnalyticsEvent::launch(), now);
    // Written at once, so the launch is still counted if the program ends before the first
    // periodic save.
    save();
    m_lastTick = now;
    if (m_environment.sleepEvents) {
        m_environment.sleepEvents->start();
        QPointer<UsageAnalytics> weakSelf(this);
        m_sleepObserver = m_environment.sleepEvents->observe([weakSelf](SleepEvent event) {
            if (weakSelf) {
                weakSelf->handleSleepEvent(event);
            }
        });
    }
    if (m_environment.runsTimer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(60'000);
        // Precision of whole seconds is enough, as tick() accepts gaps of up to 90 seconds for one
        // minute.
        m_timer->setTimerType(Qt::VeryCoarseTimer);
        QPointer<UsageAnalytics> weakSelf(this);
        connect(m_timer.get(), &QTimer::timeout, this, [weakSelf] {
            if (weakSelf) {
                weakSelf->tick();
            }
        });
        m_timer->start();
    }
    // Days finished in earlier runs can go out now, without waiting for the first tick.
    uploadIfDue();
}

void UsageAnalytics::deactivate()
{
    m_active = false;
    m_timer.reset();
    m_sleepObserver.reset();
    m_suspensionReasons.clear();
    // Disowns an upload in flight, as in clearUnsentSummaries(), but the journal is kept.
    m_generation = Uuid::random();
    m_upload.cancel();
    m_upload = {};
    m_uploading = false;
}

void UsageAnalytics::handleSleepEvent(SleepEvent event)
{
    if (!m_active) {
        return;
    }
    if (isSuspendingSleepEvent(event)) {
        // Reasons are kept by name because they can overlap. With two in force, lifting one still
        // leaves counting paused.
        m_suspensionReasons.insert(sleepEventName(event));
        // Saved now because the process may not run again after the pause.
        save();
        return;
    }
    // Awake again: the gap is measured from now, and a click from before the pause no longer makes a
    // minute active.
    m_suspensionReasons.erase(sleepEventName(suspendingSleepEventOf(event)));
    m_lastTick = m_environment.clock->now();
    m_recentInput.clear();
}

void UsageAnalytics::tick()
{
    const Date now = m_environment.clock->now();
    prune(now);
    for (auto it = m_probes.begin(); it != m_probes.end();) {
        // Erasing returns the next iterator, which is why the loop header has no increment.
        it = it->second.expired() ? m_probes.erase(it) : std::next(it);
    }
    // A longer gap means the timer did not run normally, so that time is not counted: 61 seconds
    // since the last tick count as one minute, 95 seconds as none.
    if (m_suspensionReasons.empty() && now - m_lastTick <= 90) {
        // A set, so a module with several visible probes counts one minute, not one for each
        // probe.
        std::set<DesktopModule> visible;
        for (const auto& [id, weak] : m_probes) {
            if (const auto probe = weak.lock(); probe && probe->isVisibleOnScreen()) {
                visible.insert(probe->probeModule());
            }
        }
        for (const DesktopModule module : visible) {
            record(UsageAnalyticsEvent::moduleEvent(module, UsageModuleAction::visibleMinutes), now);
            const auto input = m_recentInput.find(module);
            // A visible minute is also an active one if the module was clicked within the last 60
            // seconds.
            if (input != m_recentInput.end() && now - input->second <= 60) {
                record(UsageAnalyticsEvent::moduleEvent(module, UsageModuleAction::activeMinutes), now);
            }
        }
    }
    if (now - m_lastSave >= 300) {
        save();
    }
    uploadIfDue();
    // Moved on even when the minute was skipped, so one long gap costs only one tick.
    m_lastTick = now;
}

void UsageAnalytics::moduleClicked(DesktopModule module)
{
    if (!enabled.peek() || !m_suspensionReasons.empty()) {
        return;
    }
    const Date now = m_environment.clock->now();
    // Each click refreshes this, while the interaction counter rises at most once in 10 seconds
    // for a module. Clicks at 0, 4 and 11 seconds count two interactions, at 0 and 11.
    m_recentInput[module] = now;
    const auto last = m_lastInteraction.find(module);
    if (last == m_lastInteraction.end() || now - last->second >= 10) {
        record(UsageAnalyticsEvent::moduleEvent(module, UsageModuleAction::interaction), now);
        m_lastInteraction[module] = now;
    }
}

void UsageAnalytics::uploadIfDue()
{
    const Date now = m_environment.clock->now();
    // One upload at a time. The next-upload time starts far in the past, so the first call is not
    // held back by it.
    if (!enabled.peek() || !m_environment.endpoint || !m_environment.transport || m_uploading
        || now - m_nextUpload < 0) {
        return;
    }
    const std::string today = usageDayKey(now);
    const auto& reports = journal.peek().reports;
    // Finds the oldest report of an earlier day. Today's report is still counting and stays.
    const auto finished
        = std::find_if(reports.begin(), reports.end(), [&today](const UsageReport& r) { return r.day < today; });
    if (finished == reports.end()) {
        return;
    }
    // Id and body are copied because the journal can change while the request is under way.
    const std::string id = finished->id;
    const std::string body = encodeUsageReport(*finished);
    // Set before the answer is known, so a failed attempt also waits an hour. Each round sends one
    // report, so three finished days take three rounds.
    m_nextUpload = now + 3600;
    m_uploading = true;
    const Uuid generation = m_generation;
    QPointer<UsageAnalytics> weakSelf(this);
    const auto transport = m_environment.transport;
    const std::string endpoint = *m_environment.endpoint;
    m_upload = TaskHandle::start(
        [weakSelf, transport, endpoint, body, id, generation](CancellationToken token) -> QCoro::Task<> {
            HttpRequest request;
            request.method = "POST";
            request.url = endpoint;
            request.setHeader("Content-Type", "application/json");
            request.setHeader("User-Agent", "Halvane-Usage/1");
            request.body = body;
            request.timeout = std::chrono::seconds(15);
            request.resourceTimeout = std::chrono::seconds(20);
            request.followRedirects = false;
            request.maximumResponseBytes = 64 * 1024;
            request.cancellation = token;
            const HttpResult result = co_await transport->send(request);
            // The object may be gone, or its state replaced, by the time the answer comes. In that
            // case the uploading flag may already belong to a newer upload and must not be
            // touched.
            if (!weakSelf || weakSelf->m_generation != generation || token.isCancelled()) {
                co_return;
            }
            // Any other answer, a redirect or a transport failure included, keeps the report for a
            // later round.
            const bool accepted = result && result.value().isHttp && result.value().statusCode == 204;
            if (accepted) {
                weakSelf->journal.mutate([&id](UsageJournal& current) {
                    // Removed by id, since its place in the journal may have changed meanwhile.
                    std::erase_if(current.reports, [&id](const UsageReport& report) { return report.id == id; });
                });
                // Stores the removal, so a restart does not send the same report again.
                weakSelf->save();
            }
            weakSelf->m_uploading = false;
        });
}

} // namespace quillfen
