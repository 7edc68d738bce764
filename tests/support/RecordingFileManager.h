#pragma once

// org.freedesktop.FileManager1 as a file manager serves it on a test's private bus: it records the
// items it is asked to show. Needs QtDBus's headers and library in the suite.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <vector>

namespace quillfen::testing {

class RecordingFileManager final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.FileManager1\"><method name=\"ShowItems\">"
                              "<arg type=\"as\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method>"
                              "</interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QStringLiteral("ShowItems")) {
            return false;
        }
        shown.push_back(message.arguments().value(0).toStringList());
        connection.send(message.createReply());
        return true;
    }

    // Serves this file manager on `connection`; false when the object or the name cannot be taken.
    bool serveOn(QDBusConnection& connection)
    {
        return connection.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), this)
            && connection.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }

    std::vector<QStringList> shown;
};

} // namespace quillfen::testing
