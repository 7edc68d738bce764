#pragma once

#include "core/Result.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>

namespace quillfen {

struct DesktopPictureError {
    std::string message; // a complete sentence, shown as the error's description
    bool operator==(const DesktopPictureError&) const = default;
};
using DesktopPictureResult = Result<void, DesktopPictureError>;

// The picture the desktop shows behind every window. Setting one remembers the picture the desktop
// showed before the first change (in `stateFile` when one is given, so that it outlives the program
// run and the user can find it there): nothing puts it back. Main thread only.
class DesktopPictureSetter {
public:
    virtual ~DesktopPictureSetter() = default;

    // Makes the image file at `file` (an absolute path) the picture of the screen the window system
    // calls `screenName`. Desktops that keep one picture for every screen set it for all of them.
    virtual QCoro::Task<DesktopPictureResult> setPicture(std::string screenName, std::string file) = 0;
    // Whether a picture from before is remembered.
    virtual bool remembersPreviousPicture() const = 0;
};

// One way of changing the picture (a portal, a desktop's own setting, the X root window), with the
// remembering of the picture from before done once for all of them.
class RememberingDesktopPicture : public DesktopPictureSetter {
public:
    explicit RememberingDesktopPicture(std::string stateFile = {});

    QCoro::Task<DesktopPictureResult> setPicture(std::string screenName, std::string file) final;
    bool remembersPreviousPicture() const final;

    // The picture shown now, for a way that changes the picture through another but cannot read it
    // itself.
    std::optional<std::string> currentSnapshot() { return snapshot(); }

protected:
    // The picture shown now, as a text that names it; none when it cannot be told.
    virtual std::optional<std::string> snapshot() = 0;
    virtual QCoro::Task<DesktopPictureResult> show(std::string screenName, std::string file) = 0;

private:
    std::optional<std::string> remembered() const;
    void remember(const std::string& snapshot);

    std::string m_stateFile;
    std::optional<std::string> m_inMemory;
};

// The desktop's picture through whatever this session offers, chosen at the first use: the desktop
// portal's Wallpaper interface where a portal answers on the session bus (with the desktop's own
// setting read for the picture from before where the desktop is known), else the setting of a known
// desktop (GNOME's org.gnome.desktop.background, Xfce's xfconf), else the X root window's background
// with the _XROOTPMAP_ID convention. Without any of them every call fails and says so.
std::shared_ptr<DesktopPictureSetter> makeSystemDesktopPictureSetter(std::string stateFile);

} // namespace quillfen
