#pragma once

#include <QDBusVariant>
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

} // namespace quillfen
