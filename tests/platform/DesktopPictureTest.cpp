// The desktop picture: the X root window's background on a virtual display with a bare window manager
// (set, read back, the picture before noted for a later program run), the desktop portal's Wallpaper interface played
// by tests/peers/desktop_portal_template.py on a private bus, and the desktops' own settings tools.

#include "platform/DesktopPicture/DesktopPictureBackends.h"
#include "platform/DesktopPicture/RootBackground.h"

#include "tests/support/QtCoreTestApplication.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QCoreApplication>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace quillfen::desktoppicturetest {

using namespace std::chrono_literals;
using testing::PrivateBus;
using testing::Subprocess;
using testing::TemporaryDirectory;

// Runs a coroutine to its end from plain test code and returns its result. It spins an event loop,
// so the tests that use it first make sure of a core application. The optional spares T a default
// constructor.
template <typename T> T wait(QCoro::Task<T> task)
{
    std::optional<T> result;
    // The closure is a temporary that lives to the end of this statement, and waitFor returns
    // after the coroutine is done, so the captured references stay valid throughout.
    QCoro::waitFor([&]() -> QCoro::Task<> { result.emplace(co_await std::move(task)); }());
    return std::move(*result);
}

// Writes a PNG of one colour, 32 pixels square. That is far smaller than the screen, so a pixel
// read far from the corner shows whether the picture was spread over the whole of it.
std::string solidPicture(const TemporaryDirectory& folder, const char* name, QColor color)
{
    QImage image(32, 32, QImage::Format_RGBA8888);
    image.fill(color);
    const std::string path = folder.file(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
}

// A client of the virtual display that reads the root window.
class RootWindow {
public:
    explicit RootWindow(const std::string& display)
        : m_connection(xcb_connect(display.c_str(), nullptr))
    {
        // The root of the first screen, which is the screen the other helpers here use as well.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~RootWindow() { xcb_disconnect(m_connection); }

    xcb_connection_t* connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char* name) const
    {
        // The zero lets the server create the atom if it is new, so a property can be named before
        // any program has set it. The length leaves out the terminating zero.
        auto* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply->atom;
        std::free(reply);
        return value;
    }

    // The pixmap a root property names; 0 when none.
    xcb_pixmap_t pixmap(const char* property) const
    {
        // Asks for one 32-bit unit of type PIXMAP. A property of another type comes back without a
        // value, so it reads as 0, just like a missing one.
        auto* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, atom(property), XCB_ATOM_PIXMAP, 0, 1), nullptr);
        xcb_pixmap_t value = 0;
        if (reply != nullptr && xcb_get_property_value_length(reply) == 4) {
            std::memcpy(&value, xcb_get_property_value(reply), 4);
        }
        std::free(reply);
        return value;
    }

    // The colour of one pixel of the root window as 0xRRGGBB.
    uint32_t pixel(int x, int y) const
    {
        // A single pixel with the planes all selected. The server reads what is on the screen, so
        // this shows the painted result and not just the property.
        auto* reply = xcb_get_image_reply(m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
        uint32_t value = 0;
        if (reply != nullptr && xcb_get_image_data_length(reply) >= 4) {
            std::memcpy(&value, xcb_get_image_data(reply), 4);
        }
        std::free(reply);
        // Drops the top byte, which carries no colour.
        return value & 0xffffff;
    }

    bool exists(xcb_pixmap_t pixmap) const
    {
        // The geometry request works for any drawable, and an id that names nothing gives an error
        // and so a null reply.
        auto* reply = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, pixmap), nullptr);
        std::free(reply);
        return reply != nullptr;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
};

// What another program (a bare window manager's background setter) left on the root window: a red
// pixmap kept after its connection closed, published in _XROOTPMAP_ID.
xcb_pixmap_t setRedBackground(const std::string& display)
{
    // Uses a connection of its own, because the retention set below applies to everything that a
    // connection has made.
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, 16, 16);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t red = 0xff0000;
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &red);
    const xcb_rectangle_t all{0, 0, 16, 16};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
    // The server repeats the 16-pixel tile across the root window.
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    // Zero width and height reach to the window's far edges. Without the clear the new background
    // would be set but the old pixels would remain on the screen.
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    // 13 is the length of the property's name.
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "_XROOTPMAP_ID"), nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, reply->atom, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    std::free(reply);
    // Without this the server would free the pixmap at the disconnect, and the published id would
    // name nothing.
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    // Waiting for a reply makes the server work through all earlier requests, so the background is
    // in place before the connection closes.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return pixmap;
}

TEST(X11RootDesktopPictureTest, SetsTheRootBackgroundAndNotesThePreviousOneForLaterRuns)
{
    testing::ensureCoreApplication("platform_tests");
    testing::VirtualDisplay display;
    if (!display.ready()) {
        SKIP_WITHOUT_PEER() << "No virtual X display can be started here.";
    }
    TemporaryDirectory folder;
    const std::string state = folder.file("state/previous-desktop-picture");
    const std::string picture = solidPicture(folder, "dark.png", QColor(38, 41, 46));
    RootWindow root(display.name());
    const xcb_pixmap_t red = setRedBackground(display.name());
    ASSERT_EQ(root.pixel(5, 5), 0xff0000u);

    {
        // The inner scope ends the object before the checks, so what they find has outlived it.
        X11RootDesktopPicture desktop(state, display.name());
        const auto set = wait(desktop.setPicture("screen", picture));
        ASSERT_TRUE(set.ok()) << set.error().message;
        EXPECT_TRUE(desktop.remembersPreviousPicture());
    }
    const xcb_pixmap_t ours = root.pixmap("_XROOTPMAP_ID");
    EXPECT_NE(ours, 0u);
    EXPECT_NE(ours, red);
    // Both properties name the same pixmap, which is how setters recognise a retained picture that
    // they may free.
    EXPECT_EQ(root.pixmap("ESETROOT_PMAP_ID"), ours);
    // The colour 38, 41, 46 in hexadecimal is 26, 29, 2e.
    EXPECT_EQ(root.pixel(5, 5), 0x26292eu);
    EXPECT_EQ(root.pixel(1000, 700), 0x26292eu) << "the whole screen is covered";
    EXPECT_TRUE(root.exists(ours)) << "the pixmap outlives the connection that made it";
    EXPECT_TRUE(root.exists(red)) << "the previous pixmap is left to the program that made it";
    // The state file holds the kind of background and the pixmap's id in decimal.
    EXPECT_EQ(testing::readFile(state), "pixmap " + std::to_string(red));

    // A second picture replaces ours, and the remembered one stays the red one.
    const std::string light = solidPicture(folder, "light.png", QColor(235, 235, 232));
    {
        // A new object with the same state file stands for a later run, so it has to find the
        // earlier pixmap through the display and not in its own memory.
        X11RootDesktopPicture desktop(state, display.name());
        ASSERT_TRUE(wait(desktop.setPicture("screen", light)).ok());
    }
    const xcb_pixmap_t second = root.pixmap("_XROOTPMAP_ID");
    EXPECT_EQ(root.pixel(5, 5), 0xebebe8u);
    // Polled, because the server may still be carrying out another client's request when this one
    // asks.
    EXPECT_TRUE(testing::waitUntil([&] { return !root.exists(ours); }, 2s)) << "our earlier pixmap is freed";

    EXPECT_TRUE(root.exists(second));
    // Another program run still knows the picture from before ours.
    X11RootDesktopPicture later(state, display.name());
    EXPECT_TRUE(later.remembersPreviousPicture());
    EXPECT_EQ(testing::readFile(state), "pixmap " + std::to_string(red));
}

TEST(X11RootDesktopPictureTest, WithoutAnEarlierPictureTheServersOwnIsNotedAndAnUnreadableFileFails)
{
    testing::ensureCoreApplication("platform_tests");
    testing::VirtualDisplay display;
    if (!display.ready()) {
        SKIP_WITHOUT_PEER() << "No virtual X display can be started here.";
    }
    TemporaryDirectory folder;
    const std::string state = folder.file("previous-desktop-picture");
    RootWindow root(display.name());
    X11RootDesktopPicture desktop(state, display.name());
    ASSERT_TRUE(wait(desktop.setPicture("screen", solidPicture(folder, "dark.png", QColor(38, 41, 46)))).ok());
    ASSERT_EQ(root.pixel(5, 5), 0x26292eu);
    // No program had published a pixmap on this fresh display, so the note says that there was
    // none.
    EXPECT_EQ(testing::readFile(state), "none");

    const auto unreadable = wait(desktop.setPicture("screen", folder.file("missing.png")));
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error().message, "The picture file could not be read.");
}

// An ordinary client of the display (an editor, a terminal): it makes a pixmap, a graphics context and
// a window, in the order our wallpaper makes its own, and stays connected until the object goes.
class OrdinaryClient {
public:
    // Stays connected with live resources, so that killing the owner of any of its ids would be
    // noticed.
    explicit OrdinaryClient(const std::string& display)
        : m_connection(xcb_connect(display.c_str(), nullptr))
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        pixmap = xcb_generate_id(m_connection);
        xcb_create_pixmap(m_connection, screen->root_depth, pixmap, screen->root, 8, 8);
        // The context is not used for drawing. It takes the second id, so that the window gets the
        // third.
        const xcb_gcontext_t gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, gc, pixmap, 0, nullptr);
        window = xcb_generate_id(m_connection);
        // An input-only window must have depth 0. It is never mapped, so it cannot cover the root
        // pixels that the tests read.
        xcb_create_window(m_connection, 0, window, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            XCB_COPY_FROM_PARENT, 0, nullptr);
        // The round trip makes sure the resources exist on the server before another client names
        // them.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    ~OrdinaryClient() { xcb_disconnect(m_connection); }

    // Whether the server still answers it.
    bool connected() const
    {
        // A client that the server has killed gets no reply, so this tells a live connection from
        // one that was closed behind its back.
        auto* reply = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        std::free(reply);
        return reply != nullptr && xcb_connection_has_error(m_connection) == 0;
    }
    // Strips the part of the id that the client counts up itself and leaves the base the server
    // assigned to it. With a mask of 0x1fffff the id 0x600001 gives 0x600000.
    uint32_t resourceBase() const { return pixmap & ~xcb_get_setup(m_connection)->resource_id_mask; }

    xcb_pixmap_t pixmap = 0;
    xcb_window_t window = 0;

private:
    xcb_connection_t* m_connection;
};

// Writes one id into a root property. The type is left to the caller, so the same id can be
// planted as a pixmap or as a window.
void setRootId(const RootWindow& root, const char* property, xcb_atom_t type, uint32_t id)
{
    xcb_change_property(root.connection(), XCB_PROP_MODE_REPLACE, root.root(), root.atom(property), type, 32, 1, &id);
    // Waits for the server to take in the change, so that the next request of another connection
    // already sees it.
    std::free(xcb_get_input_focus_reply(root.connection(), xcb_get_input_focus(root.connection()), nullptr));
}

// Another wallpaper program replaces the picture the usual way: it frees the retained client of the
// pixmap that both root properties name, then publishes its own, retained, pixmap.
void replaceLikeAnotherSetter(const std::string& display, const RootWindow& root)
{
    const xcb_pixmap_t published = root.pixmap("_XROOTPMAP_ID");
    // Agreement of the two properties is the sign that the pixmap belongs to a retained setter. If
    // they differ, nothing is killed.
    if (published != 0 && published == root.pixmap("ESETROOT_PMAP_ID")) {
        // Killing by resource id destroys everything the retained client left behind and makes its
        // id range free for a new client.
        xcb_kill_client(root.connection(), published);
    }
    const xcb_pixmap_t red = setRedBackground(display);
    // setRedBackground publishes only the first property, so the second is set here to make the
    // pair agree.
    setRootId(root, "ESETROOT_PMAP_ID", XCB_ATOM_PIXMAP, red);
}

// The root's marker of our retained pixmap is what any client can write and what outlives the pixmap:
// neither an id planted there nor one our freed range left behind for another client costs that client
// its connection; our own earlier pixmap, still published, is still freed.
TEST(X11RootDesktopPictureTest, OnlyOurOwnPublishedPixmapIsFreedNeverAClientAStaleOrPlantedIdNames)
{
    testing::ensureCoreApplication("platform_tests");
    testing::VirtualDisplay display;
    if (!display.ready()) {
        SKIP_WITHOUT_PEER() << "No virtual X display can be started here.";
    }
    TemporaryDirectory folder;
    const std::string dark = solidPicture(folder, "dark.png", QColor(38, 41, 46));
    const std::string light = solidPicture(folder, "light.png", QColor(235, 235, 232));
    RootWindow root(display.name());
    // One object serves all three phases, so what it remembers from its own earlier changes is
    // tested along with what it reads from the root.
    X11RootDesktopPicture desktop(folder.file("previous-desktop-picture"), display.name());
    // Returns an assertion result instead of a bool, so that a failed change prints its message.
    const auto setPicture = [&](const std::string& file) {
        const auto set = wait(desktop.setPicture("screen", file));
        return set.ok() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << set.error().message;
    };

    // Planted: the client's pixmap published as the root's picture and named in the marker, as a pixmap
    // (the form earlier runs wrote) and as a window of the client's.
    {
        OrdinaryClient editor(display.name());
        for (const auto& [type, id] : {std::pair<xcb_atom_t, uint32_t>{XCB_ATOM_PIXMAP, editor.pixmap},
                 std::pair<xcb_atom_t, uint32_t>{XCB_ATOM_WINDOW, editor.window}}) {
            // Both properties agree on the editor's pixmap, so their agreement alone would mark it
            // as a picture to be freed. They are set again for each type because the change below
            // publishes its own pixmap.
            setRootId(root, "_XROOTPMAP_ID", XCB_ATOM_PIXMAP, editor.pixmap);
            setRootId(root, "ESETROOT_PMAP_ID", XCB_ATOM_PIXMAP, editor.pixmap);
            // The marker is written last and with the type under test, which completes the state
            // that the change will find.
            setRootId(root, "_HALVANE_ROOTPMAP_ID", type, id);
            ASSERT_TRUE(setPicture(dark));
            EXPECT_EQ(root.pixel(5, 5), 0x26292eu);
            // A kill aimed at either id would close the editor's whole connection, not just remove
            // the pixmap.
            EXPECT_TRUE(editor.connected()) << "planted as " << (type == XCB_ATOM_PIXMAP ? "pixmap" : "window");
            EXPECT_TRUE(root.exists(editor.pixmap));
        }
    }

    // Replayed: our picture, replaced by another program (which frees our range), whose ids three
    // ordinary clients are given next; at our next change they all stay.
    ASSERT_TRUE(setPicture(light));
    const xcb_pixmap_t ours = root.pixmap("_XROOTPMAP_ID");
    // The range our pixmap came from, worked out in the same way as resourceBase() so that the two
    // can be compared.
    const uint32_t ourBase = ours & ~xcb_get_setup(root.connection())->resource_id_mask;
    replaceLikeAnotherSetter(display.name(), root);
    // The range has to be free before the clients connect, or none of them could be given it.
    ASSERT_TRUE(testing::waitUntil([&] { return !root.exists(ours); }, 2s));
    // The clients are kept connected together, so each holds a different range.
    std::vector<std::unique_ptr<OrdinaryClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<OrdinaryClient>(display.name()));
    }
    // Checks the premise: if no client had got our old range, the checks after the next change
    // would prove nothing.
    ASSERT_TRUE(std::any_of(clients.begin(), clients.end(), [&](const auto& c) {
        return c->resourceBase() == ourBase;
    })) << "the server gives our freed range to a new client";
    // At this point the root shows the other program's red pixmap, while ids from our earlier run
    // may belong to one of the clients.
    ASSERT_TRUE(setPicture(dark));
    for (const auto& client : clients) {
        EXPECT_TRUE(client->connected()) << "the client of the range " << client->resourceBase();
    }

    // Our own, still published: freed at the next change, while the clients stay.
    const xcb_pixmap_t ownCurrent = root.pixmap("_XROOTPMAP_ID");
    ASSERT_TRUE(setPicture(light));
    EXPECT_EQ(root.pixel(5, 5), 0xebebe8u);
    // This is the counterpart to the checks above: being careful with foreign ids must not leave
    // our own pixmaps piling up on the server.
    EXPECT_TRUE(testing::waitUntil([&] { return !root.exists(ownCurrent); }, 2s)) << "our earlier pixmap is freed";
    EXPECT_TRUE(root.exists(root.pixmap("_XROOTPMAP_ID")));
    for (const auto& client : clients) {
        EXPECT_TRUE(client->connected());
    }
}

// A root property that names a window, or an id that is nothing now, is no picture of the desktop.
TEST(RootBackgroundTest, ReadsOnlyAPublishedPixmap)
{
    testing::ensureCoreApplication("platform_tests");
    testing::VirtualDisplay display;
    if (!display.ready()) {
        SKIP_WITHOUT_PEER() << "No virtual X display can be started here.";
    }
    RootWindow root(display.name());
    const xcb_pixmap_t red = setRedBackground(display.name());
    // Shows first that a properly published pixmap is read, so that the null images below can be
    // put down to the ids.
    const QImage published = rootBackgroundArea(root.connection(), QRect(0, 0, 8, 8));
    ASSERT_FALSE(published.isNull());
    EXPECT_EQ(published.pixel(3, 3) & 0xffffffu, 0xff0000u);

    // A window of another client, painted green, named where the pixmap belongs.
    xcb_connection_t* c = xcb_connect(display.name().c_str(), nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t green = 0x00ff00;
    // A window can be copied from just like a pixmap, so a reader that skipped the check of its
    // kind would return a green image here.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 64, 64, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen->root_visual, XCB_CW_BACK_PIXEL, &green);
    xcb_map_window(c, window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // The window, an arbitrary id, and an id 0x1000 above the red pixmap that was not handed out.
    for (const uint32_t id : {window, uint32_t{0x0badf00d}, uint32_t{red + 0x1000}}) {
        // Both properties get the same id, so neither of them offers a usable picture to fall back
        // on.
        setRootId(root, "_XROOTPMAP_ID", XCB_ATOM_PIXMAP, id);
        setRootId(root, "ESETROOT_PMAP_ID", XCB_ATOM_PIXMAP, id);
        EXPECT_TRUE(rootBackgroundArea(root.connection(), QRect(0, 0, 8, 8)).isNull()) << std::hex << id;
        // A refused request must leave the caller's connection usable, since the following rounds
        // go through it again.
        EXPECT_EQ(xcb_connection_has_error(root.connection()), 0);
    }
    // The older property still names the pixmap: that is the picture.
    setRootId(root, "ESETROOT_PMAP_ID", XCB_ATOM_PIXMAP, red);
    // The first property still holds the last dead id from the loop, so the picture can come only
    // from the second.
    const QImage older = rootBackgroundArea(root.connection(), QRect(0, 0, 8, 8));
    ASSERT_FALSE(older.isNull());
    EXPECT_EQ(older.pixel(3, 3) & 0xffffffu, 0xff0000u);
    xcb_disconnect(c);
}

// Gives each test a private bus and a folder for the peer's record. The portal is not started in
// SetUp, so a test can first look at the bus without one.
class PortalDesktopPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::ensureCoreApplication("platform_tests");
        if (!bus.ok()) {
            SKIP_WITHOUT_PEER() << "A private bus cannot be started here.";
        }
    }

    // Starts the portal peer with a fixed response code and returns once it answers on the bus.
    // The code is handed over at start, so another answer needs another peer.
    void startPortal(int response)
    {
        // The peer's parameters as JSON: the file in which it records calls, and the code it
        // answers with.
        const std::string parameters
            = "{\"record\": \"" + folder.file("calls") + "\", \"response\": " + std::to_string(response) + "}";
        portal = std::make_unique<Subprocess>(
            std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--template",
                std::string(QUILLFEN_PEERS_DIR) + "/desktop_portal_template.py", "-p", parameters},
            std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
        // The new process takes a while to appear on the bus, so its availability is polled for up
        // to 20 seconds.
        ASSERT_TRUE(testing::waitUntil([&] { return wait(PortalDesktopPicture::isAvailable(bus.address())); }, 20s));
    }

    // Members are destroyed in reverse order, so the peer goes before the folder it writes to and
    // the bus it is on.
    PrivateBus bus;
    TemporaryDirectory folder;
    std::unique_ptr<Subprocess> portal;
};

TEST_F(PortalDesktopPictureTest, AsksThePortalForTheBackgroundWithoutAPreview)
{
    EXPECT_FALSE(wait(PortalDesktopPicture::isAvailable(bus.address()))) << "nobody answers yet";
    startPortal(0);
    PortalDesktopPicture desktop({}, bus.address());
    const auto set = wait(desktop.setPicture("HDMI-1", "/tmp/Zentrova Dark Gray.png"));
    ASSERT_TRUE(set.ok()) << set.error().message;
    const std::string calls = testing::readFile(folder.file("calls"));
    // The path is sent as a file URI, with its spaces encoded as %20.
    EXPECT_NE(calls.find("\"uri\": \"file:///tmp/Zentrova%20Dark%20Gray.png\""), std::string::npos) << calls;
    EXPECT_NE(calls.find("\"show-preview\": false"), std::string::npos) << calls;
    EXPECT_NE(calls.find("\"set-on\": \"background\""), std::string::npos) << calls;
    EXPECT_NE(calls.find("\"parent\": \"\""), std::string::npos) << calls;
    // The portal cannot tell what it replaced, and no desktop setting was given to read it.
    EXPECT_FALSE(desktop.remembersPreviousPicture());
}

TEST_F(PortalDesktopPictureTest, AnUnsuccessfulAnswerIsAFailure)
{
    // The portal's two unsuccessful codes have to give different messages: 1 for a cancelled
    // request and 2 for any other end.
    const std::vector<std::pair<int, std::string>> answers{
        {1, "The desktop picture change was cancelled."}, {2, "The desktop portal could not set the picture."}};
    for (const auto& [response, message] : answers) {
        startPortal(response);
        PortalDesktopPicture desktop({}, bus.address());
        const auto set = wait(desktop.setPicture("HDMI-1", "/tmp/a.png"));
        ASSERT_FALSE(set.ok()) << response;
        EXPECT_EQ(set.error().message, message);
        // Ends this peer before the next is started. An assignment alone would start the new one
        // while the old was still on the bus, and the old one could answer for it.
        portal.reset();
    }
}

// The settings tools as a script: answers per command line, and every command line kept.
struct ScriptedTool {
    std::map<std::string, std::string> answers;
    std::vector<std::string> commands;
    std::set<std::string> failing;

    // The returned function refers to this object, so the script must outlive the backend that is
    // given it.
    DesktopSettingsTool tool()
    {
        return [this](const std::string& program,
                   const std::vector<std::string>& arguments) -> std::optional<std::string> {
            std::string line = program;
            // Arguments are joined without quoting, so quotes in an expected line are part of the
            // argument itself.
            for (const auto& argument : arguments) {
                line += " " + argument;
            }
            // Recorded before the outcome is decided, so commands that are made to fail are in the
            // list too.
            commands.push_back(line);
            if (failing.count(line) != 0) {
                return std::nullopt;
            }
            const auto it = answers.find(line);
            // A command without a scripted answer succeeds with empty output, so a test has to
            // script only the answers it needs.
            return it != answers.end() ? it->second : std::string();
        };
    }
};

TEST(DesktopSettingPictureTest, GnomeSetsBothPictureKeysAndNotesTheOldValues)
{
    testing::ensureCoreApplication("platform_tests");
    ScriptedTool script;
    // The answers have the quotes and the line break that gsettings prints around a string.
    script.answers["gsettings get org.gnome.desktop.background picture-uri"] = "'file:///usr/share/old.jpg'\n";
    script.answers["gsettings get org.gnome.desktop.background picture-uri-dark"] = "'file:///usr/share/old-d.jpg'\n";
    TemporaryDirectory folder;
    const std::string state = folder.file("previous-desktop-picture");
    GnomeDesktopPicture desktop(state, script.tool());
    ASSERT_TRUE(wait(desktop.setPicture("eDP-1", "/home/u/it's.png")).ok());
    // The first two commands are left out of the comparison. The new path's apostrophe is escaped
    // with a backslash, because the value is itself a quoted string.
    EXPECT_EQ(std::vector<std::string>(script.commands.begin() + 2, script.commands.end()),
        (std::vector<std::string>{"gsettings set org.gnome.desktop.background picture-uri 'file:///home/u/it\\'s.png'",
            "gsettings set org.gnome.desktop.background picture-uri-dark 'file:///home/u/it\\'s.png'"}));
    const std::string noted = testing::readFile(state);
    EXPECT_NE(noted.find("file:///usr/share/old.jpg"), std::string::npos) << noted;
    EXPECT_NE(noted.find("file:///usr/share/old-d.jpg"), std::string::npos) << noted;

    // Failures are matched on the whole command line, so only setting this one picture is refused.
    script.failing.insert("gsettings set org.gnome.desktop.background picture-uri 'file:///a.png'");
    const auto refused = wait(desktop.setPicture("eDP-1", "/a.png"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "The desktop's settings could not be changed (gsettings failed).");
}

TEST(DesktopSettingPictureTest, XfceSetsTheMonitorsImagesOrMakesOne)
{
    testing::ensureCoreApplication("platform_tests");
    ScriptedTool script;
    // Two workspaces of one monitor have an image, and the style entry must be left alone although
    // it belongs to the same monitor.
    script.answers["xfconf-query -c xfce4-desktop -l"] = "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
                                                         "/backdrop/screen0/monitorHDMI-1/workspace1/last-image\n"
                                                         "/backdrop/screen0/monitorHDMI-1/workspace0/image-style\n";
    XfceDesktopPicture desktop({}, script.tool());
    ASSERT_TRUE(wait(desktop.setPicture("HDMI-1", "/p.png")).ok());
    // The list has no entry for this monitor, so its property has to be created.
    ASSERT_TRUE(wait(desktop.setPicture("DP-2", "/p.png")).ok());
    // Starts at the first command that sets something, which drops the reads made before it. The
    // listing made for the second monitor comes later and therefore stays in the comparison.
    const std::vector<std::string> sets(std::find_if(script.commands.begin(), script.commands.end(),
                                            [](const std::string& c) { return c.find(" -s ") != std::string::npos; }),
        script.commands.end());
    // The first monitor gets one set per workspace. For the second, the command adds -n and -t
    // string, which xfconf-query needs to create a property that does not exist.
    EXPECT_EQ(sets,
        (std::vector<std::string>{"xfconf-query -c xfce4-desktop -p "
                                  "/backdrop/screen0/monitorHDMI-1/workspace0/last-image -s /p.png",
            "xfconf-query -c xfce4-desktop -p /backdrop/screen0/monitorHDMI-1/workspace1/last-image -s /p.png",
            "xfconf-query -c xfce4-desktop -l",
            "xfconf-query -c xfce4-desktop -p /backdrop/screen0/monitorDP-2/workspace0/last-image -n -t string -s "
            "/p.png"}));
}

} // namespace quillfen::desktoppicturetest
