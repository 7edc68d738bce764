/*
 * Keeps the latest decoding of the area file and hands it out until the file's stamp changes. A
 * request asks for the path again, stats it and goes through `readingFor`, which returns the kept
 * reading when the stamps match and otherwise starts a new one on the store's own thread. The four
 * request methods then differ in what they do with that reading: await it, look at it, be called
 * after it, or leave it running. The kept reading and the count have no lock, so requests must
 * come from one thread.
 */
#include "Quillfen/Weather/JMAForecastAreaStore.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <sys/stat.h>

#include <cerrno>

namespace quillfen {

// What identifies one version of the file: a change of any of these is a change of the list.
struct JMAForecastAreaStore::Stamp {
    std::string path;
    int error = 0;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    // The error number and the path count too: a file that stays missing gives equal stamps, so
    // its failure is decoded once and then repeated from the kept reading until the file appears.
    bool operator==(const Stamp&) const = default;

    static Stamp of(std::string path)
    {
        Stamp stamp;
        struct stat status { };
        if (::stat(path.c_str(), &status) != 0) {
            stamp.error = errno;
        } else {
            stamp.device = status.st_dev;
            stamp.inode = status.st_ino;
            stamp.size = status.st_size;
            stamp.modifiedSeconds = status.st_mtim.tv_sec;
            stamp.modifiedNanoseconds = status.st_mtim.tv_nsec;
        }
        stamp.path = std::move(path);
        return stamp;
    }
};

// One reading of one version of the file, running or done.
struct JMAForecastAreaStore::Reading {
    Stamp stamp;
    QFuture<WeatherResult<Areas>> future;
};

struct JMAForecastAreaStore::State {
    std::shared_ptr<Reading> latest; // the reading of the version last seen
};

namespace {

WeatherResult<JMAForecastAreaStore::Areas> decodeFile(const std::string& path)
{
    auto loaded = JMAForecastArea::loadAreas(path);
    if (!loaded) {
        return Failure(loaded.error());
    }
    return std::make_shared<const std::vector<JMAForecastArea>>(std::move(loaded).value());
}

} // namespace

JMAForecastAreaStore::JMAForecastAreaStore(std::function<std::string()> path)
    : m_path(std::move(path))
    , m_state(std::make_shared<State>())
    , m_worker(std::make_unique<QThreadPool>())
{
    m_worker->setMaxThreadCount(1);
    m_worker->setExpiryTimeout(10'000);
}

// A reading still running is waited for by the worker's end.
JMAForecastAreaStore::~JMAForecastAreaStore() = default;

std::shared_ptr<JMAForecastAreaStore> JMAForecastAreaStore::shared()
{
    // The heap pointer is never deleted, so this store is not torn down, and its worker not waited
    // for, during static destruction at exit.
    static auto* store = new std::shared_ptr<JMAForecastAreaStore>(std::make_shared<JMAForecastAreaStore>());
    return *store;
}

std::shared_ptr<JMAForecastAreaStore> JMAForecastAreaStore::ofFile(std::string path)
{
    return std::make_shared<JMAForecastAreaStore>([path = std::move(path)] { return path; });
}

// Only one reading is remembered: a file that goes from version A to B and back to A is decoded
// three times. Callers that hold the replaced reading keep it alive.
std::shared_ptr<JMAForecastAreaStore::Reading> JMAForecastAreaStore::readingFor(const Stamp& stamp)
{
    if (m_state->latest && m_state->latest->stamp == stamp) {
        return m_state->latest;
    }
    auto reading = std::make_shared<Reading>();
    reading->stamp = stamp;
    // The stamp was taken before this job opens the file, so a write in between leaves an outdated
    // stamp and the next request decodes again.
    reading->future = QtConcurrent::run(m_worker.get(), [path = stamp.path] { return decodeFile(path); });
    ++m_readingCount;
    m_state->latest = reading;
    return reading;
}

QCoro::Task<WeatherResult<JMAForecastAreaStore::Areas>> JMAForecastAreaStore::areas()
{
    const auto reading = readingFor(Stamp::of(m_path()));
    if (!reading->future.isFinished()) {
        // The reading holds what it decodes, whatever happens to the store meanwhile.
        QFuture<WeatherResult<Areas>> future = reading->future;
        co_await future;
    }
    co_return reading->future.result();
}

std::optional<WeatherResult<JMAForecastAreaStore::Areas>> JMAForecastAreaStore::areasIfReady()
{
    const auto reading = readingFor(Stamp::of(m_path()));
    if (!reading->future.isFinished()) {
        return std::nullopt;
    }
    return reading->future.result();
}

void JMAForecastAreaStore::whenReady(QObject* context, std::function<void()> ready)
{
    const auto reading = readingFor(Stamp::of(m_path()));
    // The watcher goes with `context`, and with it the call.
    auto* watcher = new QFutureWatcher<WeatherResult<Areas>>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, ready = std::move(ready)] {
        watcher->deleteLater();
        ready();
    });
    // Set after the connection is made, so that the end of a reading that has already finished is
    // not missed.
    watcher->setFuture(reading->future);
}

void JMAForecastAreaStore::prepare()
{
    readingFor(Stamp::of(m_path()));
}

} // namespace quillfen
