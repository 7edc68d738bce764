#pragma once

#include "core/history/TemperatureHistoryError.h"
#include "core/sensors/TemperatureSample.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace quillfen {

// The samples of the temperature history at one moment: an immutable, shared view that costs nothing
// to copy and that any thread may read. The samples live in fixed blocks shared with the holder that
// appends (TemperatureHistoryBuilder): a later append writes only behind the end of every view handed
// out, so a view never changes, and the blocks it uses stay alive as long as it does.
class TemperatureHistory {
public:
    static constexpr std::size_t blockSize = 512;
    struct Block {
        std::array<TemperatureSample, blockSize> samples;
    };
    using Blocks = std::vector<std::shared_ptr<Block>>;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = TemperatureSample;
        using difference_type = std::ptrdiff_t;
        using pointer = const TemperatureSample*;
        using reference = const TemperatureSample&;

        const_iterator() = default;
        reference operator*() const { return (*m_history)[m_index]; }
        pointer operator->() const { return &(*m_history)[m_index]; }
        reference operator[](difference_type offset) const { return (*m_history)[m_index + offset]; }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            auto old = *this;
            ++m_index;
            return old;
        }
        const_iterator& operator--()
        {
            --m_index;
            return *this;
        }
        const_iterator operator--(int)
        {
            auto old = *this;
            --m_index;
            return old;
        }
        const_iterator& operator+=(difference_type offset)
        {
            m_index += offset;
            return *this;
        }
        const_iterator& operator-=(difference_type offset)
        {
            m_index -= offset;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type offset) { return it += offset; }
        friend const_iterator operator+(difference_type offset, const_iterator it) { return it += offset; }
        friend const_iterator operator-(const_iterator it, difference_type offset) { return it -= offset; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return a.m_index - b.m_index;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_index == b.m_index; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.m_index <=> b.m_index; }

    private:
        friend class TemperatureHistory;
        const_iterator(const TemperatureHistory* history, difference_type index)
            : m_history(history)
            , m_index(index)
        {
        }
        const TemperatureHistory* m_history = nullptr;
        difference_type m_index = 0;
    };
    using value_type = TemperatureSample;
    using size_type = std::size_t;

    // Empty.
    TemperatureHistory() = default;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const TemperatureSample& operator[](std::size_t index) const
    {
        const std::size_t at = m_begin + index;
        return (*m_blocks)[at / blockSize]->samples[at % blockSize];
    }
    const TemperatureSample& front() const { return (*this)[0]; }
    const TemperatureSample& back() const { return (*this)[m_size - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, static_cast<std::ptrdiff_t>(m_size)}; }

    std::vector<TemperatureSample> toVector() const { return {begin(), end()}; }

    // What the operation that gave this history found damaged and set aside on its way (the history
    // then holds every sample that could still be read). The user is told once: the views of later
    // operations carry nothing.
    const std::optional<TemperatureHistoryError>& notice() const { return m_notice; }
    void setNotice(std::optional<TemperatureHistoryError> notice) { m_notice = std::move(notice); }

    // The same samples in the same order (the notices are not compared). Two views of one history
    // compare in constant time: the same view at once, and views taken before and after an append by
    // their sizes or their newest samples.
    friend bool operator==(const TemperatureHistory& a, const TemperatureHistory& b);
    friend bool operator==(const TemperatureHistory& a, const std::vector<TemperatureSample>& b);

private:
    friend class TemperatureHistoryBuilder;
    TemperatureHistory(std::shared_ptr<const Blocks> blocks, std::size_t begin, std::size_t size)
        : m_blocks(std::move(blocks))
        , m_begin(begin)
        , m_size(size)
    {
    }

    std::shared_ptr<const Blocks> m_blocks;
    std::size_t m_begin = 0; // the first sample's place in the blocks
    std::size_t m_size = 0;
    std::optional<TemperatureHistoryError> m_notice;
};

// The one writer of a history: appends at the end and lets the samples older than a cutoff go, and
// hands out views at no cost. Neither adding a sample nor a cutoff that only trims the oldest samples
// copies the history; a cutoff that removes samples from the middle (after the clock went back)
// rebuilds it once. Not thread-safe: one thread writes; the views it hands out are for any thread.
class TemperatureHistoryBuilder {
public:
    std::size_t size() const { return m_end - m_begin; }
    bool empty() const { return m_end == m_begin; }
    const TemperatureSample& operator[](std::size_t index) const;

    void clear();
    void append(const TemperatureSample& sample);
    // Removes every sample recorded before `cutoff`, keeping the order of the others.
    void removeOlderThan(Date cutoff);
    TemperatureHistory history() const;

private:
    TemperatureSample& slot(std::size_t place) const;
    void addBlock();
    void rebuildWithout(Date cutoff);

    std::shared_ptr<TemperatureHistory::Blocks> m_blocks; // replaced, never changed, when blocks come or go
    std::vector<Date> m_oldestInBlock; // per block: no sample in it is older (the first block: of those kept)
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

} // namespace quillfen
