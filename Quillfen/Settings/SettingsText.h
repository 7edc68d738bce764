#pragma once

#include <QString>

#include <string>

namespace quillfen {

// A user-visible text of the Settings window: `english` looked up in the application's string table,
// or `english` itself when there is no translation.
QString settingsText(const char* english);
// The text with its one "%d" filled with `number` in the current locale ("Preset 2", "3 days").
QString settingsText(const char* english, long long number);
// The text with its one "%@" filled with `value`.
QString settingsText(const char* english, const QString& value);

} // namespace quillfen
