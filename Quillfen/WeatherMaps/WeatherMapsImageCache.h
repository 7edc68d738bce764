#pragma once

#include <QImage>

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quillfen {

// A memory cache of pictures keyed by text, with a count limit and a total cost limit: adding an entry
// evicts the least recently used ones until both hold again. An entry costlier than the whole limit is
// not kept. Safe to use from any thread.
class WeatherMapsImageCache {
public:
    WeatherMapsImageCache(std::size_t countLimit, std::size_t totalCostLimit);

    std::optional<QImage> object(const std::string& key);
    void setObject(const std::string& key, const QImage& image, std::size_t cost);
    void removeAll();

    std::size_t count() const;
    std::size_t totalCost() const;

private:
    struct Entry {
        std::string key;
        QImage image;
        std::size_t cost;
    };
    void evict();

    const std::size_t m_countLimit;
    const std::size_t m_costLimit;
    mutable std::mutex m_mutex;
    std::list<Entry> m_entries; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
    std::size_t m_totalCost = 0;
};

} // namespace quillfen
