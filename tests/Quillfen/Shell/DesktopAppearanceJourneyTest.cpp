// A journey through the built program on a virtual display whose session bus carries a settings portal
// (tests/peers/desktop_portal_template.py, without a Wallpaper interface, so that the program sets the X
// root window's picture itself). The user keeps the wallpaper that follows the desktop's appearance: the
// desktop prefers dark, then switches to light. The program follows the switch on its session bus, and
// the wallpaper changes never cost another client of the display its connection, although that
// client's id stands in the root's marker of the program's own picture.

#include "ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace quillfen {
namespace desktopappearancejourney {

using namespace std::chrono_literals;
using testing::readFile;
using testing::Subprocess;
using testing::TemporaryDirectory;

// Another program on the display (an editor with unsaved work): a pixmap of its own, and its id planted
// where the program's marker belongs, as pixmap and as the published picture.
class OtherClient {
public:
    explicit OtherClient(const std::string& display)
        : m_connection(xcb_connect(display.c_str(), nullptr))
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_pixmap = xcb_generate_id(m_connection);
        xcb_create_pixmap(m_connection, screen->root_depth, m_pixmap, m_root, 8, 8);
        for (const char* name : {"_HALVANE_ROOTPMAP_ID", "_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
            xcb_change_property(
                m_connection, XCB_PROP_MODE_REPLACE, m_root, atom(name), XCB_ATOM_PIXMAP, 32, 1, &m_pixmap);
        }
        connected();
    }
    ~OtherClient() { xcb_disconnect(m_connection); }

    bool connected() const
    {
        auto* reply = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        std::free(reply);
        return reply != nullptr && xcb_connection_has_error(m_connection) == 0;
    }

    // The root window's colour at (5, 5) as 0xRRGGBB, and the pixmap it publishes.
    uint32_t rootPixel() const
    {
        auto* reply = xcb_get_image_reply(
            m_connection, xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 5, 5, 1, 1, ~0u), nullptr);
        uint32_t value = 0;
        if (reply != nullptr && xcb_get_image_data_length(reply) >= 4) {
            std::memcpy(&value, xcb_get_image_data(reply), 4);
        }
        std::free(reply);
        return value & 0xffffff;
    }
    uint32_t published() const
    {
        auto* reply = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, m_root, atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 0, 1), nullptr);
        uint32_t value = 0;
        if (reply != nullptr && xcb_get_property_value_length(reply) == 4) {
            std::memcpy(&value, xcb_get_property_value(reply), 4);
        }
        std::free(reply);
        return value;
    }
    uint32_t pixmap() const { return m_pixmap; }

private:
    xcb_atom_t atom(const char* name) const
    {
        auto* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : 0;
        std::free(reply);
        return value;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_pixmap_t m_pixmap = 0;
};

using DesktopAppearanceJourneyTest = testing::ProgramDesktopJourney;

TEST_F(DesktopAppearanceJourneyTest, TheWallpaperFollowsTheDesktopsSwitchToLightAndNoOtherClientIsDisconnected)
{
    const std::string bus = testing::ProgramDesktop::sessionBus();
    Subprocess portal({"/usr/bin/python3", "-m", "dbusmock", "--template",
                          std::string(QUILLFEN_PEERS_DIR) + "/desktop_portal_template.py", "-p",
                          "{\"color-scheme\": 1, \"wallpaper\": false}"},
        {{"DBUS_SESSION_BUS_ADDRESS", bus}});
    const std::map<std::string, std::string> onBus{{"DBUS_SESSION_BUS_ADDRESS", bus}};
    ASSERT_TRUE(testing::serveUntil(
        [&] {
            return testing::outputOf({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                         "string:org.freedesktop.portal.Desktop"},
                       onBus)
                       .find("boolean true")
                != std::string::npos;
        },
        20s));

    TemporaryDirectory home;
    const auto folders = testing::makeProfileFolders(home);
    testing::writeFile(folders.config + "/com.quillfen.Halvane.json", testing::plainWallpaperFollowingTheDesktop);
    OtherClient editor(desktop->display.name());
    const std::string log = home.file("program.log");
    const auto started = testing::startProgram(home, *desktop, log, {{"XDG_CURRENT_DESKTOP", ""}});
    Subprocess& program = *started;
    ASSERT_TRUE(testing::waitForMainWindow(program, *desktop)) << readFile(log);

    // Dark at the start: the dark gray picture on the root window.
    constexpr uint32_t darkGray = 0x26292e;
    constexpr uint32_t lightGray = 0xebebe8;
    EXPECT_TRUE(testing::serveUntil([&] { return editor.rootPixel() == darkGray; }, 30s))
        << std::hex << editor.rootPixel() << "\n"
        << readFile(log);
    EXPECT_NE(editor.published(), editor.pixmap());
    EXPECT_TRUE(editor.connected()) << "the planted client stays connected";

    // The desktop switches to light; the program follows it on its session bus.
    testing::outputOf(
        {"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.portal.Desktop",
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings.SetColorScheme", "uint32:2"},
        onBus);
    EXPECT_TRUE(testing::serveUntil([&] { return editor.rootPixel() == lightGray; }, 30s))
        << std::hex << editor.rootPixel() << "\n"
        << readFile(log);
    EXPECT_TRUE(editor.connected()) << "the planted client stays connected across the change";
    desktop->keepPicture("desktop-appearance-light.png");

    program.kill(SIGTERM);
    EXPECT_EQ(program.waitForExit(90s), std::optional<int>(0)) << readFile(log);
    EXPECT_TRUE(editor.connected());
}

} // namespace desktopappearancejourney
} // namespace quillfen
