#pragma once

#include "Quillfen/Weather/JMAForecastArea.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;
class QThreadPool;

namespace quillfen {

// The forecast-area list as every reader of the program shares it: the file is decoded once for each
// change of it (its path, device, inode, size and modification time), on a worker thread, and the
// readers that ask while a reading runs join it. A reader gets the decoded list (never copied) or the
// reading's error. Main thread only.
class JMAForecastAreaStore {
public:
    using Areas = std::shared_ptr<const std::vector<JMAForecastArea>>;

    // The list at the path `path` gives at each request (by default the user's own list, else the one
    // the program ships).
    explicit JMAForecastAreaStore(std::function<std::string()> path = &JMAForecastArea::resourcePath);
    ~JMAForecastAreaStore();
    JMAForecastAreaStore(const JMAForecastAreaStore&) = delete;
    JMAForecastAreaStore& operator=(const JMAForecastAreaStore&) = delete;

    // The store of the whole program.
    static std::shared_ptr<JMAForecastAreaStore> shared();
    // A store of the list at `path` alone.
    static std::shared_ptr<JMAForecastAreaStore> ofFile(std::string path);

    // The list of the file as it is now, decoded on a worker thread unless the last reading is of it.
    QCoro::Task<WeatherResult<Areas>> areas();
    // The same for a caller that cannot wait asynchronously, without waiting: the list of the file as it
    // is now when its reading has ended, else nothing (and the reading runs on its worker; `whenReady`
    // says when it ends).
    std::optional<WeatherResult<Areas>> areasIfReady();
    // Calls `ready` on the main thread once the reading of the file as it is now has ended (soon after
    // this call when it has already), unless `context` is gone by then.
    void whenReady(QObject* context, std::function<void()> ready);
    // Starts a reading on a worker thread when the last one is not of the file as it is now.
    void prepare();

    // How many times a file was decoded.
    int readings() const { return m_readingCount; }

private:
    struct Stamp;
    struct Reading;
    struct State;
    std::shared_ptr<Reading> readingFor(const Stamp& stamp);

    std::function<std::string()> m_path;
    std::shared_ptr<State> m_state;
    // The store's own worker, so that a reading never waits behind other work of the global pool.
    std::unique_ptr<QThreadPool> m_worker;
    int m_readingCount = 0;
};

} // namespace quillfen
