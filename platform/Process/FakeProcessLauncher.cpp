/*
 * Imitates process launching in memory: a launch or termination becomes a log line and a change to
 * a list of child records. The launcher and the handles it returns share one state, which the
 * handles hold weakly and index by child number. Records are never removed, so a child's number
 * stays its position plus one.
 */
#include "platform/Process/FakeProcessLauncher.h"

namespace quillfen {

class FakeProcessLauncher::FakeChild final : public ChildProcess {
public:
    FakeChild(FakeProcessLauncher* launcher, std::weak_ptr<State> state, int number)
        : m_launcher(launcher)
        , m_state(std::move(state))
        , m_number(number)
    {
    }

    pid_t pid() const override { return firstPid + m_number - 1; }

    void terminate() override
    {
        // An expired state means the launcher is gone, so the lock must succeed before the raw
        // launcher pointer is followed.
        const auto state = m_state.lock();
        if (!state) {
            return;
        }
        // Logged before the flag changes, so `onCall` still sees the child as it was; terminating
        // a stopped child is logged again.
        m_launcher->record("terminate " + std::to_string(m_number));
        state->children[static_cast<std::size_t>(m_number - 1)].running = false;
    }

    bool isRunning() override
    {
        const auto state = m_state.lock();
        return state && state->children[static_cast<std::size_t>(m_number - 1)].running;
    }

private:
    FakeProcessLauncher* m_launcher;
    std::weak_ptr<State> m_state;
    int m_number;
};

FakeProcessLauncher::FakeProcessLauncher()
    : m_state(std::make_shared<State>())
{
}

void FakeProcessLauncher::record(const std::string& line)
{
    m_state->calls.push_back(line);
    if (onCall) {
        onCall(line);
    }
}

Result<std::unique_ptr<ChildProcess>, ProcessError> FakeProcessLauncher::launch(
    const std::string& executable, const std::vector<std::string>& arguments)
{
    std::string line = "launch " + executable;
    for (const auto& argument : arguments) {
        line += " " + argument;
    }
    // Recorded before the scripted answer is taken, so a failed launch is logged too but uses up
    // no number: after one failure and one success the log has two launches, and the child is
    // number 1 with pid 40001.
    record(line);
    if (!m_state->launchAnswers.empty()) {
        auto answer = m_state->launchAnswers.front();
        m_state->launchAnswers.pop_front();
        if (answer) {
            return Failure(*answer);
        }
    }
    m_state->children.push_back(Child{executable, arguments, true});
    const int number = static_cast<int>(m_state->children.size());
    return std::unique_ptr<ChildProcess>(std::make_unique<FakeChild>(this, m_state, number));
}

void FakeProcessLauncher::failNextLaunch(ProcessError error)
{
    m_state->launchAnswers.push_back(error);
}

void FakeProcessLauncher::exitChild(int number)
{
    // Unknown numbers are ignored, and an exit adds no log line, unlike a termination.
    if (number >= 1 && number <= launchCount()) {
        m_state->children[static_cast<std::size_t>(number - 1)].running = false;
    }
}

const std::vector<std::string>& FakeProcessLauncher::calls() const
{
    return m_state->calls;
}

int FakeProcessLauncher::launchCount() const
{
    return static_cast<int>(m_state->children.size());
}

int FakeProcessLauncher::runningCount() const
{
    int count = 0;
    for (const auto& child : m_state->children) {
        count += child.running ? 1 : 0;
    }
    return count;
}

bool FakeProcessLauncher::isRunning(int number) const
{
    return number >= 1 && number <= launchCount() && m_state->children[static_cast<std::size_t>(number - 1)].running;
}

const std::string& FakeProcessLauncher::executable(int number) const
{
    // An unknown number throws std::out_of_range, 0 included, since it wraps to a huge index. A
    // later successful launch may move the records and invalidate the returned reference.
    return m_state->children.at(static_cast<std::size_t>(number - 1)).executable;
}

const std::vector<std::string>& FakeProcessLauncher::arguments(int number) const
{
    return m_state->children.at(static_cast<std::size_t>(number - 1)).arguments;
}

} // namespace quillfen
