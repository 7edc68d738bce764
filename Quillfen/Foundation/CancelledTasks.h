#pragma once

#include <chrono>

namespace quillfen {

// Like TaskHandle::drain, for the started tasks that have been cancelled: runs the event loop only
// while one of them is still waiting. A cancelled task waiting on a timer or a queued call ends on a
// later turn of the loop; one left waiting when its owner went would otherwise never end, nor free its
// frame, once the loop stops turning. Returns at once when there is none; true when none is left.
// Main thread only.
bool drainCancelledTasks(std::chrono::milliseconds timeout);

} // namespace quillfen
