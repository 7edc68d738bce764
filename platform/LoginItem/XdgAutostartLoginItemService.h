#pragma once

#include "platform/LoginItem/LoginItemService.h"

#include <optional>
#include <string>

namespace quillfen {

// The login item as a freedesktop.org autostart entry: the file `com.quillfen.Halvane.desktop` in
// `$XDG_CONFIG_HOME/autostart/` (`~/.config/autostart/` when the variable is unset or not an absolute
// path). Registering writes the entry with the application's executable as its command; unregistering
// removes it. The item is enabled while the entry exists and is not marked `Hidden=true`.
class XdgAutostartLoginItemService final : public LoginItemService {
public:
    static constexpr const char* entryFileName = "com.quillfen.Halvane.desktop";

    // `executablePath`: the application's absolute program path; empty when unknown (status
    // `notFound`). `autostartFolder`: where the entry goes; empty for the XDG default.
    explicit XdgAutostartLoginItemService(std::string executablePath, std::string autostartFolder = {});

    LoginItemStatus status() const override;
    Result<void, LoginItemError> registerItem() override;
    Result<void, LoginItemError> unregisterItem() override;

    const std::string& autostartFolder() const { return m_folder; }
    std::string entryPath() const;

    // `$XDG_CONFIG_HOME/autostart`, or `$HOME/.config/autostart`; empty when neither is known.
    static std::string defaultAutostartFolder();
    // The entry written for `executablePath`.
    static std::string entryContents(const std::string& executablePath);
    // `path` as one argument of an Exec key, quoted and escaped as the Desktop Entry
    // Specification requires (ready to be written after "Exec=").
    static std::string quotedExecArgument(const std::string& path);

private:
    std::string m_executable;
    std::string m_folder;
};

} // namespace quillfen
