// The loadable part of EvolutionCalendarStore: the system libraries it needs are opened on first use rather than when
// the program starts. Every call to Evolution Data Server is made by the store's own thread, which runs a GLib main
// context of its own (where the bus names' watches and the registry's signals arrive); the main thread waits for none
// of them: each call's answer comes back through its event loop, or the call's time limit ends it first.

#include "EvolutionOccurrences.h"
#include "platform/Calendar/EvolutionCalendarStore.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>

// GLib's headers use `signals` as a field name, which Qt defines as a keyword.
#undef signals
#include <libecal/libecal.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <coroutine>
#include <map>
#include <mutex>
#include <thread>

namespace quillfen {

struct CalendarReading;

class EvolutionCalendarBackend final : public CalendarStore {
public:
    explicit EvolutionCalendarBackend(std::chrono::seconds connectTimeout = std::chrono::seconds(5));
    ~EvolutionCalendarBackend() override;
    EvolutionCalendarBackend(const EvolutionCalendarBackend&) = delete;
    EvolutionCalendarBackend& operator=(const EvolutionCalendarBackend&) = delete;

    CalendarAuthorization authorizationStatus() override;
    QCoro::Task<CalendarAuthorization> settledAuthorizationStatus() override;
    QCoro::Task<Result<bool, std::string>> requestFullAccess() override;
    QCoro::Task<std::vector<CalendarStoreCalendar>> calendars() override;
    QCoro::Task<std::optional<CalendarStoreCalendar>> defaultCalendarForNewEvents() override;
    QCoro::Task<std::optional<CalendarStoreCalendar>> calendar(std::string id) override;
    QCoro::Task<std::optional<CalendarStoreEvent>> event(std::string identifier) override;
    QCoro::Task<Result<CalendarStoreOccurrences, CalendarReadFailure>> events(
        Date start, Date end, std::size_t limit) override;
    QCoro::Task<Result<std::string, std::string>> saveEvent(CalendarStoreEvent event) override;
    QCoro::Task<Result<void, std::string>> removeEvent(std::string identifier) override;
    void setChangeHandler(std::function<void()> handler) override;

    struct Service;
    struct PendingCall;

private:
    template <typename T>
    auto call(std::chrono::milliseconds limit, T onTimeout, std::function<T(Service&, GCancellable*)> job);

    std::shared_ptr<Service> m_service;
    std::unique_ptr<QObject> m_context; // main-thread answers and change notices are delivered through it
    std::vector<std::shared_ptr<PendingCall>> m_pending;
    std::chrono::seconds m_connectTimeout;
};

namespace {

Q_LOGGING_CATEGORY(lcCalendarStore, "com.quillfen.Halvane.CalendarStore")

// After a failed attempt to reach the service, calls fail at once for this long.
constexpr auto retryPause = std::chrono::seconds(5);
// After the service went away, it is not started again by a call for this long (it may come back itself).
constexpr auto awayPause = std::chrono::seconds(30);
// How long a reading of events may take before it is given up, and how long of it the occurrences may take.
constexpr auto readLimit = std::chrono::milliseconds(6000);
constexpr auto occurrenceTime = std::chrono::milliseconds(2500);
// How long a call may wait for the store's thread to take it up, beyond its own limit.
constexpr auto queueAllowance = std::chrono::milliseconds(30000);
// How long the first opening of a calendar may take.
constexpr auto openLimit = std::chrono::milliseconds(3000);
constexpr const char* sourcesName = "org.gnome.evolution.dataserver.Sources5";
constexpr const char* calendarName = "org.gnome.evolution.dataserver.Calendar8";
constexpr const char* awayMessage
    = "The system calendar has stopped; its events show again when Evolution Data Server is back.";
constexpr const char* timedOutMessage = "The system calendar did not answer in time; the events shown may be old.";

std::string takeMessage(GError* error, const char* fallback)
{
    std::string message = error != nullptr && error->message != nullptr ? error->message : fallback;
    if (error != nullptr) {
        g_error_free(error);
    }
    return message;
}

std::string text(const gchar* value)
{
    return value != nullptr ? std::string(value) : std::string();
}

// A date of the local calendar as an all-day iCalendar value.
ICalTime* dateValue(Date date)
{
    const QDate day = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(date.unixTime()))).date();
    ICalTime* value = i_cal_time_new_null_time();
    i_cal_time_set_date(value, day.year(), day.month(), day.day());
    i_cal_time_set_is_date(value, TRUE);
    return value;
}

ICalTime* utcValue(Date date)
{
    return i_cal_time_new_from_timet_with_zone(
        static_cast<time_t>(std::floor(date.unixTime())), FALSE, i_cal_timezone_get_utc_timezone());
}

Date localDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    const QDateTime local(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
    return Date::fromUnix(static_cast<double>(local.toSecsSinceEpoch()));
}

std::optional<Date> readTime(ECalClient* client, ECalComponentDateTime* dateTime)
{
    if (dateTime == nullptr) {
        return std::nullopt;
    }
    ICalTime* value = e_cal_component_datetime_get_value(dateTime);
    if (value == nullptr || i_cal_time_is_null_time(value)) {
        return std::nullopt;
    }
    if (i_cal_time_is_date(value)) {
        return localDate(i_cal_time_get_year(value), i_cal_time_get_month(value), i_cal_time_get_day(value));
    }
    if (i_cal_time_is_utc(value)) {
        return Date::fromUnix(static_cast<double>(i_cal_time_as_timet(value)));
    }
    const gchar* tzid = e_cal_component_datetime_get_tzid(dateTime);
    if (tzid != nullptr && client != nullptr) {
        ICalTimezone* zone = nullptr;
        if (e_cal_client_get_timezone_sync(client, tzid, &zone, nullptr, nullptr) && zone != nullptr) {
            return Date::fromUnix(static_cast<double>(i_cal_time_as_timet_with_zone(value, zone)));
        }
    }
    // A floating time: the local wall clock.
    return localDate(i_cal_time_get_year(value), i_cal_time_get_month(value), i_cal_time_get_day(value),
        i_cal_time_get_hour(value), i_cal_time_get_minute(value), i_cal_time_get_second(value));
}

// "<calendar uid>/<event uid>" split at its first slash, and the recurrence id after a last "#", if any.
struct EventIdentifier {
    std::string calendar;
    std::string uid;
    std::string recurrenceId;
};

std::optional<EventIdentifier> splitIdentifier(const std::string& identifier)
{
    const auto slash = identifier.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == identifier.size()) {
        return std::nullopt;
    }
    EventIdentifier parts{identifier.substr(0, slash), identifier.substr(slash + 1), {}};
    if (const auto hash = parts.uid.rfind('#'); hash != std::string::npos && hash > 0) {
        const std::string rid = parts.uid.substr(hash + 1);
        const bool isTime = !rid.empty() && rid.find_first_not_of("0123456789TZ") == std::string::npos;
        if (isTime) {
            parts.recurrenceId = rid;
            parts.uid.resize(hash);
        }
    }
    return parts;
}

std::string isoTime(Date date)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(date.unixTime())), Qt::UTC)
        .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
        .toStdString();
}

// A copy of a list's object, for g_slist_copy_deep.
gpointer referenced(gconstpointer object, gpointer)
{
    return g_object_ref(const_cast<gpointer>(object));
}

bool wasCancelled(const GError* error)
{
    return error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

} // namespace

// A call not answered yet, as the store keeps it.
struct EvolutionCalendarBackend::PendingCall {
    GCancellable* cancellable = g_cancellable_new();
    virtual ~PendingCall() { g_object_unref(cancellable); }
    virtual bool answered() const = 0;
};

namespace {

// One call's answer, on the main thread: set once, by the store's thread or by the call's time limit.
template <typename T> struct Reply final : EvolutionCalendarBackend::PendingCall {
    std::optional<T> value;
    std::coroutine_handle<> waiter;
    bool answered() const override { return value.has_value(); }

    QPointer<QTimer> timer; // of the call's limit; on the main thread

    void complete(T answer)
    {
        if (value) {
            return;
        }
        value = std::move(answer);
        // An answered call leaves no timer to wake the program later.
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
        if (auto waiting = std::exchange(waiter, {})) {
            waiting.resume();
        }
    }
};

template <typename T> struct ReplyAwaiter {
    std::shared_ptr<Reply<T>> reply;
    bool await_ready() const noexcept { return reply->value.has_value(); }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { reply->waiter = waiting; }
    T await_resume() { return std::move(*reply->value); }
};

} // namespace

// What the store's thread owns. Its fields below `status` are touched on that thread only.
struct EvolutionCalendarBackend::Service {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    QObject* mainContext = nullptr; // under `mutex`; none once the store is gone
    std::atomic<CalendarAuthorization> status{CalendarAuthorization::notDetermined};
    std::atomic<bool> stopping{false};

    GDBusConnection* bus = nullptr;
    guint sourcesWatch = 0;
    guint calendarWatch = 0;
    bool calendarServiceSeen = false;
    bool sourcesServiceSeen = false;
    ESourceRegistry* registry = nullptr;
    std::map<std::string, ECalClient*> clients; // opened once, kept till their calendar or service goes
    // A live view of each open calendar's events: it tells of their changes (of none at its start), so
    // that the month shown is read again when they change rather than at a fixed pace.
    std::map<std::string, ECalClientView*> views;
    struct FailedOpen {
        std::chrono::steady_clock::time_point when;
        bool slow = false; // it did not open in time
    };
    std::map<std::string, FailedOpen> failedOpens;

    // Whether the calendar `uid` is left out for now because it did not open in time.
    bool openingSlowly(const std::string& uid) const
    {
        const auto failed = failedOpens.find(uid);
        return failed != failedOpens.end() && failed->second.slow;
    }
    // The last answer of each calendar to each query, with the calendar's revision when it was asked: a
    // calendar whose revision did not change since is not asked again (the month is read again at every
    // change a calendar tells of, and every ten minutes; an idle calendar then costs no call).
    struct KeptAnswer {
        std::string revision;
        std::string query;
        GSList* components = nullptr;
    };
    std::map<std::pair<std::string, std::size_t>, KeptAnswer> keptAnswers;

    void forgetAnswers()
    {
        for (auto& [key, kept] : keptAnswers) {
            g_slist_free_full(kept.components, g_object_unref);
        }
        keptAnswers.clear();
    }
    std::optional<std::chrono::steady_clock::time_point> lastFailure;
    std::optional<std::chrono::steady_clock::time_point> awaySince;
    std::string lastError;
    bool settled = false;

    ~Service()
    {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // Runs `job` on the store's thread.
    void post(std::function<void()> job)
    {
        auto* boxed = new std::function<void()>(std::move(job));
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    // Runs `job` on the main thread, unless the store is gone by then.
    void toMain(std::function<void()> job)
    {
        std::lock_guard lock(mutex);
        if (mainContext != nullptr) {
            QMetaObject::invokeMethod(mainContext, std::move(job), Qt::QueuedConnection);
        }
    }

    void notifyChanged();

    void run()
    {
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        disconnect();
        if (sourcesWatch != 0) {
            g_bus_unwatch_name(sourcesWatch);
        }
        if (calendarWatch != 0) {
            g_bus_unwatch_name(calendarWatch);
        }
        if (bus != nullptr) {
            g_object_unref(bus);
        }
        // What the unwatching left to run.
        while (g_main_context_iteration(context, FALSE)) { }
        g_main_context_pop_thread_default(context);
        std::lock_guard lock(mutex);
        finished = true;
        ended.notify_all();
    }

    // Follows the changes of the events of the open calendar `uid`; a calendar whose changes cannot be
    // followed is read again when the card next reads its month (within ten minutes).
    void watchEvents(const std::string& uid, ECalClient* client, GCancellable* cancellable)
    {
        ECalClientView* view = nullptr;
        GError* error = nullptr;
        // The view's signals arrive on the store's own context.
        g_main_context_push_thread_default(context);
        const bool made = e_cal_client_get_view_sync(client, "#t", &view, cancellable, &error);
        g_main_context_pop_thread_default(context);
        if (!made) {
            qCInfo(lcCalendarStore) << "A calendar's changes cannot be followed:"
                                    << takeMessage(error, "unknown error").c_str();
            return;
        }
        e_cal_client_view_set_flags(view, E_CAL_CLIENT_VIEW_FLAGS_NONE, nullptr);
        const auto changed = G_CALLBACK(
            +[](ECalClientView*, gpointer, gpointer data) { static_cast<Service*>(data)->notifyChanged(); });
        for (const char* signal : {"objects-added", "objects-modified", "objects-removed"}) {
            g_signal_connect(view, signal, changed, this);
        }
        e_cal_client_view_start(view, &error);
        if (error != nullptr) {
            qCInfo(lcCalendarStore) << "A calendar's changes cannot be followed:"
                                    << takeMessage(error, "unknown error").c_str();
            g_signal_handlers_disconnect_by_data(view, this);
            g_object_unref(view);
            return;
        }
        views[uid] = view;
    }

    void dropView(const std::string& uid)
    {
        if (const auto found = views.find(uid); found != views.end()) {
            g_signal_handlers_disconnect_by_data(found->second, this);
            e_cal_client_view_stop(found->second, nullptr);
            g_object_unref(found->second);
            views.erase(found);
        }
    }

    void dropClients()
    {
        while (!views.empty()) {
            dropView(views.begin()->first);
        }
        for (auto& [uid, client] : clients) {
            g_signal_handlers_disconnect_by_data(client, this);
            g_object_unref(client);
        }
        clients.clear();
        failedOpens.clear();
        forgetAnswers();
    }

    void disconnect()
    {
        dropClients();
        if (registry != nullptr) {
            g_signal_handlers_disconnect_by_data(registry, this);
            g_object_unref(registry);
            registry = nullptr;
        }
    }

    void setStatus(CalendarAuthorization next)
    {
        if (status.exchange(next) != next) {
            notifyChanged();
        }
    }

    void wentAway(const char* what)
    {
        qCInfo(lcCalendarStore) << "The system calendar went away:" << what;
        dropClients();
        awaySince = std::chrono::steady_clock::now();
        lastError = awayMessage;
        setStatus(CalendarAuthorization::notAvailable);
        notifyChanged();
    }

    void cameBack()
    {
        if (!awaySince) {
            return;
        }
        awaySince.reset();
        lastFailure.reset();
        if (connect(true, nullptr)) {
            notifyChanged();
        }
    }

    void watchNames()
    {
        sourcesWatch = g_bus_watch_name_on_connection(
            bus, sourcesName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
                auto* service = static_cast<Service*>(data);
                service->sourcesServiceSeen = true;
                service->cameBack();
            },
            [](GDBusConnection*, const gchar*, gpointer data) {
                auto* service = static_cast<Service*>(data);
                // Not there yet when the watch began (it is being started) is not going away.
                if (service->sourcesServiceSeen && service->registry != nullptr) {
                    service->sourcesServiceSeen = false;
                    g_signal_handlers_disconnect_by_data(service->registry, service);
                    g_object_unref(service->registry);
                    service->registry = nullptr;
                    service->wentAway(sourcesName);
                }
            },
            this, nullptr);
        calendarWatch = g_bus_watch_name_on_connection(
            bus, calendarName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
                auto* service = static_cast<Service*>(data);
                service->calendarServiceSeen = true;
                service->cameBack();
            },
            [](GDBusConnection*, const gchar*, gpointer data) {
                auto* service = static_cast<Service*>(data);
                if (service->calendarServiceSeen && service->registry != nullptr) {
                    service->calendarServiceSeen = false;
                    service->wentAway(calendarName);
                }
            },
            this, nullptr);
    }

    // Whether the service is reachable now; reaches it when it is not yet (at most every few seconds,
    // and after it went away only when `force` or after a longer pause).
    // Whether `name` has an owner on the session bus now.
    bool nameHasOwner(const char* name, GCancellable* cancellable) const
    {
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, 2000, cancellable, nullptr);
        if (reply == nullptr) {
            return false;
        }
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned != FALSE;
    }

    bool connect(bool force, GCancellable* cancellable)
    {
        if (registry != nullptr && !awaySince) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!force && awaySince && now - *awaySince < awayPause) {
            return false;
        }
        if (!force && !awaySince && lastFailure && now - *lastFailure < retryPause) {
            return false;
        }
        GError* error = nullptr;
        if (bus == nullptr) {
            bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
            if (bus != nullptr) {
                // GLib's shared session-bus connection ends the whole program when the bus goes away; the
                // calendar merely becomes unavailable then.
                g_dbus_connection_set_exit_on_close(bus, FALSE);
                watchNames();
            }
        }
        if (bus != nullptr && registry == nullptr) {
            registry = e_source_registry_new_sync(cancellable, &error);
            if (registry != nullptr) {
                // A registry whose service does not answer lists nothing, not even the built-in calendars;
                // one made again after such a failure may list what it kept, so the service's name must
                // also have an owner on the bus.
                GList* sources = e_source_registry_list_sources(registry, nullptr);
                const bool answered = sources != nullptr && nameHasOwner(sourcesName, cancellable);
                g_list_free_full(sources, g_object_unref);
                if (!answered) {
                    g_object_unref(registry);
                    registry = nullptr;
                    error = g_error_new_literal(
                        G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED, "its source registry does not answer");
                } else {
                    const auto changed = G_CALLBACK(+[](ESourceRegistry*, ESource* source, gpointer data) {
                        auto* service = static_cast<Service*>(data);
                        const std::string uid = text(e_source_get_uid(source));
                        service->forgetAnswers();
                        service->dropView(uid);
                        if (const auto found = service->clients.find(uid); found != service->clients.end()) {
                            g_signal_handlers_disconnect_by_data(found->second, service);
                            g_object_unref(found->second);
                            service->clients.erase(found);
                        }
                        service->notifyChanged();
                    });
                    for (const char* signal : {"source-added", "source-removed", "source-enabled", "source-disabled"}) {
                        g_signal_connect(registry, signal, changed, this);
                    }
                }
            }
        }
        if (registry == nullptr) {
            lastError = takeMessage(error, "no answer");
            lastFailure = std::chrono::steady_clock::now();
            qCInfo(lcCalendarStore) << "Evolution Data Server is not available:" << lastError.c_str();
            if (!awaySince) {
                setStatus(CalendarAuthorization::notAvailable);
            }
            return false;
        }
        if (error != nullptr) {
            g_error_free(error);
        }
        lastFailure.reset();
        awaySince.reset();
        setStatus(CalendarAuthorization::fullAccess);
        return true;
    }

    ESource* source(const std::string& uid) const
    {
        return registry != nullptr ? e_source_registry_ref_source(registry, uid.c_str()) : nullptr;
    }

    // The open client of a calendar; none when it cannot be opened now (the failure is logged).
    ECalClient* client(ESource* source, GCancellable* cancellable)
    {
        const std::string uid = text(e_source_get_uid(source));
        if (const auto found = clients.find(uid); found != clients.end()) {
            return found->second;
        }
        // One that could not be opened is tried again only after a pause, not at every reading; one that
        // did not open in time (its service still loads it) after a longer one.
        const auto now = std::chrono::steady_clock::now();
        if (const auto failed = failedOpens.find(uid); failed != failedOpens.end()) {
            if (now - failed->second.when < (failed->second.slow ? awayPause : retryPause)) {
                return nullptr;
            }
            failedOpens.erase(failed);
        }
        // Opened without waiting for the calendar to be online (a local one never says it is; one that
        // syncs is read from what it keeps), and given up after a while of its own, so that one calendar
        // its service is slow to load holds neither the others nor the call.
        GCancellable* opening = g_cancellable_new();
        const gulong forwarded = cancellable != nullptr
            ? g_cancellable_connect(cancellable, G_CALLBACK(+[](GCancellable*, gpointer data) {
                  g_cancellable_cancel(static_cast<GCancellable*>(data));
              }),
                opening, nullptr)
            : 0;
        std::mutex guard;
        std::condition_variable openEnded;
        bool done = false;
        bool late = false;
        std::thread watchdog([&] {
            std::unique_lock lock(guard);
            if (!openEnded.wait_for(lock, openLimit, [&] { return done; })) {
                late = true;
                g_cancellable_cancel(opening);
            }
        });
        GError* error = nullptr;
        EClient* opened = e_cal_client_connect_sync(
            source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1), opening, &error);
        {
            std::lock_guard lock(guard);
            done = true;
        }
        openEnded.notify_all();
        watchdog.join();
        if (cancellable != nullptr) {
            g_cancellable_disconnect(cancellable, forwarded);
        }
        g_object_unref(opening);
        if (opened == nullptr) {
            if (late || !wasCancelled(error)) {
                failedOpens[uid] = FailedOpen{now, late};
            }
            qCInfo(lcCalendarStore) << "A calendar cannot be opened:"
                                    << (late ? "it did not open in time" : takeMessage(error, "unknown error").c_str());
            if (late && error != nullptr) {
                g_error_free(error);
            }
            return nullptr;
        }
        // A calendar whose back end ended is opened again at its next use.
        g_signal_connect(opened, "backend-died", G_CALLBACK(+[](EClient* died, gpointer data) {
            auto* service = static_cast<Service*>(data);
            for (auto item = service->clients.begin(); item != service->clients.end(); ++item) {
                if (E_CLIENT(item->second) == died) {
                    ECalClient* client = item->second;
                    service->dropView(item->first);
                    service->forgetAnswers();
                    service->clients.erase(item);
                    g_signal_handlers_disconnect_by_data(client, service);
                    service->post([client] { g_object_unref(client); });
                    service->notifyChanged();
                    break;
                }
            }
        }),
            this);
        clients[uid] = E_CAL_CLIENT(opened);
        watchEvents(uid, E_CAL_CLIENT(opened), cancellable);
        return E_CAL_CLIENT(opened);
    }

    ECalClient* client(const std::string& uid, GCancellable* cancellable)
    {
        ESource* found = source(uid);
        if (found == nullptr) {
            return nullptr;
        }
        ECalClient* opened = client(found, cancellable);
        g_object_unref(found);
        return opened;
    }

    CalendarStoreCalendar describe(ESource* source, GCancellable* cancellable)
    {
        CalendarStoreCalendar calendar;
        calendar.id = text(e_source_get_uid(source));
        calendar.title = text(e_source_get_display_name(source));
        if (const gchar* parentUid = e_source_get_parent(source)) {
            if (ESource* parent = e_source_registry_ref_source(registry, parentUid)) {
                calendar.sourceTitle = text(e_source_get_display_name(parent));
                g_object_unref(parent);
            }
        }
        // Birthdays and weather calendars are read-only by their nature; they are not opened for it.
        const auto* extension
            = static_cast<ESourceBackend*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
        const std::string backend = text(e_source_backend_get_backend_name(const_cast<ESourceBackend*>(extension)));
        if (backend == "contacts" || backend == "weather") {
            calendar.allowsContentModifications = false;
            return calendar;
        }
        ECalClient* opened = client(source, cancellable);
        calendar.allowsContentModifications = opened != nullptr && !e_client_is_readonly(E_CLIENT(opened));
        return calendar;
    }

    std::optional<CalendarStoreCalendar> calendar(const std::string& id, GCancellable* cancellable)
    {
        if (id.empty() || !connect(false, cancellable)) {
            return std::nullopt;
        }
        ESource* found = source(id);
        if (found == nullptr) {
            return std::nullopt;
        }
        std::optional<CalendarStoreCalendar> calendar;
        if (e_source_has_extension(found, E_SOURCE_EXTENSION_CALENDAR) && e_source_get_enabled(found)) {
            calendar = describe(found, cancellable);
        }
        g_object_unref(found);
        return calendar;
    }

    // The zone a calendar names by `tzid`: its own definition, or the zone database's.
    static icaltimezone* zone(ECalClient* client, const char* tzid, GCancellable* cancellable)
    {
        ICalTimezone* found = nullptr;
        if (e_cal_client_get_timezone_sync(client, tzid, &found, cancellable, nullptr) && found != nullptr) {
            return static_cast<icaltimezone*>(i_cal_object_get_native(I_CAL_OBJECT(found)));
        }
        if (icaltimezone* builtin = icaltimezone_get_builtin_timezone(tzid)) {
            return builtin;
        }
        return icaltimezone_get_builtin_timezone_from_tzid(tzid);
    }

    Result<CalendarStoreOccurrences, CalendarReadFailure> events(
        Date start, Date end, std::size_t limit, GCancellable* cancellable);
    // Asks every calendar of `readings` for the components of the queries (their single events, then
    // their repeating ones) at once, and waits for the answers until `deadline`.
    void readAll(std::vector<std::unique_ptr<CalendarReading>>& readings, const std::vector<std::string>& queries,
        std::chrono::steady_clock::time_point deadline, GCancellable* cancellable);
    Result<std::string, std::string> save(const CalendarStoreEvent& event, GCancellable* cancellable);
    Result<void, std::string> remove(const std::string& identifier, GCancellable* cancellable);
    std::optional<CalendarStoreEvent> event(const std::string& identifier, GCancellable* cancellable);

    static CalendarStoreEvent read(
        ECalClient* client, const std::string& calendarId, const std::string& calendarTitle, ECalComponent* component)
    {
        CalendarStoreEvent event;
        event.identifier = calendarId + "/" + text(e_cal_component_get_uid(component));
        event.calendarId = calendarId;
        event.calendarTitle = calendarTitle;
        if (ECalComponentText* summary = e_cal_component_get_summary(component)) {
            event.title = text(e_cal_component_text_get_value(summary));
            e_cal_component_text_free(summary);
        }
        if (GSList* descriptions = e_cal_component_get_descriptions(component)) {
            event.notes = text(e_cal_component_text_get_value(static_cast<ECalComponentText*>(descriptions->data)));
            g_slist_free_full(descriptions, reinterpret_cast<GDestroyNotify>(e_cal_component_text_free));
        }
        ECalComponentDateTime* start = e_cal_component_get_dtstart(component);
        if (start != nullptr) {
            ICalTime* value = e_cal_component_datetime_get_value(start);
            event.isAllDay = value != nullptr && i_cal_time_is_date(value);
            event.startDate = readTime(client, start).value_or(Date{});
            e_cal_component_datetime_free(start);
        }
        ECalComponentDateTime* end = e_cal_component_get_dtend(component);
        event.endDate = readTime(client, end);
        if (end != nullptr) {
            e_cal_component_datetime_free(end);
        }
        if (!event.endDate) {
            // iCalendar: a day without an end lasts the day, a moment without one has no length.
            event.endDate = event.isAllDay ? event.startDate + 86400.0 : event.startDate;
        }
        if (gchar* url = e_cal_component_get_url(component)) {
            event.url = url;
            g_free(url);
        }
        GSList* alarms = e_cal_component_get_all_alarms(component);
        for (GSList* item = alarms; item != nullptr; item = item->next) {
            ECalComponentAlarmTrigger* trigger
                = e_cal_component_alarm_get_trigger(static_cast<ECalComponentAlarm*>(item->data));
            if (trigger != nullptr
                && e_cal_component_alarm_trigger_get_kind(trigger) == E_CAL_COMPONENT_ALARM_TRIGGER_ABSOLUTE) {
                ICalTime* moment = e_cal_component_alarm_trigger_get_absolute_time(trigger);
                if (moment != nullptr) {
                    event.alarms.push_back(Date::fromUnix(
                        static_cast<double>(i_cal_time_as_timet_with_zone(moment, i_cal_timezone_get_utc_timezone()))));
                }
            }
        }
        g_slist_free_full(alarms, reinterpret_cast<GDestroyNotify>(e_cal_component_alarm_free));
        return event;
    }

    // The event's fields written into `component`.
    static void write(const CalendarStoreEvent& event, ECalComponent* component)
    {
        if (event.title) {
            ECalComponentText* summary = e_cal_component_text_new(event.title->c_str(), nullptr);
            e_cal_component_set_summary(component, summary);
            e_cal_component_text_free(summary);
        } else {
            e_cal_component_set_summary(component, nullptr);
        }
        ECalComponentText* notes = e_cal_component_text_new(event.notes.c_str(), nullptr);
        GSList* descriptions = g_slist_append(nullptr, notes);
        e_cal_component_set_descriptions(component, descriptions);
        g_slist_free_full(descriptions, reinterpret_cast<GDestroyNotify>(e_cal_component_text_free));

        ECalComponentDateTime* start = e_cal_component_datetime_new_take(
            event.isAllDay ? dateValue(event.startDate) : utcValue(event.startDate), nullptr);
        e_cal_component_set_dtstart(component, start);
        e_cal_component_datetime_free(start);
        if (event.endDate) {
            ECalComponentDateTime* end = e_cal_component_datetime_new_take(
                event.isAllDay ? dateValue(*event.endDate) : utcValue(*event.endDate), nullptr);
            e_cal_component_set_dtend(component, end);
            e_cal_component_datetime_free(end);
        } else {
            e_cal_component_set_dtend(component, nullptr);
        }
        e_cal_component_set_url(component, event.url ? event.url->c_str() : nullptr);

        e_cal_component_remove_all_alarms(component);
        for (const Date moment : event.alarms) {
            ECalComponentAlarm* alarm = e_cal_component_alarm_new();
            e_cal_component_alarm_set_action(alarm, E_CAL_COMPONENT_ALARM_DISPLAY);
            ECalComponentText* description = e_cal_component_text_new(event.title.value_or("").c_str(), nullptr);
            e_cal_component_alarm_take_description(alarm, description);
            e_cal_component_alarm_take_trigger(alarm, e_cal_component_alarm_trigger_new_absolute(utcValue(moment)));
            e_cal_component_add_alarm(component, alarm);
            e_cal_component_alarm_free(alarm);
        }
    }
};

// One calendar's part of a reading of events: its components as they arrive.
struct CalendarReading {
    ECalClient* client = nullptr;
    std::string id;
    std::string title;
    GSList* singles = nullptr;
    GSList* series = nullptr;
    int pending = 0; // answers not arrived yet
    std::string revision; // of the calendar when it was asked
    bool failed = false;
    bool timedOut = false;
    ~CalendarReading()
    {
        if (client != nullptr) {
            g_object_unref(client);
        }
        g_slist_free_full(singles, g_object_unref);
        g_slist_free_full(series, g_object_unref);
    }
};

namespace {

// The main thread's side of the store: where answers and change notices arrive. Notices that come
// together are told once.
class MainSide final : public QObject {
public:
    std::function<void()> onChange;

    void changed()
    {
        if (m_pending) {
            return;
        }
        m_pending = true;
        QTimer::singleShot(std::chrono::milliseconds(250), this, [this] {
            m_pending = false;
            if (onChange) {
                onChange();
            }
        });
    }

private:
    bool m_pending = false;
};

// The VEVENTs among a calendar's components.
std::vector<icalcomponent*> eventComponents(GSList* components);

} // namespace

void EvolutionCalendarBackend::Service::notifyChanged()
{
    std::lock_guard lock(mutex);
    if (mainContext != nullptr) {
        auto* side = static_cast<MainSide*>(mainContext);
        QMetaObject::invokeMethod(
            side, [side] { side->changed(); }, Qt::QueuedConnection);
    }
}

Result<CalendarStoreOccurrences, CalendarReadFailure> EvolutionCalendarBackend::Service::events(
    Date start, Date end, std::size_t limit, GCancellable* cancellable)
{
    // The limits count from this call's own start, not from when it was asked.
    const auto begun = std::chrono::steady_clock::now();
    const auto readDeadline = begun + readLimit - std::chrono::milliseconds(500);
    if (!connect(false, cancellable)) {
        const std::string description
            = awaySince ? std::string(awayMessage) : std::string(UnavailableCalendarStore::unavailableMessage);
        return Failure(CalendarReadFailure{CalendarReadFailure::Kind::unavailable, description});
    }
    const std::string range
        = "(occur-in-time-range? (make-time \"" + isoTime(start) + "\") (make-time \"" + isoTime(end) + "\"))";
    // Single events are found by the service's own index; repeating ones are read as they are and their
    // occurrences worked out here, within bounds (the service would work out every one).
    const std::string singles = "(and (not (has-recurrences?)) " + range + ")";
    const std::string series = "(has-recurrences?)";
    CalendarStoreOccurrences found;
    GList* sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR);
    // Every calendar is opened (once; it is kept), then all are read at once, each on its own: one that
    // does not answer in time is left out, the others are shown.
    std::vector<std::unique_ptr<CalendarReading>> readings;
    std::size_t calendarCount = 0;
    for (GList* item = sources; item != nullptr; item = item->next) {
        ++calendarCount;
        if (g_cancellable_is_cancelled(cancellable) || std::chrono::steady_clock::now() > readDeadline) {
            ++found.calendarsNotRead;
            continue;
        }
        ESource* source = E_SOURCE(item->data);
        ECalClient* opened = client(source, cancellable);
        if (opened == nullptr) {
            if (openingSlowly(text(e_source_get_uid(source)))) {
                ++found.calendarsNotRead;
            }
            continue;
        }
        auto reading = std::make_unique<CalendarReading>();
        reading->client = E_CAL_CLIENT(g_object_ref(opened)); // held while it is read
        reading->id = text(e_source_get_uid(source));
        reading->title = text(e_source_get_display_name(source));
        readings.push_back(std::move(reading));
    }
    g_list_free_full(sources, g_object_unref);
    if (g_cancellable_is_cancelled(cancellable)) {
        return Failure(CalendarReadFailure{CalendarReadFailure::Kind::timedOut, timedOutMessage});
    }
    if (calendarCount > 0 && readings.empty() && found.calendarsNotRead == 0) {
        // Not one calendar opens: the service is not serving them (its calendar part is gone).
        return Failure(CalendarReadFailure{CalendarReadFailure::Kind::unavailable, awayMessage});
    }
    readAll(readings, {singles, series}, readDeadline, cancellable);
    if (g_cancellable_is_cancelled(cancellable)) {
        return Failure(CalendarReadFailure{CalendarReadFailure::Kind::timedOut, timedOutMessage});
    }

    // The occurrences of every calendar, the places shared among all their events; each calendar's
    // repetitions get an equal part of the time left.
    EvolutionOccurrenceShare share(limit);
    EvolutionCollection collection;
    std::vector<std::map<std::string, icaltimezone*>> zones(readings.size());
    const auto occurrenceDeadline = std::max(std::chrono::steady_clock::now(), begun + occurrenceTime);
    for (std::size_t index = 0; index < readings.size(); ++index) {
        CalendarReading& reading = *readings[index];
        if (reading.timedOut) {
            ++found.calendarsNotRead;
        }
        const EvolutionZoneLookup lookup = [&](const char* tzid) -> icaltimezone* {
            const auto [place, added] = zones[index].try_emplace(tzid, nullptr);
            if (added) {
                place->second = Service::zone(reading.client, tzid, cancellable);
            }
            return place->second;
        };
        EvolutionOccurrenceLimits limits;
        limits.keep = limit;
        const auto now = std::chrono::steady_clock::now();
        limits.deadline = now + (std::max(now, occurrenceDeadline) - now) / static_cast<long>(readings.size() - index);
        limits.stopped = [this, cancellable] {
            return stopping.load() || (cancellable != nullptr && g_cancellable_is_cancelled(cancellable));
        };
        for (GSList* components : {reading.singles, reading.series}) {
            collectOccurrences(eventComponents(components), start, end, lookup, limits, index, share, collection);
        }
    }
    if (g_cancellable_is_cancelled(cancellable)) {
        return Failure(CalendarReadFailure{CalendarReadFailure::Kind::timedOut, timedOutMessage});
    }
    for (icalcomponent* component : collection.unexpanded) {
        const char* summary = icalcomponent_get_summary(component);
        found.shownOnce.push_back(summary != nullptr && *summary != '\0' ? summary : "Untitled event");
    }
    // Each component's fields are read once, for all its occurrences.
    for (const EvolutionOccurrenceGroup& group : share.take(found.more)) {
        if (group.occurrences.empty()) {
            continue;
        }
        const CalendarReading& reading = *readings[group.owner];
        std::map<icalcomponent*, CalendarStoreEvent> read;
        for (const EvolutionOccurrence& occurrence : group.occurrences) {
            auto known = read.find(occurrence.component);
            if (known == read.end()) {
                ECalComponent* component = e_cal_component_new_from_icalcomponent(
                    i_cal_component_new_from_string(icalcomponent_as_ical_string(occurrence.component)));
                if (component == nullptr) {
                    continue;
                }
                known = read.emplace(occurrence.component,
                                Service::read(reading.client, reading.id, reading.title, component))
                            .first;
                g_object_unref(component);
            }
            CalendarStoreEvent event = known->second;
            event.startDate = occurrence.start;
            // A moment (a time without an end) has none.
            event.endDate = occurrence.hasEnd ? std::optional<Date>(occurrence.end) : std::nullopt;
            event.isAllDay = occurrence.isAllDay;
            if (!occurrence.recurrenceId.empty()) {
                event.identifier += "#" + occurrence.recurrenceId;
                event.isOccurrence = true;
            }
            found.events.push_back(std::move(event));
        }
    }
    found.moreAtLeast = collection.incomplete || found.calendarsNotRead > 0;
    return found;
}

void EvolutionCalendarBackend::Service::readAll(std::vector<std::unique_ptr<CalendarReading>>& readings,
    const std::vector<std::string>& queries, std::chrono::steady_clock::time_point deadline, GCancellable* cancellable)
{
    // The answers arrive on a context of this reading's own, so that no other call of the store runs
    // inside this one while it waits.
    GMainContext* work = g_main_context_new();
    GCancellable* stop = g_cancellable_new();
    const gulong forwarded = cancellable != nullptr
        ? g_cancellable_connect(cancellable,
            G_CALLBACK(+[](GCancellable*, gpointer data) { g_cancellable_cancel(static_cast<GCancellable*>(data)); }),
            stop, nullptr)
        : 0;
    struct Answer {
        CalendarReading* reading;
        GSList** into;
    };
    int pending = 0;
    g_main_context_push_thread_default(work);
    for (auto& reading : readings) {
        gchar* revision = nullptr;
        e_client_get_backend_property_sync(
            E_CLIENT(reading->client), CLIENT_BACKEND_PROPERTY_REVISION, &revision, nullptr, nullptr);
        reading->revision = text(revision);
        g_free(revision);
        for (std::size_t query = 0; query < queries.size() && query < 2; ++query) {
            GSList** into = query == 0 ? &reading->singles : &reading->series;
            const auto kept = keptAnswers.find({reading->id, query});
            if (kept != keptAnswers.end() && !reading->revision.empty() && kept->second.revision == reading->revision
                && kept->second.query == queries[query]) {
                *into = g_slist_copy_deep(kept->second.components, referenced, nullptr);
                continue;
            }
            auto* answer = new Answer{reading.get(), into};
            ++reading->pending;
            ++pending;
            e_cal_client_get_object_list(
                reading->client, queries[query].c_str(), stop,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<Answer> arrived(static_cast<Answer*>(data));
                    GError* error = nullptr;
                    GSList* components = nullptr;
                    if (e_cal_client_get_object_list_finish(E_CAL_CLIENT(source), result, &components, &error)) {
                        *arrived->into = components;
                    } else {
                        if (wasCancelled(error)) {
                            arrived->reading->timedOut = true;
                            g_error_free(error);
                        } else {
                            qCInfo(lcCalendarStore)
                                << "A calendar cannot be read:" << takeMessage(error, "unknown error").c_str();
                        }
                        arrived->reading->failed = true;
                    }
                    --arrived->reading->pending;
                },
                answer);
        }
    }
    g_main_context_pop_thread_default(work);
    const auto remaining = [&readings] {
        int count = 0;
        for (const auto& reading : readings) {
            count += reading->pending;
        }
        return count;
    };
    // Woken at the deadline if the answers are not all there by then.
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    GSource* timer = g_timeout_source_new(static_cast<guint>(std::max<long long>(0, left.count())));
    bool late = false;
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &late, nullptr);
    g_source_attach(timer, work);
    while (remaining() > 0 && !late && !g_cancellable_is_cancelled(stop)) {
        g_main_context_iteration(work, TRUE);
    }
    // What did not answer is given up; its answers come (as cancelled) at once.
    g_cancellable_cancel(stop);
    while (remaining() > 0) {
        g_main_context_iteration(work, TRUE);
    }
    g_source_destroy(timer);
    g_source_unref(timer);
    // What arrived is kept for the next reading, under the revision it was asked at.
    for (auto& reading : readings) {
        if (reading->failed || reading->revision.empty()) {
            continue;
        }
        for (std::size_t query = 0; query < queries.size() && query < 2; ++query) {
            KeptAnswer& kept = keptAnswers[{reading->id, query}];
            g_slist_free_full(kept.components, g_object_unref);
            kept.revision = reading->revision;
            kept.query = queries[query];
            kept.components = g_slist_copy_deep(query == 0 ? reading->singles : reading->series, referenced, nullptr);
        }
    }
    if (cancellable != nullptr) {
        g_cancellable_disconnect(cancellable, forwarded);
    }
    g_object_unref(stop);
    g_main_context_unref(work);
}

namespace {

std::vector<icalcomponent*> eventComponents(GSList* components)
{
    std::vector<icalcomponent*> natives;
    for (GSList* entry = components; entry != nullptr; entry = entry->next) {
        auto* native = static_cast<icalcomponent*>(i_cal_object_get_native(I_CAL_OBJECT(entry->data)));
        if (native != nullptr && icalcomponent_isa(native) == ICAL_VEVENT_COMPONENT) {
            natives.push_back(native);
        }
    }
    return natives;
}

} // namespace

std::optional<CalendarStoreEvent> EvolutionCalendarBackend::Service::event(
    const std::string& identifier, GCancellable* cancellable)
{
    const auto parts = splitIdentifier(identifier);
    if (!parts || !connect(false, cancellable)) {
        return std::nullopt;
    }
    const auto owner = calendar(parts->calendar, cancellable);
    ECalClient* opened = owner ? client(parts->calendar, cancellable) : nullptr;
    if (opened == nullptr) {
        return std::nullopt;
    }
    const char* rid = parts->recurrenceId.empty() ? nullptr : parts->recurrenceId.c_str();
    ICalComponent* stored = nullptr;
    // Evolution makes no occurrence that its series lists as a period: that one is made here, from the
    // series (below, when the series lists it).
    bool fromSeries = false;
    if (!e_cal_client_get_object_sync(opened, parts->uid.c_str(), rid, &stored, cancellable, nullptr)
        || stored == nullptr) {
        if (rid == nullptr
            || !e_cal_client_get_object_sync(opened, parts->uid.c_str(), nullptr, &stored, cancellable, nullptr)
            || stored == nullptr) {
            return std::nullopt;
        }
        fromSeries = true;
    }
    ECalComponent* component = e_cal_component_new_from_icalcomponent(stored);
    if (component == nullptr) {
        return std::nullopt;
    }
    CalendarStoreEvent found = read(opened, owner->id, owner->title, component);
    const bool detached = e_cal_component_is_instance(component);
    const bool repeating = e_cal_component_has_recurrences(component);
    // An occurrence the series lists as a period of its own lasts that period.
    std::optional<double> periodLength;
    if (rid != nullptr && !detached && repeating) {
        const icaltimetype time = icaltime_from_string(rid);
        if (!time.is_date) {
            auto* native = static_cast<icalcomponent*>(
                i_cal_object_get_native(I_CAL_OBJECT(e_cal_component_get_icalcomponent(component))));
            periodLength = listedPeriodLength(native, Date::fromUnix(static_cast<double>(icaltime_as_timet(time))),
                [&](const char* tzid) { return Service::zone(opened, tzid, cancellable); });
        }
    }
    g_object_unref(component);
    if (fromSeries && (detached || !periodLength)) {
        return std::nullopt; // not an occurrence of the series
    }
    if (rid == nullptr) {
        found.repeats = repeating;
    } else {
        if (!detached && !repeating) {
            // The series is a single event again: it has no occurrences to name (it is found by its own
            // identifier, or by what it holds).
            return std::nullopt;
        }
        found.identifier = identifier;
        found.isOccurrence = true;
        if (!detached) {
            // The series itself: the occurrence keeps its length at its own start.
            const icaltimetype time = icaltime_from_string(rid);
            const QDateTime local = time.is_date
                ? QDate(time.year, time.month, time.day).startOfDay()
                : QDateTime::fromSecsSinceEpoch(static_cast<qint64>(icaltime_as_timet(time)));
            const double length = periodLength.value_or(found.endDate.value_or(found.startDate) - found.startDate);
            found.startDate = Date::fromUnix(static_cast<double>(local.toSecsSinceEpoch()));
            found.endDate = found.startDate + length;
        }
    }
    return found;
}

Result<std::string, std::string> EvolutionCalendarBackend::Service::save(
    const CalendarStoreEvent& event, GCancellable* cancellable)
{
    if (!connect(false, cancellable)) {
        return Failure(
            awaySince ? std::string(awayMessage) : std::string(UnavailableCalendarStore::unavailableMessage));
    }
    ECalClient* target = client(event.calendarId, cancellable);
    if (target == nullptr) {
        return Failure("The calendar " + event.calendarId + " cannot be opened.");
    }
    // An event kept in its calendar is changed in place; one that moves is made anew in the target and
    // then removed from where it was. One occurrence of a repeating event is changed on its own.
    const std::optional<EventIdentifier> previous = splitIdentifier(event.identifier);
    const bool inPlace = previous && previous->calendar == event.calendarId;
    const bool occurrence = inPlace && !previous->recurrenceId.empty();
    ECalComponent* component = nullptr;
    if (inPlace) {
        ICalComponent* stored = nullptr;
        const char* rid = occurrence ? previous->recurrenceId.c_str() : nullptr;
        if ((e_cal_client_get_object_sync(target, previous->uid.c_str(), rid, &stored, cancellable, nullptr)
                || (rid != nullptr
                    && e_cal_client_get_object_sync(
                        target, previous->uid.c_str(), nullptr, &stored, cancellable, nullptr)))
            && stored != nullptr) {
            component = e_cal_component_new_from_icalcomponent(stored);
        }
        if (component != nullptr && occurrence && !e_cal_component_is_instance(component)) {
            // The series' own fields become the occurrence's, without its repetition.
            ICalComponent* native = e_cal_component_get_icalcomponent(component);
            for (ICalPropertyKind kind :
                {I_CAL_RRULE_PROPERTY, I_CAL_RDATE_PROPERTY, I_CAL_EXDATE_PROPERTY, I_CAL_EXRULE_PROPERTY}) {
                while (ICalProperty* property = i_cal_component_get_first_property(native, kind)) {
                    i_cal_component_remove_property(native, property);
                    g_object_unref(property);
                }
            }
            ICalTime* recurrence = i_cal_time_new_from_string(previous->recurrenceId.c_str());
            if (!i_cal_time_is_date(recurrence) && previous->recurrenceId.back() == 'Z') {
                i_cal_time_set_timezone(recurrence, i_cal_timezone_get_utc_timezone());
            }
            ECalComponentRange* range = e_cal_component_range_new_take(
                E_CAL_COMPONENT_RANGE_SINGLE, e_cal_component_datetime_new_take(recurrence, nullptr));
            e_cal_component_set_recurid(component, range);
            e_cal_component_range_free(range);
        }
    }
    const bool isNew = component == nullptr;
    if (isNew) {
        component = e_cal_component_new();
        e_cal_component_set_new_vtype(component, E_CAL_COMPONENT_EVENT);
        gchar* uid = e_util_generate_uid();
        e_cal_component_set_uid(component, uid);
        g_free(uid);
    }
    write(event, component);
    GError* error = nullptr;
    gboolean saved = FALSE;
    if (isNew) {
        gchar* createdUid = nullptr;
        saved = e_cal_client_create_object_sync(target, e_cal_component_get_icalcomponent(component),
            E_CAL_OPERATION_FLAG_NONE, &createdUid, cancellable, &error);
        if (saved && createdUid != nullptr) {
            e_cal_component_set_uid(component, createdUid);
        }
        g_free(createdUid);
    } else {
        saved = e_cal_client_modify_object_sync(target, e_cal_component_get_icalcomponent(component),
            occurrence ? E_CAL_OBJ_MOD_THIS : E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE, cancellable, &error);
    }
    std::string identifier = event.calendarId + "/" + text(e_cal_component_get_uid(component));
    if (occurrence && !isNew) {
        identifier += "#" + previous->recurrenceId;
    }
    g_object_unref(component);
    if (!saved) {
        return Failure(takeMessage(error, "The event could not be saved."));
    }
    if (isNew && previous && previous->calendar != event.calendarId) {
        if (auto removed = remove(event.identifier, cancellable); !removed) {
            qCInfo(lcCalendarStore) << "The moved event's old copy stays:" << removed.error().c_str();
        }
    }
    return identifier;
}

Result<void, std::string> EvolutionCalendarBackend::Service::remove(
    const std::string& identifier, GCancellable* cancellable)
{
    const auto parts = splitIdentifier(identifier);
    if (!parts) {
        return Failure("No event has the identifier " + identifier + ".");
    }
    if (!connect(false, cancellable)) {
        return Failure(
            awaySince ? std::string(awayMessage) : std::string(UnavailableCalendarStore::unavailableMessage));
    }
    ECalClient* opened = client(parts->calendar, cancellable);
    if (opened == nullptr) {
        return Failure("The calendar " + parts->calendar + " cannot be opened.");
    }
    // One occurrence of a repeating event is removed alone; the rest of its series stays.
    const bool occurrence = !parts->recurrenceId.empty();
    GError* error = nullptr;
    if (!e_cal_client_remove_object_sync(opened, parts->uid.c_str(), occurrence ? parts->recurrenceId.c_str() : nullptr,
            occurrence ? E_CAL_OBJ_MOD_THIS : E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE, cancellable, &error)) {
        return Failure(takeMessage(error, "The event could not be removed."));
    }
    return {};
}

EvolutionCalendarBackend::EvolutionCalendarBackend(std::chrono::seconds connectTimeout)
    : m_service(std::make_shared<Service>())
    , m_context(std::make_unique<MainSide>())
    , m_connectTimeout(connectTimeout)
{
    m_service->mainContext = m_context.get();
    std::thread([service = m_service] { service->run(); }).detach();
    // The service is looked for at once, so that its status is known by the first call.
    auto service = m_service;
    m_service->post([service] {
        service->connect(true, nullptr);
        service->settled = true;
        service->notifyChanged();
    });
}

EvolutionCalendarBackend::~EvolutionCalendarBackend()
{
    {
        std::lock_guard lock(m_service->mutex);
        m_service->mainContext = nullptr;
    }
    m_service->stopping = true;
    // A call still waiting is not answered any more; what it waits on is kept, as it was, till the end.
    static auto* abandoned = new std::vector<std::shared_ptr<PendingCall>>();
    for (auto& pending : m_pending) {
        if (!pending->answered()) {
            g_cancellable_cancel(pending->cancellable);
            abandoned->push_back(std::move(pending));
        }
    }
    g_main_loop_quit(m_service->loop);
    // The thread ends at once unless the service holds it in a call that cannot be stopped; the program
    // does not wait for that.
    std::unique_lock lock(m_service->mutex);
    m_service->ended.wait_for(lock, std::chrono::seconds(2), [this] { return m_service->finished; });
}

template <typename T>
auto EvolutionCalendarBackend::call(
    std::chrono::milliseconds limit, T onTimeout, std::function<T(Service&, GCancellable*)> job)
{
    auto reply = std::make_shared<Reply<T>>();
    std::erase_if(m_pending, [](const std::shared_ptr<PendingCall>& pending) { return pending->answered(); });
    m_pending.push_back(reply);
    // The limit counts from when the store's thread takes the call up; while it waits behind others, a
    // longer one holds, in case the thread is held for good.
    auto* timer = new QTimer(m_context.get());
    timer->setSingleShot(true);
    reply->timer = timer;
    QObject::connect(
        timer, &QTimer::timeout, m_context.get(), [reply, onTimeout = std::make_shared<T>(std::move(onTimeout))] {
            if (!reply->value) {
                g_cancellable_cancel(reply->cancellable);
                reply->complete(std::move(*onTimeout));
            }
        });
    timer->start(limit + queueAllowance);
    auto service = m_service;
    m_service->post([service, reply, limit, job = std::move(job)] {
        service->toMain([reply, limit] {
            if (!reply->value && reply->timer) {
                reply->timer->start(limit);
            }
        });
        auto answer = std::make_shared<T>(job(*service, reply->cancellable));
        service->toMain([reply, answer] { reply->complete(std::move(*answer)); });
    });
    return ReplyAwaiter<T>{reply};
}

CalendarAuthorization EvolutionCalendarBackend::authorizationStatus()
{
    const CalendarAuthorization status = m_service->status.load();
    return status == CalendarAuthorization::notDetermined ? CalendarAuthorization::notAvailable : status;
}

QCoro::Task<CalendarAuthorization> EvolutionCalendarBackend::settledAuthorizationStatus()
{
    auto reply = call<bool>(std::chrono::milliseconds(m_connectTimeout) + readLimit, false,
        [](Service& service, GCancellable*) { return service.settled; });
    co_await reply;
    co_return authorizationStatus();
}

QCoro::Task<Result<bool, std::string>> EvolutionCalendarBackend::requestFullAccess()
{
    // Empty once the service is reached; why it cannot be otherwise.
    auto reply = call<std::string>(std::chrono::milliseconds(m_connectTimeout) + readLimit,
        std::string("it did not answer in time"), [](Service& service, GCancellable* cancellable) {
            if (service.connect(true, cancellable)) {
                return std::string();
            }
            return service.lastError.empty() ? std::string("no answer") : service.lastError;
        });
    auto reached = co_await reply;
    if (reached.empty()) {
        co_return true;
    }
    co_return Failure(std::string(UnavailableCalendarStore::unavailableMessage) + " (" + reached + ")");
}

QCoro::Task<std::vector<CalendarStoreCalendar>> EvolutionCalendarBackend::calendars()
{
    auto reply = call<std::vector<CalendarStoreCalendar>>(
        readLimit + std::chrono::milliseconds(m_connectTimeout), {}, [](Service& service, GCancellable* cancellable) {
            std::vector<CalendarStoreCalendar> found;
            if (!service.connect(false, cancellable)) {
                return found;
            }
            GList* sources = e_source_registry_list_enabled(service.registry, E_SOURCE_EXTENSION_CALENDAR);
            for (GList* item = sources; item != nullptr && !g_cancellable_is_cancelled(cancellable);
                 item = item->next) {
                found.push_back(service.describe(E_SOURCE(item->data), cancellable));
            }
            g_list_free_full(sources, g_object_unref);
            return found;
        });
    co_return co_await reply;
}

QCoro::Task<std::optional<CalendarStoreCalendar>> EvolutionCalendarBackend::defaultCalendarForNewEvents()
{
    auto reply = call<std::optional<CalendarStoreCalendar>>(readLimit, std::nullopt,
        [](Service& service, GCancellable* cancellable) -> std::optional<CalendarStoreCalendar> {
            if (!service.connect(false, cancellable)) {
                return std::nullopt;
            }
            ESource* source = e_source_registry_ref_default_calendar(service.registry);
            if (source == nullptr) {
                return std::nullopt;
            }
            CalendarStoreCalendar calendar = service.describe(source, cancellable);
            g_object_unref(source);
            return calendar;
        });
    co_return co_await reply;
}

QCoro::Task<std::optional<CalendarStoreCalendar>> EvolutionCalendarBackend::calendar(std::string id)
{
    auto reply = call<std::optional<CalendarStoreCalendar>>(readLimit, std::nullopt,
        [id](Service& service, GCancellable* cancellable) { return service.calendar(id, cancellable); });
    co_return co_await reply;
}

QCoro::Task<std::optional<CalendarStoreEvent>> EvolutionCalendarBackend::event(std::string identifier)
{
    auto reply = call<std::optional<CalendarStoreEvent>>(readLimit, std::nullopt,
        [identifier](Service& service, GCancellable* cancellable) { return service.event(identifier, cancellable); });
    co_return co_await reply;
}

QCoro::Task<Result<CalendarStoreOccurrences, CalendarReadFailure>> EvolutionCalendarBackend::events(
    Date start, Date end, std::size_t limit)
{
    using Answer = Result<CalendarStoreOccurrences, CalendarReadFailure>;
    auto reply
        = call<Answer>(readLimit, Failure(CalendarReadFailure{CalendarReadFailure::Kind::timedOut, timedOutMessage}),
            [start, end, limit](Service& service, GCancellable* cancellable) {
                return service.events(start, end, limit, cancellable);
            });
    co_return co_await reply;
}

QCoro::Task<Result<std::string, std::string>> EvolutionCalendarBackend::saveEvent(CalendarStoreEvent event)
{
    using Answer = Result<std::string, std::string>;
    auto reply = call<Answer>(readLimit + std::chrono::milliseconds(m_connectTimeout),
        Failure(std::string("The system calendar did not answer in time.")),
        [event = std::move(event)](Service& service, GCancellable* cancellable) {
            service.forgetAnswers(); // the next reading asks again
            return service.save(event, cancellable);
        });
    co_return co_await reply;
}

QCoro::Task<Result<void, std::string>> EvolutionCalendarBackend::removeEvent(std::string identifier)
{
    using Answer = Result<void, std::string>;
    auto reply = call<Answer>(readLimit + std::chrono::milliseconds(m_connectTimeout),
        Failure(std::string("The system calendar did not answer in time.")),
        [identifier](Service& service, GCancellable* cancellable) {
            service.forgetAnswers(); // the next reading asks again
            return service.remove(identifier, cancellable);
        });
    co_return co_await reply;
}

void EvolutionCalendarBackend::setChangeHandler(std::function<void()> handler)
{
    static_cast<MainSide*>(m_context.get())->onChange = std::move(handler);
}

} // namespace quillfen

extern "C" __attribute__((visibility("default"))) quillfen::CalendarStore* quillfenMakeEvolutionCalendarStore(
    std::chrono::seconds connectTimeout)
{
    return new quillfen::EvolutionCalendarBackend(connectTimeout);
}
