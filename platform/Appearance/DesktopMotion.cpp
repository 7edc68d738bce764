/*
 * Decides whether motion should be reduced and tells listeners when that answer changes. Watcher
 * keeps a portal reading and a fallback reading for each of the two desktops, and report() folds
 * them into one wish for setDesktopReducesMotion(). The portal goes first: the fallbacks are read
 * once it has answered, or at once when there is no bus, and just for the setting it left out.
 * Later portal changes, dconf announcements and file changes each update one reading and report
 * again. reducesMotion() lays the environment's override over the stored wish.
 */
#include "platform/Appearance/DesktopMotion.h"

#include "platform/Appearance/PortalSettings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <cstring>

namespace quillfen {

namespace {

const QString gnomeSchema = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeKey = QStringLiteral("enable-animations");
const QString kdeNamespace = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kdeKey = QStringLiteral("AnimationDurationFactor");
// Only dconf's own announcements of its writes are taken.
const QString dconfService = QStringLiteral("ca.desrt.dconf");
const QString dconfWriterPath = QStringLiteral("/ca/desrt/dconf/Writer/user");
const QString dconfWriterInterface = QStringLiteral("ca.desrt.dconf.Writer");
const QString gnomeSettingPath = QStringLiteral("/org/gnome/desktop/interface/enable-animations");
constexpr int readTimeoutMilliseconds = 1000;
constexpr qint64 maximumKdeglobalsBytes = 1024 * 1024;

// The result may be unconnected, so callers test isConnected() before using it. A given address
// doubles as the connection's name, and Qt hands back the existing connection for a name it knows,
// so start() and readWithoutPortal() share one.
QDBusConnection busAt(const std::string& address)
{
    if (address.empty()) {
        // Without an address D-Bus would start a bus of its own for the display, inside the program.
        const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (session == nullptr || *session == '\0') {
            // No connection was made under this name, so the object returned reports itself as not
            // connected.
            return QDBusConnection(QStringLiteral("quillfen-motion-no-bus"));
        }
        return QDBusConnection::sessionBus();
    }
    return QDBusConnection::connectToBus(
        QString::fromStdString(address), QStringLiteral("quillfen-motion-") + QString::fromStdString(address));
}

std::optional<bool> portalBoolean(const QVariant& inner)
{
    // The type is compared first because toBool() would also convert numbers and strings, turning
    // an answer of the wrong kind into a preference.
    if (inner.metaType() != QMetaType::fromType<bool>()) {
        return std::nullopt;
    }
    return inner.toBool();
}

std::optional<double> portalNumber(const QVariant& inner)
{
    // Stays false for a type that neither branch takes, which makes the result none instead of a
    // factor of 0; a 0 would be read as a wish for less motion.
    bool ok = false;
    double number = 0;
    if (inner.metaType() == QMetaType::fromType<QString>()) {
        number = inner.toString().trimmed().toDouble(&ok);
    } else if (inner.metaType() == QMetaType::fromType<double>() || inner.metaType() == QMetaType::fromType<int>()
        || inner.metaType() == QMetaType::fromType<uint>() || inner.metaType() == QMetaType::fromType<qlonglong>()) {
        number = inner.toDouble(&ok);
    }
    if (!ok) {
        return std::nullopt;
    }
    return number;
}

} // namespace

std::optional<bool> gnomeAnimationsEnabled(const QString& text)
{
    const QString value = text.trimmed();
    if (value == QLatin1String("true")) {
        return true;
    }
    if (value == QLatin1String("false")) {
        return false;
    }
    return std::nullopt;
}

std::optional<double> kdeAnimationDurationFactor(const QString& kdeglobals)
{
    bool inGroup = false;
    std::optional<double> factor;
    for (const QString& rawLine : kdeglobals.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // The whole header must match, so any other group, including a nested one such as
            // [KDE][Other], ends the reading of keys until [KDE] comes again.
            inGroup = line == QLatin1String("[KDE]");
            continue;
        }
        const auto equals = line.indexOf(QLatin1Char('='));
        if (!inGroup || equals < 0 || line.left(equals).trimmed() != kdeKey) {
            continue;
        }
        bool ok = false;
        const double value = line.mid(equals + 1).trimmed().toDouble(&ok);
        // An entry that is no number or is negative leaves an earlier good one standing: 0.5
        // followed by -1 gives 0.5.
        if (ok && value >= 0) {
            factor = value; // the last entry holds, as KDE reads it
        }
    }
    return factor;
}

class DesktopMotion::Watcher final : public QObject {
    Q_OBJECT

public:
    Watcher(DesktopMotion& owner, Sources sources)
        : m_owner(owner)
        , m_sources(std::move(sources))
    {
    }
    ~Watcher() override
    {
        if (m_gnomeReader) {
            m_gnomeReader->kill();
            m_gnomeReader->waitForFinished(1000);
        }
    }

    // With a bus, nothing is reported from here: the first report waits for the portal's answers,
    // which arrive through the event loop. Without one, the fallbacks are read before this
    // returns.
    void start()
    {
        QDBusConnection bus = busAt(m_sources.busAddress);
        if (!bus.isConnected()) {
            readWithoutPortal();
            return;
        }
        m_portal = std::make_unique<PortalSettings>(bus,
            std::vector<PortalSetting>{{gnomeSchema, gnomeKey}, {kdeNamespace, kdeKey}},
            PortalSettings::Observers{
                .read =
                    [this](const std::vector<std::optional<QVariant>>& values) {
                        // The values come in the order of the settings passed above, so index 0 is
                        // GNOME's and index 1 KDE's; portalSettingChanged() relies on the same
                        // order.
                        m_portalGnome = values[0] ? portalBoolean(*values[0]) : std::nullopt;
                        m_portalKde = values[1] ? portalNumber(*values[1]) : std::nullopt;
                        // Runs after both portal readings are stored, since it asks the fallbacks
                        // just for those that are still none.
                        readWithoutPortal();
                    },
                .changed = [this](std::size_t index, const QVariant& value) { portalSettingChanged(index, value); },
            });
    }

    // Ends the portal's following (the program is ending).
    void stop() { m_portal.reset(); }

private:
    void portalSettingChanged(std::size_t index, const QVariant& value)
    {
        if (index == 0) {
            // A change of an unexpected type is dropped and the last good reading stays in force.
            // Clearing it would hand the decision back to a fallback that may not have been read.
            if (const auto enabled = portalBoolean(value)) {
                m_portalGnome = enabled;
                report();
            }
        } else if (const auto factor = portalNumber(value)) {
            m_portalKde = factor;
            report();
        }
    }

private slots:
    void dconfNotified(const QString& prefix, const QStringList& changes, const QString&)
    {
        if (m_portalGnome) {
            return; // the portal gives it
        }
        for (const QString& change : changes) {
            const QString path = prefix + change;
            // Prefix and change join to a full path. "/org/gnome/desktop/interface/" with
            // "enable-animations" names the key itself, while a path ending in a slash, such as
            // "/org/gnome/", stands for everything below it and so covers the key too.
            if (path == gnomeSettingPath || (path.endsWith(QLatin1Char('/')) && gnomeSettingPath.startsWith(path))) {
                readGnome();
                return;
            }
        }
    }

private:
private:
    void readWithoutPortal()
    {
        if (!m_portalGnome && !m_sources.gsettings.empty()) {
            QDBusConnection bus = busAt(m_sources.busAddress);
            // Announcements are subscribed to before gsettings is run, so a write made while it
            // runs still leads to a new read.
            if (bus.isConnected()) {
                bus.connect(dconfService, dconfWriterPath, dconfWriterInterface, QStringLiteral("Notify"), this,
                    SLOT(dconfNotified(QString, QStringList, QString)));
            }
            // This first read blocks the calling thread, for at most the read timeout and a
            // further second to end a process that hangs. Later reads go through readGnome(),
            // which does not wait.
            QProcess reader;
            reader.start(QString::fromStdString(m_sources.gsettings), {QStringLiteral("get"), gnomeSchema, gnomeKey});
            if (reader.waitForFinished(readTimeoutMilliseconds) && reader.exitStatus() == QProcess::NormalExit
                && reader.exitCode() == 0) {
                m_gsettingsGnome = gnomeAnimationsEnabled(QString::fromUtf8(reader.readAllStandardOutput()));
            } else if (reader.state() != QProcess::NotRunning) {
                reader.kill();
                reader.waitForFinished(1000);
            }
        }
        if (!m_portalKde && !m_sources.kdeglobals.empty()) {
            readKdeglobals();
            followKdeglobals();
        }
        report();
    }

    // KDE's factor in its kdeglobals file, none when the file gives none (or is too large to be one).
    void readKdeglobals()
    {
        QFile file(QString::fromStdString(m_sources.kdeglobals));
        // The size is tested before anything is read, so a file over the limit gives none instead
        // of a factor from its first part. The read carries the same limit, as the file may grow
        // after the test.
        m_fileKde = file.open(QIODevice::ReadOnly) && file.size() <= maximumKdeglobalsBytes
            ? kdeAnimationDurationFactor(QString::fromUtf8(file.read(maximumKdeglobalsBytes)))
            : std::nullopt;
    }

    // KDE writes the file anew and moves it over the old one: its folder is watched, and the file read
    // again whenever it may have changed.
    void followKdeglobals()
    {
        const QFileInfo file(QString::fromStdString(m_sources.kdeglobals));
        m_kdeglobalsWatcher = new QFileSystemWatcher(this);
        // The folder's watch is the one that notices a kdeglobals file created later or moved into
        // place; a watch on the file alone needs the file to exist.
        if (file.absoluteDir().exists()) {
            m_kdeglobalsWatcher->addPath(file.absolutePath());
        }
        if (file.exists()) {
            m_kdeglobalsWatcher->addPath(file.absoluteFilePath());
        }
        const auto changed = [this] {
            if (m_portalKde) {
                return; // the portal gives it
            }
            const QString path = QString::fromStdString(m_sources.kdeglobals);
            // Qt stops watching a file once it is removed or replaced, so the path is added again.
            // Without this, later writes made in place would go unnoticed.
            if (QFileInfo::exists(path) && !m_kdeglobalsWatcher->files().contains(path)) {
                m_kdeglobalsWatcher->addPath(path);
            }
            readKdeglobals();
            report();
        };
        connect(m_kdeglobalsWatcher, &QFileSystemWatcher::directoryChanged, this, changed);
        connect(m_kdeglobalsWatcher, &QFileSystemWatcher::fileChanged, this, changed);
    }

    // Read again off the main thread's way, the last write being the one read.
    void readGnome()
    {
        // One process runs at a time. Three announcements during a run lead to one further read,
        // which starts after the last of them and so sees its value.
        if (m_gnomeReader) {
            m_readAgain = true;
            return;
        }
        m_gnomeReader = new QProcess(this);
        QProcess* reader = m_gnomeReader;
        connect(reader, &QProcess::finished, this, [this, reader](int status, QProcess::ExitStatus exit) {
            // A run that fails clears the reading, so GNOME then has no say until a later read
            // succeeds.
            m_gsettingsGnome = exit == QProcess::NormalExit && status == 0
                ? gnomeAnimationsEnabled(QString::fromUtf8(reader->readAllStandardOutput()))
                : std::nullopt;
            readerEnded(reader);
            report();
        });
        connect(reader, &QProcess::errorOccurred, this, [this, reader](QProcess::ProcessError error) {
            // A process that fails to start emits no finished signal, so it has to be ended here.
            // Other errors are left alone: a crash also emits finished, and ending the reader
            // twice would drop the pointer to a newer one.
            if (error == QProcess::FailedToStart) {
                readerEnded(reader);
            }
        });
        reader->start(QString::fromStdString(m_sources.gsettings), {QStringLiteral("get"), gnomeSchema, gnomeKey});
    }

    void readerEnded(QProcess* reader)
    {
        // Called from the process's own signal handlers, where deleting it at once would destroy
        // the object that is still emitting.
        reader->deleteLater();
        // Cleared before readGnome() is called again, which would otherwise take the old process
        // for a running one and merely note the request.
        m_gnomeReader = nullptr;
        if (m_readAgain) {
            m_readAgain = false;
            readGnome();
        }
    }

    void report()
    {
        // The choice is made for each desktop on its own, so a portal reading for GNOME can stand
        // beside a file reading for KDE.
        const std::optional<bool> gnome = m_portalGnome ? m_portalGnome : m_gsettingsGnome;
        const std::optional<double> kde = m_portalKde ? m_portalKde : m_fileKde;
        // Either desktop is enough, and a missing reading asks for nothing. Animations on with a
        // factor of 0 reduces motion; no GNOME reading with a factor of 0.5 does not.
        m_owner.setDesktopReducesMotion((gnome && !*gnome) || (kde && *kde == 0));
    }

    DesktopMotion& m_owner;
    Sources m_sources;
    std::unique_ptr<PortalSettings> m_portal;
    std::optional<bool> m_portalGnome;
    std::optional<double> m_portalKde;
    std::optional<bool> m_gsettingsGnome;
    std::optional<double> m_fileKde;
    QProcess* m_gnomeReader = nullptr;
    QFileSystemWatcher* m_kdeglobalsWatcher = nullptr;
    bool m_readAgain = false;
};

DesktopMotion& DesktopMotion::shared()
{
    static DesktopMotion* motion = [] {
        auto* made = new DesktopMotion(sessionSources()); // lives as long as the program
        // Its bus is followed until the application ends, not past it.
        qAddPostRoutine([] { DesktopMotion::shared().m_watcher->stop(); });
        return made;
    }();
    return *motion;
}

DesktopMotion::Sources DesktopMotion::sessionSources()
{
    Sources sources;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative path is treated as unset and HOME is tried instead. With neither absolute,
    // kdeglobals stays empty and no file is read or watched.
    if (config != nullptr && config[0] == '/') {
        sources.kdeglobals = std::string(config) + "/kdeglobals";
    } else if (home != nullptr && home[0] == '/') {
        sources.kdeglobals = std::string(home) + "/.config/kdeglobals";
    }
    return sources;
}

DesktopMotion::DesktopMotion(Sources sources)
    : m_watcher(std::make_unique<Watcher>(*this, std::move(sources)))
{
    // Started in the body because start() may report before it returns, and m_desktopReduces is
    // initialised after m_watcher; started from the initialiser list, that report would be
    // overwritten with false. No listener can be connected yet, so users read reducesMotion() once
    // after construction.
    m_watcher->start();
}

// Defined here because destroying the unique_ptr needs the complete Watcher type, which the header
// just declares.
DesktopMotion::~DesktopMotion() = default;

bool DesktopMotion::reducesMotion() const
{
    // Looked up on every call. Any value other than "1" or "0", an empty one included, leaves the
    // decision to the desktop.
    if (const char* value = std::getenv("QUILLFEN_REDUCE_MOTION")) {
        if (std::strcmp(value, "1") == 0) {
            return true;
        }
        if (std::strcmp(value, "0") == 0) {
            return false;
        }
    }
    return m_desktopReduces;
}

void DesktopMotion::setDesktopReducesMotion(bool reduces)
{
    if (reduces == m_desktopReduces) {
        return;
    }
    // Listeners hear of the effective answer, not of the desktop's. With the override set, both
    // calls give the same result: the new wish is stored but no signal goes out.
    const bool before = reducesMotion();
    m_desktopReduces = reduces;
    if (reducesMotion() != before) {
        emit reducesMotionChanged(reducesMotion());
    }
}

bool desktopReducesMotion()
{
    return DesktopMotion::shared().reducesMotion();
}

} // namespace quillfen

#include "DesktopMotion.moc"
