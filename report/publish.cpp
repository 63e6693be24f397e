#include "report/publish.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/output.h"

namespace fennowort {

namespace {

// The browser page's files, and each one's name in a report's folder.
constexpr const char* WEB_PAGE_FILES[][2] = {
    {"index.html", REPORT_WEB_PAGE}, {"fennowort.js", "fennowort.js"}, {"app.js", "app.js"}};

// Whether `name` is one of the files a report writes.
bool reportFile(const std::string& name)
{
    if (name == REPORT_MARKER || name == "index.html") return true;
    for (const auto& file : WEB_PAGE_FILES)
        if (name == file[1]) return true;
    if (!name.starts_with("seed-") || !name.ends_with(".png")) return false;
    const std::string digits = name.substr(5, name.size() - 9);
    return !digits.empty() && digits.size() <= 10 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The names in `dir` but "." and "..", or why it cannot be read.
Outcome listFolder(const std::string& dir, std::vector<std::string>& names)
{
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr) return failure("cannot read the folder " + dir + ": " + std::strerror(errno));
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(folder);
    return std::nullopt;
}

// Makes `dir` and the folders above it that are missing.
Outcome makeFolders(const std::string& dir)
{
    for (size_t at = dir.find('/', 1); ; at = dir.find('/', at + 1)) {
        const std::string prefix = dir.substr(0, at);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return failure("cannot make the folder " + prefix + ": " + std::strerror(errno));
        if (at == std::string::npos) return std::nullopt;
    }
}

// The folder that holds `dir`, and `dir`'s own name in it.
std::string parentOf(const std::string& dir)
{
    const size_t slash = dir.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
}

std::string baseOf(const std::string& dir)
{
    const size_t slash = dir.rfind('/');
    return slash == std::string::npos ? dir : dir.substr(slash + 1);
}

}  // namespace

Outcome checkReportFolder(const std::string& dir, bool& exists)
{
    struct stat st {};
    exists = ::lstat(dir.c_str(), &st) == 0;
    if (!exists) {
        if (errno == ENOENT) return std::nullopt;
        return failure("cannot look at " + dir + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) return failure(dir + " is not a folder");
    std::vector<std::string> names;
    if (Outcome unread = listFolder(dir, names)) return unread;
    if (names.empty()) return std::nullopt;
    const bool marked = std::find(names.begin(), names.end(), REPORT_MARKER) != names.end();
    for (const std::string& name : names)
        if (!marked || !reportFile(name))
            return failure(dir + " holds " + name + ", which is not part of a report: give a new or empty folder");
    // The earlier report's files are removed once the new one is in place.
    if (::access(dir.c_str(), W_OK) != 0)
        return failure("cannot replace the report in " + dir + ": " + std::strerror(errno));
    return std::nullopt;
}

namespace {

// The building folders of `dir` that a killed run left: their lock is free.
void removeAbandonedReports(const std::string& dir)
{
    const std::string parent = parentOf(dir);
    std::string prefix = ".";
    prefix += baseOf(dir);
    prefix += ".new-";
    std::vector<std::string> names;
    if (listFolder(parent, names)) return;
    for (const std::string& name : names) {
        if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
        const std::string path = parent + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // The run that made it holds the lock while it lives.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            removeReport(path);
        ::close(fd);
    }
}

}  // namespace

Outcome makeBuildingFolder(const std::string& dir, std::string& building, int& held)
{
    held = -1;
    const std::string parent = parentOf(dir);
    if (parent != ".") {
        if (Outcome unmade = makeFolders(parent)) return unmade;
    }
    removeAbandonedReports(dir);
    // Made under another name, locked, then given the building folder's, so
    // that no building folder is ever seen without its lock.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string making = parent + "/." + baseOf(dir) + ".mk-XXXXXX";
        if (::mkdtemp(making.data()) == nullptr) break;
        held = ::open(making.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (held >= 0) ::flock(held, LOCK_EX | LOCK_NB);
        building = parent + "/." + baseOf(dir) + ".new-" + making.substr(making.size() - 6);
        if (held >= 0 && ::renameat2(AT_FDCWD, making.c_str(), AT_FDCWD, building.c_str(), RENAME_NOREPLACE) == 0)
            return std::nullopt;
        const int why = errno;
        if (held >= 0) ::close(held);
        held = -1;
        ::rmdir(making.c_str());
        if (why != EEXIST) {
            errno = why;
            break;
        }
    }
    const std::string why = std::strerror(errno);
    building.clear();
    return failure("cannot make a folder beside " + dir + ": " + why);
}

Outcome writeReportPage(const std::string& building, const std::string& html)
{
    Outcome error = writeFileWhole(building + "/index.html", std::vector<uint8_t>(html.begin(), html.end()));
    if (!error) {
        const std::string note = "A page of fennowort-sim --report: made again, this folder is replaced whole.\n";
        error = writeFileWhole(building + "/" + REPORT_MARKER, std::vector<uint8_t>(note.begin(), note.end()));
    }
    if (error) return within("cannot write the report in " + building + ": ", std::move(*error));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(building.c_str(), 0777 & ~mask);
    return std::nullopt;
}

Outcome publishReport(const std::string& building, const std::string& dir, bool existed, const Reporter& reporter)
{
    // A folder that was not there is the new one; one that was (empty, or an
    // earlier report, as checked) is swapped with it in one step, and the
    // earlier report, now in the building folder, removed.
    if (!existed) {
        if (::rename(building.c_str(), dir.c_str()) != 0) return failure("cannot put the report at " + dir + ": " + std::strerror(errno));
        return std::nullopt;
    }
    bool exists = false;
    if (Outcome changed = checkReportFolder(dir, exists)) return changed;
    if (!exists) return failure(dir + " went away while the report was made");
    std::string earlier = building;  // where the earlier report ends up
    if (::renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return failure("cannot put the report at " + dir + ": " + std::strerror(errno));
        // A file system without the exchange (NFS, for one): the earlier
        // report moves aside under a fresh name, then the new one in; for a
        // moment there is no `dir`.
        earlier = parentOf(dir) + "/." + baseOf(dir) + ".old-XXXXXX";
        if (::mkdtemp(earlier.data()) == nullptr || ::rmdir(earlier.c_str()) != 0 ||
            ::rename(dir.c_str(), earlier.c_str()) != 0)
            return failure("cannot put the report at " + dir + ": " + std::strerror(errno));
        if (::rename(building.c_str(), dir.c_str()) != 0) {
            const std::string why = std::strerror(errno);
            ::rename(earlier.c_str(), dir.c_str());
            return failure("cannot put the report at " + dir + ": " + why);
        }
    }
    if (!removeReport(earlier))
        reporter.note("the earlier report is in " + earlier + ", which also holds other files: they were left there");
    return std::nullopt;
}

std::string installedWebPage()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path folder = ec ? std::filesystem::path(".") : self.parent_path();
    return (folder / FENNOWORT_WEB_PAGE_PATH).lexically_normal().string();
}

Outcome checkWebPage(const std::string& page)
{
    for (const auto& file : WEB_PAGE_FILES) {
        const std::string path = page + "/" + file[0];
        if (::access(path.c_str(), R_OK) != 0) return failure("the browser page is not installed (no " + path + ")");
    }
    return std::nullopt;
}

Outcome copyWebPage(const std::string& page, const std::string& building)
{
    for (const auto& file : WEB_PAGE_FILES) {
        const std::string from = page + "/" + file[0];
        std::ifstream in(from, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) return failure("cannot read the browser page's " + from);
        if (Outcome unwritten = writeFileWhole(building + "/" + file[1], bytes, false))
            return within("cannot write the browser page in " + building + ": ", std::move(*unwritten));
    }
    return std::nullopt;
}

bool removeReport(const std::string& dir)
{
    std::vector<std::string> names;
    if (listFolder(dir, names)) return false;
    for (const std::string& name : names)
        if (reportFile(name)) ::unlink((dir + "/" + name).c_str());
    return ::rmdir(dir.c_str()) == 0;
}

}  // namespace fennowort
