#pragma once

// A private GNOME Keyring for the tests that store secrets: the daemon serving the Secret Service on a
// test bus of its own, with its login keyring in a scratch home. Header-only, for the suites that link
// the platform layer.

#include "platform/Keychain/SecretServiceKeychainItems.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <csignal>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace quillfen::testing {

inline constexpr const char* keyringDaemon = "/usr/bin/gnome-keyring-daemon";
inline constexpr const char* loginCollection = "/org/freedesktop/secrets/collection/login";

inline bool hasKeyringDaemon()
{
    return ::access(keyringDaemon, X_OK) == 0;
}

// GNOME Keyring serving the Secret Service on a test bus (which starts no service by itself), with
// its login keyring (made on the first start) in a scratch home and unlocked from a password written
// to the daemon's standard input.
class TestKeyring {
public:
    TestKeyring()
    {
        for (const char* folder : {"/home", "/data", "/config", "/cache", "/runtime"}) {
            ::mkdir((m_scratch.path() + folder).c_str(), 0700);
        }
        start();
    }
    ~TestKeyring() { stop(); }

    void start()
    {
        // The shell hands the password to the daemon through a here-document (a pipe) and then
        // becomes the daemon, so that stopping this process stops the keyring.
        m_daemon = std::make_unique<Subprocess>(
            std::vector<std::string>{"/bin/sh", "-c",
                std::string("exec ") + keyringDaemon
                    + " --foreground --unlock --components=secrets <<END\n$TEST_KEYRING_PASSWORD\nEND\n"},
            std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", m_bus.address()},
                {"HOME", m_scratch.file("home")}, {"XDG_DATA_HOME", m_scratch.file("data")},
                {"XDG_CONFIG_HOME", m_scratch.file("config")}, {"XDG_CACHE_HOME", m_scratch.file("cache")},
                {"XDG_RUNTIME_DIR", m_scratch.file("runtime")}, {"TEST_KEYRING_PASSWORD", "test keyring password"}},
            true);
        // Ready once the keyring answers a lookup.
        SecretServiceKeychainItems probe({std::chrono::seconds(5), std::chrono::milliseconds(0)});
        m_ready = waitUntil([&] { return probe.readItem("probe", "probe").status == keychainStatus::itemNotFound; },
            std::chrono::seconds(20));
    }

    void stop()
    {
        if (m_daemon) {
            m_daemon->kill(SIGTERM);
            m_daemon->waitForExit(std::chrono::seconds(5));
            m_daemon.reset();
        }
    }

    bool ready() const { return m_ready && m_bus.ok(); }

    // Locks the login keyring, as the desktop does after a time or on request.
    bool lock() const
    {
        Subprocess send({"/usr/bin/dbus-send", "--bus=" + m_bus.address(), "--dest=org.freedesktop.secrets",
                            "--print-reply", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                            std::string("array:objpath:") + loginCollection},
            {}, true);
        return send.waitForExit(std::chrono::seconds(10)) == 0;
    }

    SecretServiceKeychainItems items() const
    {
        return SecretServiceKeychainItems({std::chrono::seconds(10), std::chrono::seconds(0)});
    }

private:
    TemporaryDirectory m_scratch;
    PrivateBus m_bus;
    // The program's session bus is the test bus.
    ScopedEnvironment m_sessionBus{"DBUS_SESSION_BUS_ADDRESS", m_bus.address()};
    std::unique_ptr<Subprocess> m_daemon;
    bool m_ready = false;
};

} // namespace quillfen::testing

#define REQUIRE_KEYRING_DAEMON()                                                                                       \
    if (!quillfen::testing::hasKeyringDaemon()) {                                                                      \
        SKIP_WITHOUT_PEER() << "gnome-keyring-daemon is not installed; tools/install-deps installs it";                \
    }
