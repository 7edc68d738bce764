#include "Quillfen/Foundation/ApplicationQuit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace quillfen {

namespace {

// Sees the application's quit request before the application closes its windows for it.
class ApplicationQuitWatcher final : public QObject {
public:
    using QObject::QObject;

    bool quitting = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            quitting = true;
            // Posted now, so it runs once the quit has been handled, whatever came of it.
            QTimer::singleShot(0, this, [this] { quitting = false; });
        }
        return false;
    }
};

QPointer<ApplicationQuitWatcher>& watcher()
{
    static QPointer<ApplicationQuitWatcher> instance;
    return instance;
}

} // namespace

void watchApplicationQuit()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || watcher()) {
        return;
    }
    watcher() = new ApplicationQuitWatcher(application);
    application->installEventFilter(watcher());
}

bool applicationIsQuitting()
{
    return watcher() && watcher()->quitting;
}

} // namespace quillfen
