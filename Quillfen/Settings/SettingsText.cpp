/*
 * Looks up the Settings texts in the application's translations and fills in one number or string.
 * Both filling overloads translate first, so a translation may move its placeholder.
 */
#include "Quillfen/Settings/SettingsText.h"

#include <QCoreApplication>
#include <QLocale>

#include <string>

namespace quillfen {

QString settingsText(const char* english)
{
    // The context name is part of the lookup key; changing it would lose the translations filed
    // under it.
    return QCoreApplication::translate("Zentrova", english);
}

QString settingsText(const char* english, long long number)
{
    QString text = settingsText(english);
    // Uses the default locale's digits and grouping, so 4096 becomes "4,096" in US English.
    const QString filled = QLocale().toString(number);
    for (const char* placeholder : {"%lld", "%d"}) {
        const qsizetype at = text.indexOf(QLatin1String(placeholder));
        if (at >= 0) {
            // Returns after the first match, leaving later placeholders alone.
            return text.replace(at, qsizetype(std::char_traits<char>::length(placeholder)), filled);
        }
    }
    return text;
}

QString settingsText(const char* english, const QString& value)
{
    QString text = settingsText(english);
    const qsizetype at = text.indexOf(QLatin1String("%@"));
    return at < 0 ? text : text.replace(at, 2, value);
}

} // namespace quillfen
