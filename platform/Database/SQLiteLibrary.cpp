/*
 * Opens the SQLite shared library at run time and gathers the addresses of its functions into one
 * table of typed pointers. `sqliteLibrary()` runs `load()` on its first call and keeps the
 * outcome, table or error text, for the rest of the process. Later calls only read that stored
 * outcome.
 */
#include "platform/Database/SQLiteLibrary.h"

#include <dlfcn.h>

#include <optional>

namespace quillfen {

namespace {

constexpr const char* libraryFile = "libsqlite3.so.0";

// Holds one of two outcomes: `library` set with `error` empty, or `library` empty with the reason
// in `error`.
struct Loaded {
    std::optional<SQLiteLibrary> library;
    std::string error;
};

// The cast to the pointer's type is unchecked, so `name` must be the function whose declaration
// gave the member its type.
template <typename Function> bool resolve(void* handle, const char* name, Function& function, std::string& error)
{
    void* address = ::dlsym(handle, name);
    if (address == nullptr) {
        error = std::string("The SQLite library lacks ") + name + ".";
        return false;
    }
    function = reinterpret_cast<Function>(address);
    return true;
}

Loaded load()
{
    Loaded loaded;
    void* handle = ::dlopen(libraryFile, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror() may return null, from which no std::string can be built; the file name then
        // takes its place.
        const char* reason = ::dlerror();
        loaded.error = std::string("SQLite cannot be loaded: ") + (reason ? reason : libraryFile);
        return loaded;
    }
    SQLiteLibrary library{};
    std::string& error = loaded.error;
    // The && chain stops at the first function that is not found, so `error` names that one and a
    // half-filled table never leaves `load()`.
    const bool complete = resolve(handle, "sqlite3_open_v2", library.open_v2, error)
        && resolve(handle, "sqlite3_close_v2", library.close_v2, error)
        && resolve(handle, "sqlite3_busy_timeout", library.busy_timeout, error)
        && resolve(handle, "sqlite3_errmsg", library.errmsg, error)
        && resolve(handle, "sqlite3_exec", library.exec, error) && resolve(handle, "sqlite3_free", library.free, error)
        && resolve(handle, "sqlite3_prepare_v2", library.prepare_v2, error)
        && resolve(handle, "sqlite3_finalize", library.finalize, error)
        && resolve(handle, "sqlite3_step", library.step, error)
        && resolve(handle, "sqlite3_bind_text64", library.bind_text64, error)
        && resolve(handle, "sqlite3_bind_double", library.bind_double, error)
        && resolve(handle, "sqlite3_bind_int64", library.bind_int64, error)
        && resolve(handle, "sqlite3_bind_null", library.bind_null, error)
        && resolve(handle, "sqlite3_column_text", library.column_text, error)
        && resolve(handle, "sqlite3_column_bytes", library.column_bytes, error)
        && resolve(handle, "sqlite3_column_double", library.column_double, error)
        && resolve(handle, "sqlite3_column_int64", library.column_int64, error)
        && resolve(handle, "sqlite3_column_type", library.column_type, error);
    if (complete) {
        loaded.library = library;
    }
    // The library stays loaded for the rest of the process.
    return loaded;
}

} // namespace

const SQLiteLibrary* sqliteLibrary(std::string* error)
{
    // A static local is initialized once even when threads race to it. A failure is kept too:
    // later calls report the same error without trying again.
    static const Loaded loaded = load();
    if (!loaded.library && error != nullptr) {
        *error = loaded.error;
    }
    return loaded.library ? &*loaded.library : nullptr;
}

} // namespace quillfen
