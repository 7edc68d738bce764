#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QAction;
class QMenuBar;
class QWidget;

namespace quillfen {

class AppModel;
class FullDesktopSynthesizer;

// The main menu of Dera Dovodov. A Linux desktop has no menu bar of the application's own at the top of
// the screen, so the main menu is the menu bar of the Dera Dovodov panel (`host`): `activate` saves the
// menu bar the panel had and installs one made for the module (the application menu, the module's menus
// and the View menu); `restore` puts the saved one back. Every item is validated (enabled, checked,
// retitled) from the module state when its menu opens and again before its action runs.
//
// The application's activation policy is, here, whether the program's window shows in the taskbar and
// the window switcher: a desktop panel does not (accessory), a regular application's window does.
// `activate` saves the policy the panel had and makes it regular while the page is open; `restore` puts
// the saved one back.
class FullDesktopMenuCoordinator final : public QObject {
    Q_OBJECT

public:
    enum class ActivationPolicy { regular, accessory };

    FullDesktopMenuCoordinator(AppModel& model, FullDesktopSynthesizer& synthesizer, QWidget* host);
    ~FullDesktopMenuCoordinator() override;

    void activate(DesktopModule module);
    void restore();

    // A menu bar titled "Zentrova" for the module, owned by the caller.
    QMenuBar* makeMainMenu(DesktopModule module);
    // Enables, checks and retitles the item; false once the model is gone.
    bool validateMenuItem(QAction* item);

    std::optional<DesktopModule> activeModule() const { return m_activeModule; }
    // The policy found when the coordinator left the idle state (none while idle, or for a host that is
    // not a desktop panel).
    std::optional<ActivationPolicy> previousActivationPolicy() const { return m_previousActivationPolicy; }
    // The menu bar in use while active (none when idle).
    QMenuBar* mainMenu() const;

private:
    void perform(QAction* item);

    QPointer<AppModel> m_model;
    FullDesktopSynthesizer& m_synthesizer;
    QPointer<QWidget> m_host;
    std::optional<DesktopModule> m_activeModule;
    std::optional<ActivationPolicy> m_previousActivationPolicy;
    bool m_hasPreviousMainMenu = false;
    QPointer<QWidget> m_previousMainMenu;
    QPointer<QMenuBar> m_installed;
};

} // namespace quillfen
