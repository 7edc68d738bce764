#include "EvolutionOccurrences.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace quillfen {

namespace {

constexpr double secondsPerDay = 86400.0;

Date localWallClock(const icaltimetype& time)
{
    const QDateTime local(QDate(time.year, time.month, time.day),
        time.is_date ? QTime(0, 0) : QTime(time.hour, time.minute, time.second), Qt::LocalTime);
    return Date::fromUnix(static_cast<double>(local.toSecsSinceEpoch()));
}

// A time of the component as a moment: a date as the start of that local day, a time of a zone in it,
// a floating time on the local wall clock.
std::optional<Date> moment(const icaltimetype& time, icaltimezone* zone)
{
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time)) {
        return std::nullopt;
    }
    if (time.is_date) {
        return localWallClock(time);
    }
    if (icaltime_is_utc(time)) {
        return Date::fromUnix(static_cast<double>(icaltime_as_timet(time)));
    }
    if (zone != nullptr) {
        return Date::fromUnix(static_cast<double>(icaltime_as_timet_with_zone(time, zone)));
    }
    return localWallClock(time);
}

icaltimezone* propertyZone(icalproperty* property, const EvolutionZoneLookup& zones)
{
    icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    if (tzid == nullptr || icalparameter_get_tzid(tzid) == nullptr) {
        return nullptr;
    }
    return zones(icalparameter_get_tzid(tzid));
}

struct Timing {
    icaltimetype start;
    icaltimezone* zone = nullptr;
    Date startMoment;
    bool isAllDay = false;
    double seconds = 0; // timed events
    int days = 1; // all-day events
};

std::optional<Timing> timingOf(icalcomponent* component, const EvolutionZoneLookup& zones)
{
    icalproperty* startProperty = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
    if (startProperty == nullptr) {
        return std::nullopt;
    }
    Timing timing;
    timing.start = icalproperty_get_dtstart(startProperty);
    timing.zone = propertyZone(startProperty, zones);
    const auto start = moment(timing.start, timing.zone);
    if (!start) {
        return std::nullopt;
    }
    timing.startMoment = *start;
    timing.isAllDay = timing.start.is_date != 0;
    std::optional<Date> end;
    if (icalproperty* endProperty = icalcomponent_get_first_property(component, ICAL_DTEND_PROPERTY)) {
        const icaltimetype endTime = icalproperty_get_dtend(endProperty);
        end = moment(endTime, endTime.is_date ? nullptr : propertyZone(endProperty, zones));
    } else if (icalproperty* duration = icalcomponent_get_first_property(component, ICAL_DURATION_PROPERTY)) {
        end = *start + static_cast<double>(icaldurationtype_as_int(icalproperty_get_duration(duration)));
    }
    if (timing.isAllDay) {
        // A day without an end, or with an end not after its start, lasts that day (as Evolution shows it).
        const double length = end ? *end - *start : 0.0;
        timing.days = std::max(1, static_cast<int>(std::lround(length / secondsPerDay)));
    } else {
        timing.seconds = end ? std::max(0.0, *end - *start) : 0.0;
    }
    return timing;
}

Date endOf(const Timing& timing, Date start)
{
    if (!timing.isAllDay) {
        return start + timing.seconds;
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(start.unixTime())));
    return Date::fromUnix(static_cast<double>(local.date().addDays(timing.days).startOfDay().toSecsSinceEpoch()));
}

std::string utcText(Date date)
{
    const icaltimetype time = icaltime_from_timet_with_zone(
        static_cast<time_t>(std::floor(date.unixTime())), 0, icaltimezone_get_utc_timezone());
    return icaltime_as_ical_string(time);
}

// The text of an occurrence's recurrence id: its date, its moment in UTC, or its floating wall time.
std::string recurrenceText(const icaltimetype& time, icaltimezone* zone, Date start)
{
    if (time.is_date || (!icaltime_is_utc(time) && zone == nullptr)) {
        return icaltime_as_ical_string(time);
    }
    return utcText(start);
}

bool overlaps(Date start, Date end, Date rangeStart, Date rangeEnd)
{
    return start < rangeEnd && (end > rangeStart || (end == start && start >= rangeStart));
}

bool hasNoParts(const short* parts)
{
    return parts[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

// A rule that steps by a fixed length of wall time (no BY parts, a frequency of a week or less).
std::optional<long long> fixedStep(const icalrecurrencetype& rule)
{
    if (!hasNoParts(rule.by_second) || !hasNoParts(rule.by_minute) || !hasNoParts(rule.by_hour)
        || !hasNoParts(rule.by_day) || !hasNoParts(rule.by_month_day) || !hasNoParts(rule.by_year_day)
        || !hasNoParts(rule.by_week_no) || !hasNoParts(rule.by_month) || !hasNoParts(rule.by_set_pos)) {
        return std::nullopt;
    }
    const long long interval = std::max<short>(rule.interval, 1);
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
        return interval;
    case ICAL_MINUTELY_RECURRENCE:
        return interval * 60;
    case ICAL_HOURLY_RECURRENCE:
        return interval * 3600;
    case ICAL_DAILY_RECURRENCE:
        return interval * 86400;
    case ICAL_WEEKLY_RECURRENCE:
        return interval * 7 * 86400;
    default:
        return std::nullopt;
    }
}

icaltimetype adjusted(icaltimetype time, long long seconds)
{
    constexpr long long maximumDays = 3'000'000; // beyond the year 9999
    const long long days = std::min(seconds / 86400, maximumDays);
    icaltime_adjust(&time, static_cast<int>(days), 0, 0, static_cast<int>(seconds % 86400));
    return time;
}

class Collector {
public:
    Collector(Date rangeStart, Date rangeEnd, const EvolutionOccurrenceLimits& limits, EvolutionOccurrenceList& list)
        : m_rangeStart(rangeStart)
        , m_rangeEnd(rangeEnd)
        , m_limits(limits)
        , m_list(list)
    {
    }

    // False once the time ran out or the work was stopped.
    bool goOn(std::uint64_t step)
    {
        if (m_list.incomplete) {
            return false;
        }
        if (step % 1024 == 0
            && ((m_limits.stopped && m_limits.stopped()) || std::chrono::steady_clock::now() > m_limits.deadline)) {
            m_list.incomplete = true;
            return false;
        }
        return true;
    }

    void add(icalcomponent* component, Date start, Date end, bool isAllDay, const std::function<std::string()>& rid)
    {
        if (!overlaps(start, end, m_rangeStart, m_rangeEnd)) {
            return;
        }
        if (m_list.occurrences.size() < m_limits.keep) {
            m_list.occurrences.push_back({component, start, end, isAllDay, rid ? rid() : std::string()});
        } else {
            ++m_list.more;
        }
    }

    Date rangeStart() const { return m_rangeStart; }
    Date rangeEnd() const { return m_rangeEnd; }

private:
    Date m_rangeStart;
    Date m_rangeEnd;
    const EvolutionOccurrenceLimits& m_limits;
    EvolutionOccurrenceList& m_list;
};

// A moment as a time of the kind of the event's start (a date, UTC, a zone's or the local wall clock),
// without a zone attached, as the rule's iterator reads its times.
icaltimetype wallTime(Date date, const Timing& timing)
{
    const auto seconds = static_cast<time_t>(std::floor(date.unixTime()));
    icaltimetype time;
    if (icaltime_is_utc(timing.start)) {
        time = icaltime_from_timet_with_zone(seconds, 0, icaltimezone_get_utc_timezone());
    } else if (timing.zone != nullptr) {
        time = icaltime_from_timet_with_zone(seconds, 0, timing.zone);
    } else {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds));
        time = icaltime_null_time();
        time.year = local.date().year();
        time.month = local.date().month();
        time.day = local.date().day();
        time.hour = local.time().hour();
        time.minute = local.time().minute();
        time.second = local.time().second();
    }
    if (!icaltime_is_utc(timing.start)) {
        time.zone = nullptr;
    }
    if (timing.isAllDay) {
        time.is_date = 1;
        time.hour = time.minute = time.second = 0;
    }
    return time;
}

// The starts that a rule gives within the range, handed to `found`.
void expandRule(const icalrecurrencetype& rule, const Timing& timing, Collector& collector,
    const std::function<void(const icaltimetype&, Date)>& found)
{
    // The earliest start whose occurrence can still reach into the range.
    const double length = timing.isAllDay ? (timing.days + 1) * secondsPerDay : timing.seconds;
    const Date earliest = collector.rangeStart() - length - 3600.0;
    icalrecurrencetype effective = rule;
    icaltimetype first = timing.start;
    bool startSet = false;
    if (const auto step = fixedStep(rule); step && earliest > timing.startMoment) {
        // The n-th start is the first plus n steps: begin at the first that matters.
        const auto skipped = static_cast<long long>(std::floor((earliest - timing.startMoment) / *step));
        if (rule.count > 0 && skipped >= rule.count) {
            return;
        }
        first = adjusted(timing.start, skipped * *step);
        if (rule.count > 0) {
            effective.count = static_cast<int>(rule.count - skipped);
        }
        startSet = true;
    }
    icalrecur_iterator* iterator = icalrecur_iterator_new(effective, first);
    if (iterator == nullptr) {
        return;
    }
    if (!startSet && effective.count == 0 && earliest > timing.startMoment) {
        icalrecur_iterator_set_start(iterator, wallTime(earliest, timing));
    }
    for (std::uint64_t step = 1; collector.goOn(step); ++step) {
        const icaltimetype next = icalrecur_iterator_next(iterator);
        if (icaltime_is_null_time(next)) {
            break;
        }
        const auto start = moment(next, timing.zone);
        if (!start) {
            break;
        }
        if (*start >= collector.rangeEnd()) {
            break;
        }
        found(next, *start);
    }
    icalrecur_iterator_free(iterator);
}

// The moments of every value of the properties of `kind` (EXDATE, RDATE), each with its time.
std::vector<std::pair<icaltimetype, Date>> listedTimes(
    icalcomponent* component, icalproperty_kind kind, const Timing& timing, const EvolutionZoneLookup& zones)
{
    std::vector<std::pair<icaltimetype, Date>> times;
    for (icalproperty* property = icalcomponent_get_first_property(component, kind); property != nullptr;
         property = icalcomponent_get_next_property(component, kind)) {
        icaltimetype time;
        if (kind == ICAL_RDATE_PROPERTY) {
            const icaldatetimeperiodtype value = icalproperty_get_rdate(property);
            time = icaltime_is_null_time(value.time) ? value.period.start : value.time;
        } else {
            time = icalproperty_get_exdate(property);
        }
        icaltimezone* zone = propertyZone(property, zones);
        if (zone == nullptr && !icaltime_is_utc(time)) {
            zone = timing.zone;
        }
        if (const auto at = moment(time, zone)) {
            times.emplace_back(time, *at);
        }
    }
    return times;
}

} // namespace

void collectOccurrences(const std::vector<icalcomponent*>& components, Date rangeStart, Date rangeEnd,
    const EvolutionZoneLookup& zones, const EvolutionOccurrenceLimits& limits, EvolutionOccurrenceList& list)
{
    Collector collector(rangeStart, rangeEnd, limits, list);
    // Occurrences changed on their own, by the uid of their series: the moment each replaces.
    std::map<std::string, std::set<double>> replaced;
    for (icalcomponent* component : components) {
        icalproperty* rid = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY);
        const char* uid = icalcomponent_get_uid(component);
        if (rid == nullptr || uid == nullptr) {
            continue;
        }
        const icaltimetype time = icalproperty_get_recurrenceid(rid);
        if (const auto at = moment(time, propertyZone(rid, zones))) {
            replaced[uid].insert(at->unixTime());
        }
    }

    std::uint64_t step = 0;
    for (icalcomponent* component : components) {
        if (!collector.goOn(++step)) {
            return;
        }
        const auto timing = timingOf(component, zones);
        if (!timing) {
            continue;
        }
        const char* uid = icalcomponent_get_uid(component);
        icalproperty* ridProperty = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY);
        if (ridProperty != nullptr) {
            // A changed occurrence: shown at its own time, named by the occurrence it replaces.
            const icaltimetype rid = icalproperty_get_recurrenceid(ridProperty);
            icaltimezone* ridZone = propertyZone(ridProperty, zones);
            const auto ridMoment = moment(rid, ridZone);
            collector.add(component, timing->startMoment, endOf(*timing, timing->startMoment), timing->isAllDay,
                [&] { return recurrenceText(rid, ridZone, ridMoment.value_or(timing->startMoment)); });
            continue;
        }
        icalproperty* firstRule = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY);
        icalproperty* firstDate = icalcomponent_get_first_property(component, ICAL_RDATE_PROPERTY);
        if (firstRule == nullptr && firstDate == nullptr) {
            collector.add(component, timing->startMoment, endOf(*timing, timing->startMoment), timing->isAllDay, {});
            continue;
        }
        std::set<double> skipped;
        for (const auto& [time, at] : listedTimes(component, ICAL_EXDATE_PROPERTY, *timing, zones)) {
            skipped.insert(at.unixTime());
        }
        if (uid != nullptr) {
            if (const auto found = replaced.find(uid); found != replaced.end()) {
                skipped.insert(found->second.begin(), found->second.end());
            }
        }
        // The first start and the listed dates, each given once even when a rule gives it too.
        std::map<double, icaltimetype> extra;
        extra.emplace(timing->startMoment.unixTime(), timing->start);
        for (const auto& [time, at] : listedTimes(component, ICAL_RDATE_PROPERTY, *timing, zones)) {
            extra.emplace(at.unixTime(), time);
        }
        const auto give = [&](const icaltimetype& time, Date start) {
            if (skipped.contains(start.unixTime())) {
                return;
            }
            collector.add(component, start, endOf(*timing, start), timing->isAllDay,
                [&] { return recurrenceText(time, timing->zone, start); });
        };
        for (icalproperty* rule = firstRule; rule != nullptr;
             rule = icalcomponent_get_next_property(component, ICAL_RRULE_PROPERTY)) {
            expandRule(icalproperty_get_rrule(rule), *timing, collector, [&](const icaltimetype& time, Date start) {
                extra.erase(start.unixTime());
                give(time, start);
            });
            if (list.incomplete) {
                return;
            }
        }
        for (const auto& [at, time] : extra) {
            give(time, Date::fromUnix(at));
        }
    }
}

} // namespace quillfen
