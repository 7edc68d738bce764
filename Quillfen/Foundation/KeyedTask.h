#pragma once

#include "Quillfen/Foundation/TaskHandle.h"

#include <functional>
#include <string>

namespace quillfen {

// The task a view runs while it is on screen, under a key made of what the task depends on: showing
// the view starts it, hiding the view cancels it, and a change of the key while it is shown cancels it
// and starts it again. Destroying the KeyedTask cancels the task. Main thread only.
class KeyedTask {
public:
    KeyedTask(std::function<std::string()> key, TaskHandle::Body body);
    ~KeyedTask();
    KeyedTask(const KeyedTask&) = delete;
    KeyedTask& operator=(const KeyedTask&) = delete;

    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // Starts the task again when it is shown and its key is not the one it started under.
    void keyMayHaveChanged();

private:
    void restart();

    std::function<std::string()> m_key;
    TaskHandle::Body m_body;
    bool m_shown = false;
    std::string m_runningKey;
    TaskHandle m_task;
};

} // namespace quillfen
