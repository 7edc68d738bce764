#include "platform/Appearance/PortalSystemAppearance.h"

#include "platform/Appearance/PortalSettings.h"

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>

namespace quillfen {

namespace {

const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString gnomeSchema = QStringLiteral("org.gnome.desktop.interface");
// GNOME's settings store (dconf) announces each write on the session bus: the written keys, or the
// folders reset, as paths below a prefix. Only its service's announcements are taken.
const QString dconfService = QStringLiteral("ca.desrt.dconf");
const QString dconfWriterPath = QStringLiteral("/ca/desrt/dconf/Writer/user");
const QString dconfWriterInterface = QStringLiteral("ca.desrt.dconf.Writer");
const QString colorSchemeSettingPath = QStringLiteral("/org/gnome/desktop/interface/color-scheme");

QDBusConnection busAt(const std::string& address)
{
    if (address.empty()) {
        return QDBusConnection::sessionBus();
    }
    return QDBusConnection::connectToBus(
        QString::fromStdString(address), QStringLiteral("quillfen-appearance-") + QString::fromStdString(address));
}

// The portal's number: 1 prefers dark, 2 prefers light, 0 no preference; none for anything else.
std::optional<DesktopColorScheme> portalColorScheme(const QVariant& inner)
{
    if (inner.metaType() != QMetaType::fromType<uint>() && inner.metaType() != QMetaType::fromType<int>()) {
        return std::nullopt;
    }
    switch (inner.toUInt()) {
    case 1:
        return DesktopColorScheme::preferDark;
    case 2:
        return DesktopColorScheme::preferLight;
    default:
        return DesktopColorScheme::noPreference;
    }
}

} // namespace

std::optional<DesktopColorScheme> gnomeColorScheme(const QString& text)
{
    QString value = text.trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))) {
        value = value.mid(1, value.size() - 2);
    }
    if (value == QLatin1String("prefer-dark")) {
        return DesktopColorScheme::preferDark;
    }
    if (value == QLatin1String("prefer-light")) {
        return DesktopColorScheme::preferLight;
    }
    if (value == QLatin1String("default")) {
        return DesktopColorScheme::noPreference;
    }
    return std::nullopt;
}

class PortalSystemAppearance::Watcher final : public QObject {
    Q_OBJECT

public:
    Watcher(std::string busAddress, std::string gsettings)
        : m_busAddress(std::move(busAddress))
        , m_gsettings(std::move(gsettings))
    {
    }
    ~Watcher() override
    {
        if (m_gnomeReader) {
            m_gnomeReader->kill();
            m_gnomeReader->waitForFinished(1000);
        }
    }

    DesktopColorScheme scheme() const { return m_scheme; }

    void follow(Observer observer)
    {
        m_observer = std::move(observer);
        if (m_answered) {
            if (m_observer) {
                m_observer(m_scheme);
            }
            return;
        }
        if (m_started) {
            return;
        }
        m_started = true;
        QDBusConnection bus = busAt(m_busAddress);
        if (!bus.isConnected()) {
            // Without a session bus there is neither a portal nor GNOME's change notifications.
            report(DesktopColorScheme::noPreference);
            return;
        }
        m_portal = std::make_unique<PortalSettings>(bus, std::vector<PortalSetting>{{appearanceGroup, colorSchemeKey}},
            PortalSettings::Observers{
                .read =
                    [this](const std::vector<std::optional<QVariant>>& values) {
                        if (const auto scheme = values.front() ? portalColorScheme(*values.front()) : std::nullopt) {
                            report(*scheme);
                        } else {
                            followGnome();
                        }
                    },
                .changed =
                    [this](std::size_t, const QVariant& value) {
                        if (const auto scheme = portalColorScheme(value)) {
                            report(*scheme);
                        }
                    },
            });
    }

private slots:
    // A write to GNOME's settings: GNOME's colour scheme is read again when it is among the written
    // keys or below a folder that was reset.
    void dconfNotified(const QString& prefix, const QStringList& changes, const QString&)
    {
        for (const QString& change : changes) {
            const QString path = prefix + change;
            if (path == colorSchemeSettingPath
                || (path.endsWith(QLatin1Char('/')) && colorSchemeSettingPath.startsWith(path))) {
                readGnome();
                return;
            }
        }
    }

private:
    // The first report is the known value; later ones are changes.
    void report(DesktopColorScheme scheme)
    {
        if (m_answered && scheme == m_scheme) {
            return;
        }
        m_answered = true;
        m_scheme = scheme;
        if (m_observer) {
            m_observer(scheme);
        }
    }

    void followGnome()
    {
        if (m_gsettings.empty()) {
            report(DesktopColorScheme::noPreference);
            return;
        }
        // Changes are followed through dconf's announcements rather than a `gsettings monitor` that
        // would live beside the program for as long as it runs.
        busAt(m_busAddress)
            .connect(dconfService, dconfWriterPath, dconfWriterInterface, QStringLiteral("Notify"), this,
                SLOT(dconfNotified(QString, QStringList, QString)));
        readGnome();
    }

    // Reads GNOME's colour scheme with gsettings; a read under way is followed by one more when asked
    // again meanwhile, so the last write is the one read.
    void readGnome()
    {
        if (m_gnomeReader) {
            m_readAgain = true;
            return;
        }
        m_gnomeReader = new QProcess(this);
        QProcess* reader = m_gnomeReader;
        connect(reader, &QProcess::finished, this, [this, reader](int status, QProcess::ExitStatus exit) {
            const auto scheme = exit == QProcess::NormalExit && status == 0
                ? gnomeColorScheme(QString::fromUtf8(reader->readAllStandardOutput()))
                : std::nullopt;
            readerEnded(reader);
            // No GNOME settings here (or no such key): no preference.
            report(scheme.value_or(DesktopColorScheme::noPreference));
        });
        connect(reader, &QProcess::errorOccurred, this, [this, reader](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                readerEnded(reader);
                report(DesktopColorScheme::noPreference);
            }
        });
        reader->start(QString::fromStdString(m_gsettings), {QStringLiteral("get"), gnomeSchema, colorSchemeKey});
    }

    void readerEnded(QProcess* reader)
    {
        reader->deleteLater();
        m_gnomeReader = nullptr;
        if (m_readAgain) {
            m_readAgain = false;
            readGnome();
        }
    }

    std::string m_busAddress;
    std::string m_gsettings;
    std::unique_ptr<PortalSettings> m_portal;
    Observer m_observer;
    bool m_started = false;
    bool m_answered = false;
    DesktopColorScheme m_scheme = DesktopColorScheme::noPreference;
    QProcess* m_gnomeReader = nullptr;
    bool m_readAgain = false;
};

PortalSystemAppearance::PortalSystemAppearance(std::string busAddress, std::string gsettings)
    : m_watcher(std::make_unique<Watcher>(std::move(busAddress), std::move(gsettings)))
{
}

PortalSystemAppearance::~PortalSystemAppearance() = default;

DesktopColorScheme PortalSystemAppearance::colorScheme() const
{
    return m_watcher->scheme();
}

void PortalSystemAppearance::follow(Observer observer)
{
    m_watcher->follow(std::move(observer));
}

} // namespace quillfen

#include "PortalSystemAppearance.moc"
