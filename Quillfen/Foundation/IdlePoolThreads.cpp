/*
 * Sets the global QThreadPool's expiry timeout, narrowing the millisecond count to Qt's int.
 */
#include "Quillfen/Foundation/IdlePoolThreads.h"

#include <QThreadPool>

namespace quillfen {

void shortenGlobalPoolIdleTime()
{
    QThreadPool::globalInstance()->setExpiryTimeout(static_cast<int>(globalPoolIdleExpiry.count()));
}

} // namespace quillfen
