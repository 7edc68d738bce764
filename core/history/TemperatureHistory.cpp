#include "core/history/TemperatureHistory.h"

#include <algorithm>
#include <limits>

namespace quillfen {

bool operator==(const TemperatureHistory& a, const TemperatureHistory& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    // The same places in the same blocks: the samples there never change.
    if (a.m_blocks == b.m_blocks && a.m_begin == b.m_begin) {
        return true;
    }
    // Newest first: two views of one history taken around an append differ at the end.
    return std::equal(std::make_reverse_iterator(a.end()), std::make_reverse_iterator(a.begin()),
        std::make_reverse_iterator(b.end()));
}

bool operator==(const TemperatureHistory& a, const std::vector<TemperatureSample>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

TemperatureSample& TemperatureHistoryBuilder::slot(std::size_t place) const
{
    return (*m_blocks)[place / TemperatureHistory::blockSize]->samples[place % TemperatureHistory::blockSize];
}

const TemperatureSample& TemperatureHistoryBuilder::operator[](std::size_t index) const
{
    return slot(m_begin + index);
}

void TemperatureHistoryBuilder::clear()
{
    m_blocks.reset();
    m_oldestInBlock.clear();
    m_begin = 0;
    m_end = 0;
}

void TemperatureHistoryBuilder::addBlock()
{
    // A new list: the views handed out keep reading the old one.
    auto blocks = std::make_shared<TemperatureHistory::Blocks>();
    blocks->reserve((m_blocks ? m_blocks->size() : 0) + 1);
    if (m_blocks) {
        *blocks = *m_blocks;
    }
    blocks->push_back(std::make_shared<TemperatureHistory::Block>());
    m_blocks = std::move(blocks);
    m_oldestInBlock.push_back(Date::fromReference(std::numeric_limits<double>::infinity()));
}

void TemperatureHistoryBuilder::append(const TemperatureSample& sample)
{
    if (!m_blocks || m_end == m_blocks->size() * TemperatureHistory::blockSize) {
        addBlock();
    }
    // Behind the end of every view handed out: nobody reads this slot yet.
    slot(m_end) = sample;
    Date& oldest = m_oldestInBlock[m_end / TemperatureHistory::blockSize];
    oldest = std::min(oldest, sample.recordedAt);
    ++m_end;
}

void TemperatureHistoryBuilder::removeOlderThan(Date cutoff)
{
    // The common case: the oldest samples come first and leave from the front.
    while (m_begin < m_end && slot(m_begin).recordedAt < cutoff) {
        ++m_begin;
    }
    if (m_begin == m_end) {
        clear();
        return;
    }
    constexpr std::size_t blockSize = TemperatureHistory::blockSize;
    if (m_begin >= blockSize) {
        const std::size_t gone = m_begin / blockSize;
        auto blocks = std::make_shared<TemperatureHistory::Blocks>(
            m_blocks->begin() + static_cast<std::ptrdiff_t>(gone), m_blocks->end());
        m_blocks = std::move(blocks);
        m_oldestInBlock.erase(m_oldestInBlock.begin(), m_oldestInBlock.begin() + static_cast<std::ptrdiff_t>(gone));
        m_begin -= gone * blockSize;
        m_end -= gone * blockSize;
    }
    // Anything older further on? The first block's figure may still count samples already gone.
    if (m_oldestInBlock[0] < cutoff) {
        const std::size_t stop = std::min(m_end, blockSize);
        Date oldest = Date::fromReference(std::numeric_limits<double>::infinity());
        for (std::size_t place = m_begin; place < stop; ++place) {
            oldest = std::min(oldest, slot(place).recordedAt);
        }
        m_oldestInBlock[0] = oldest;
    }
    const bool olderInside
        = std::any_of(m_oldestInBlock.begin(), m_oldestInBlock.end(), [&](Date oldest) { return oldest < cutoff; });
    if (olderInside) {
        rebuildWithout(cutoff);
    }
}

void TemperatureHistoryBuilder::rebuildWithout(Date cutoff)
{
    TemperatureHistoryBuilder kept;
    for (std::size_t place = m_begin; place < m_end; ++place) {
        const TemperatureSample& sample = slot(place);
        if (!(sample.recordedAt < cutoff)) {
            kept.append(sample);
        }
    }
    *this = std::move(kept);
}

TemperatureHistory TemperatureHistoryBuilder::history() const
{
    if (empty()) {
        return {};
    }
    return TemperatureHistory(m_blocks, m_begin, size());
}

} // namespace quillfen
