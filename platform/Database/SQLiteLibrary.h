#pragma once

// The types and constants of SQLite; its functions come from `sqliteLibrary()`.
#include <sqlite3.h>

#include <string>

namespace quillfen {

// The system's SQLite library, loaded when a store first opens a database rather than when the
// program starts (few runs of the program open one).
struct SQLiteLibrary {
    decltype(&::sqlite3_open_v2) open_v2;
    decltype(&::sqlite3_close_v2) close_v2;
    decltype(&::sqlite3_busy_timeout) busy_timeout;
    decltype(&::sqlite3_errmsg) errmsg;
    decltype(&::sqlite3_exec) exec;
    decltype(&::sqlite3_free) free;
    decltype(&::sqlite3_prepare_v2) prepare_v2;
    decltype(&::sqlite3_finalize) finalize;
    decltype(&::sqlite3_step) step;
    decltype(&::sqlite3_bind_text64) bind_text64;
    decltype(&::sqlite3_bind_double) bind_double;
    decltype(&::sqlite3_bind_int64) bind_int64;
    decltype(&::sqlite3_bind_null) bind_null;
    decltype(&::sqlite3_column_text) column_text;
    decltype(&::sqlite3_column_bytes) column_bytes;
    decltype(&::sqlite3_column_double) column_double;
    decltype(&::sqlite3_column_int64) column_int64;
    decltype(&::sqlite3_column_type) column_type;
};

// The library's functions, loaded on first use; nullptr, with the reason in `error`, when the library
// or one of its functions cannot be found. Thread-safe.
const SQLiteLibrary* sqliteLibrary(std::string* error = nullptr);

} // namespace quillfen
