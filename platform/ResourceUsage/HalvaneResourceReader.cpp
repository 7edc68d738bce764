/*
 * Measures the program's own processor share, memory and disk use from procfs and from a walk over
 * its folders. A sample reads the process counters first, then the storage. The processor share
 * needs two samples, because it is the difference to a stored baseline, while the storage total is
 * cached between scans. The parsers turn malformed text into an absent value instead of a wrong
 * number, and that absence travels up to the sample's fields. The baseline and the cache are
 * changed without a lock, so samples must not overlap.
 */
#include "platform/ResourceUsage/HalvaneResourceReader.h"

#include "core/sensors/KernelFileTree.h"
#include "platform/Process/WatchdogLocator.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

namespace {

constexpr const char* folderName = "com.quillfen.Halvane";

double monotonicUptime()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Accepts only text that is a number from end to end: "12" gives 12, while "12kB", "-1", an empty
// text and a value beyond 64 bits give nothing.
std::optional<std::uint64_t> parseUnsigned(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// An XDG base folder: the variable when it holds an absolute path, else `$HOME/<fallback>`.
std::optional<std::string> xdgFolder(const char* variable, const char* fallback)
{
    // A relative value is treated like an unset one, so the result never depends on the working
    // directory.
    if (const char* value = std::getenv(variable); value && value[0] == '/') {
        return std::string(value);
    }
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return std::string(home) + "/" + fallback;
    }
    return std::nullopt;
}

// Adds up the regular files below one root without following symbolic links. False when a folder
// cannot be read, an entry cannot be examined, the deadline passes or the scan is cancelled.
class StorageScan {
public:
    // Keeps only a reference to the clock, so the function passed in must outlive the scan.
    StorageScan(const std::function<double()>& uptime, double deadline, std::stop_token stop)
        : m_uptime(uptime)
        , m_deadline(deadline)
        , m_stop(std::move(stop))
    {
    }

    bool addRoot(const std::string& root)
    {
        // Examined with lstat, so a root that is itself a symbolic link is neither a file nor a
        // folder here and adds nothing, yet counts as success.
        struct stat info { };
        if (::lstat(root.c_str(), &info) != 0) {
            return errno == ENOENT; // a root that does not exist contributes nothing
        }
        if (S_ISREG(info.st_mode)) {
            m_total += static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
            return true;
        }
        if (!S_ISDIR(info.st_mode)) {
            return true;
        }
        // O_NOFOLLOW covers the time between the check above and this call: if the folder has been
        // replaced by a link meanwhile, the open fails and so does the scan.
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        return fd >= 0 && addFolder(fd);
    }

    std::uint64_t total() const { return m_total; }

private:
    bool timeIsUp() const { return m_stop.stop_requested() || m_uptime() >= m_deadline; }

    // Takes ownership of `fd`.
    bool addFolder(int fd)
    {
        DIR* folder = ::fdopendir(fd);
        // The descriptor passes to the stream only on success, after which closedir closes it; on
        // failure it has to be closed here.
        if (!folder) {
            ::close(fd);
            return false;
        }
        bool ok = true;
        while (ok) {
            // readdir returns null both at the end of the folder and on an error. Only errno tells
            // them apart, so it is cleared before each call.
            errno = 0;
            const dirent* entry = ::readdir(folder);
            if (!entry) {
                ok = errno == 0;
                break;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            // Checked for each entry, so even one huge folder cannot run far past the deadline.
            if (timeIsUp()) {
                ok = false;
                break;
            }
            struct stat info { };
            // An entry deleted after it was listed also ends up here and fails the scan, so a
            // partial sum is never reported as the total.
            if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                ok = false;
                break;
            }
            if (S_ISREG(info.st_mode)) {
                m_total += static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
            } else if (S_ISDIR(info.st_mode)) {
                // Opened relative to the folder already held, not by a path from the root. Each
                // level of nesting keeps one descriptor open until its subtree is done.
                const int child
                    = ::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                ok = child >= 0 && addFolder(child);
            }
        }
        ::closedir(folder);
        return ok;
    }

    const std::function<double()>& m_uptime;
    const double m_deadline;
    const std::stop_token m_stop;
    std::uint64_t m_total = 0;
};

} // namespace

HalvaneResourceReader::HalvaneResourceReader()
    : HalvaneResourceReader(Sources{{}, {}, {}, defaultStorageRoots(currentExecutablePath())})
{
}

HalvaneResourceReader::HalvaneResourceReader(Sources sources)
    : m_sources(std::move(sources))
{
    // Calling an empty std::function throws, so the gaps are filled once here and the other
    // methods can call the sources unchecked.
    if (!m_sources.uptime) {
        m_sources.uptime = monotonicUptime;
    }
    if (!m_sources.processUsage) {
        m_sources.processUsage = readProcessUsage;
    }
    if (!m_sources.activeProcessorCount) {
        m_sources.activeProcessorCount = [] { return ::sysconf(_SC_NPROCESSORS_ONLN); };
    }
}

HalvaneResourceUsage HalvaneResourceReader::sample(bool cpu, bool memory, bool storage, std::stop_token stop)
{
    HalvaneResourceUsage usage;
    const double now = m_sources.uptime();

    if (cpu || memory) {
        const auto process = m_sources.processUsage();
        // When the reading fails while the processor share is wanted, the baseline stays, and the
        // next good sample averages over the longer span.
        if (!process) {
            if (!cpu) {
                m_previousCPU.reset();
            }
        } else {
            if (memory) {
                usage.memoryBytes = process->footprintBytes;
            }
            if (cpu) {
                const std::uint64_t total = process->cpuNanoseconds;
                // The first sample has no baseline and so yields no share. The other two
                // conditions prevent a division by zero and the wrap-around of the unsigned
                // subtraction.
                if (m_previousCPU && m_previousCPU->time < now && total >= m_previousCPU->nanos) {
                    // sysconf returns -1 on failure, hence the lower bound of one processor.
                    const double processors = static_cast<double>(std::max(m_sources.activeProcessorCount(), 1L));
                    const double seconds = static_cast<double>(total - m_previousCPU->nanos) / 1e9;
                    // Example: 2 s of processor time at uptime 10 and 5 s at uptime 12, with 4
                    // processors, give 3 / 2 / 4 = 0.375.
                    usage.cpu = std::min(seconds / (now - m_previousCPU->time) / processors, 1.0);
                }
                m_previousCPU = CpuBaseline{now, total};
            } else {
                // Dropped while nobody asks for the share, so that a later request does not
                // average over the unobserved period.
                m_previousCPU.reset();
            }
        }
    } else {
        m_previousCPU.reset();
    }

    if (storage) {
        // The stored date starts at minus infinity, which makes the first request scan at once.
        if (now - m_storageDate >= storageScanInterval) {
            m_storage = measureStorage(std::move(stop));
            // Set whatever the scan gave, so an absent result is also kept for the full interval.
            m_storageDate = now;
        }
        usage.storageBytes = m_storage;
    }
    return usage;
}

std::optional<std::uint64_t> HalvaneResourceReader::measureStorage(std::stop_token stop)
{
    // Counted from the start of the scan and shared by all roots: a scan begun at uptime 1000 must
    // end by 1005.
    const double deadline = m_sources.uptime() + storageScanDeadline;
    StorageScan scan(m_sources.uptime, deadline, std::move(stop));
    // Sizes are simply added, so a root lying inside another one would be counted twice.
    for (const auto& root : m_sources.storageRoots) {
        if (!scan.addRoot(root)) {
            return std::nullopt;
        }
    }
    return scan.total();
}

std::vector<std::string> HalvaneResourceReader::defaultStorageRoots(const std::string& executablePath)
{
    std::vector<std::string> roots;
    // With no folder in the path, or an executable directly under "/", the three installation
    // roots are left out and only the data and cache folders remain.
    if (const auto slash = executablePath.rfind('/'); slash != std::string::npos && slash > 0) {
        const std::string bin = executablePath.substr(0, slash);
        roots.push_back(executablePath);
        roots.push_back(bin + "/../libexec/quillfen");
        roots.push_back(bin + "/../share/quillfen");
    }
    if (const auto data = xdgFolder("XDG_DATA_HOME", ".local/share")) {
        roots.push_back(*data + "/" + folderName);
    }
    if (const auto cache = xdgFolder("XDG_CACHE_HOME", ".cache")) {
        roots.push_back(*cache + "/" + folderName);
    }
    return roots;
}

std::optional<std::uint64_t> HalvaneResourceReader::parseCpuNanoseconds(const std::string& stat, long ticksPerSecond)
{
    // "pid (comm) state ppid ..."; the command may hold spaces and parentheses, so fields are
    // counted from the last ")". utime and stime are fields 14 and 15.
    const auto close = stat.rfind(')');
    // A tick rate of zero or less, such as sysconf's -1 on failure, would break the division
    // below.
    if (close == std::string::npos || ticksPerSecond <= 0) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    std::optional<std::uint64_t> utime;
    std::optional<std::uint64_t> stime;
    // The first field after the parenthesis is the state, number 3, so counting starts there. A
    // line that ends early leaves a time unset.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) {
            utime = parseUnsigned(field);
        } else if (number == 15) {
            stime = parseUnsigned(field);
        }
    }
    if (!utime || !stime) {
        return std::nullopt;
    }
    const std::uint64_t ticks = *utime + *stime;
    // At 100 ticks per second a tick is 10,000,000 ns, so utime 250 and stime 50 give
    // 3,000,000,000 ns.
    const auto perTick = static_cast<std::uint64_t>(1'000'000'000 / ticksPerSecond);
    return ticks * perTick;
}

std::optional<std::uint64_t> HalvaneResourceReader::parseFootprintBytes(const std::string& status)
{
    std::optional<std::uint64_t> rssAnon;
    std::optional<std::uint64_t> vmRss;
    std::uint64_t vmSwap = 0;
    std::istringstream lines(status);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, colon);
        // Other lines are skipped before their value is parsed, so their format cannot make the
        // reading fail.
        if (key != "RssAnon" && key != "VmRSS" && key != "VmSwap") {
            continue;
        }
        std::istringstream value(line.substr(colon + 1));
        std::string number;
        std::string unit;
        value >> number >> unit;
        const auto kilobytes = parseUnsigned(number);
        if (!kilobytes || unit != "kB") {
            return std::nullopt;
        }
        const std::uint64_t bytes = *kilobytes * 1024;
        if (key == "RssAnon") {
            rssAnon = bytes;
        } else if (key == "VmRSS") {
            vmRss = bytes;
        } else {
            vmSwap = bytes;
        }
    }
    // With RssAnon 1000 kB and VmSwap 24 kB the result is 1024 * 1024 = 1,048,576 bytes. A missing
    // VmSwap line counts as 0.
    if (rssAnon) {
        return *rssAnon + vmSwap;
    }
    if (vmRss) {
        return *vmRss + vmSwap;
    }
    return std::nullopt;
}

std::optional<HalvaneResourceReader::ProcessUsage> HalvaneResourceReader::readProcessUsage()
{
    const std::string root = kernelfiles::procfsRoot();
    const auto stat = kernelfiles::readSmallFile(root + "/self/stat");
    const auto status = kernelfiles::readSmallFile(root + "/self/status");
    // The figures come as a pair: if either file cannot be read or parsed, neither processor time
    // nor memory is reported.
    if (!stat || !status) {
        return std::nullopt;
    }
    const auto cpu = parseCpuNanoseconds(*stat, ::sysconf(_SC_CLK_TCK));
    const auto footprint = parseFootprintBytes(*status);
    if (!cpu || !footprint) {
        return std::nullopt;
    }
    return ProcessUsage{*cpu, *footprint};
}

} // namespace quillfen
