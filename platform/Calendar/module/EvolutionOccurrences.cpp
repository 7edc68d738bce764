#include "EvolutionOccurrences.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <iterator>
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
    bool hasEnd = false; // an end or a length of its own (a day always has one)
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
    timing.hasEnd = timing.isAllDay || end.has_value();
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

// One event's occurrences as they are found: the first `keep` kept, the rest counted.
class GroupCollector {
public:
    GroupCollector(icalcomponent* component, std::size_t owner, Date rangeStart, Date rangeEnd, std::size_t keep)
        : m_rangeStart(rangeStart)
        , m_rangeEnd(rangeEnd)
        , m_keep(keep)
    {
        m_group.component = component;
        m_group.owner = owner;
    }

    void add(icalcomponent* component, Date start, Date end, bool isAllDay, bool hasEnd,
        const std::function<std::string()>& rid)
    {
        if (!overlaps(start, end, m_rangeStart, m_rangeEnd)) {
            return;
        }
        if (m_group.occurrences.size() < m_keep) {
            m_group.occurrences.push_back(
                {component, start, end, isAllDay, hasEnd || end != start, rid ? rid() : std::string()});
        } else {
            ++m_group.more;
        }
    }

    void count(std::uint64_t further) { m_group.more += further; }
    bool full() const { return m_group.occurrences.size() >= m_keep; }
    std::uint64_t found() const { return m_group.occurrences.size() + m_group.more; }
    Date rangeStart() const { return m_rangeStart; }
    Date rangeEnd() const { return m_rangeEnd; }

    EvolutionOccurrenceGroup finish()
    {
        std::stable_sort(m_group.occurrences.begin(), m_group.occurrences.end(),
            [](const EvolutionOccurrence& a, const EvolutionOccurrence& b) { return a.start < b.start; });
        return std::move(m_group);
    }

private:
    Date m_rangeStart;
    Date m_rangeEnd;
    std::size_t m_keep;
    EvolutionOccurrenceGroup m_group;
};

// The work one rule's expansion may take.
class RuleBudget {
public:
    explicit RuleBudget(const EvolutionOccurrenceLimits& limits)
        : m_limits(limits)
        , m_until(std::min(limits.deadline, std::chrono::steady_clock::now() + limits.ruleTime))
    {
    }

    // False once the rule passed its bound (or the collection's time ran out, or the work was stopped).
    bool spend()
    {
        ++m_steps;
        if (m_steps > m_limits.ruleSteps) {
            return false;
        }
        if (m_steps % 64 == 0) {
            if (std::chrono::steady_clock::now() > m_until) {
                return false;
            }
            if (m_steps % 1024 == 0 && m_limits.stopped && m_limits.stopped()) {
                return false;
            }
        }
        return true;
    }

private:
    const EvolutionOccurrenceLimits& m_limits;
    std::chrono::steady_clock::time_point m_until;
    std::uint64_t m_steps = 0;
};

enum class Expansion { complete, bounded, cannotMatch };

bool isSubDaily(icalrecurrencetype_frequency frequency)
{
    return frequency == ICAL_SECONDLY_RECURRENCE || frequency == ICAL_MINUTELY_RECURRENCE
        || frequency == ICAL_HOURLY_RECURRENCE;
}

long long unitSeconds(icalrecurrencetype_frequency frequency)
{
    switch (frequency) {
    case ICAL_SECONDLY_RECURRENCE:
        return 1;
    case ICAL_MINUTELY_RECURRENCE:
        return 60;
    default:
        return 3600;
    }
}

bool hasDayParts(const icalrecurrencetype& rule)
{
    return !hasNoParts(rule.by_month) || !hasNoParts(rule.by_month_day) || !hasNoParts(rule.by_year_day)
        || !hasNoParts(rule.by_day);
}

template <std::size_t size> bool contains(const short (&parts)[size], int value)
{
    for (std::size_t index = 0; index < size && parts[index] != ICAL_RECURRENCE_ARRAY_MAX; ++index) {
        if (parts[index] == value) {
            return true;
        }
    }
    return false;
}

template <std::size_t size> int partCount(const short (&parts)[size])
{
    int count = 0;
    while (count < static_cast<int>(size) && parts[count] != ICAL_RECURRENCE_ARRAY_MAX) {
        ++count;
    }
    return count;
}

// Whether a day passes the rule's parts of months, days of the month and of the year (counted from either
// end) and, when `withWeekdays`, its days of the week (without positions).
bool dayPasses(const icalrecurrencetype& rule, const QDate& day, bool withWeekdays)
{
    if (!hasNoParts(rule.by_month) && !contains(rule.by_month, day.month())) {
        return false;
    }
    if (!hasNoParts(rule.by_month_day) && !contains(rule.by_month_day, day.day())
        && !contains(rule.by_month_day, day.day() - day.daysInMonth() - 1)) {
        return false;
    }
    if (!hasNoParts(rule.by_year_day) && !contains(rule.by_year_day, day.dayOfYear())
        && !contains(rule.by_year_day, day.dayOfYear() - day.daysInYear() - 1)) {
        return false;
    }
    if (withWeekdays && !hasNoParts(rule.by_day)) {
        const int weekday = day.dayOfWeek() % 7 + 1; // iCalendar's: Sunday is 1
        bool found = false;
        for (int index = 0; index < partCount(rule.by_day); ++index) {
            found = found || static_cast<int>(icalrecurrencetype_day_day_of_week(rule.by_day[index])) == weekday;
        }
        return found;
    }
    return true;
}

// Seconds of wall time since a fixed day, for differences between wall times.
long long wallSeconds(const icaltimetype& time)
{
    return QDate(time.year, time.month, time.day).toJulianDay() * 86400LL + time.hour * 3600LL + time.minute * 60LL
        + time.second;
}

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

// A rule without the parts that choose days: a sub-daily rule's days are chosen here instead, as its
// iterator would walk every candidate time of every day that no part lets through, within one call.
icalrecurrencetype withoutDayParts(icalrecurrencetype rule)
{
    rule.by_month[0] = ICAL_RECURRENCE_ARRAY_MAX;
    rule.by_month_day[0] = ICAL_RECURRENCE_ARRAY_MAX;
    rule.by_year_day[0] = ICAL_RECURRENCE_ARRAY_MAX;
    rule.by_day[0] = ICAL_RECURRENCE_ARRAY_MAX;
    return rule;
}

// The starts that a rule gives within the range, handed to `found`, within `budget`.
Expansion expandRule(const icalrecurrencetype& rule, const Timing& timing, GroupCollector& collector,
    RuleBudget& budget, const std::set<double>& skipped, const std::function<void(const icaltimetype&, Date)>& found)
{
    if (ruleCannotMatch(rule)) {
        return Expansion::cannotMatch;
    }
    // The earliest start whose occurrence can still reach into the range.
    const double length = timing.isAllDay ? (timing.days + 1) * secondsPerDay : timing.seconds;
    const Date earliest = collector.rangeStart() - length - 3600.0;
    const bool subDaily = isSubDaily(rule.freq);
    const bool filtersDays = subDaily && hasDayParts(rule);
    icalrecurrencetype effective = filtersDays ? withoutDayParts(rule) : rule;
    // The days are chosen here, so the occurrences are counted here too.
    const int count = rule.count;
    if (filtersDays) {
        effective.count = 0;
    }
    icaltimetype first = timing.start;
    bool startSet = false;
    const auto step = fixedStep(rule);
    if (step && earliest > timing.startMoment) {
        // The n-th start is the first plus n steps: begin at the first that matters.
        const auto skippedSteps = static_cast<long long>(std::floor((earliest - timing.startMoment) / *step));
        if (rule.count > 0 && skippedSteps >= rule.count) {
            return Expansion::complete;
        }
        first = adjusted(timing.start, skippedSteps * *step);
        if (rule.count > 0) {
            effective.count = static_cast<int>(rule.count - skippedSteps);
        }
        startSet = true;
    } else if (subDaily && effective.count == 0 && count == 0 && earliest > timing.startMoment) {
        // A start on the rule's own steps two days before the earliest: the iterator's way of setting a
        // later start loses the steps of an interval, and its first day may differ from the rest.
        const long long unit = unitSeconds(rule.freq) * std::max<short>(rule.interval, 1);
        const long long target = wallSeconds(wallTime(earliest - 2 * secondsPerDay, timing));
        const long long steps = (target - wallSeconds(timing.start)) / unit;
        if (steps > 0) {
            first = adjusted(timing.start, steps * unit);
        }
        startSet = true;
    }
    icalrecur_iterator* iterator = icalrecur_iterator_new(effective, first);
    if (iterator == nullptr) {
        return Expansion::cannotMatch; // not a rule the library can follow
    }
    if (!startSet && effective.count == 0 && earliest > timing.startMoment) {
        icalrecur_iterator_set_start(iterator, wallTime(earliest, timing));
    }
    Expansion outcome = Expansion::complete;
    int given = 0;
    std::uint64_t stepsGiven = 0; // of a fixed step, from `first`
    for (;;) {
        if (!budget.spend()) {
            outcome = Expansion::bounded;
            break;
        }
        const icaltimetype next = icalrecur_iterator_next(iterator);
        if (icaltime_is_null_time(next)) {
            break;
        }
        const auto start = moment(next, timing.zone);
        if (!start || *start >= collector.rangeEnd()) {
            break;
        }
        if (filtersDays) {
            const QDate day(next.year, next.month, next.day);
            if (!dayPasses(rule, day, true)) {
                continue;
            }
            if (count > 0 && ++given > count) {
                break;
            }
        }
        ++stepsGiven;
        found(next, *start);
        if (step && collector.full() && icaltime_is_null_time(rule.until)) {
            // Only counted from here: the steps left before the end of the range, or of the count.
            const long long now = wallSeconds(next);
            const long long last = wallSeconds(wallTime(collector.rangeEnd() - 1.0, timing));
            auto further = static_cast<std::uint64_t>(std::max(0LL, (last - now) / *step));
            if (effective.count > 0) {
                further = std::min<std::uint64_t>(further,
                    static_cast<std::uint64_t>(
                        std::max<long long>(0, effective.count - static_cast<long long>(stepsGiven))));
            }
            // The excluded and replaced ones among them are not occurrences.
            const auto from = skipped.upper_bound(start->unixTime());
            const auto to = skipped.lower_bound(collector.rangeEnd().unixTime());
            further -= std::min<std::uint64_t>(further, static_cast<std::uint64_t>(std::distance(from, to)));
            collector.count(further);
            break;
        }
    }
    icalrecur_iterator_free(iterator);
    return outcome;
}

// A listed date of an event (EXDATE, RDATE): its time, its moment, and for a period (RDATE) its own end.
struct ListedTime {
    icaltimetype time;
    Date at;
    std::optional<Date> end;
};

// The listed dates of every property of `kind` (EXDATE, RDATE).
std::vector<ListedTime> listedTimes(
    icalcomponent* component, icalproperty_kind kind, const Timing& timing, const EvolutionZoneLookup& zones)
{
    std::vector<ListedTime> times;
    for (icalproperty* property = icalcomponent_get_first_property(component, kind); property != nullptr;
         property = icalcomponent_get_next_property(component, kind)) {
        icaltimetype time;
        std::optional<icalperiodtype> period;
        if (kind == ICAL_RDATE_PROPERTY) {
            const icaldatetimeperiodtype value = icalproperty_get_rdate(property);
            if (icaltime_is_null_time(value.time)) {
                time = value.period.start;
                period = value.period;
            } else {
                time = value.time;
            }
        } else {
            time = icalproperty_get_exdate(property);
        }
        icaltimezone* zone = propertyZone(property, zones);
        if (zone == nullptr && !icaltime_is_utc(time)) {
            zone = timing.zone;
        }
        const auto at = moment(time, zone);
        if (!at) {
            continue;
        }
        std::optional<Date> end;
        if (period) {
            // A period ends at its own end, or lasts its own length; never before it starts.
            if (!icaltime_is_null_time(period->end)) {
                end = moment(period->end, icaltime_is_utc(period->end) ? nullptr : zone);
            } else if (!icaldurationtype_is_null_duration(period->duration)) {
                end = *at + static_cast<double>(icaldurationtype_as_int(period->duration));
            }
            if (end && *end < *at) {
                end = *at;
            }
        }
        times.push_back({time, *at, end});
    }
    return times;
}

} // namespace

std::optional<double> listedPeriodLength(icalcomponent* component, Date start, const EvolutionZoneLookup& zones)
{
    const auto timing = timingOf(component, zones);
    if (!timing) {
        return std::nullopt;
    }
    for (const ListedTime& excluded : listedTimes(component, ICAL_EXDATE_PROPERTY, *timing, zones)) {
        if (excluded.at == start) {
            return std::nullopt;
        }
    }
    for (const ListedTime& listed : listedTimes(component, ICAL_RDATE_PROPERTY, *timing, zones)) {
        if (listed.end && listed.at == start) {
            return *listed.end - listed.at;
        }
    }
    return std::nullopt;
}

bool ruleCannotMatch(const icalrecurrencetype& rule)
{
    if (rule.freq != ICAL_YEARLY_RECURRENCE && !hasNoParts(rule.by_week_no)) {
        return true;
    }
    if (rule.freq != ICAL_MONTHLY_RECURRENCE && rule.freq != ICAL_YEARLY_RECURRENCE) {
        for (int index = 0; index < partCount(rule.by_day); ++index) {
            if (icalrecurrencetype_day_position(rule.by_day[index]) != 0) {
                return true;
            }
        }
    }
    if (hasNoParts(rule.by_month) && hasNoParts(rule.by_month_day) && hasNoParts(rule.by_year_day)) {
        return false;
    }
    // Every day of a leap year and of a common one; a yearly rule's days of the year are not limits of its
    // months, so only its months and days of the month are weighed together.
    icalrecurrencetype days = rule;
    days.by_day[0] = ICAL_RECURRENCE_ARRAY_MAX;
    if (rule.freq == ICAL_YEARLY_RECURRENCE) {
        days.by_year_day[0] = ICAL_RECURRENCE_ARRAY_MAX;
    }
    for (const int year : {2024, 2025}) {
        for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1)) {
            if (dayPasses(days, day, false)) {
                return false;
            }
        }
    }
    return true;
}

void EvolutionOccurrenceShare::add(EvolutionOccurrenceGroup group)
{
    if (group.occurrences.empty() && group.more == 0) {
        return;
    }
    m_kept += group.occurrences.size();
    m_groups.push_back(std::move(group));
    // What a later event takes only lowers the share of the others: each keeps at most one more than the
    // share of now.
    if (m_kept > 2 * std::max(m_places, m_keptAfterTrim)) {
        trim();
    }
}

std::pair<std::size_t, std::size_t> EvolutionOccurrenceShare::level() const
{
    const auto used = [this](std::size_t level) {
        std::size_t total = 0;
        for (const auto& group : m_groups) {
            total += std::min(group.occurrences.size(), level);
        }
        return total;
    };
    std::size_t low = 0;
    std::size_t high = 0;
    for (const auto& group : m_groups) {
        high = std::max(high, group.occurrences.size());
    }
    // The highest level whose places fit.
    while (low < high) {
        const std::size_t middle = low + (high - low + 1) / 2;
        if (used(middle) <= m_places) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return {low, m_places - used(low)};
}

void EvolutionOccurrenceShare::trim()
{
    const std::size_t allowed = level().first + 1;
    m_kept = 0;
    for (auto& group : m_groups) {
        if (group.occurrences.size() > allowed) {
            group.more += group.occurrences.size() - allowed;
            group.occurrences.resize(allowed);
        }
        m_kept += group.occurrences.size();
    }
    m_keptAfterTrim = m_kept;
}

std::vector<EvolutionOccurrenceGroup> EvolutionOccurrenceShare::take(std::uint64_t& more)
{
    auto [allowed, spare] = level();
    for (auto& group : m_groups) {
        std::size_t keep = std::min(group.occurrences.size(), allowed);
        if (group.occurrences.size() > allowed && spare > 0) {
            ++keep;
            --spare;
        }
        more += group.more + (group.occurrences.size() - keep);
        group.occurrences.resize(keep);
    }
    m_kept = 0;
    m_keptAfterTrim = 0;
    return std::move(m_groups);
}

void collectOccurrences(const std::vector<icalcomponent*>& components, Date rangeStart, Date rangeEnd,
    const EvolutionZoneLookup& zones, const EvolutionOccurrenceLimits& limits, std::size_t owner,
    EvolutionOccurrenceShare& share, EvolutionCollection& collection)
{
    const std::size_t keep = std::min(limits.keep, share.places());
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

    for (icalcomponent* component : components) {
        const auto timing = timingOf(component, zones);
        if (!timing) {
            continue;
        }
        GroupCollector collector(component, owner, rangeStart, rangeEnd, keep);
        const char* uid = icalcomponent_get_uid(component);
        icalproperty* ridProperty = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY);
        icalproperty* firstRule = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY);
        icalproperty* firstDate = icalcomponent_get_first_property(component, ICAL_RDATE_PROPERTY);
        if (ridProperty != nullptr) {
            // A changed occurrence: shown at its own time, named by the occurrence it replaces.
            const icaltimetype rid = icalproperty_get_recurrenceid(ridProperty);
            icaltimezone* ridZone = propertyZone(ridProperty, zones);
            const auto ridMoment = moment(rid, ridZone);
            collector.add(component, timing->startMoment, endOf(*timing, timing->startMoment), timing->isAllDay,
                timing->hasEnd, [&] { return recurrenceText(rid, ridZone, ridMoment.value_or(timing->startMoment)); });
            share.add(collector.finish());
            continue;
        }
        if (firstRule == nullptr && firstDate == nullptr) {
            collector.add(component, timing->startMoment, endOf(*timing, timing->startMoment), timing->isAllDay,
                timing->hasEnd, {});
            share.add(collector.finish());
            continue;
        }
        if (std::chrono::steady_clock::now() > limits.deadline || (limits.stopped && limits.stopped())) {
            // No time left for repetitions: the rest of them is not worked out.
            collection.incomplete = true;
            continue;
        }
        std::set<double> skipped;
        for (const ListedTime& excluded : listedTimes(component, ICAL_EXDATE_PROPERTY, *timing, zones)) {
            skipped.insert(excluded.at.unixTime());
        }
        if (uid != nullptr) {
            if (const auto found = replaced.find(uid); found != replaced.end()) {
                skipped.insert(found->second.begin(), found->second.end());
            }
        }
        // The first start and the listed dates, each given once even when a rule gives it too; a listed
        // period keeps its own end.
        std::map<double, std::pair<icaltimetype, std::optional<Date>>> extra;
        extra.emplace(timing->startMoment.unixTime(), std::pair{timing->start, std::optional<Date>()});
        for (const ListedTime& listed : listedTimes(component, ICAL_RDATE_PROPERTY, *timing, zones)) {
            extra.emplace(listed.at.unixTime(), std::pair{listed.time, listed.end});
        }
        const auto give = [&](const icaltimetype& time, Date start, std::optional<Date> end) {
            if (skipped.contains(start.unixTime())) {
                return;
            }
            collector.add(component, start, end.value_or(endOf(*timing, start)), timing->isAllDay,
                timing->hasEnd || end.has_value(), [&] { return recurrenceText(time, timing->zone, start); });
        };
        bool unexpanded = false;
        for (icalproperty* rule = firstRule; rule != nullptr;
             rule = icalcomponent_get_next_property(component, ICAL_RRULE_PROPERTY)) {
            RuleBudget budget(limits);
            const std::uint64_t before = collector.found();
            const Expansion outcome = expandRule(icalproperty_get_rrule(rule), *timing, collector, budget, skipped,
                [&](const icaltimetype& time, Date start) {
                    std::optional<Date> end; // a listed period of the same start keeps its own end
                    if (const auto listed = extra.find(start.unixTime()); listed != extra.end()) {
                        end = listed->second.second;
                        extra.erase(listed);
                    }
                    give(time, start, end);
                });
            if (outcome == Expansion::cannotMatch || (outcome == Expansion::bounded && collector.found() == before)) {
                unexpanded = true;
            } else if (outcome == Expansion::bounded) {
                collection.incomplete = true;
            }
        }
        for (const auto& [at, listed] : extra) {
            give(listed.first, Date::fromUnix(at), listed.second);
        }
        if (unexpanded) {
            collection.unexpanded.push_back(component);
        }
        share.add(collector.finish());
    }
}

} // namespace quillfen
