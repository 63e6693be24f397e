/*
 * Finds, checks and loads the shared library that shows the window. The path starts from the
 * running program's own location: executablePath finds the program, and windowModulePath goes from
 * its folder to the module. loadWindowModule then reads the file's ELF headers through
 * checkSharedObject, opens it with dlopen and compares the table its entry function returns with
 * what this program was built for. The path functions return "" when they find nothing, and the
 * loader returns a Failure.
 */
#include "cli/window.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace fennowort {

namespace {

// The real path of `name` when it is absolute once resolved, else "".
std::string realPath(const std::string& name)
{
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved) == nullptr || resolved[0] != '/') return "";
    return resolved;
}

}  // namespace

// Looks through the folders of `path` in order and returns the first regular file that may be
// executed, with links resolved. Relative and empty entries, which would depend on the current
// directory, are skipped: in "/usr/bin::bin:/opt/x" only the first and the last are searched.
std::string programOnPath(const std::string& name, const char* path)
{
    if (name.empty() || name.find('/') != std::string::npos || path == nullptr) return "";
    std::string_view rest = path;
    for (;;) {
        const size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        if (!folder.empty() && folder.front() == '/') {
            const std::string candidate = std::string(folder) + "/" + name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return realPath(candidate);
        }
        if (colon == std::string_view::npos) return "";
        rest.remove_prefix(colon + 1);
    }
}

std::string executablePath(const char* argv0, const char* procSelfExe)
{
    std::error_code ec;
    // The error_code form reports a missing link through `ec` and does not throw, so the later
    // ways still get their turn.
    const std::filesystem::path self = std::filesystem::read_symlink(procSelfExe, ec);
    if (!ec && self.is_absolute()) return self.string();
    // Without /proc: the dynamic linker's name for the program that holds
    // this function, which is the name it was started by.
    Dl_info info{};
    // A name without a slash is not used here, as realpath would look for it in the current
    // directory; it is left to the search of PATH below.
    if (::dladdr(reinterpret_cast<void*>(&executablePath), &info) != 0 && info.dli_fname != nullptr &&
        std::strchr(info.dli_fname, '/') != nullptr)
        if (std::string found = realPath(info.dli_fname); !found.empty()) return found;
    if (argv0 == nullptr) return "";
    if (std::strchr(argv0, '/') != nullptr) return realPath(argv0);
    return programOnPath(argv0, std::getenv("PATH"));
}

std::string windowModulePath(const char* argv0)
{
    const std::string self = executablePath(argv0);
    if (self.empty()) return "";
    // lexically_normal folds any ".." by text alone, without looking at the disk.
    return (std::filesystem::path(self).parent_path() / FENNOWORT_WINDOW_MODULE_PATH).lexically_normal().string();
}

std::optional<std::string> checkSharedObject(const std::string& path)
{
    // Each text returned from here on continues a sentence that the caller begins with the
    // module's path.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string("cannot be opened: ") + std::strerror(errno);
    // Closes the file on every return below. The returned text is built before the destructor
    // runs, so strerror still sees the errno of the call that failed.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::string("cannot be read: ") + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // Subtracts rather than adds, because offset + length from a damaged header could wrap round
    // to a small number. With size 100, offset 90 and length 20, the test is 20 <= 10 and fails.
    const auto within = [size](uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; };
    const std::string truncated = "is cut short (" + std::to_string(size) + " bytes)";

    ElfW(Ehdr) header{};
    if (::pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "is not a shared object";
    constexpr unsigned char CLASS = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    constexpr unsigned char ORDER = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    if (header.e_ident[EI_CLASS] != CLASS || header.e_ident[EI_DATA] != ORDER || header.e_type != ET_DYN)
        return "is not a shared object for this machine";
    // The table is read below straight into an array of Phdr, so its entries must have exactly
    // that size.
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0) return "is not a shared object";
    if (!within(header.e_phoff, uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)))) return truncated;
    // An offset of 0 means there is no section table. Linkers usually put it near the end of the
    // file, so this notices a cut that leaves the segments whole.
    if (header.e_shoff != 0 && !within(header.e_shoff, uint64_t{header.e_shnum} * header.e_shentsize)) return truncated;
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    const size_t bytes = segments.size() * sizeof(ElfW(Phdr));
    if (::pread(fd, segments.data(), bytes, static_cast<off_t>(header.e_phoff)) != static_cast<ssize_t>(bytes))
        return truncated;
    // Only PT_LOAD segments are mapped from the file. A page past the file's end would raise
    // SIGBUS when touched, not an error from dlopen.
    for (const ElfW(Phdr)& segment : segments)
        if (segment.p_type == PT_LOAD && !within(segment.p_offset, segment.p_filesz)) return truncated;
    return std::nullopt;
}

Outcome loadWindowModule(const std::string& path, const char* version, const FennowortWindowModule*& loaded)
{
    // Stays null on every failure, and is set only after the last check has passed.
    loaded = nullptr;
    const std::string install = std::string(" (install fennowort ") + version + ")";
    struct stat st {};
    // Only a missing file gets the advice to install. Other stat errors fall through to
    // checkSharedObject, whose open or read names the reason.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return failure("--view needs the window program's module, which is not installed (" + path +
                       "; Debian: apt-get install fennowort)");
    // Checked before dlopen, which would run the constructors of whatever it
    // loads and maps the file's segments without looking at its length. The
    // file can still change between the check and the load: the folder is
    // the package's, not a user's.
    if (const std::optional<std::string> why = checkSharedObject(path))
        return failure("--view: the window module " + path + " " + *why + install);
    // RTLD_LOCAL: the module's own copy of the core stays its own.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        return failure("--view: cannot load the window module: " + std::string(why != nullptr ? why : path.c_str()));
    }
    using Entry = const FennowortWindowModule* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, FENNOWORT_WINDOW_MODULE_ENTRY));
    const FennowortWindowModule* module = entry != nullptr ? entry() : nullptr;
    if (module == nullptr)
        return failure("--view: " + path + " is not a fennowort window module");
    // Comes before the other fields are read: in a table of another size or layout they might lie
    // elsewhere or not exist.
    if (module->size != sizeof(FennowortWindowModule) || module->layout != FENNOWORT_WINDOW_MODULE_LAYOUT)
        return failure("--view: the window module " + path + " is not of this release of fennowort" + install);
    // Must precede the strcmp below, which cannot take a null version.
    if (module->version == nullptr || module->displayAvailable == nullptr || module->show == nullptr)
        return failure("--view: the window module " + path + " lacks " +
                       (module->version == nullptr ? "its version" : "its functions") + install);
    if (std::strcmp(module->version, version) != 0)
        return failure("--view: the window module " + path + " is from fennowort " +
                       std::string(module->version).substr(0, 40) + ", not " + version + install);
    // The library is left open, since the module's functions are still to be called and dlclose
    // could unmap them.
    loaded = module;
    return std::nullopt;
}

}  // namespace fennowort
