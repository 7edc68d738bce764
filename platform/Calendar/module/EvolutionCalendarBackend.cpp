// The loadable part of EvolutionCalendarStore: the system libraries it needs are opened on first use rather than when
// the program starts.

#include "platform/Calendar/EvolutionCalendarStore.h"

#include <QDate>
#include <QDateTime>
#include <QLoggingCategory>
#include <QTimeZone>

// GLib's headers use `signals` as a field name, which Qt defines as a keyword.
#undef signals
#include <libecal/libecal.h>

#include <cmath>
#include <map>

namespace quillfen {

class EvolutionCalendarBackend final : public CalendarStore {
public:
    explicit EvolutionCalendarBackend(std::chrono::seconds connectTimeout = std::chrono::seconds(5));
    ~EvolutionCalendarBackend() override;
    EvolutionCalendarBackend(const EvolutionCalendarBackend&) = delete;
    EvolutionCalendarBackend& operator=(const EvolutionCalendarBackend&) = delete;

    CalendarAuthorization authorizationStatus() override;
    QCoro::Task<Result<bool, std::string>> requestFullAccess() override;
    std::vector<CalendarStoreCalendar> calendars() override;
    std::optional<CalendarStoreCalendar> defaultCalendarForNewEvents() override;
    std::optional<CalendarStoreCalendar> calendar(const std::string& id) override;
    std::optional<CalendarStoreEvent> event(const std::string& identifier) override;
    std::vector<CalendarStoreEvent> events(Date start, Date end) override;
    Result<std::string, std::string> saveEvent(const CalendarStoreEvent& event) override;
    Result<void, std::string> removeEvent(const std::string& identifier) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

namespace {

Q_LOGGING_CATEGORY(lcCalendarStore, "com.quillfen.Halvane.CalendarStore")

constexpr auto retryPause = std::chrono::seconds(5);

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

} // namespace

struct EvolutionCalendarBackend::Impl {
    std::chrono::seconds connectTimeout;
    ESourceRegistry* registry = nullptr;
    std::optional<std::chrono::steady_clock::time_point> lastFailure;
    std::string lastError;
    std::map<std::string, ECalClient*> clients;

    ~Impl()
    {
        for (auto& [uid, client] : clients) {
            if (client != nullptr) {
                g_object_unref(client);
            }
        }
        if (registry != nullptr) {
            g_object_unref(registry);
        }
    }

    bool connect(bool force = false)
    {
        if (registry != nullptr) {
            return true;
        }
        if (!force && lastFailure && std::chrono::steady_clock::now() - *lastFailure < retryPause) {
            return false;
        }
        GError* error = nullptr;
        // GLib's shared session-bus connection ends the whole program when the bus goes away; the calendar
        // merely becomes unavailable then.
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            g_object_unref(bus);
        }
        registry = e_source_registry_new_sync(nullptr, &error);
        if (registry != nullptr) {
            // A registry whose service does not answer lists nothing, not even the built-in calendars.
            GList* sources = e_source_registry_list_sources(registry, nullptr);
            const bool answered = sources != nullptr;
            g_list_free_full(sources, g_object_unref);
            if (!answered) {
                g_object_unref(registry);
                registry = nullptr;
                error
                    = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED, "its source registry does not answer");
            }
        }
        if (registry == nullptr) {
            lastError = takeMessage(error, "no answer");
            lastFailure = std::chrono::steady_clock::now();
            qCInfo(lcCalendarStore) << "Evolution Data Server is not available:" << lastError.c_str();
            return false;
        }
        lastFailure.reset();
        return true;
    }

    ESource* source(const std::string& uid) const
    {
        return registry != nullptr ? e_source_registry_ref_source(registry, uid.c_str()) : nullptr;
    }

    // The cached client of a calendar; none when it cannot be opened (the failure is logged).
    ECalClient* client(ESource* source)
    {
        const std::string uid = e_source_get_uid(source);
        if (const auto found = clients.find(uid); found != clients.end()) {
            return found->second;
        }
        GError* error = nullptr;
        EClient* opened = e_cal_client_connect_sync(
            source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(connectTimeout.count()), nullptr, &error);
        if (opened == nullptr) {
            qCInfo(lcCalendarStore) << "A calendar cannot be opened:" << takeMessage(error, "unknown error").c_str();
            clients[uid] = nullptr;
            return nullptr;
        }
        clients[uid] = E_CAL_CLIENT(opened);
        return E_CAL_CLIENT(opened);
    }

    ECalClient* client(const std::string& uid)
    {
        ESource* found = source(uid);
        if (found == nullptr) {
            return nullptr;
        }
        ECalClient* opened = client(found);
        g_object_unref(found);
        return opened;
    }

    CalendarStoreCalendar describe(ESource* source)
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
        ECalClient* opened = client(source);
        calendar.allowsContentModifications = opened != nullptr && !e_client_is_readonly(E_CLIENT(opened));
        return calendar;
    }

    CalendarStoreEvent read(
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

namespace {

// "<calendar uid>/<event uid>" split at its first slash.
std::optional<std::pair<std::string, std::string>> splitIdentifier(const std::string& identifier)
{
    const auto slash = identifier.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == identifier.size()) {
        return std::nullopt;
    }
    return std::make_pair(identifier.substr(0, slash), identifier.substr(slash + 1));
}

std::string isoTime(Date date)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(date.unixTime())), Qt::UTC)
        .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
        .toStdString();
}

} // namespace

EvolutionCalendarBackend::EvolutionCalendarBackend(std::chrono::seconds connectTimeout)
    : m(std::make_unique<Impl>())
{
    m->connectTimeout = connectTimeout;
}

EvolutionCalendarBackend::~EvolutionCalendarBackend() = default;

CalendarAuthorization EvolutionCalendarBackend::authorizationStatus()
{
    return m->connect() ? CalendarAuthorization::fullAccess : CalendarAuthorization::notAvailable;
}

QCoro::Task<Result<bool, std::string>> EvolutionCalendarBackend::requestFullAccess()
{
    if (m->connect(true)) {
        co_return true;
    }
    co_return Failure(std::string(UnavailableCalendarStore::unavailableMessage) + " (" + m->lastError + ")");
}

std::vector<CalendarStoreCalendar> EvolutionCalendarBackend::calendars()
{
    std::vector<CalendarStoreCalendar> found;
    if (!m->connect()) {
        return found;
    }
    GList* sources = e_source_registry_list_enabled(m->registry, E_SOURCE_EXTENSION_CALENDAR);
    for (GList* item = sources; item != nullptr; item = item->next) {
        found.push_back(m->describe(E_SOURCE(item->data)));
    }
    g_list_free_full(sources, g_object_unref);
    return found;
}

std::optional<CalendarStoreCalendar> EvolutionCalendarBackend::defaultCalendarForNewEvents()
{
    if (!m->connect()) {
        return std::nullopt;
    }
    ESource* source = e_source_registry_ref_default_calendar(m->registry);
    if (source == nullptr) {
        return std::nullopt;
    }
    CalendarStoreCalendar calendar = m->describe(source);
    g_object_unref(source);
    return calendar;
}

std::optional<CalendarStoreCalendar> EvolutionCalendarBackend::calendar(const std::string& id)
{
    if (id.empty() || !m->connect()) {
        return std::nullopt;
    }
    ESource* source = m->source(id);
    if (source == nullptr) {
        return std::nullopt;
    }
    std::optional<CalendarStoreCalendar> calendar;
    if (e_source_has_extension(source, E_SOURCE_EXTENSION_CALENDAR) && e_source_get_enabled(source)) {
        calendar = m->describe(source);
    }
    g_object_unref(source);
    return calendar;
}

std::optional<CalendarStoreEvent> EvolutionCalendarBackend::event(const std::string& identifier)
{
    const auto parts = splitIdentifier(identifier);
    if (!parts || !m->connect()) {
        return std::nullopt;
    }
    const auto owner = calendar(parts->first);
    ECalClient* client = owner ? m->client(parts->first) : nullptr;
    if (client == nullptr) {
        return std::nullopt;
    }
    ICalComponent* stored = nullptr;
    if (!e_cal_client_get_object_sync(client, parts->second.c_str(), nullptr, &stored, nullptr, nullptr)
        || stored == nullptr) {
        return std::nullopt;
    }
    ECalComponent* component = e_cal_component_new_from_icalcomponent(stored);
    if (component == nullptr) {
        return std::nullopt;
    }
    CalendarStoreEvent event = m->read(client, owner->id, owner->title, component);
    g_object_unref(component);
    return event;
}

std::vector<CalendarStoreEvent> EvolutionCalendarBackend::events(Date start, Date end)
{
    std::vector<CalendarStoreEvent> found;
    if (!m->connect()) {
        return found;
    }
    const std::string query
        = "(occur-in-time-range? (make-time \"" + isoTime(start) + "\") (make-time \"" + isoTime(end) + "\"))";
    GList* sources = e_source_registry_list_enabled(m->registry, E_SOURCE_EXTENSION_CALENDAR);
    for (GList* item = sources; item != nullptr; item = item->next) {
        ESource* source = E_SOURCE(item->data);
        ECalClient* client = m->client(source);
        if (client == nullptr) {
            continue;
        }
        GSList* components = nullptr;
        GError* error = nullptr;
        if (!e_cal_client_get_object_list_as_comps_sync(client, query.c_str(), &components, nullptr, &error)) {
            qCInfo(lcCalendarStore) << "A calendar cannot be read:" << takeMessage(error, "unknown error").c_str();
            continue;
        }
        const std::string id = text(e_source_get_uid(source));
        const std::string title = text(e_source_get_display_name(source));
        for (GSList* entry = components; entry != nullptr; entry = entry->next) {
            found.push_back(m->read(client, id, title, static_cast<ECalComponent*>(entry->data)));
        }
        g_slist_free_full(components, g_object_unref);
    }
    g_list_free_full(sources, g_object_unref);
    return found;
}

Result<std::string, std::string> EvolutionCalendarBackend::saveEvent(const CalendarStoreEvent& event)
{
    if (!m->connect()) {
        return Failure(std::string(UnavailableCalendarStore::unavailableMessage));
    }
    ECalClient* target = m->client(event.calendarId);
    if (target == nullptr) {
        return Failure("The calendar " + event.calendarId + " cannot be opened.");
    }
    // An event kept in its calendar is changed in place; one that moves is made anew in the target and
    // then removed from where it was.
    std::optional<std::pair<std::string, std::string>> previous = splitIdentifier(event.identifier);
    ECalComponent* component = nullptr;
    if (previous && previous->first == event.calendarId) {
        ICalComponent* stored = nullptr;
        if (e_cal_client_get_object_sync(target, previous->second.c_str(), nullptr, &stored, nullptr, nullptr)
            && stored != nullptr) {
            component = e_cal_component_new_from_icalcomponent(stored);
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
    Impl::write(event, component);
    GError* error = nullptr;
    gboolean saved = FALSE;
    if (isNew) {
        gchar* createdUid = nullptr;
        saved = e_cal_client_create_object_sync(target, e_cal_component_get_icalcomponent(component),
            E_CAL_OPERATION_FLAG_NONE, &createdUid, nullptr, &error);
        if (saved && createdUid != nullptr) {
            e_cal_component_set_uid(component, createdUid);
        }
        g_free(createdUid);
    } else {
        saved = e_cal_client_modify_object_sync(target, e_cal_component_get_icalcomponent(component), E_CAL_OBJ_MOD_ALL,
            E_CAL_OPERATION_FLAG_NONE, nullptr, &error);
    }
    const std::string identifier = event.calendarId + "/" + text(e_cal_component_get_uid(component));
    g_object_unref(component);
    if (!saved) {
        return Failure(takeMessage(error, "The event could not be saved."));
    }
    if (isNew && previous && previous->first != event.calendarId) {
        if (auto removed = removeEvent(event.identifier); !removed) {
            qCInfo(lcCalendarStore) << "The moved event's old copy stays:" << removed.error().c_str();
        }
    }
    return identifier;
}

Result<void, std::string> EvolutionCalendarBackend::removeEvent(const std::string& identifier)
{
    const auto parts = splitIdentifier(identifier);
    if (!parts) {
        return Failure("No event has the identifier " + identifier + ".");
    }
    if (!m->connect()) {
        return Failure(std::string(UnavailableCalendarStore::unavailableMessage));
    }
    ECalClient* client = m->client(parts->first);
    if (client == nullptr) {
        return Failure("The calendar " + parts->first + " cannot be opened.");
    }
    GError* error = nullptr;
    if (!e_cal_client_remove_object_sync(
            client, parts->second.c_str(), nullptr, E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE, nullptr, &error)) {
        return Failure(takeMessage(error, "The event could not be removed."));
    }
    return {};
}

} // namespace quillfen

extern "C" __attribute__((visibility("default"))) quillfen::CalendarStore* quillfenMakeEvolutionCalendarStore(
    std::chrono::seconds connectTimeout)
{
    return new quillfen::EvolutionCalendarBackend(connectTimeout);
}
