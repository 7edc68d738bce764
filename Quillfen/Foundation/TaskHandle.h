#pragma once

#include <chrono>

#include "Quillfen/Foundation/Cancellation.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace quillfen {

// A started task: a coroutine with its own cancellation. `start` runs the body at once, up to its
// first suspension, on the calling thread (the main thread for the models' tasks); the body gets
// the task's token and checks it where it may stop. Copies share one task. Dropping the handle
// neither cancels nor stops the task; owners cancel their tasks when they go.
class TaskHandle {
public:
    using Body = std::function<QCoro::Task<>(CancellationToken)>;

    TaskHandle() = default;
    static TaskHandle start(Body body);

    bool isValid() const { return m_state != nullptr; }
    void cancel() const;
    bool isCancelled() const;
    bool isFinished() const;
    CancellationToken token() const;

    // Completes when the task has finished (at once when it already has, or there is no task).
    QCoro::Task<> finished() const;

    // Tasks of this process that have started and not yet ended (main thread only).
    static int runningCount();
    // Runs the event loop until every started task has ended or `timeout` has passed, so that tasks
    // cancelled by their owners get to end (a cancelled sleep ends on the next turn of the loop).
    // For the end of the program and of tests. True when none is left.
    static bool drain(std::chrono::milliseconds timeout);

private:
    struct State;
    static QCoro::Task<> run(Body body, std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace quillfen
