// The program entry: the application object, the program's services and model, the main window.

#include "Quillfen/App/GraphicalSession.h"
#include "Quillfen/App/SingleInstance.h"
#include "Quillfen/Dashboard/Views/SymbolFonts.h"
#include "Quillfen/Foundation/IdlePoolThreads.h"
#include "Quillfen/Foundation/Logging.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Shell/Views/ApplicationWindows.h"
#include "core/DelayedWork.h"
#include "core/FreedMemory.h"
#include "platform/Keychain/SecretServiceKeychainItems.h"
#include "platform/SessionEnd/LogindShutdownWatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QScreen>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>

#include <atomic>
#include <clocale>
#include <csignal>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <typeinfo>
#include <unistd.h>
#include <xcb/xcb.h>

QUILLFEN_LOGGING_CATEGORY(lcMain, "Main")

namespace {

int signalSockets[2] = {-1, -1};
std::atomic<bool> terminationAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void handleTerminationSignal(int)
{
    terminationAsked.store(true, std::memory_order_relaxed);
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalSockets[0], &byte, 1);
}

// Once the program is asked to end, what the session bus brought for the main thread and it has not yet
// taken (signals, and calls to objects of Qt's own, however many a flood left waiting) is let go
// unhandled, a call refused as if its object had gone: the termination, which waits behind them, comes
// within moments whatever is queued. Qt's bus module gives them classes of their own.
class BusDeliveriesAfterTermination final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MetaCall || !terminationAsked.load(std::memory_order_relaxed)) {
            return false;
        }
        const std::string_view type = typeid(*event).name();
        return type.find("QDBusCallDeliveryEvent") != std::string_view::npos
            || type.find("QDBusActivateObjectEvent") != std::string_view::npos;
    }
};

// SIGINT, SIGTERM and SIGHUP end the program through its normal termination, so that closed-lid sleep is
// restored as it is when the user quits.
void installTerminationSignals(QCoreApplication& application)
{
    QObject* context = &application;
    application.installEventFilter(new BusDeliveriesAfterTermination(context));
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalSockets[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action { };
    action.sa_handler = handleTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // Ending a session, logind follows its SIGTERM with a SIGHUP at once, as the closing terminal of a
    // program started from one does: that too ends the program through its termination rather than
    // killing it before the first signal is handled. A program started to ignore hang-ups keeps ignoring them.
    struct sigaction hangUp { };
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) {
        ::sigaction(SIGHUP, &action, nullptr);
    }
}

// Under QUILLFEN_UI_TEST_PRESS (a button's object name in the main window, e.g. "startSession"),
// the program presses that button once the main window is up. Automated window tests use it.
void pressButtonForTest(QWidget& window)
{
    const QString name = qEnvironmentVariable("QUILLFEN_UI_TEST_PRESS");
    if (name.isEmpty()) {
        return;
    }
    QTimer::singleShot(500, &window, [&window, name] {
        auto* button = window.findChild<QAbstractButton*>(name);
        if (button == nullptr) {
            qCWarning(lcMain) << "No button" << name << "in the main window";
            return;
        }
        qCInfo(lcMain) << "Pressing" << name << "for a test";
        button->click();
    });
}

} // namespace

int main(int argc, char* argv[])
{
    quillfen::keepHeapHeadroom();
    quillfen::shareThreadHeaps();
    if (const auto refused = quillfen::checkGraphicalSession(argc, argv)) {
        return *refused;
    }
    QApplication application(argc, argv);
    // Making the application applies the environment's locale to the C library; its number functions
    // keep the C form (a full stop), while the texts shown follow QLocale.
    std::setlocale(LC_NUMERIC, "C");
    // The pool threads a large repaint starts end soon after it.
    quillfen::shortenGlobalPoolIdleTime();
    QApplication::setApplicationName(QStringLiteral("Zentrova"));
    QApplication::setOrganizationDomain(QStringLiteral("quillfen.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.quillfen.Halvane"));
    auto instance = quillfen::SingleInstance::claim();
    if (!instance.instance) {
        return instance.exitStatus; // another instance runs and was asked to show its window
    }

    // The symbols of labels and buttons come from the fonts the program carries, whatever the machine has.
    quillfen::installSymbolFonts();
    // Reading the font list takes a while; it is done beside the model's construction, so that the
    // main window's first label finds it read (the font database may be used from any thread).
    std::thread fontList([] { (void)QFontDatabase::families(); });
    installTerminationSignals(application);
    // The system's shutdown or reboot ends the program through its normal termination too, as the session
    // manager's logout does (its Die message is the application's quit). The login manager waits for the
    // program's end while the watch holds its delay lock, which goes with the watch once all has ended.
    quillfen::LogindShutdownWatch shutdownWatch([] { QCoreApplication::quit(); });
    shutdownWatch.start();

    // The main window is shown first; asking for a tray host (which can take a while on desktops
    // without one) and the rest of the launch wait for its first frame.
    // The user's secrets live in the desktop keyring (the Secret Service on the session bus).
    auto app = std::make_unique<quillfen::ApplicationWindows>([] { return QSystemTrayIcon::isSystemTrayAvailable(); },
        std::make_shared<quillfen::SecretServiceKeychainItems>());
    // With a tray icon the program lives on when its windows close; without one, the main window is the
    // program.
    QObject::connect(app.get(), &quillfen::ApplicationWindows::trayAvailabilityChanged, app.get(),
        [](bool available) { QApplication::setQuitOnLastWindowClosed(!available); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, app.get(),
        [&app] { app->lifecycle().applicationWillTerminate(); });
    QObject::connect(&application, &QGuiApplication::screenAdded, app.get(),
        [&app] { app->lifecycle().applicationDidChangeScreenParameters(); });
    QObject::connect(&application, &QGuiApplication::screenRemoved, app.get(),
        [&app] { app->lifecycle().applicationDidChangeScreenParameters(); });

    QWidget& window = app->mainWindow();
    instance.instance->bringForwardOnRequest(window);
    window.show();
    // The window's map request goes to the X server now rather than with the first turn of the event
    // loop: the window manager frames the window while the program lays it out and draws it.
    // (The offscreen platform answers for X11 too, without a connection.)
    if (auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->connection()) {
        xcb_flush(x11->connection());
    }
    fontList.join();
    // The launch's passing allocations (reading the settings and the histories, the first layout and
    // drawing, the deferred start-up) are freed by the time the dashboard sits idle, but the heap keeps
    // their pages, and its headroom, until asked to hand them back; and the code the launch ran stays
    // mapped though the idle dashboard runs little of it. Both are handed back once, when the start-up's
    // work has ended. The kernel's work for it (some tens of milliseconds) is done on a thread of its own,
    // so that nothing the dashboard draws waits for it.
    quillfen::DelayedWork handBack(std::chrono::seconds(20), [] {
        quillfen::returnFreedMemoryToSystem();
        quillfen::returnLaunchCodeToSystem();
    });
    pressButtonForTest(window);
    const int status = QApplication::exec();
    // A program that is ending hands nothing back, though the waits below still turn its events.
    handBack.cancel();
    // The quit cancelled the assistant's work: a call still running on the model (a recording, an export, a
    // wait for the user's pick) ends now, while the model is there.
    if (!app->model().finishAssistantCallsForTermination(std::chrono::seconds(3))) {
        qCInfo(lcMain) << "An assistant command still runs; it ends with the model";
    }
    // The model goes first (it cancels its tasks); then the tasks get to end before the program does: an
    // export removes its unfinished files. A command that outlived the wait above ends among them without
    // touching the model: each waiting command, and the router it came through, sees that the model went.
    app.reset();
    quillfen::TaskHandle::drain(std::chrono::seconds(2));
    return status;
}
