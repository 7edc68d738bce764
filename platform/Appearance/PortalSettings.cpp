/*
 * Reads a list of settings from the desktop portal and follows their changes without blocking the
 * owner's thread. Receiver lives on a thread of its own, where it makes the D-Bus calls, checks
 * the answers and writes them to Shared under its mutex. It then wakes the owner's thread, where a
 * single-shot timer gathers what arrives within one frame before deliver() calls the observers.
 * The first delivery hands over all values at once, after every key has been answered or has
 * failed; later ones hand over just the keys that changed.
 */
#include "platform/Appearance/PortalSettings.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMetaType>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace quillfen {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
// The portal's older Read wraps a value twice, ReadOne and SettingChanged once.
constexpr int maximumVariantDepth = 4;

} // namespace

// Unwraps a value and lets through just plain numbers, booleans and strings of limited size. Four
// layers of wrapping are accepted and a fifth gives none, so a deeply nested message cannot keep
// the loop going.
std::optional<QVariant> boundedPortalValue(const QVariant& value)
{
    QVariant inner = value;
    for (int depth = 0; inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth) {
        if (depth == maximumVariantDepth) {
            return std::nullopt;
        }
        inner = inner.value<QDBusVariant>().variant();
    }
    switch (inner.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return inner;
    case QMetaType::QString:
        // The text is shared, not copied, to be measured.
        if (static_cast<const QString*>(inner.constData())->size() > PortalSettings::maximumValueBytes) {
            return std::nullopt;
        }
        return inner;
    // Arrays, structures and invalid values end here, so observers need not handle them.
    default:
        return std::nullopt;
    }
}

// What the receiving thread hands to the owner's: the latest value of each key and which changed
// since the owner was last told.
struct PortalSettings::Shared {
    // Guards all the fields below, which both threads use once the receiver's thread has started.
    QMutex mutex;
    std::vector<std::optional<QVariant>> values;
    std::vector<bool> changed;
    bool answered = false; // every key's first read
    bool queued = false; // the owner's thread is to be told
};

// Lives on the follower's thread: everything from the bus arrives here.
class PortalSettings::Receiver final : public QObject {
    Q_OBJECT

public:
    Receiver(QDBusConnection bus, std::vector<PortalSetting> settings, std::shared_ptr<Shared> shared,
        PortalSettings& follower)
        : m_bus(std::move(bus))
        , m_settings(std::move(settings))
        , m_shared(std::move(shared))
        , m_follower(follower)
        , m_changedSinceRead(m_settings.size(), false)
    {
    }

    void start()
    {
        // The portal's owner is followed before it is asked for, so that no change of owner is missed.
        auto* owners = new QDBusServiceWatcher(portalService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // Owner signals are newer than the answer to GetNameOwner, so from here on that
                // answer is ignored; it could otherwise put back an owner that has already gone.
                m_ownerHeard = true;
                // An empty owner means the portal has left the bus. Its signals are then refused
                // and the stored values stay until a new owner is read.
                const bool another = !owner.isEmpty() && owner != m_owner;
                m_owner = owner;
                // Reads already under way are not doubled. The first read may itself start the
                // portal, which brings an owner change while its answers are still due.
                if (another && m_pendingReads == 0) {
                    readAll(); // a new portal: what it holds
                }
            });
        m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
            SLOT(settingChanged(QDBusMessage)));
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("GetNameOwner"));
        ask << portalService;
        auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(ask, readTimeoutMilliseconds), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
            call->deleteLater();
            const QDBusMessage reply = call->reply();
            if (!m_ownerHeard && reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                m_owner = reply.arguments().constFirst().toString();
            }
        });
        readAll();
    }

public slots:
    void settingChanged(const QDBusMessage& message)
    {
        // Only the portal's own: another program may send the same signal, to everyone or to this
        // program alone.
        if (m_owner.isEmpty() || message.service() != m_owner || message.signature() != QLatin1String("ssv")) {
            return;
        }
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() != 3) {
            return;
        }
        const QString group = arguments[0].toString();
        const QString key = arguments[1].toString();
        for (std::size_t index = 0; index < m_settings.size(); ++index) {
            if (m_settings[index].group == group && m_settings[index].key == key) {
                if (const auto value = boundedPortalValue(arguments[2])) {
                    // Set even when store() finds the value unchanged, because a read still in
                    // flight may carry an older one. A refused value does not set it, so the
                    // read's answer still counts.
                    m_changedSinceRead[index] = true;
                    store(index, *value);
                }
                return;
            }
        }
    }

private:
    void readAll()
    {
        // Counts keys, not calls: two settings add 2, and each key takes one off when its last
        // call ends.
        m_pendingReads += static_cast<int>(m_settings.size());
        for (std::size_t index = 0; index < m_settings.size(); ++index) {
            m_changedSinceRead[index] = false;
            read(index, QStringLiteral("ReadOne"));
        }
    }

    // Asks for one key; the answer comes later on this thread. An error or timeout gives no value
    // but still counts as an answer, so one failing key does not hold back the first delivery.
    void read(std::size_t index, const QString& method)
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
        ask << m_settings[index].group << m_settings[index].key;
        auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(ask, readTimeoutMilliseconds), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, index, method] {
            call->deleteLater();
            const QDBusMessage reply = call->reply();
            std::optional<QVariant> value;
            if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
                value = boundedPortalValue(reply.arguments().constFirst());
            } else if (method == QLatin1String("ReadOne")
                && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
                read(index, QStringLiteral("Read")); // an older portal
                // Leaves without lowering the count, since the key is still waiting for the answer
                // to the second call. That call's method is "Read", so the fallback cannot repeat
                // itself.
                return;
            }
            // A change told after the read was asked is newer than its answer.
            if (value && !m_changedSinceRead[index]) {
                store(index, *value);
            }
            // Reached once, when the first round of reads is complete. Until then store() fills in
            // values but tell() holds them back; values from later rounds go out as ordinary
            // changes.
            if (--m_pendingReads == 0 && !m_answered) {
                m_answered = true;
                {
                    const QMutexLocker lock(&m_shared->mutex);
                    m_shared->answered = true;
                }
                tell();
            }
        });
    }

    void store(std::size_t index, const QVariant& value)
    {
        {
            const QMutexLocker lock(&m_shared->mutex);
            // An equal value marks no change, so reading everything again from a new portal tells
            // the owner just what differs.
            if (m_shared->values[index] == value) {
                return;
            }
            m_shared->values[index] = value;
            m_shared->changed[index] = true;
        }
        // Called after the block above has released the mutex, which tell() locks again; a QMutex
        // cannot be locked twice by one thread.
        tell();
    }

    // The owner's thread is told once for however many changes come before it takes them.
    void tell()
    {
        {
            const QMutexLocker lock(&m_shared->mutex);
            // The order of the two tests matters: queued is set only once the first reads are
            // complete. Set earlier, it would stay true with no call posted, and later calls would
            // all return here.
            if (!m_shared->answered || std::exchange(m_shared->queued, true)) {
                return;
            }
        }
        PortalSettings* follower = &m_follower;
        // A QTimer has to be started from its own thread, so the call is queued to the follower's.
        // A timer already running is left alone, since restarting it at each change could put the
        // delivery off again and again.
        QMetaObject::invokeMethod(
            follower,
            [follower] {
                if (!follower->m_frame.isActive()) {
                    follower->m_frame.start();
                }
            },
            Qt::QueuedConnection);
    }

    QDBusConnection m_bus;
    std::vector<PortalSetting> m_settings;
    std::shared_ptr<Shared> m_shared;
    PortalSettings& m_follower;
    QString m_owner;
    bool m_ownerHeard = false;
    // Sized from m_settings in the constructor, so it has to stay declared after that member.
    std::vector<bool> m_changedSinceRead;
    int m_pendingReads = 0;
    bool m_answered = false;
};

PortalSettings::PortalSettings(QDBusConnection bus, std::vector<PortalSetting> settings, Observers observers)
    : m_observers(std::move(observers))
    , m_shared(std::make_shared<Shared>())
{
    // Sized before the thread starts and before settings is moved away. One index then means the
    // same key in the settings, the values and the change flags.
    m_shared->values.resize(settings.size());
    m_shared->changed.resize(settings.size(), false);
    m_frame.setSingleShot(true);
    m_frame.setInterval(frameMilliseconds);
    connect(&m_frame, &QTimer::timeout, this, &PortalSettings::deliver);

    m_receiver = new Receiver(std::move(bus), std::move(settings), m_shared, *this);
    // Moving needs an object without a parent, which is why the receiver is made with none and is
    // deleted through the thread's finished signal instead.
    m_receiver->moveToThread(&m_thread);
    // The receiver goes on its own thread, with what it made there.
    connect(&m_thread, &QThread::finished, m_receiver, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("portal-settings"));
    m_thread.start();
    // Queued so that start() runs on the receiver's thread. The watchers it creates then belong to
    // that thread, and their answers arrive there.
    QMetaObject::invokeMethod(
        m_receiver, [receiver = m_receiver] { receiver->start(); }, Qt::QueuedConnection);
}

PortalSettings::~PortalSettings()
{
    // Waiting for the thread to end keeps the receiver from outliving this object, to which it
    // holds a reference. A call still queued to this object is dropped by Qt on destruction.
    m_thread.quit();
    m_thread.wait();
}

void PortalSettings::deliver()
{
    std::vector<std::optional<QVariant>> values;
    std::vector<std::pair<std::size_t, QVariant>> changes;
    const bool tellsRead = !m_readTold;
    {
        const QMutexLocker lock(&m_shared->mutex);
        // Cleared under the same lock that takes the values, so a change stored afterwards posts a
        // new call instead of being lost.
        m_shared->queued = false;
        if (tellsRead) {
            values = m_shared->values;
        } else {
            for (std::size_t index = 0; index < m_shared->values.size(); ++index) {
                if (m_shared->changed[index] && m_shared->values[index]) {
                    changes.emplace_back(index, *m_shared->values[index]);
                }
            }
        }
        // Cleared after the first delivery too, as the full list already holds those changes and
        // they would otherwise be told twice.
        std::fill(m_shared->changed.begin(), m_shared->changed.end(), false);
    }
    if (tellsRead) {
        // Set before the observer is called, as the observer may destroy this object; no member is
        // touched after the call.
        m_readTold = true;
        if (m_observers.read) {
            m_observers.read(values);
        }
        return;
    }
    // An observer may destroy this object between two changes. The list is a local copy, so the
    // check can still be made before the next member is used.
    const QPointer<PortalSettings> alive(this);
    for (const auto& [index, value] : changes) {
        if (!alive) {
            return;
        }
        if (m_observers.changed) {
            m_observers.changed(index, value);
        }
    }
}

} // namespace quillfen

#include "PortalSettings.moc"
