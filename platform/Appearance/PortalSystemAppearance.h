#pragma once

#include "platform/Appearance/SystemAppearance.h"

#include <memory>
#include <optional>
#include <string>

class QString;

namespace quillfen {

// Reads GNOME's color-scheme text ("'prefer-dark'", as gsettings prints it); none for any other text.
std::optional<DesktopColorScheme> gnomeColorScheme(const QString& text);

// The desktop's preference from the settings portal: "color-scheme" of "org.freedesktop.appearance"
// (ReadOne, or Read on an older portal) and its SettingChanged signal, as PortalSettings takes them (from
// the portal's owner alone, the latest value at most once a frame). Where no portal answers, GNOME's
// "color-scheme" of "org.gnome.desktop.interface", read with gsettings and read again when dconf's
// service announces a write to it on the session bus; where neither answers, no preference. An observer
// hears a value only when it differs from the one it heard last.
class PortalSystemAppearance final : public SystemAppearance {
public:
    // `busAddress` names the portal's bus; empty for the session bus. `gsettings` is the program asked
    // where no portal answers; empty asks none.
    explicit PortalSystemAppearance(std::string busAddress = {}, std::string gsettings = "gsettings");
    ~PortalSystemAppearance() override;
    PortalSystemAppearance(const PortalSystemAppearance&) = delete;
    PortalSystemAppearance& operator=(const PortalSystemAppearance&) = delete;

    DesktopColorScheme colorScheme() const override;
    void follow(Observer observer) override;

private:
    class Watcher;
    std::unique_ptr<Watcher> m_watcher;
};

} // namespace quillfen
