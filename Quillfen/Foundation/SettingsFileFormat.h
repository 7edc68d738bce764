#pragma once

#include "Quillfen/Foundation/SettingsValue.h"
#include "core/Result.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// The file is written with sorted keys and an indent of two spaces. The text is written in one pass
// into one string sized beforehand: a data value's only copy is its base64 text.
std::string settingsFileText(const SettingsDictionary& values);

// Pieces a file's text together member by member (`  "key": value`), in key order: member texts kept
// from an earlier text, or values written straight in. The text is the same as `settingsFileText`
// gives for the same values.
class SettingsFileTextBuilder {
public:
    // Writes into `buffer` (emptied first), whose memory a caller may keep from one text to the next.
    explicit SettingsFileTextBuilder(std::string buffer = {});
    // At least what `add` adds for the member (for `reserve`).
    static std::size_t memberSize(const std::string& key, const SettingsValue& value);
    void reserve(std::size_t size);
    // Each gives where the member's text starts in the file's text.
    std::size_t add(std::string_view memberText);
    std::size_t add(const std::string& key, const SettingsValue& value);
    std::string finish() &&;

private:
    void separate();
    std::string m_text;
};

// One member of a file's text, `  "key": value`, as `settingsFileText` writes it.
std::string settingsMemberText(const std::string& key, const SettingsValue& value);
// The text of a file whose members' texts (`settingsMemberText`) are `memberTexts`, in key order, as
// pieces to be written one after the other: the same text as `settingsFileText` gives, never joined
// into one string.
std::vector<std::string_view> settingsFilePieces(const std::vector<std::string_view>& memberTexts);

// What a settings file holds: every key whose value reads, and one message for each key whose value
// does not (null, a number out of range, an object that is not one of the tagged forms, bad base64,
// nesting deeper than 100 levels), saying what and where.
struct SettingsFileContents {
    SettingsDictionary values;
    // Strings not read into `values` (see `readSettingsFile`): each member's text in the file, exactly
    // as `settingsMemberText` writes it, a view into the text read.
    std::map<std::string, std::string_view> writtenMembers;
    // The JSON text of each value of `values` as the file has it (a view into the text read), so that
    // a value can be written again as it was read (`keptSettingsMemberText`).
    std::map<std::string, std::string_view> valueTexts;
    std::vector<std::string> problems;
    // The keys that `problems` are about, in the file's order.
    std::vector<std::string> droppedKeys;
};

// Reads a file key by key. It fails only when the text is not a JSON object at all (not JSON, cut
// short, a top level of another kind); a bad value costs only its own key. A key given more than once
// has its last value (a last value that does not read drops it), as other readers of JSON take it. A string whose JSON
// text is at least `keptWrittenFrom` bytes long and whose member is written exactly as `settingsMemberText` writes it
// is not read: its member's text is given in `writtenMembers` instead, to be read when it is needed
// (`readSettingsMemberValue`) and written again as it is.
Result<SettingsFileContents, std::string> readSettingsFile(
    std::string_view text, std::size_t keptWrittenFrom = std::string_view::npos);
// One member's text, `  "key": value`, with the value's JSON text as a file has it (`valueTexts`):
// read again, it gives the value that text gave.
std::string keptSettingsMemberText(const std::string& key, std::string_view valueText);
// The value of a member's text (`settingsMemberText(key, value)`), or nothing when it does not read.
std::optional<SettingsValue> readSettingsMemberValue(const std::string& key, std::string_view memberText);

// Reads a file written by `settingsFileText` strictly: any problem `readSettingsFile` finds fails the
// whole file with its message.
Result<SettingsDictionary, std::string> parseSettingsFile(std::string_view text);

} // namespace quillfen
