#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillfen {

// One key of the desktop's settings portal.
struct PortalSetting {
    QString group;
    QString key;
};

// Some keys of the desktop's settings portal on `bus`: read at the start (ReadOne, or Read on an older
// portal) and followed through its SettingChanged signal, taken only from the connection that owns the
// portal's name (read again when another takes the name). Whatever the bus brings is received and
// checked on a thread of this object's own: a value is kept only as a truth value, a number or a text
// of at most `maximumValueBytes`, anything else or larger counts as none. This object's thread hears
// only the latest value of each key, at most once a frame, however many signals came meanwhile.
class PortalSettings final : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype maximumValueBytes = 64 * 1024;
    // How long the portal may take to answer a read (it may be started on the first call).
    static constexpr int readTimeoutMilliseconds = 5000;
    // How long a change waits for the ones that follow it before it is told.
    static constexpr int frameMilliseconds = 16;

    struct Observers {
        // Once, when every key's first read is answered: each key's value (none where the portal gave
        // none), in the order of the keys.
        std::function<void(const std::vector<std::optional<QVariant>>& values)> read;
        // After that, each key whose value changed, with its latest value.
        std::function<void(std::size_t index, const QVariant& value)> changed;
    };

    PortalSettings(QDBusConnection bus, std::vector<PortalSetting> settings, Observers observers);
    ~PortalSettings() override;
    PortalSettings(const PortalSettings&) = delete;
    PortalSettings& operator=(const PortalSettings&) = delete;

    struct Shared;
    class Receiver;

private:
    void deliver();

    Observers m_observers;
    std::shared_ptr<Shared> m_shared;
    QThread m_thread;
    Receiver* m_receiver = nullptr;
    QTimer m_frame;
    bool m_readTold = false;
};

// The value a portal's answer or signal holds, within the bound of PortalSettings: none for a value of
// another kind or a larger one. Never parses or copies the text.
std::optional<QVariant> boundedPortalValue(const QVariant& value);

} // namespace quillfen
