// The desktop's light or dark preference through the settings portal, played by
// tests/peers/desktop_portal_template.py on a private bus: the value at the start (ReadOne, or Read on
// an older portal), the changes its SettingChanged signal brings, and no preference where no portal
// answers.

#include "platform/Appearance/DesktopMotion.h"
#include "platform/Appearance/PortalSystemAppearance.h"
#include "platform/DesktopPicture/DesktopPictureBackends.h"

#include "tests/support/QtCoreTestApplication.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

namespace quillfen::systemappearancetest {

using namespace std::chrono_literals;
using Scheme = DesktopColorScheme;

class SystemAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::ensureCoreApplication("platform_tests");
        if (!bus.ok()) {
            SKIP_WITHOUT_PEER() << "A private bus cannot be started here.";
        }
    }

    void startPortal(const std::string& parameters)
    {
        portal = std::make_unique<testing::Subprocess>(
            std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--template",
                std::string(QUILLFEN_PEERS_DIR) + "/desktop_portal_template.py", "-p", parameters},
            std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
        // Once the portal answers.
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                std::optional<bool> available;
                QCoro::waitFor([&]() -> QCoro::Task<> {
                    available = co_await PortalDesktopPicture::isAvailable(bus.address());
                }());
                return available.value_or(false);
            },
            20s));
    }

    // Follows the portal's bus, keeping every preference handed on.
    void follow(SystemAppearance& appearance)
    {
        appearance.follow([this](Scheme scheme) { seen.push_back(scheme); });
    }

    // Runs the event loop until `count` preferences were handed on (ten seconds at most).
    bool seenCount(std::size_t count)
    {
        QElapsedTimer timer;
        timer.start();
        while (seen.size() < count && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return seen.size() >= count;
    }

    // The user switches the desktop's appearance: the portal tells its listeners.
    void switchDesktopTo(unsigned value)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
            QStringLiteral("SetColorScheme"));
        call << value;
        const QDBusMessage reply
            = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("appearance-control"))
                  .call(call, QDBus::Block, 10000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    testing::PrivateBus bus;
    std::unique_ptr<testing::Subprocess> portal;
    std::vector<Scheme> seen;
};

TEST_F(SystemAppearanceTest, WithoutAPortalThereIsNoPreference)
{
    PortalSystemAppearance appearance(bus.address(), "");
    follow(appearance);
    ASSERT_TRUE(seenCount(1));
    EXPECT_EQ(seen, std::vector<Scheme>{Scheme::noPreference});
    EXPECT_EQ(appearance.colorScheme(), Scheme::noPreference);
}

TEST_F(SystemAppearanceTest, FollowsThePortalsColorSchemeAndItsChanges)
{
    startPortal("{\"color-scheme\": 1}");
    PortalSystemAppearance appearance(bus.address(), "");
    follow(appearance);
    ASSERT_TRUE(seenCount(1));
    EXPECT_EQ(seen, std::vector<Scheme>{Scheme::preferDark}) << "the value at the start";

    switchDesktopTo(2);
    ASSERT_TRUE(seenCount(2));
    switchDesktopTo(2); // no change
    switchDesktopTo(0);
    ASSERT_TRUE(seenCount(3));
    EXPECT_EQ(seen, (std::vector<Scheme>{Scheme::preferDark, Scheme::preferLight, Scheme::noPreference}));
    EXPECT_EQ(appearance.colorScheme(), Scheme::noPreference);

    // A second observer is told the known value at once.
    std::vector<Scheme> later;
    appearance.follow([&](Scheme scheme) { later.push_back(scheme); });
    EXPECT_EQ(later, std::vector<Scheme>{Scheme::noPreference});
}

// The program follows the portal on its own session bus, the connection it shares with everything
// else that speaks D-Bus in it, not on a connection of its own.
TEST_F(SystemAppearanceTest, FollowsThePortalOnTheSessionBus)
{
    testing::ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", bus.address());
    startPortal("{\"color-scheme\": 1}");
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    PortalSystemAppearance appearance;
    follow(appearance);
    ASSERT_TRUE(seenCount(1));
    EXPECT_EQ(seen, std::vector<Scheme>{Scheme::preferDark});
    switchDesktopTo(2);
    ASSERT_TRUE(seenCount(2)) << "the change to light is followed";
    EXPECT_EQ(seen.back(), Scheme::preferLight);
}

TEST_F(SystemAppearanceTest, AnOlderPortalIsReadWithRead)
{
    startPortal("{\"color-scheme\": 2, \"readone\": false}");
    PortalSystemAppearance appearance(bus.address(), "");
    follow(appearance);
    ASSERT_TRUE(seenCount(1));
    EXPECT_EQ(seen, std::vector<Scheme>{Scheme::preferLight});
}

// Where no portal answers, GNOME's setting: read with gsettings at the start and again when dconf
// announces a write to it (a script stands in for gsettings and prints what the test last set); a
// write to another key, or a reset of another folder, is not read.
TEST_F(SystemAppearanceTest, WithoutAPortalGnomesSettingIsFollowed)
{
    testing::TemporaryDirectory folder;
    const std::string gsettings = folder.file("gsettings");
    const std::string value = folder.file("value");
    const std::string reads = folder.file("reads");
    testing::writeFile(value, "'prefer-dark'");
    testing::writeFile(gsettings,
        "#!/bin/sh\n"
        "[ \"$1 $2 $3\" = 'get org.gnome.desktop.interface color-scheme' ] || exit 1\n"
        "echo read >> '"
            + reads + "'\ncat '" + value + "'\n");
    ASSERT_EQ(::chmod(gsettings.c_str(), 0700), 0);
    PortalSystemAppearance appearance(bus.address(), gsettings);
    follow(appearance);
    ASSERT_TRUE(seenCount(1));
    EXPECT_EQ(seen, std::vector<Scheme>{Scheme::preferDark});

    const auto readCount = [&] {
        const std::string text = testing::readFile(reads);
        return std::count(text.begin(), text.end(), '\n');
    };
    const auto dconfWrote = [&](const QString& prefix, const QStringList& changes) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/ca/desrt/dconf/Writer/user"),
            QStringLiteral("ca.desrt.dconf.Writer"), QStringLiteral("Notify"));
        signal << prefix << changes << QStringLiteral("tag");
        ASSERT_TRUE(QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("dconf-writer"))
                        .send(signal));
    };
    testing::writeFile(value, "'prefer-light'");
    dconfWrote(QStringLiteral("/org/gnome/desktop/background/"), {QStringLiteral("picture-uri")});
    dconfWrote(QStringLiteral("/org/gnome/desktop/wm/"), {QString()});
    dconfWrote(QStringLiteral("/org/gnome/desktop/interface/color-scheme"), {QString()});
    ASSERT_TRUE(seenCount(2));
    EXPECT_EQ(seen, (std::vector<Scheme>{Scheme::preferDark, Scheme::preferLight}));
    EXPECT_EQ(readCount(), 2) << "only the write to the colour scheme is read";

    // A reset of the folder above it is read too.
    testing::writeFile(value, "'default'");
    dconfWrote(QStringLiteral("/org/gnome/desktop/"), {QStringLiteral("interface/"), QStringLiteral("wm/")});
    ASSERT_TRUE(seenCount(3));
    EXPECT_EQ(seen.back(), Scheme::noPreference);
}

TEST(GnomeColorSchemeTest, ReadsWhatGsettingsPrints)
{
    const std::vector<std::pair<const char*, std::optional<Scheme>>> cases{
        {"'prefer-dark'\n", Scheme::preferDark},
        {"'prefer-light'", Scheme::preferLight},
        {" 'default' ", Scheme::noPreference},
        {"prefer-dark", Scheme::preferDark},
        {"'dark'", std::nullopt},
        {"'", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(gnomeColorScheme(QString::fromLatin1(text)), expected) << text;
    }
}

} // namespace quillfen::systemappearancetest

namespace quillfen::systemappearancetest {

// The desktop's wish for less motion: GNOME's "enable-animations" and KDE's animation speed factor
// through the settings portal and their changes, gsettings and the kdeglobals file where the portal
// gives neither, and the program's override.
class DesktopMotionTest : public SystemAppearanceTest {
protected:
    void follow(DesktopMotion& motion)
    {
        QObject::connect(
            &motion, &DesktopMotion::reducesMotionChanged, [this](bool reduces) { changes.push_back(reduces); });
    }
    bool changeCount(std::size_t count)
    {
        return testing::waitUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return changes.size() >= count;
            },
            10s);
    }
    void setSetting(const QString& group, const QString& key, const QVariant& value)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
            QStringLiteral("SetSetting"));
        call << group << key << QVariant::fromValue(QDBusVariant(value));
        const QDBusMessage reply
            = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("motion-control"))
                  .call(call, QDBus::Block, 10000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    std::vector<bool> changes;
    testing::ScopedEnvironment noOverride{"QUILLFEN_REDUCE_MOTION", std::nullopt};
};

TEST_F(DesktopMotionTest, FollowsGnomesAndKdesSettingsThroughThePortalOnTheSessionBus)
{
    testing::ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", bus.address());
    startPortal("{\"settings\": {\"org.gnome.desktop.interface\": {\"enable-animations\": false},"
                " \"org.kde.kdeglobals.KDE\": {\"AnimationDurationFactor\": 1.0}}}");
    DesktopMotion motion(DesktopMotion::Sources{{}, "", ""});
    follow(motion);
    ASSERT_TRUE(changeCount(1)) << "the portal's answer";
    EXPECT_TRUE(motion.reducesMotion());

    setSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(changeCount(2));
    EXPECT_FALSE(motion.reducesMotion());
    setSetting(QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor"), 0.0);
    ASSERT_TRUE(changeCount(3));
    EXPECT_TRUE(motion.reducesMotion());
    setSetting(QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor"), 0.5);
    ASSERT_TRUE(changeCount(4));
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false}));

    // The program's override holds over the desktop.
    testing::ScopedEnvironment override("QUILLFEN_REDUCE_MOTION", "1");
    EXPECT_TRUE(motion.reducesMotion());
    testing::ScopedEnvironment off("QUILLFEN_REDUCE_MOTION", "0");
    setSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_FALSE(motion.reducesMotion());
    EXPECT_EQ(changes.size(), 4u) << "the desktop's change does not change what the override says";
}

TEST_F(DesktopMotionTest, WithoutThePortalsSettingsGsettingsAndKdeglobalsAreRead)
{
    testing::TemporaryDirectory folder;
    const std::string gsettings = folder.file("gsettings");
    const std::string value = folder.file("value");
    testing::writeFile(value, "true");
    testing::writeFile(gsettings,
        "#!/bin/sh\n[ \"$1 $2 $3\" = 'get org.gnome.desktop.interface enable-animations' ] || exit 1\ncat '" + value
            + "'\n");
    ASSERT_EQ(::chmod(gsettings.c_str(), 0700), 0);
    startPortal("{\"color-scheme\": 1}"); // a portal without either setting
    DesktopMotion gnome(DesktopMotion::Sources{bus.address(), gsettings, folder.file("no-kdeglobals")});
    follow(gnome);
    EXPECT_FALSE(gnome.reducesMotion());
    testing::writeFile(value, "false\n");
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/ca/desrt/dconf/Writer/user"),
        QStringLiteral("ca.desrt.dconf.Writer"), QStringLiteral("Notify"));
    signal << QStringLiteral("/org/gnome/desktop/interface/enable-animations") << QStringList{QString()}
           << QStringLiteral("tag");
    ASSERT_TRUE(QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("dconf-writer"))
                    .send(signal));
    ASSERT_TRUE(changeCount(1));
    EXPECT_TRUE(gnome.reducesMotion());

    const std::string kdeglobals = folder.file("kdeglobals");
    testing::writeFile(
        kdeglobals, "[General]\nAnimationDurationFactor=1\n[KDE]\nLookAndFeelPackage=x\nAnimationDurationFactor=0\n");
    // Without any bus, read at once.
    const std::string noBus = "unix:path=" + folder.file("no-bus");
    EXPECT_TRUE(DesktopMotion(DesktopMotion::Sources{noBus, "", kdeglobals}).reducesMotion());
    EXPECT_FALSE(DesktopMotion(DesktopMotion::Sources{noBus, "", folder.file("no-kdeglobals")}).reducesMotion());

    // Followed as KDE writes it: a new file moved over the old one, then the file made where there was none.
    DesktopMotion kde(DesktopMotion::Sources{noBus, "", kdeglobals});
    changes.clear();
    follow(kde);
    const auto replace = [&](const std::string& path, const std::string& text) {
        testing::writeFile(path + ".new", text);
        ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    };
    replace(kdeglobals, "[KDE]\nAnimationDurationFactor=0.5\n");
    ASSERT_TRUE(changeCount(1));
    EXPECT_FALSE(kde.reducesMotion());
    replace(kdeglobals, "[KDE]\nAnimationDurationFactor=0\n");
    ASSERT_TRUE(changeCount(2));
    EXPECT_TRUE(kde.reducesMotion());
    const std::string later = folder.file("later-kdeglobals");
    DesktopMotion fresh(DesktopMotion::Sources{noBus, "", later});
    EXPECT_FALSE(fresh.reducesMotion());
    replace(later, "[KDE]\nAnimationDurationFactor=0\n");
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return fresh.reducesMotion();
        },
        10s));
}

// The portal gives neither setting at the start (gsettings is read instead), then tells of GNOME's as it
// changes, both ways: each change reaches the listeners as it comes.
TEST_F(DesktopMotionTest, ThePortalsLiveChangesHoldOverWhatWasReadWithoutIt)
{
    testing::TemporaryDirectory folder;
    const std::string gsettings = folder.file("gsettings");
    testing::writeFile(gsettings, "#!/bin/sh\necho true\n");
    ASSERT_EQ(::chmod(gsettings.c_str(), 0700), 0);
    startPortal("{\"color-scheme\": 1}");
    DesktopMotion motion(DesktopMotion::Sources{bus.address(), gsettings, ""});
    follow(motion);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
    EXPECT_FALSE(motion.reducesMotion());
    setSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
    ASSERT_TRUE(changeCount(1));
    EXPECT_TRUE(motion.reducesMotion());
    setSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(changeCount(2));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST(DesktopMotionTextTest, ReadsWhatGsettingsPrintsAndKdeglobals)
{
    EXPECT_EQ(gnomeAnimationsEnabled(QStringLiteral("false\n")), false);
    EXPECT_EQ(gnomeAnimationsEnabled(QStringLiteral(" true")), true);
    EXPECT_EQ(gnomeAnimationsEnabled(QStringLiteral("'false'")), std::nullopt);
    const std::vector<std::pair<const char*, std::optional<double>>> files{
        {"[KDE]\nAnimationDurationFactor=0\n", 0.0},
        {"[KDE]\nAnimationDurationFactor = 0.5\n", 0.5},
        {"[General]\nAnimationDurationFactor=0\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactor=fast\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactor=0\n[KDE]\nAnimationDurationFactor=2\n", 2.0},
        {"", std::nullopt},
    };
    for (const auto& [text, factor] : files) {
        EXPECT_EQ(kdeAnimationDurationFactor(QString::fromUtf8(text)), factor) << text;
    }
}

} // namespace quillfen::systemappearancetest
