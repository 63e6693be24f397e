#include "cli/window.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace fennowort {

std::string windowModulePath()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path folder = ec ? std::filesystem::path(".") : self.parent_path();
    return (folder / FENNOWORT_WINDOW_MODULE_PATH).lexically_normal().string();
}

const WindowModule* loadWindowModule(const std::string& path, const char* version, std::string& error)
{
    if (::access(path.c_str(), F_OK) != 0) {
        error = "--view needs the window program's module, which is not installed (" + path +
                "; Debian: apt-get install fennowort)";
        return nullptr;
    }
    // RTLD_LOCAL: the module's own copy of the core stays its own.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        error = "--view: cannot load the window module: " + std::string(why != nullptr ? why : path.c_str());
        return nullptr;
    }
    using Entry = const WindowModule* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, FENNOWORT_WINDOW_MODULE_ENTRY));
    const WindowModule* module = entry != nullptr ? entry() : nullptr;
    if (module == nullptr) {
        error = "--view: " + path + " is not a fennowort window module";
        return nullptr;
    }
    if (std::strcmp(module->version, version) != 0) {
        error = "--view: the window module " + path + " is from fennowort " + module->version + ", not " + version +
                " (install fennowort " + version + ")";
        return nullptr;
    }
    return module;
}

}  // namespace fennowort
