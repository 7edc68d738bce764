#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

namespace quillfen {

// The value inside however many variants the desktop's settings portal wrapped it in (its older Read
// wraps it twice, ReadOne and SettingChanged once).
inline QVariant unwrappedPortalValue(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

// Follows the settings portal's SettingChanged (group, key, value) on `bus`, from whoever holds the
// portal's path, with `slot` of `receiver` (taking QString, QString, QDBusVariant). The value's type is
// named to Qt first: a connection to a slot whose parameter type Qt has not yet named is refused without
// a word, which is what a process whose first use of D-Bus this is would otherwise get. Whether the
// signal is followed.
inline bool followPortalSettingChanges(QDBusConnection& bus, QObject* receiver, const char* slot)
{
    qRegisterMetaType<QDBusVariant>();
    return bus.connect(QString(), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), receiver, slot);
}

} // namespace quillfen
