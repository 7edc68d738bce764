#pragma once

#include <QEventLoop>
#include <QTimer>

namespace quillfen::bench {

// Runs the event loop for `seconds`, sleeping while there is nothing to do (no spinning on
// processEvents, which would count as the program's own processor time and wakeups).
inline void runEventsFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace quillfen::bench
