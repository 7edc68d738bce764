#pragma once

#include "platform/Process/ProcessLauncher.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// A launcher for tests: starts nothing, records every launch and termination in order, and answers
// with scripted failures. Children are numbered from 1 in launch order; a fake child's pid is
// `firstPid` plus its number minus one. A terminated child stops running at once, as the watchdog
// does on SIGTERM.
//
// Log lines: "launch <executable> <argument>..." and "terminate <number>". Every line also goes to
// `onCall` when set, so a test can merge this log with another fake's in one order.
class FakeProcessLauncher final : public ProcessLauncher {
public:
    static constexpr pid_t firstPid = 40001;

    FakeProcessLauncher();

    Result<std::unique_ptr<ChildProcess>, ProcessError> launch(
        const std::string& executable, const std::vector<std::string>& arguments) override;

    // Scripts: the next launches' answers, in order (nullopt = success).
    void failNextLaunch(ProcessError error);
    // Makes child `number` exit by itself (as if it had crashed or finished).
    void exitChild(int number);

    const std::vector<std::string>& calls() const;
    // How many children were launched, and how many of them still run.
    int launchCount() const;
    int runningCount() const;
    bool isRunning(int number) const;
    // The executable and arguments of child `number`.
    const std::string& executable(int number) const;
    const std::vector<std::string>& arguments(int number) const;

    std::function<void(const std::string&)> onCall;

private:
    struct Child {
        std::string executable;
        std::vector<std::string> arguments;
        bool running = true;
    };
    struct State {
        std::vector<Child> children;
        std::vector<std::string> calls;
        std::deque<std::optional<ProcessError>> launchAnswers;
    };
    class FakeChild;

    void record(const std::string& line);

    std::shared_ptr<State> m_state;
};

} // namespace quillfen
