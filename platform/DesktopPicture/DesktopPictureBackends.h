#pragma once

#include "platform/DesktopPicture/DesktopPicture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillfen {

// Runs a settings tool (gsettings, xfconf-query) with arguments; its standard output, or none when
// it could not be started or ended with a failure.
using DesktopSettingsTool
    = std::function<std::optional<std::string>(const std::string&, const std::vector<std::string>&)>;
// The tool run as a child process, given at most five seconds.
DesktopSettingsTool systemDesktopSettingsTool();

// GNOME: the picture-uri and picture-uri-dark keys of org.gnome.desktop.background (one picture for
// every screen), through the gsettings tool.
class GnomeDesktopPicture final : public RememberingDesktopPicture {
public:
    GnomeDesktopPicture(std::string stateFile, DesktopSettingsTool tool);

protected:
    std::optional<std::string> snapshot() override;
    QCoro::Task<DesktopPictureResult> show(std::string screenName, std::string file) override;

private:
    DesktopSettingsTool m_tool;
};

// Xfce: the last-image properties of the xfce4-desktop channel, per monitor and workspace, through the
// xfconf-query tool. A monitor without any gets one for its first workspace.
class XfceDesktopPicture final : public RememberingDesktopPicture {
public:
    XfceDesktopPicture(std::string stateFile, DesktopSettingsTool tool);

protected:
    std::optional<std::string> snapshot() override;
    QCoro::Task<DesktopPictureResult> show(std::string screenName, std::string file) override;

private:
    std::vector<std::string> imageProperties();
    DesktopSettingsTool m_tool;
};

// The desktop portal's org.freedesktop.portal.Wallpaper on the session bus (or the bus at
// `busAddress`): SetWallpaperURI for the background, without a preview, answered through the request's
// Response signal. The portal cannot tell the picture it replaces: `desktopSetting`, when given, is
// read for it.
class PortalDesktopPicture final : public RememberingDesktopPicture {
public:
    PortalDesktopPicture(std::string stateFile, std::string busAddress,
        std::unique_ptr<RememberingDesktopPicture> desktopSetting = nullptr);
    ~PortalDesktopPicture() override;

    // Whether a portal with the Wallpaper interface answers on the bus.
    static QCoro::Task<bool> isAvailable(std::string busAddress);

protected:
    std::optional<std::string> snapshot() override;
    QCoro::Task<DesktopPictureResult> show(std::string screenName, std::string file) override;

private:
    std::string m_busAddress;
    std::unique_ptr<RememberingDesktopPicture> m_desktopSetting;
    int m_requests = 0;
};

// A bare window manager's desktop: the X root window's background pixmap (on the display named by
// `display`, or $DISPLAY when empty), published in _XROOTPMAP_ID and ESETROOT_PMAP_ID for programs
// that draw the desktop behind their windows. The pixmap outlives the connection that made it, which
// leaves a marker of it (a window of its own that names it) for a later run; the one it replaces is
// left to the program that made it, unless the marker shows it as ours and it is still the one published.
class X11RootDesktopPicture final : public RememberingDesktopPicture {
public:
    X11RootDesktopPicture(std::string stateFile, std::string display = {});

protected:
    std::optional<std::string> snapshot() override;
    QCoro::Task<DesktopPictureResult> show(std::string screenName, std::string file) override;

private:
    std::string m_display;
};

// For a session without any desktop whose picture can be changed: every call fails and says so.
class UnavailableDesktopPicture final : public DesktopPictureSetter {
public:
    QCoro::Task<DesktopPictureResult> setPicture(std::string, std::string) override;
    bool remembersPreviousPicture() const override { return false; }
};

} // namespace quillfen
