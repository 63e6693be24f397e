// Writing a file whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace fennowort {

/// One file written whole: the way every output of the runner that is not an
/// append-only log reaches its name. What `path` names decides how:
///  - a regular file, or nothing yet: the bytes go to a temporary file in the
///    same folder, which commit() syncs and then puts in place (renamed over an
///    existing file, or, with Existing::Refuse, linked only if the name is
///    still free), so the name holds its old file or the whole new one. The
///    temporary file is made with O_TMPFILE where the file system has it, so
///    that it has no name and nothing is left by any end of the process;
///    elsewhere it has a unique hidden name, removed on every way out but
///    SIGKILL;
///  - a symbolic link: the same for the file it points to (made if missing),
///    so the link stays a link;
///  - a device, FIFO or socket (/dev/stdout, /dev/null, a pipe): written
///    straight through, never renamed over;
///  - a directory: an error.
class WholeFile {
public:
    enum class Existing { Replace, Refuse };

    WholeFile() = default;
    /// An uncommitted temporary file goes.
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    /// Opens the way to `path`, once. Each step (open, write, commit)
    /// returns nothing, or the reason the file cannot be written (strerror's
    /// words), for the caller to name the file before; after a failure the
    /// file is spent: each later step returns the same failure and commits
    /// nothing.
    Outcome open(const std::string& path, Existing existing = Existing::Replace);

    /// Where to write, or -1 before open or after a failure to open.
    int fd() const { return fd_; }

    /// Writes all of `bytes`.
    Outcome write(const void* bytes, size_t size);
    /// Syncs the file and puts it in place, with SIGINT and SIGTERM held off
    /// meanwhile. With Existing::Refuse and the name taken meanwhile, the
    /// reason is EEXIST's. Then syncs the folder, so that the new name is on
    /// the disk too, unless told not to: a writer of many files in one folder
    /// syncs it once with syncFolderOf (the file is whole or absent either
    /// way).
    Outcome commit(bool syncItsFolder = true);

private:
    void removeTemporary();
    // Remembers the failure of errno value `error`, which spends the file.
    Outcome failed(int error);

    std::string target_;     // the name the file ends under (a link's target)
    std::string temporary_;  // a named temporary file, when O_TMPFILE is not used
    Existing existing_ = Existing::Replace;
    int fd_ = -1;
    bool anonymous_ = false;  // an O_TMPFILE file
    bool direct_ = false;     // a device or FIFO, written straight through
    bool opened_ = false;
    bool committed_ = false;
    Outcome failed_;  // the first failure, which every later step returns
};

/// Writes `bytes` to `path` as WholeFile does (commit's syncItsFolder too).
/// A failure's line is the reason (strerror's words), for the caller to name
/// the file before (within, platform/failure.h).
Outcome writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, bool syncItsFolder = true);

/// Syncs the folder of the file that `path` ends at, so that names put there
/// reach the disk.
void syncFolderOf(const std::string& path);

/// A named temporary file for `path` that another program (run for it) is to
/// fill: hidden, in the folder of the file that `path` ends at, unique, made
/// here and locked (flock) through `held` for as long as that stays open, so
/// that a later run can tell it from one that a killed run left. For a device
/// or FIFO, `path` itself, which commitTemporary leaves as it is, and `held`
/// -1. Removes such files left beside `path` first (removeAbandonedBeside).
/// Its name goes in `temporary`; a failure's line is the reason.
Outcome temporaryFor(const std::string& path, int& held, std::string& temporary);

/// Removes the temporary files beside the file that `path` ends at that a
/// run of this program made for it and left when it was killed (SIGKILL, a
/// crash): the ones of its own hidden names whose lock nobody holds.
void removeAbandonedBeside(const std::string& path);

/// The end of writeFileWhole for a temporary file from temporaryFor that
/// another writer has filled: flushes it to the disk and renames it over the
/// file `path` ends at, then syncs the folder; on failure removes it. A
/// failure's line is the reason.
Outcome commitTemporary(const std::string& temporary, const std::string& path);

/// Whether `path` can be written as WholeFile writes it, without writing it;
/// a failure's line is the reason.
Outcome probeFolder(const std::string& path);

}  // namespace fennowort
