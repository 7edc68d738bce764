/*
 * Keeps pictures in a list ordered by use, with a hash map of iterators into it for finding and
 * unlinking an entry without a scan. Every method that touches this state takes the one mutex;
 * `evict` relies on the lock `setObject` already holds.
 */
#include "Quillfen/WeatherMaps/WeatherMapsImageCache.h"

namespace quillfen {

WeatherMapsImageCache::WeatherMapsImageCache(std::size_t countLimit, std::size_t totalCostLimit)
    : m_countLimit(countLimit)
    , m_costLimit(totalCostLimit)
{
}

std::optional<QImage> WeatherMapsImageCache::object(const std::string& key)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_index.find(key);
    if (found == m_index.end()) {
        return std::nullopt;
    }
    // Splicing relinks the node without copying the picture, and the iterator in the index stays
    // valid.
    m_entries.splice(m_entries.begin(), m_entries, found->second);
    return found->second->image;
}

void WeatherMapsImageCache::setObject(const std::string& key, const QImage& image, std::size_t cost)
{
    const std::lock_guard lock(m_mutex);
    // The old entry goes first, so a replacement too costly to keep still removes what the key
    // held.
    if (const auto found = m_index.find(key); found != m_index.end()) {
        m_totalCost -= found->second->cost;
        m_entries.erase(found->second);
        m_index.erase(found);
    }
    if (cost > m_costLimit || m_countLimit == 0) {
        return;
    }
    m_entries.push_front(Entry{key, image, cost});
    m_index[key] = m_entries.begin();
    m_totalCost += cost;
    evict();
}

void WeatherMapsImageCache::removeAll()
{
    const std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_index.clear();
    m_totalCost = 0;
}

std::size_t WeatherMapsImageCache::count() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::size_t WeatherMapsImageCache::totalCost() const
{
    const std::lock_guard lock(m_mutex);
    return m_totalCost;
}

void WeatherMapsImageCache::evict()
{
    while (!m_entries.empty() && (m_entries.size() > m_countLimit || m_totalCost > m_costLimit)) {
        m_totalCost -= m_entries.back().cost;
        // The key lives in the node, so this must precede `pop_back`.
        m_index.erase(m_entries.back().key);
        m_entries.pop_back();
    }
}

} // namespace quillfen
