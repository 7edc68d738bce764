// The desktop's light or dark preference through the settings portal, played by
// tests/peers/desktop_portal_template.py on a private bus: the value at the start (ReadOne, or Read on
// an older portal), the changes its SettingChanged signal brings, and no preference where no portal
// answers.

#include "platform/Appearance/DesktopMotion.h"
#include "platform/Appearance/PortalSettings.h"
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
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count (GCC installs no header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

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

    // A connection of its own that holds dconf's name, as dconf's service does.
    static QDBusConnection dconfService(const std::string& address)
    {
        QDBusConnection dconf
            = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("dconf-writer"));
        EXPECT_TRUE(dconf.registerService(QStringLiteral("ca.desrt.dconf")));
        return dconf;
    }
    // dconf's announcement of a write, to everyone or to `destination` alone.
    static QDBusMessage dconfNotify(const QString& prefix, const QStringList& changes, const QString& destination = {})
    {
        const QString path = QStringLiteral("/ca/desrt/dconf/Writer/user");
        const QString interface = QStringLiteral("ca.desrt.dconf.Writer");
        QDBusMessage signal = destination.isEmpty()
            ? QDBusMessage::createSignal(path, interface, QStringLiteral("Notify"))
            : QDBusMessage::createTargetedSignal(destination, path, interface, QStringLiteral("Notify"));
        signal << prefix << changes << QStringLiteral("tag");
        return signal;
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
    QDBusConnection dconf = dconfService(bus.address());
    const auto dconfWrote = [&](const QString& prefix, const QStringList& changes) {
        ASSERT_TRUE(dconf.send(dconfNotify(prefix, changes)));
    };
    // Another program's announcement, to everyone or to this program alone, is not dconf's.
    QDBusConnection stranger
        = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("dconf-stranger"));
    ASSERT_TRUE(stranger.send(dconfNotify(QStringLiteral("/org/gnome/desktop/interface/color-scheme"), {QString()})));
    for (const QString& name : stranger.interface()->registeredServiceNames().value()) {
        if (name.startsWith(QLatin1Char(':'))) {
            ASSERT_TRUE(stranger.send(
                dconfNotify(QStringLiteral("/org/gnome/desktop/interface/color-scheme"), {QString()}, name)));
        }
    }
    testing::writeFile(value, "'prefer-light'");
    dconfWrote(QStringLiteral("/org/gnome/desktop/background/"), {QStringLiteral("picture-uri")});
    dconfWrote(QStringLiteral("/org/gnome/desktop/wm/"), {QString()});
    dconfWrote(QStringLiteral("/org/gnome/desktop/interface/color-scheme"), {QString()});
    ASSERT_TRUE(seenCount(2));
    EXPECT_EQ(seen, (std::vector<Scheme>{Scheme::preferDark, Scheme::preferLight}));
    EXPECT_EQ(readCount(), 2) << "only dconf's write to the colour scheme is read";

    // A reset of the folder above it is read too.
    testing::writeFile(value, "'default'");
    dconfWrote(QStringLiteral("/org/gnome/desktop/"), {QStringLiteral("interface/"), QStringLiteral("wm/")});
    ASSERT_TRUE(seenCount(3));
    EXPECT_EQ(seen.back(), Scheme::noPreference);
}

// A portal that is replaced (restarted, or its name taken over by another) is read again: its values
// count, and its signals, not the old one's.
TEST_F(SystemAppearanceTest, AnotherOwnerOfThePortalsNameIsReadAgain)
{
    startPortal("{\"color-scheme\": 1}");
    PortalSystemAppearance appearance(bus.address(), "");
    follow(appearance);
    ASSERT_TRUE(seenCount(1));
    portal.reset();
    startPortal("{\"color-scheme\": 2}");
    ASSERT_TRUE(seenCount(2));
    EXPECT_EQ(seen, (std::vector<Scheme>{Scheme::preferDark, Scheme::preferLight}));
    switchDesktopTo(1);
    ASSERT_TRUE(seenCount(3));
    EXPECT_EQ(seen.back(), Scheme::preferDark);
}

// A flood of the portal's SettingChanged: `count` signals of the colour scheme sent on a thread of its
// own from `sender`, alternating dark and light and ending on `last`, each second one to the program's
// connection `destination` alone when one is given (a signal sent to one connection reaches it whatever
// it asked the bus for). Every thousand signals the sender waits for the bus, so that what it sends does
// not pile up in this process.
class SettingFlood {
public:
    SettingFlood(QDBusConnection sender, int count, unsigned last, QString destination = {})
        : m_thread([this, sender, count, last, destination]() mutable {
            const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
            const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
            const QDBusMessage busId = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                QStringLiteral("GetId"));
            for (int i = 0; i < count; ++i) {
                QDBusMessage signal = !destination.isEmpty() && i % 2 == 1
                    ? QDBusMessage::createTargetedSignal(destination, path, interface, QStringLiteral("SettingChanged"))
                    : QDBusMessage::createSignal(path, interface, QStringLiteral("SettingChanged"));
                const unsigned value = i == count - 1 ? last : 1 + i % 2;
                signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
                       << QVariant::fromValue(QDBusVariant(value));
                m_sent += sender.send(signal) ? 1 : 0;
                if (i % 1000 == 999 || i == count - 1) {
                    sender.call(busId, QDBus::Block, 60000);
                }
            }
            m_done = true;
        })
    {
    }
    ~SettingFlood() { m_thread.join(); }
    bool done() const { return m_done; }
    int sent() const { return m_sent; }

private:
    std::atomic<int> m_sent{0};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// What this process holds: the bytes allocated and not freed under the address sanitizer (whose
// quarantine of freed blocks and shadow would hide what is held), else its resident memory.
long long heldBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    long long pages = 0;
    long long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
#endif
}

// While `running` holds (ten minutes at most: a hang, not a speed, is what that bounds): the longest
// the main thread went without answering a timer of 10 ms, and the most it held above what it held
// at the start, read at each tick.
struct Responsiveness {
    std::chrono::milliseconds longestUnanswered{0};
    long long mostHeldAboveStart = 0;
};
Responsiveness responsivenessWhile(const std::function<bool()>& running)
{
    const long long start = heldBytes();
    Responsiveness seen;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        seen.longestUnanswered = std::max(seen.longestUnanswered, std::chrono::milliseconds(sinceTick.restart()));
        seen.mostHeldAboveStart = std::max(seen.mostHeldAboveStart, heldBytes() - start);
        if (!running()) {
            loop.quit();
        }
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    tick.start();
    loop.exec();
    return seen;
}

// A portal whose settings all read as "prefers light".
class LightPortal final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("ReadOne")) {
            return false;
        }
        return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(2u))));
    }
};

constexpr int floodSignals = 200000;
constexpr long long floodMemoryBound = 100LL * 1024 * 1024;

// 200,000 signals from the connection that owns the portal's name: the main thread answers throughout,
// the memory stays bounded, the observer hears only a few of the values, and the last one holds.
TEST_F(SystemAppearanceTest, AFloodOfChangesFromThePortalLeavesTheProgramAnsweringAndEndsOnTheLastValue)
{
    testing::ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", bus.address());
    QDBusConnection owner
        = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("flooding-portal"));
    LightPortal settings;
    ASSERT_TRUE(owner.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings));
    ASSERT_TRUE(owner.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    PortalSystemAppearance appearance;
    follow(appearance);
    ASSERT_TRUE(seenCount(1));
    ASSERT_EQ(seen, std::vector<Scheme>{Scheme::preferLight});
    std::optional<SettingFlood> flood;
    flood.emplace(owner, floodSignals, 1, QDBusConnection::sessionBus().baseService());
    const Responsiveness during
        = responsivenessWhile([&] { return !flood->done() || appearance.colorScheme() != Scheme::preferDark; });
    EXPECT_EQ(flood->sent(), floodSignals);
    flood.reset();
    EXPECT_LT(during.longestUnanswered, 500ms);
    EXPECT_LT(during.mostHeldAboveStart, floodMemoryBound);
    EXPECT_EQ(appearance.colorScheme(), Scheme::preferDark);
    EXPECT_EQ(seen.back(), Scheme::preferDark);
    EXPECT_LT(seen.size(), floodSignals / 20u) << "changes are taken at most once a frame";
}

// The same flood from a program that does not own the portal's name, to everyone and to this program
// alone: the program answers throughout and keeps the portal's value; the portal's own change, sent
// after the flood, is still taken.
TEST_F(SystemAppearanceTest, AFloodOfChangesFromAnotherProgramChangesNothing)
{
    testing::ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", bus.address());
    startPortal("{\"color-scheme\": 1}");
    PortalSystemAppearance appearance;
    follow(appearance);
    ASSERT_TRUE(seenCount(1));
    std::optional<SettingFlood> flood;
    flood.emplace(QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("stranger")),
        floodSignals, 2, QDBusConnection::sessionBus().baseService());
    const Responsiveness during = responsivenessWhile([&] { return !flood->done(); });
    EXPECT_EQ(flood->sent(), floodSignals);
    flood.reset();
    switchDesktopTo(0);
    ASSERT_TRUE(seenCount(2));
    EXPECT_LT(during.longestUnanswered, 500ms);
    EXPECT_LT(during.mostHeldAboveStart, floodMemoryBound);
    EXPECT_EQ(seen, (std::vector<Scheme>{Scheme::preferDark, Scheme::noPreference}))
        << "none of the stranger's values is taken";
}

// A value beyond the bound, in the portal's answer or in its signal, counts as none: it is neither
// told nor does it replace the value known.
TEST_F(SystemAppearanceTest, ThePortalsValuesBeyondTheBoundAreRefused)
{
    const std::string large(100000, ' ');
    startPortal("{\"settings\": {\"org.kde.kdeglobals.KDE\": {\"AnimationDurationFactor\": \"" + large
        + "0\"}, \"org.gnome.desktop.interface\": {\"enable-animations\": true}}}");
    std::optional<std::vector<std::optional<QVariant>>> read;
    std::vector<std::pair<std::size_t, QVariant>> changes;
    PortalSettings settings(
        QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("settings-reader")),
        {{QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor")},
            {QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")}},
        PortalSettings::Observers{
            .read = [&](const std::vector<std::optional<QVariant>>& values) { read = values; },
            .changed = [&](std::size_t index, const QVariant& value) { changes.emplace_back(index, value); },
        });
    const auto processUntil = [](const std::function<bool()>& condition) {
        return testing::waitUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return condition();
            },
            20s);
    };
    ASSERT_TRUE(processUntil([&] { return read.has_value(); }));
    ASSERT_EQ(read->size(), 2u);
    EXPECT_FALSE((*read)[0].has_value()) << "the answer of 100,001 characters";
    EXPECT_EQ((*read)[1], QVariant(true));

    QDBusConnection control
        = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("settings-control"));
    const auto set = [&](const QString& group, const QString& key, const QVariant& value) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
            QStringLiteral("SetSetting"));
        call << group << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_EQ(control.call(call, QDBus::Block, 10000).type(), QDBusMessage::ReplyMessage);
    };
    set(QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor"),
        QString(1024 * 1024, QLatin1Char(' ')) + QLatin1Char('0'));
    set(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
    ASSERT_TRUE(processUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes, (std::vector<std::pair<std::size_t, QVariant>>{{1, QVariant(false)}}))
        << "the signal of a megabyte is not told";
    set(QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor"), QStringLiteral("0"));
    ASSERT_TRUE(processUntil([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes.back(), (std::pair<std::size_t, QVariant>{0, QStringLiteral("0")}));
}

TEST(PortalValueBoundTest, KeepsOnlyTruthValuesNumbersAndShortTexts)
{
    const auto wrapped = [](QVariant value, int times) {
        for (int i = 0; i < times; ++i) {
            value = QVariant::fromValue(QDBusVariant(value));
        }
        return value;
    };
    const QString longest(PortalSettings::maximumValueBytes, QLatin1Char('0'));
    const std::vector<std::pair<QVariant, bool>> cases{
        {wrapped(true, 1), true},
        {wrapped(2u, 2), true}, // the older portal's Read
        {wrapped(0.5, 1), true},
        {wrapped(QStringLiteral(" 1.0 "), 1), true},
        {wrapped(longest, 1), true},
        {wrapped(longest + QLatin1Char(' '), 1), false},
        {wrapped(QByteArray("1"), 1), false},
        {wrapped(QStringList{QStringLiteral("1")}, 1), false},
        {wrapped(1, 5), false},
        {QVariant(), false},
    };
    for (const auto& [value, kept] : cases) {
        const auto bounded = boundedPortalValue(value);
        EXPECT_EQ(bounded.has_value(), kept) << value.metaType().name();
        if (bounded) {
            EXPECT_NE(bounded->metaType(), QMetaType::fromType<QDBusVariant>());
        }
    }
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
    ASSERT_TRUE(dconfService(bus.address())
                    .send(dconfNotify(QStringLiteral("/org/gnome/desktop/interface/enable-animations"), {QString()})));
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
