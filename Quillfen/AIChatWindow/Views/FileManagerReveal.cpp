/*
 * Turns paths into file URIs and sends them to the file manager in one asynchronous D-Bus call. An
 * unconnected bus or an error reply leads to the same fallback, which opens the parent folders.
 * Without a connection that fallback runs before reveal() returns, otherwise it runs when the
 * reply arrives.
 */
#include "Quillfen/AIChatWindow/Views/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QUrl>
#include <QUuid>

#include <set>

namespace quillfen {

namespace {

const QString service = QStringLiteral("org.freedesktop.FileManager1");
const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");

} // namespace

struct FileManagerReveal::Connection {
    explicit Connection(const std::optional<std::string>& address)
        : name(address ? QStringLiteral("quillfen-reveal-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
                       : QString())
        , bus(address ? QDBusConnection::connectToBus(QString::fromStdString(*address), name)
                      : QDBusConnection::sessionBus())
    {
    }
    ~Connection()
    {
        // An empty name marks the shared session bus, which other code in the process may be
        // using, so only a privately named connection is closed.
        if (!name.isEmpty()) {
            QDBusConnection::disconnectFromBus(name);
        }
    }

    // Must stay declared before bus: members are initialised in declaration order and bus is
    // opened under this name.
    QString name;
    QDBusConnection bus;
};

FileManagerReveal::FileManagerReveal(std::optional<std::string> busAddress, std::function<bool(const QUrl&)> openFolder)
    : m_connection(std::make_unique<Connection>(busAddress))
    , m_openFolder(openFolder ? std::move(openFolder) : [](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

// Defined here because the unique_ptr needs the complete Connection type to delete it.
FileManagerReveal::~FileManagerReveal() = default;

void FileManagerReveal::reveal(const std::vector<std::filesystem::path>& paths, std::function<void()> notShown)
{
    if (paths.empty()) {
        return;
    }
    QStringList uris;
    std::vector<QUrl> folders;
    std::set<QString> seen;
    for (const auto& path : paths) {
        const QString local = QString::fromStdString(path.lexically_normal().string());
        uris << QUrl::fromLocalFile(local).toString(QUrl::FullyEncoded);
        const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(path.lexically_normal().parent_path().string()));
        // Each folder is kept once, in order of first appearance: /a/x, /a/y and /b/z give three
        // URIs but only the folders /a and /b.
        if (seen.insert(folder.toString()).second) {
            folders.push_back(folder);
        }
    }
    // Captures copies and not this object, because the reply may call it long after reveal() has
    // returned.
    const auto openFolders = [openFolder = m_openFolder, folders, notShown = std::move(notShown)] {
        bool opened = true;
        for (const QUrl& folder : folders) {
            // openFolder stands first so that a failure does not short-circuit the remaining
            // folders; one failure is enough to leave opened false.
            opened = openFolder(folder) && opened;
        }
        if (!opened && notShown) {
            notShown();
        }
    };
    if (!m_connection->bus.isConnected()) {
        openFolders();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, service, QStringLiteral("ShowItems"));
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_connection->bus.asyncCall(call));
    // The watcher has no parent, so the deleteLater() in this handler is what frees it.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [openFolders](QDBusPendingCallWatcher* w) {
        if (w->isError()) {
            openFolders();
        }
        w->deleteLater();
    });
}

std::function<void(const std::vector<std::filesystem::path>&, std::function<void()> notShown)>
FileManagerReveal::sessionRevealTellingFailure()
{
    // The session bus is reached with the first reveal, not when the program starts.
    auto reveal = std::make_shared<std::unique_ptr<FileManagerReveal>>();
    // std::function needs a copyable closure, hence the shared pointer around the unique one; all
    // copies use the same FileManagerReveal once the first call has made it.
    return [reveal](const std::vector<std::filesystem::path>& paths, std::function<void()> notShown) {
        if (!*reveal) {
            *reveal = std::make_unique<FileManagerReveal>();
        }
        (*reveal)->reveal(paths, std::move(notShown));
    };
}

} // namespace quillfen
