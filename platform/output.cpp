#include "platform/output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

namespace fennowort {

namespace {

std::string reason(int error) { return std::strerror(error); }

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Holds SIGINT and SIGTERM off while it lives; a signal that comes meanwhile
// takes effect when it goes.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

// What a name is when it is written to.
enum class Kind { Missing, Regular, Direct, Directory };

struct Target {
    Kind kind = Kind::Missing;
    std::string name;  // the name the file ends under: a link's target, followed
    int error = 0;     // why the name cannot be followed
};

// Follows `path` through symbolic links to the name that holds (or is to
// hold) the file, as open(2) would, and says what is there.
Target targetOf(const std::string& path)
{
    Target target;
    target.name = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.name.c_str(), &st) != 0) {
            if (errno != ENOENT) target.error = errno;
            return target;
        }
        if (!S_ISLNK(st.st_mode)) {
            target.kind = S_ISREG(st.st_mode) ? Kind::Regular : S_ISDIR(st.st_mode) ? Kind::Directory : Kind::Direct;
            return target;
        }
        // A link whose target exists is taken as stat(2) sees it: /dev/stdout
        // on a pipe is a FIFO; on a file, that file.
        struct stat followed {};
        if (::stat(target.name.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode) && !S_ISDIR(followed.st_mode)) {
            target.kind = Kind::Direct;
            return target;
        }
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(target.name.c_str(), buffer, sizeof buffer);
        if (length < 0 || static_cast<size_t>(length) >= sizeof buffer) {
            target.error = length < 0 ? errno : ENAMETOOLONG;
            return target;
        }
        const std::string next(buffer, static_cast<size_t>(length));
        target.name = next.starts_with('/') || target.name.find('/') == std::string::npos
                          ? next
                          : target.name.substr(0, target.name.rfind('/') + 1) + next;
    }
    target.error = ELOOP;
    return target;
}

// A hidden name beside `name` that no other process picks.
std::string uniqueNameBeside(const std::string& name)
{
    static std::mt19937_64 random{std::random_device{}() ^ static_cast<uint64_t>(getpid())};
    const size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return folder + "." + base + ".tmp-" + suffix;
}

// Makes a new file under a unique hidden name beside `name`, locked (flock)
// for as long as the descriptor stays open: the mark of a temporary file in
// use, which removeAbandonedBeside leaves alone. -1 on failure.
int createBeside(const std::string& name, std::string& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = uniqueNameBeside(name);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Whether `name` is one of uniqueNameBeside's for the file named `base`:
// "." base ".tmp-" and 16 hexadecimal digits.
bool isTemporaryOf(std::string_view name, std::string_view base)
{
    const std::string_view mark = ".tmp-";
    if (name.size() != 1 + base.size() + mark.size() + 16 || name[0] != '.' || name.substr(1, base.size()) != base ||
        name.substr(1 + base.size(), mark.size()) != mark)
        return false;
    return name.substr(1 + base.size() + mark.size()).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void syncFolder(const std::string& name)
{
    const int folder = ::open(folderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

}  // namespace

Outcome WholeFile::failed(int error)
{
    if (!failed_) failed_ = failure(reason(error));
    return failed_;
}

Outcome WholeFile::open(const std::string& path, Existing existing)
{
    if (opened_) return failed(EBUSY);
    opened_ = true;
    existing_ = existing;
    const Target target = targetOf(path);
    target_ = target.name;
    if (target.error != 0) return failed(target.error);
    if (target.kind == Kind::Directory) return failed(EISDIR);
    if (target.kind == Kind::Direct) {
        if (existing_ == Existing::Refuse) return failed(EEXIST);
        direct_ = true;
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) return failed(errno);
        return std::nullopt;
    }
    // O_TMPFILE makes a file with no name, which linkat gives one through
    // /proc; without either, a hidden name.
    const SignalsHeld held;
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd_ = ::open(folderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        anonymous_ = fd_ >= 0;
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return failed(errno);
    }
    if (fd_ < 0) {
        fd_ = createBeside(target_, temporary_);
        if (fd_ < 0) return failed(errno);
    }
    return std::nullopt;
}

WholeFile::~WholeFile()
{
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) removeTemporary();
}

void WholeFile::removeTemporary()
{
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

Outcome WholeFile::write(const void* bytes, size_t size)
{
    if (failed_) return failed_;
    if (!opened_ || committed_) return failed(EBADF);
    const auto* at = static_cast<const uint8_t*>(bytes);
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd_, at + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    return std::nullopt;
}

Outcome WholeFile::commit(bool syncItsFolder)
{
    if (failed_) return failed_;
    if (!opened_ || committed_) return failed(EBADF);
    const SignalsHeld held;
    const auto fail = [&](int error) {
        removeTemporary();
        return failed(error);
    };
    // A device or FIFO takes what it was given; fsync means nothing to most.
    if (direct_) {
        committed_ = true;
        if (::close(fd_) != 0 && errno != EINTR) {
            fd_ = -1;
            return failed(errno);
        }
        fd_ = -1;
        return std::nullopt;
    }
    if (::fsync(fd_) != 0) return fail(errno);
    if (anonymous_) {
        // Linked under its own name first when it is to replace a file:
        // linkat never replaces one.
        const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
        if (existing_ == Existing::Replace) {
            // Locked, as every named temporary file of ours is while in use.
            ::flock(fd_, LOCK_EX | LOCK_NB);
            temporary_ = uniqueNameBeside(target_);
        }
        const std::string& name = existing_ == Existing::Replace ? temporary_ : target_;
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            const int error = errno;
            temporary_.clear();
            return fail(error);
        }
    }
    if (::close(fd_) != 0) {
        fd_ = -1;
        return fail(errno);
    }
    fd_ = -1;
    if (!temporary_.empty()) {
        const int done = existing_ == Existing::Replace ? ::rename(temporary_.c_str(), target_.c_str())
                                                        : ::link(temporary_.c_str(), target_.c_str());
        if (done != 0) return fail(errno);
        if (existing_ == Existing::Refuse) ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    committed_ = true;
    if (syncItsFolder) syncFolder(target_);
    return std::nullopt;
}

Outcome writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, bool syncItsFolder)
{
    WholeFile file;
    if (Outcome failed = file.open(path)) return failed;
    if (Outcome failed = file.write(bytes.data(), bytes.size())) return failed;
    return file.commit(syncItsFolder);
}

void syncFolderOf(const std::string& path) { syncFolder(targetOf(path).name); }

void removeAbandonedBeside(const std::string& path)
{
    const Target target = targetOf(path);
    if (target.error != 0 || target.kind == Kind::Direct || target.kind == Kind::Directory) return;
    const size_t slash = target.name.rfind('/');
    const std::string base = slash == std::string::npos ? target.name : target.name.substr(slash + 1);
    const int folder = ::open(folderOf(target.name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    DIR* entries = ::fdopendir(folder);
    if (entries == nullptr) {
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (!isTemporaryOf(entry->d_name, base)) continue;
        const int fd = ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Its owner holds the lock until it is done with it; a lock that is
        // free means the owner is gone.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(entries);
}

Outcome temporaryFor(const std::string& path, int& held, std::string& temporary)
{
    held = -1;
    temporary.clear();
    const Target target = targetOf(path);
    if (target.kind == Kind::Direct) {
        temporary = path;
        return std::nullopt;
    }
    removeAbandonedBeside(path);
    held = createBeside(target.name, temporary);
    if (held < 0) {
        temporary.clear();
        return failure(reason(errno));
    }
    return std::nullopt;
}

Outcome commitTemporary(const std::string& temporary, const std::string& path)
{
    if (temporary == path) return std::nullopt;
    const SignalsHeld held;
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        return failure(reason(error));
    }
    ::close(fd);
    const Target target = targetOf(path);
    if (target.kind == Kind::Directory || target.kind == Kind::Direct || target.error != 0) {
        ::unlink(temporary.c_str());
        return failure(reason(target.error != 0 ? target.error : target.kind == Kind::Directory ? EISDIR : EEXIST));
    }
    if (::rename(temporary.c_str(), target.name.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failure(reason(error));
    }
    syncFolder(target.name);
    return std::nullopt;
}

Outcome probeFolder(const std::string& path)
{
    // A FIFO is not opened: its reader would see the end of its input.
    const Target target = targetOf(path);
    if (target.error == 0 && target.kind == Kind::Direct) {
        if (::access(path.c_str(), W_OK) == 0) return std::nullopt;
        return failure(reason(errno));
    }
    WholeFile file;
    return file.open(path);
}

}  // namespace fennowort
