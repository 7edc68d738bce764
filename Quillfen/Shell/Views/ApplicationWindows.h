#pragma once

#include "Quillfen/Shell/Views/ApplicationLifecycle.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

namespace quillfen {

class AudioSystem;

class AppModel;
class KeychainItems;
class TrayPopoverView;
class ModuleDocumentationWindows;

// The program: makes the services the model receives from outside in their fixed order, the one
// application model and the application lifecycle, and keeps the program's windows ("scenes"): the
// main window with the popover content ("halvane-main"), the temperature history, the earthquake
// map, module documentation, Settings and the assistant's "AI Memory" sheet.
//
// The main window comes first: what it does not show waits until its first frame is drawn. Then the
// program finishes launching: it asks whether the desktop has a tray host, runs the lifecycle's launch
// steps and connects the model to the lifecycle (status item, dashboard panels, wallpapers, the saved
// workspace). Later showings of the main window connect again, which changes nothing.
class ApplicationWindows final : public QObject {
    Q_OBJECT

public:
    // `trayProbe` answers whether the desktop has a tray host; it is asked off the main thread after the
    // main window's first frame, and again whenever a tray host appears, is replaced or goes (it may wait
    // on the desktop's services; each answer comes as `trayAvailabilityChanged`). `keychain` keeps the
    // user's secrets (none are stored when it is empty).
    explicit ApplicationWindows(
        std::function<bool()> trayProbe, std::shared_ptr<KeychainItems> keychain = {}, QObject* parent = nullptr);
    ~ApplicationWindows() override;

    AppModel& model() { return *m_model; }
    ApplicationLifecycle& lifecycle() { return *m_lifecycle; }

    // The main window, made on first use and shown by the caller.
    QWidget& mainWindow();
    TrayPopoverView* mainContent() const { return m_mainContent; }
    // The launch steps that wait for the main window's first frame (run then by the main window;
    // running them again does nothing).
    void finishLaunching();
    // The audio self-test run: a small window, the test, then the end of the program.
    void runAudioSelfTest(std::shared_ptr<AudioSystem> audio);
    bool hasFinishedLaunching() const { return m_finishedLaunching; }
    // Opens the window with this identifier, or brings it forward when it is open.
    void openWindow(const QString& identifier);
    QWidget* window(const QString& identifier) const;

signals:
    void trayAvailabilityChanged(bool available);

private:
    QWidget* makeSceneWindow(const QString& identifier);
    QWidget* makeSettingsWindow();

    std::function<bool()> m_trayProbe;
    bool m_finishedLaunching = false;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<ApplicationLifecycle> m_lifecycle;
    QPointer<QWidget> m_mainWindow;
    QPointer<TrayPopoverView> m_mainContent;
    std::map<QString, QPointer<QWidget>> m_windows;
    std::unique_ptr<ModuleDocumentationWindows> m_documentation;
};

} // namespace quillfen
