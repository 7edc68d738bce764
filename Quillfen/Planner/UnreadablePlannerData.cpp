/*
 * Writes data that could not be parsed, byte for byte, to a file named after its key and the time,
 * and logs where it went or why it could not be kept.
 */
#include "Quillfen/Planner/UnreadablePlannerData.h"

#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>
#include <QSaveFile>

#include <cmath>

namespace quillfen {

namespace {

Q_LOGGING_CATEGORY(lcPlannerData, "com.quillfen.Halvane.Planner")

} // namespace

std::optional<std::string> keepUnreadablePlannerData(
    const std::string& folder, const std::string& key, const std::string& data, Date now)
{
    // UTC and whole seconds give a name such as 20260107T090000Z, independent of the local zone.
    const QString stamp = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(now.unixTime())), Qt::UTC)
                              .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString directory = QString::fromStdString(folder) + QStringLiteral("/Unreadable");
    const QString path = directory + QLatin1Char('/') + QString::fromStdString(key) + QLatin1Char(' ') + stamp
        + QStringLiteral(".json");
    QSaveFile file(path);
    // The folder has to exist before the file is opened. QSaveFile writes to a temporary file, and
    // commit() gives it its final name, so a failed write leaves no partial copy under that name.
    if (!QDir().mkpath(directory) || !file.open(QIODevice::WriteOnly)
        || file.write(data.data(), static_cast<qint64>(data.size())) < 0 || !file.commit()) {
        qCWarning(lcPlannerData) << "The unreadable" << key.c_str() << "could not be kept:" << file.errorString();
        return std::nullopt;
    }
    qCWarning(lcPlannerData) << "The stored" << key.c_str() << "could not be read; it starts empty and the stored data "
                             << "was kept in" << path;
    return path.toStdString();
}

} // namespace quillfen
