#pragma once

#include "Quillfen/Foundation/SettingsValue.h"
#include "core/Result.h"

#include <string>
#include <string_view>

namespace quillfen {

// The text of one settings domain's file: a JSON object whose members are the domain's keys, each
// value written so that its kind reads back unchanged:
//
//   Bool        true / false
//   Integer     a JSON integer: 30
//   Double      a JSON number with a fraction or an exponent: 45.0, 1e+100;
//               NaN and the infinities as {"double": "nan"}, {"double": "inf"}, {"double": "-inf"}
//   String      a JSON string
//   Data        {"data": "<base64>"}
//   Date        {"date": <seconds since 2001-01-01 00:00:00 UTC>} (non-finite as "nan", "inf", "-inf")
//   Array       a JSON array of values written the same way
//   Dictionary  {"dictionary": {"<key>": <value>, ...}}
//
// Every JSON object inside a value is one of these tagged forms: exactly one member, named "data",
// "date", "double" or "dictionary". A number without a fraction is an integer, with one a double.
// The file is written with sorted keys and an indent of two spaces.
std::string settingsFileText(const SettingsDictionary& values);

// Reads a file written by `settingsFileText`. Anything else (text that is not JSON, a top level that
// is not an object, null, an object that is not one of the tagged forms, bad base64, nesting deeper
// than 100 levels) fails with a message that says what and where.
Result<SettingsDictionary, std::string> parseSettingsFile(std::string_view text);

} // namespace quillfen
