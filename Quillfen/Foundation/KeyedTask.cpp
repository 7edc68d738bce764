/*
 * Ties one running task to a visible state and a key: each start goes through restart, which
 * cancels the previous task first.
 */
#include "Quillfen/Foundation/KeyedTask.h"

namespace quillfen {

KeyedTask::KeyedTask(std::function<std::string()> key, TaskHandle::Body body)
    : m_key(std::move(key))
    , m_body(std::move(body))
{
}

KeyedTask::~KeyedTask()
{
    m_task.cancel();
}

void KeyedTask::setShown(bool shown)
{
    if (shown == m_shown) {
        return;
    }
    m_shown = shown;
    if (shown) {
        restart();
    } else {
        m_task.cancel();
        m_task = TaskHandle();
    }
}

void KeyedTask::keyMayHaveChanged()
{
    if (m_shown && m_key() != m_runningKey) {
        restart();
    }
}

void KeyedTask::restart()
{
    m_task.cancel();
    // Recorded before the start, so later checks compare with the key this run began under.
    m_runningKey = m_key();
    m_task = TaskHandle::start(m_body);
}

} // namespace quillfen
