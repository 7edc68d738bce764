#include "Quillfen/VideoEditor/Render/VideoEditorWorkPool.h"

#include <QThread>
#include <QThreadPool>

namespace quillfen {

QThreadPool& videoEditorWorkPool()
{
    // Made on first use; at exit it waits for the jobs still running.
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setObjectName(QStringLiteral("videoEditorWork"));
        pool.setExpiryTimeout(static_cast<int>(videoEditorWorkPoolExpiry.count()));
        pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return true;
    }();
    (void)configured;
    return pool;
}

} // namespace quillfen
