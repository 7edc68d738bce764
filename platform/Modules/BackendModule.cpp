/*
 * Finds a named shared object in a short list of folders, opens it once and looks up symbols in
 * it. One lock covers the search, the opening and the lookup, so two threads asking for the same
 * module cannot both open it. Handles are never closed, so an address handed out stays valid.
 */
#include "platform/Modules/BackendModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

namespace quillfen {

namespace {

std::vector<std::filesystem::path> moduleFolders()
{
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // The first parent_path() drops the program's name, the second its folder: /opt/q/bin/app
        // gives /opt/q/lib/quillfen.
        folders.push_back(program.parent_path().parent_path() / "lib" / "quillfen");
    }
#ifdef QUILLFEN_BUILD_MODULE_DIR
    folders.emplace_back(QUILLFEN_BUILD_MODULE_DIR);
#endif
    return folders;
}

} // namespace

Result<void*, std::string> backendModuleSymbol(const std::string& name, const char* symbol)
{
    static std::mutex mutex;
    static std::map<std::string, void*> opened;
    const std::lock_guard lock(mutex);

    void* handle = nullptr;
    if (const auto found = opened.find(name); found != opened.end()) {
        handle = found->second;
    } else {
        std::string reasons;
        for (const auto& folder : moduleFolders()) {
            const auto file = folder / (name + ".so");
            std::error_code error;
            if (!std::filesystem::is_regular_file(file, error)) {
                continue;
            }
            handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle != nullptr) {
                break;
            }
            const char* why = ::dlerror();
            // A later folder's failure replaces an earlier one; it stays empty when no folder had
            // the file.
            reasons = why != nullptr ? why : file.string();
        }
        if (handle == nullptr) {
            return Failure(reasons.empty() ? "The module " + name + " is not installed." : reasons);
        }
        // Only a successful open is kept, so a failed one is tried again on the next call.
        opened.emplace(name, handle);
    }
    ::dlerror();
    void* address = ::dlsym(handle, symbol);
    if (address == nullptr) {
        const char* why = ::dlerror();
        return Failure(why != nullptr ? std::string(why) : "The module " + name + " has no " + symbol + ".");
    }
    return address;
}

} // namespace quillfen
