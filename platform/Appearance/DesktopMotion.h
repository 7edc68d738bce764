#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>

class QString;

namespace quillfen {

// GNOME's "enable-animations" as gsettings prints it ("true", "false"); none for any other text.
std::optional<bool> gnomeAnimationsEnabled(const QString& text);
// KDE's animation speed factor (AnimationDurationFactor of the [KDE] group) in the text of a
// kdeglobals file; none when the file gives none.
std::optional<double> kdeAnimationDurationFactor(const QString& kdeglobals);

// Whether the desktop asks for less motion: GNOME's "enable-animations" of "org.gnome.desktop.interface"
// switched off, or KDE's animation speed factor of 0. Both are read through the settings portal (ReadOne,
// or Read on an older portal; "AnimationDurationFactor" of "org.kde.kdeglobals.KDE") and followed through
// its SettingChanged signal, as PortalSettings takes it (from the portal's owner alone, the latest value
// at most once a frame). Where the portal does not give GNOME's, gsettings is asked, and asked again
// when dconf's service announces a write to it; where it does not give KDE's, the user's kdeglobals file
// is read, and read again whenever it (or its folder) changes. Every change reaches reducesMotionChanged,
// both ways; what the portal tells holds over what was read without it. QUILLFEN_REDUCE_MOTION ("1" reduces
// motion, "0" does not) overrides the desktop. Main thread.
class DesktopMotion final : public QObject {
    Q_OBJECT

public:
    struct Sources {
        std::string busAddress; // the portal's bus; empty for the session bus
        std::string gsettings = "gsettings"; // empty asks none
        std::string kdeglobals; // empty reads none
    };

    // The program's one preference, on the session's bus and the user's files; made on first use.
    static DesktopMotion& shared();
    // The sources of this session: the session bus, gsettings and $XDG_CONFIG_HOME/kdeglobals.
    static Sources sessionSources();

    // Reads the sources (the portal's answers come through the event loop), then follows them.
    explicit DesktopMotion(Sources sources);
    ~DesktopMotion() override;
    DesktopMotion(const DesktopMotion&) = delete;
    DesktopMotion& operator=(const DesktopMotion&) = delete;

    // Whether motion is reduced now (the override, else the desktop's wish).
    bool reducesMotion() const;
    // What the desktop reports now, as its readers (or a test standing in for the desktop) report it.
    void setDesktopReducesMotion(bool reduces);

signals:
    // The value of reducesMotion() changed.
    void reducesMotionChanged(bool reducesMotion);

private:
    class Watcher;
    std::unique_ptr<Watcher> m_watcher;
    bool m_desktopReduces = false;
};

// DesktopMotion::shared().reducesMotion().
bool desktopReducesMotion();

} // namespace quillfen
