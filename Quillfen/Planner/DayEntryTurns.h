#pragma once

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace quillfen {

// The system calendar's writes of each day entry, one at a time: a later write of a day waits until the
// earlier ones have ended, in the order they asked, so that it acts on what they made (an event they
// created, an identifier they stored). Days do not wait for one another. Main thread only.
class DayEntryTurns {
    struct State;

public:
    // A day's turn, held while its write runs; the next write waiting for the day starts when it goes.
    class Turn {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();

    private:
        friend class DayEntryTurns;
        Turn(std::shared_ptr<State> state, std::string dayKey);
        void release();
        std::shared_ptr<State> m_state;
        std::string m_dayKey;
    };

    DayEntryTurns();
    ~DayEntryTurns();
    DayEntryTurns(const DayEntryTurns&) = delete;
    DayEntryTurns& operator=(const DayEntryTurns&) = delete;

    // Completes once the day's earlier turns have ended (at once when there are none). A write that waits
    // outlives the turns' owner safely: it is still let through in its order, and looks for its owner then.
    QCoro::Task<Turn> take(std::string dayKey);
    // Whether a write of the day holds its turn or waits for one.
    bool isBusy(const std::string& dayKey) const;

private:
    std::shared_ptr<State> m_state;
};

} // namespace quillfen
