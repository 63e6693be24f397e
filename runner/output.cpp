#include "runner/output.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fennowort {

namespace {

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A name in the same folder, hidden, and unique to this process: the rename
// then stays within one file system.
std::string temporaryName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + base + ".tmp-" + std::to_string(getpid());
}

std::string reason(int error) { return std::strerror(error); }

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

// Renames the synced `temporary` over `path`, then syncs the folder so that
// the rename itself reaches the disk; removes `temporary` on failure.
std::string renameIntoPlace(const std::string& temporary, const std::string& path)
{
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return reason(error);
    }
    const int folder = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return "";
}

int openTemporary(const std::string& name)
{
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        // Left by an earlier process that had this process id and was killed.
        unlink(name.c_str());
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    return fd;
}

}  // namespace

std::string writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const SignalsHeld held;
    const std::string temporary = temporaryName(path);
    const int fd = openTemporary(temporary);
    if (fd < 0) return reason(errno);

    const auto fail = [&](int error) {
        close(fd);
        unlink(temporary.c_str());
        return reason(error);
    };
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0) return fail(errno);
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return reason(error);
    }
    return renameIntoPlace(temporary, path);
}

std::string temporaryFor(const std::string& path) { return temporaryName(path); }

std::string commitTemporary(const std::string& temporary, const std::string& path)
{
    const SignalsHeld held;
    const int fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0) close(fd);
        unlink(temporary.c_str());
        return reason(error);
    }
    close(fd);
    return renameIntoPlace(temporary, path);
}

std::string probeFolder(const std::string& path)
{
    const SignalsHeld held;
    const std::string temporary = temporaryName(path);
    const int fd = openTemporary(temporary);
    if (fd < 0) return reason(errno);
    close(fd);
    unlink(temporary.c_str());
    return "";
}

}  // namespace fennowort
