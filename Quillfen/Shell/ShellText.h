#pragma once

#include <QString>

namespace quillfen {

// A user-visible text of the shell: `english` looked up in the application's string table, or
// `english` itself when there is no translation.
QString shellText(const char* english);

} // namespace quillfen
