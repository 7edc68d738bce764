#pragma once

// The end of a test's application model's tasks once the model has gone. Header-only, for the suites
// that link the model.

#include "Quillfen/Foundation/CancelledTasks.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <chrono>

namespace quillfen::testing {

// Held by a test's application model, to end its tasks once the model has gone: every task when no
// other held model is alive, else the cancelled ones. A living model's own tasks run as long as it does,
// so that a drain of every task beside it would wait out its whole limit.
class ModelTasks {
public:
    ModelTasks() { ++living(); }
    ~ModelTasks()
    {
        if (m_living)
            --living();
    }
    ModelTasks(const ModelTasks&) = delete;
    ModelTasks& operator=(const ModelTasks&) = delete;

    // Called once the model has gone.
    void drain(std::chrono::milliseconds limit)
    {
        if (m_living) {
            m_living = false;
            --living();
        }
        if (living() == 0)
            TaskHandle::drain(limit);
        else
            drainCancelledTasks(limit);
    }

private:
    static int& living()
    {
        static int models = 0;
        return models;
    }
    bool m_living = true;
};

} // namespace quillfen::testing
