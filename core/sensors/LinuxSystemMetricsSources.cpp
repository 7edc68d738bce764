/*
 * Supplies CPU, memory, volume and memory-pressure figures on Linux. The first three are read
 * afresh on each call and give an absent value when a figure is missing, malformed or overflows.
 * Memory pressure is pushed instead: start() launches a thread that calls the handler on each
 * change of level, and cancel() wakes that thread through an eventfd. The thread waits on kernel
 * pressure triggers where they can be set up and otherwise polls meminfo, and it moves from the
 * first way to the second if the triggers fail later.
 */
#include "core/sensors/LinuxSystemMetricsSources.h"

#include "core/sensors/KernelFileTree.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <map>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quillfen {

namespace {

using kernelfiles::readSmallFile;

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// Runs of spaces and tabs count as one separator, so "cpu  10 2" gives three fields and a blank
// line gives none. The fields are views into the line, so the text behind it must outlive them.
std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !isSpace(line[i])) {
            ++i;
        }
        if (i > start) {
            fields.push_back(line.substr(start, i - start));
        }
    }
    return fields;
}

// A plain decimal count: digits only, fitting 64 bits.
std::optional<std::uint64_t> parseCount(std::string_view text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    // from_chars reports a number above 64 bits as an error instead of wrapping it. The end check
    // makes sure that the whole text was used.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Gives nothing as soon as one addition passes 64 bits, so a wrapped, much too small total never
// reaches the caller.
std::optional<std::uint64_t> checkedSum(std::initializer_list<std::uint64_t> values)
{
    std::uint64_t sum = 0;
    for (const std::uint64_t value : values) {
        if (__builtin_add_overflow(sum, value, &sum)) {
            return std::nullopt;
        }
    }
    return sum;
}

// The "Key: value kB" entries of a meminfo file, in kB. A wanted key whose value is not a count in kB
// makes the whole parse fail; keys that are not wanted are not looked at.
std::optional<std::map<std::string, std::uint64_t, std::less<>>> parseMeminfo(
    std::string_view contents, std::initializer_list<std::string_view> wanted)
{
    std::map<std::string, std::uint64_t, std::less<>> values;
    while (!contents.empty()) {
        const std::size_t newline = contents.find('\n');
        const std::string_view line = contents.substr(0, newline);
        // The last line may lack a line feed; the rest then becomes empty and the loop ends after
        // this line.
        contents = newline == std::string_view::npos ? std::string_view() : contents.substr(newline + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, colon);
        // Keys are compared whole, so "Active(anon)" is not taken for "Active". If a key appears
        // twice, the first value stands and the second line is not parsed.
        if (std::find(wanted.begin(), wanted.end(), key) == wanted.end() || values.count(key) != 0) {
            continue;
        }
        const std::vector<std::string_view> fields = splitFields(line.substr(colon + 1));
        if (fields.size() != 2 || fields[1] != "kB") {
            return std::nullopt;
        }
        const std::optional<std::uint64_t> kilobytes = parseCount(fields[0]);
        if (!kilobytes) {
            return std::nullopt;
        }
        values.emplace(std::string(key), *kilobytes);
    }
    return values;
}

// The product is formed unsigned and then held against the signed maximum, because a value between
// the two limits would turn negative in the cast.
std::optional<std::int64_t> checkedBytes(std::uint64_t blocks, std::uint64_t blockSize)
{
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(blocks, blockSize, &bytes) || bytes > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(bytes);
}

MemoryPressureEventSet eventFor(SystemMemoryPressure level)
{
    switch (level) {
    case SystemMemoryPressure::critical:
        return static_cast<MemoryPressureEventSet>(MemoryPressureEvent::critical);
    case SystemMemoryPressure::warning:
        return static_cast<MemoryPressureEventSet>(MemoryPressureEvent::warning);
    case SystemMemoryPressure::normal:
        break;
    }
    return static_cast<MemoryPressureEventSet>(MemoryPressureEvent::normal);
}

// Setting the descriptor to -1 makes a second call do nothing. Without it, a repeated close could
// hit a descriptor number that has since been reused elsewhere.
void closeDescriptor(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Opens one pressure stall trigger on a procfs pressure file; -1 when the file is missing, is not
// on procfs (a regular file must never be written to), or the kernel refuses the trigger.
int openPressureTrigger(const std::string& path, const char* trigger)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct statfs fileSystem { };
    // The file system is checked through the open descriptor and before the write, so the file
    // checked is the very file written to.
    if (::fstatfs(fd, &fileSystem) != 0 || fileSystem.f_type != PROC_SUPER_MAGIC) {
        ::close(fd);
        return -1;
    }
    const std::size_t length = std::char_traits<char>::length(trigger) + 1; // with its terminating NUL
    // The trigger belongs to this descriptor and lasts as long as it is open, so on success the
    // descriptor is handed to the caller, who must close it. A partial write counts as a refusal.
    if (::write(fd, trigger, length) != static_cast<ssize_t>(length)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string LinuxMetrics::procfsRoot()
{
    return kernelfiles::procfsRoot();
}

// MARK: CPU

ProcStatCpuTicksSource::ProcStatCpuTicksSource(std::string procfsRoot)
    : m_path(std::move(procfsRoot) + "/stat")
{
}

std::optional<CpuLoadTicks> ProcStatCpuTicksSource::cpuLoadTicks()
{
    const std::optional<std::string> contents = readSmallFile(m_path);
    if (!contents) {
        return std::nullopt;
    }
    const std::string_view text(*contents);
    // Only the first line is split. Its fields point into `contents`, which therefore has to stay
    // alive to the end of the method.
    const std::vector<std::string_view> fields = splitFields(text.substr(0, text.find('\n')));
    if (fields.size() < 5 || fields[0] != "cpu") {
        return std::nullopt;
    }
    // user nice system idle iowait irq softirq steal guest guest_nice (and any later columns).
    std::array<std::uint64_t, 8> column{};
    // Columns past the eighth are not stored, since guest time is already part of user and nice,
    // but they must still be valid counts or the whole reading is absent.
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const std::optional<std::uint64_t> value = parseCount(fields[i]);
        if (!value) {
            return std::nullopt;
        }
        if (i - 1 < column.size()) {
            column[i - 1] = *value;
        }
    }
    // For "cpu 100 5 40 900 20 1 2 3" system is 40 + 1 + 2 + 3 = 46 and idle is 900 + 20 = 920.
    // Columns that were not printed are still 0 here.
    const std::optional<std::uint64_t> system = checkedSum({column[2], column[5], column[6], column[7]});
    const std::optional<std::uint64_t> idle = checkedSum({column[3], column[4]});
    if (!system || !idle) {
        return std::nullopt;
    }
    CpuLoadTicks ticks;
    ticks.user = column[0];
    ticks.nice = column[1];
    ticks.system = *system;
    ticks.idle = *idle;
    return ticks;
}

// MARK: Memory

ProcMeminfoVmStatsSource::ProcMeminfoVmStatsSource(std::string procfsRoot)
    : m_path(std::move(procfsRoot) + "/meminfo")
{
}

std::uint64_t ProcMeminfoVmStatsSource::physicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const std::optional<std::uint64_t> size = pageSize();
    // sysconf returns -1 for a value it cannot give, so that is caught before the cast to
    // unsigned. This method reports every failure as 0, unlike its neighbours, which return
    // nothing.
    if (pages <= 0 || !size) {
        return 0;
    }
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(pages), *size, &bytes)) {
        return 0;
    }
    return bytes;
}

std::optional<std::uint64_t> ProcMeminfoVmStatsSource::pageSize()
{
    const long size = ::sysconf(_SC_PAGESIZE);
    if (size <= 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size);
}

std::optional<VmPageCounts> ProcMeminfoVmStatsSource::pageCounts()
{
    const std::optional<std::uint64_t> size = pageSize();
    const std::optional<std::string> contents = readSmallFile(m_path);
    if (!size || !contents) {
        return std::nullopt;
    }
    const auto values = parseMeminfo(
        *contents, {"Active", "Inactive", "Unevictable", "SUnreclaim", "KernelStack", "PageTables", "Zswap"});
    // The two list sizes are required, because a missing one would otherwise look like a true
    // count of 0.
    if (!values || values->count("Active") == 0 || values->count("Inactive") == 0) {
        return std::nullopt;
    }
    const auto field = [&](const char* key) {
        const auto found = values->find(key);
        return found == values->end() ? 0 : found->second;
    };
    // Turns kB into whole pages, rounding down: with 4096-byte pages, 6 kB is 6144 bytes and gives
    // 1 page. An absent input stays absent, so an overflow in checkedSum carries through to the
    // check below.
    const auto pages = [&](std::optional<std::uint64_t> kilobytes) -> std::optional<std::uint64_t> {
        std::uint64_t bytes = 0;
        if (!kilobytes || __builtin_mul_overflow(*kilobytes, 1024u, &bytes)) {
            return std::nullopt;
        }
        return bytes / *size;
    };
    // The four fields are added in kB before the conversion, so rounding down costs less than one
    // page in total and not up to one per field.
    const std::optional<std::uint64_t> wired
        = pages(checkedSum({field("Unevictable"), field("SUnreclaim"), field("KernelStack"), field("PageTables")}));
    const std::optional<std::uint64_t> active = pages(field("Active"));
    const std::optional<std::uint64_t> inactive = pages(field("Inactive"));
    const std::optional<std::uint64_t> compressed = pages(field("Zswap"));
    if (!wired || !active || !inactive || !compressed) {
        return std::nullopt;
    }
    VmPageCounts counts;
    counts.wireCount = *wired;
    counts.activeCount = *active;
    counts.inactiveCount = *inactive;
    counts.compressorPageCount = *compressed;
    return counts;
}

// MARK: Volume

StatvfsVolumeCapacitySource::StatvfsVolumeCapacitySource(std::string path)
    : m_path(std::move(path))
{
}

std::optional<VolumeCapacity> StatvfsVolumeCapacitySource::startupVolumeCapacity()
{
    struct statvfs volume { };
    if (::statvfs(m_path.c_str(), &volume) != 0) {
        return std::nullopt;
    }
    // The block counts are in units of the fragment size; the block size stands in only when the
    // fragment size is reported as 0.
    const std::uint64_t blockSize = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    VolumeCapacity capacity;
    // Each figure is checked for itself, so one can be absent while the other is present.
    capacity.totalCapacity = checkedBytes(volume.f_blocks, blockSize);
    capacity.availableCapacityForImportantUsage = checkedBytes(volume.f_bavail, blockSize);
    return capacity;
}

// MARK: Memory pressure

PressureTriggerHistory::PressureTriggerHistory(std::chrono::milliseconds hold)
    : m_hold(hold)
{
}

// Keeps only the latest time for each level. The two times are independent, so a critical trigger
// does not erase an earlier warning. Normal is ignored, because it is reached only by time running
// out.
void PressureTriggerHistory::noteTrigger(SystemMemoryPressure level, Clock::time_point at)
{
    if (level == SystemMemoryPressure::critical) {
        m_lastCritical = at;
    } else if (level == SystemMemoryPressure::warning) {
        m_lastWarning = at;
    }
}

// Critical is tested first and so hides a warning that is also in force. With a hold of 10 s, a
// critical trigger at 0 s and a warning at 4 s give critical until 10 s, warning until 14 s and
// normal from then on.
SystemMemoryPressure PressureTriggerHistory::level(Clock::time_point now) const
{
    if (m_lastCritical && now - *m_lastCritical < m_hold) {
        return SystemMemoryPressure::critical;
    }
    if (m_lastWarning && now - *m_lastWarning < m_hold) {
        return SystemMemoryPressure::warning;
    }
    return SystemMemoryPressure::normal;
}

std::optional<std::chrono::milliseconds> PressureTriggerHistory::timeUntilChange(Clock::time_point now) const
{
    std::optional<Clock::duration> soonest;
    // Takes the nearer of the two expiry times. With a hold of 10 s, a critical trigger at 0 s and
    // a warning at 4 s, at 5 s there are 5 s and 9 s left, so the answer is 5 s. A time that has
    // already expired is left out, as it can change nothing more.
    for (const auto& last : {m_lastCritical, m_lastWarning}) {
        if (last && now - *last < m_hold) {
            const Clock::duration left = *last + m_hold - now;
            soonest = soonest ? std::min(*soonest, left) : left;
        }
    }
    if (!soonest) {
        return std::nullopt;
    }
    // Rounded up, so that the wait ends after the change and not just before it.
    return std::chrono::ceil<std::chrono::milliseconds>(*soonest);
}

PressureStallMemoryPressureSource::PressureStallMemoryPressureSource(
    std::string procfsRoot, std::chrono::milliseconds fallbackInterval, std::chrono::milliseconds hold)
    : m_root(std::move(procfsRoot))
    , m_fallbackInterval(fallbackInterval)
    , m_hold(hold)
{
}

PressureStallMemoryPressureSource::~PressureStallMemoryPressureSource()
{
    cancel();
}

void PressureStallMemoryPressureSource::start(Handler handler)
{
    // A second start while the thread is running is ignored and the first handler stays in use. An
    // empty handler starts nothing, since calling it would throw.
    if (m_thread.joinable() || !handler) {
        return;
    }
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        return; // no notifications at all: the level stays normal
    }
    const std::string pressurePath = m_root + "/pressure/memory";
    m_warningFd = openPressureTrigger(pressurePath, "some 200000 2000000");
    // The two triggers are used together or not at all. The second is tried only after the first
    // has succeeded, and if it fails the first is closed again, so the test of m_warningFd below
    // speaks for both.
    m_criticalFd = m_warningFd >= 0 ? openPressureTrigger(pressurePath, "full 200000 2000000") : -1;
    if (m_criticalFd < 0) {
        closeDescriptor(m_warningFd);
    }
    // The mode and the descriptors are set before the thread is created, so the thread sees them
    // and mode() is right once start() returns.
    m_mode = m_warningFd >= 0 ? Mode::pressureStall : Mode::availableMemory;
    m_thread = std::thread([this, handler = std::move(handler)] {
        ::prctl(PR_SET_NAME, threadName); // the kernel keeps the first 15 characters
        if (m_mode == Mode::pressureStall) {
            runPressureStall(handler);
        } else {
            runAvailableMemory(handler);
        }
    });
}

void PressureStallMemoryPressureSource::cancel()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        // Makes the eventfd readable, which ends a poll in either loop at once instead of after
        // its timeout. The loops never read the value back, so the signal also holds for a poll
        // that begins later.
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach(); // cancelled from its own handler: it ends when the handler returns
            return;
        }
        // Once the join returns, the loop no longer polls the descriptors and they can be closed
        // below.
        m_thread.join();
    }
    closeDescriptor(m_warningFd);
    closeDescriptor(m_criticalFd);
    closeDescriptor(m_wakeFd);
}

// Sleeps until a trigger fires, a held level runs out or cancel() is called. The handler runs on
// this thread, so a slow handler delays the next check.
void PressureStallMemoryPressureSource::runPressureStall(const Handler& handler)
{
    PressureTriggerHistory history(m_hold);
    SystemMemoryPressure reported = SystemMemoryPressure::normal;
    while (true) {
        const auto now = PressureTriggerHistory::Clock::now();
        const std::optional<std::chrono::milliseconds> wait = history.timeUntilChange(now);
        // The result fields start at 0, so after a poll interrupted by a signal they read as no
        // events and the loop simply goes round again.
        std::array<pollfd, 3> fds{{{m_wakeFd, POLLIN, 0}, {m_warningFd, POLLPRI, 0}, {m_criticalFd, POLLPRI, 0}}};
        // While the level is normal only a trigger or a cancel can matter, so -1 waits without
        // limit. Otherwise the wait ends when a held level is due to expire.
        const int timeout = wait ? static_cast<int>(std::min<std::int64_t>(wait->count(), INT_MAX)) : -1;
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        // Cancellation is looked at before the triggers, so the handler is not called for events
        // that arrive together with it.
        if ((fds[0].revents & POLLIN) != 0) {
            return; // cancelled
        }
        // Taken after the poll, because the time spent waiting may be just what lets a level
        // expire. The time from before it would still show the old level.
        const auto woke = PressureTriggerHistory::Clock::now();
        if ((fds[1].revents | fds[2].revents) & (POLLERR | POLLNVAL)) {
            break; // the triggers are gone: watch available memory instead
        }
        if ((fds[2].revents & POLLPRI) != 0) {
            history.noteTrigger(SystemMemoryPressure::critical, woke);
        }
        if ((fds[1].revents & POLLPRI) != 0) {
            history.noteTrigger(SystemMemoryPressure::warning, woke);
        }
        // This also runs after a plain timeout, which is how a level falls. New triggers that
        // leave the level the same only extend it and are not reported.
        const SystemMemoryPressure level = history.level(woke);
        if (level != reported) {
            reported = level;
            handler(eventFor(level));
        }
    }
    m_mode = Mode::availableMemory;
    runAvailableMemory(handler);
}

std::optional<SystemMemoryPressure> PressureStallMemoryPressureSource::levelFromAvailableMemory(
    const std::string& meminfoPath)
{
    const std::optional<std::string> contents = readSmallFile(meminfoPath);
    if (!contents) {
        return std::nullopt;
    }
    const auto values = parseMeminfo(*contents, {"MemTotal", "MemAvailable"});
    // A total of 0 is refused here, as it would make the division below meaningless.
    if (!values || values->count("MemTotal") == 0 || values->count("MemAvailable") == 0
        || values->at("MemTotal") == 0) {
        return std::nullopt;
    }
    const double ratio = static_cast<double>(values->at("MemAvailable")) / static_cast<double>(values->at("MemTotal"));
    // Both limits are exclusive: 400 of 8000 is exactly 5 % and gives warning, and 1200 of 8000 is
    // exactly 15 % and gives normal.
    if (ratio < 0.05) {
        return SystemMemoryPressure::critical;
    }
    if (ratio < 0.15) {
        return SystemMemoryPressure::warning;
    }
    return SystemMemoryPressure::normal;
}

void PressureStallMemoryPressureSource::runAvailableMemory(const Handler& handler)
{
    const std::string meminfoPath = m_root + "/meminfo";
    SystemMemoryPressure reported = SystemMemoryPressure::normal;
    while (true) {
        // The level is read before the first wait, so pressure that already exists is reported at
        // once and not one interval later.
        const std::optional<SystemMemoryPressure> level = levelFromAvailableMemory(meminfoPath);
        if (level && *level != reported) {
            reported = *level;
            handler(eventFor(*level));
        }
        // The wait between two readings is a poll on the wake descriptor and not a sleep, so
        // cancel() does not have to sit out the interval.
        pollfd wake{m_wakeFd, POLLIN, 0};
        const int timeout = static_cast<int>(std::min<std::int64_t>(m_fallbackInterval.count(), INT_MAX));
        const int ready = ::poll(&wake, 1, timeout);
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if ((wake.revents & POLLIN) != 0) {
            return; // cancelled
        }
    }
}

// MARK: This machine

SystemMetricsSources systemMetricsSources()
{
    // The root is looked up once and shared, so the CPU, memory and pressure sources read the same
    // tree. The volume source does not follow it and measures the real "/". The pressure source is
    // only created here; it watches nothing until its start() is called.
    const std::string root = LinuxMetrics::procfsRoot();
    SystemMetricsSources sources;
    sources.cpu = std::make_shared<ProcStatCpuTicksSource>(root);
    sources.memory = std::make_shared<ProcMeminfoVmStatsSource>(root);
    sources.volume = std::make_shared<StatvfsVolumeCapacitySource>("/");
    sources.memoryPressure = std::make_shared<PressureStallMemoryPressureSource>(root);
    return sources;
}

} // namespace quillfen
