/*
 * Chooses how this session's desktop picture is changed and remembers the picture that was there
 * before. `AutomaticDesktopPicture` puts off the choice until the first `setPicture`, then
 * forwards that call and later ones to the chosen way. The ways built on
 * `RememberingDesktopPicture` share its sequence: take a snapshot if none is remembered, store it,
 * then call their own `show`.
 */
#include "platform/DesktopPicture/DesktopPicture.h"

#include "core/AtomicFile.h"
#include "core/PrivateFolder.h"
#include "platform/DesktopPicture/DesktopPictureBackends.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quillfen {

namespace {

constexpr std::size_t maximumSnapshotBytes = 64 * 1024;

// The desktop named by XDG_CURRENT_DESKTOP (a colon-separated list), in upper case.
std::string currentDesktop()
{
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    std::string desktop = value != nullptr ? value : "";
    for (char& c : desktop) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return desktop;
}

std::unique_ptr<RememberingDesktopPicture> knownDesktopSetting(const std::string& stateFile)
{
    // Matches parts of the upper-cased list: "ubuntu:GNOME" becomes "UBUNTU:GNOME" and selects
    // gsettings. The GNOME family is tested first, so it wins when a list also names Xfce.
    const std::string desktop = currentDesktop();
    if (desktop.find("GNOME") != std::string::npos || desktop.find("UNITY") != std::string::npos
        || desktop.find("BUDGIE") != std::string::npos) {
        return std::make_unique<GnomeDesktopPicture>(stateFile, systemDesktopSettingsTool());
    }
    if (desktop.find("XFCE") != std::string::npos) {
        return std::make_unique<XfceDesktopPicture>(stateFile, systemDesktopSettingsTool());
    }
    return nullptr;
}

// Chooses the way at the first use and keeps it.
class AutomaticDesktopPicture final : public DesktopPictureSetter {
public:
    explicit AutomaticDesktopPicture(std::string stateFile)
        : m_stateFile(std::move(stateFile))
    {
    }

    QCoro::Task<DesktopPictureResult> setPicture(std::string screenName, std::string file) override
    {
        // The pointer stays valid across the second wait because `m_chosen` owns the setter and is
        // not replaced once set.
        DesktopPictureSetter* chosen = co_await choice();
        co_return co_await chosen->setPicture(std::move(screenName), std::move(file));
    }
    bool remembersPreviousPicture() const override
    {
        // Before the choice, the file's existence has to do as the answer; afterwards the chosen
        // setter decides, which for a remembering one means reading the file.
        return m_chosen ? m_chosen->remembersPreviousPicture() : std::filesystem::exists(m_stateFile);
    }

private:
    QCoro::Task<DesktopPictureSetter*> choice()
    {
        if (!m_chosen) {
            // Other calls can run while this one is suspended, so `m_chosen` is tested again
            // below. Replacing it then would destroy a setter that another call may still be
            // using.
            const bool portal = co_await PortalDesktopPicture::isAvailable({});
            if (m_chosen) {
                // Another call chose while this one asked the bus.
                co_return m_chosen.get();
            }
            auto desktop = knownDesktopSetting(m_stateFile);
            if (portal) {
                // Here the desktop's own setting only supplies the snapshot. The portal object
                // does the remembering, so the state file has one writer.
                m_chosen = std::make_unique<PortalDesktopPicture>(m_stateFile, std::string(), std::move(desktop));
            } else if (desktop) {
                m_chosen = std::move(desktop);
            } else if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0') {
                // Reached without a portal or a known desktop; an empty DISPLAY counts as unset.
                m_chosen = std::make_unique<X11RootDesktopPicture>(m_stateFile);
            } else {
                m_chosen = std::make_unique<UnavailableDesktopPicture>();
            }
        }
        co_return m_chosen.get();
    }

    std::string m_stateFile;
    std::unique_ptr<DesktopPictureSetter> m_chosen;
};

} // namespace

RememberingDesktopPicture::RememberingDesktopPicture(std::string stateFile)
    : m_stateFile(std::move(stateFile))
{
}

std::optional<std::string> RememberingDesktopPicture::remembered() const
{
    if (m_stateFile.empty()) {
        return m_inMemory;
    }
    std::ifstream in(m_stateFile, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Asks for one byte above the limit, to tell a file of exactly 65536 bytes, which is accepted,
    // from a longer one, which counts as nothing remembered. An empty file still counts as a
    // remembered snapshot.
    std::string text(maximumSnapshotBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > maximumSnapshotBytes) {
        return std::nullopt;
    }
    return text;
}

void RememberingDesktopPicture::remember(const std::string& snapshot)
{
    if (m_stateFile.empty()) {
        m_inMemory = snapshot;
        return;
    }
    // Kept unasked: owner-only, and never written through a link in its place.
    if (makeOwnerOnlyFolder(std::filesystem::path(m_stateFile).parent_path().string()) == 0)
        (void)saveFileAtomically(m_stateFile, snapshot, 0600);
}

bool RememberingDesktopPicture::remembersPreviousPicture() const
{
    return remembered().has_value();
}

QCoro::Task<DesktopPictureResult> RememberingDesktopPicture::setPicture(std::string screenName, std::string file)
{
    // The snapshot must come before `show`, which replaces what it describes. Going from picture A
    // to B and then to C leaves A remembered, since the second call finds a snapshot and takes no
    // other. When the current picture cannot be told, the change goes ahead without one.
    if (!remembered()) {
        if (const auto current = snapshot()) {
            remember(*current);
        }
    }
    co_return co_await show(std::move(screenName), std::move(file));
}

QCoro::Task<DesktopPictureResult> UnavailableDesktopPicture::setPicture(std::string, std::string)
{
    co_return Failure(DesktopPictureError{"Zentrova found no desktop whose picture it can change."});
}

std::shared_ptr<DesktopPictureSetter> makeSystemDesktopPictureSetter(std::string stateFile)
{
    return std::make_shared<AutomaticDesktopPicture>(std::move(stateFile));
}

} // namespace quillfen
