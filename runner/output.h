// Writing a file whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fennowort {

/// Writes `bytes` to `path` the safe way: into a temporary file in the same
/// folder, flushed to the disk, then renamed over `path` (and the folder
/// synced), with SIGINT and SIGTERM held off meanwhile, so `path` is either
/// its old self or the whole new file, and no temporary file stays behind.
/// Returns "" when done, else the reason (strerror's words).
std::string writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes);

/// The temporary name that writeFileWhole uses for `path`: hidden, in the
/// same folder, unique to this process.
std::string temporaryFor(const std::string& path);

/// The end of writeFileWhole for a temporary file that another writer (a
/// program run for it) has filled: flushes it to the disk, renames it over
/// `path` and syncs the folder; on failure removes it. Returns "" or the
/// reason.
std::string commitTemporary(const std::string& temporary, const std::string& path);

/// Whether a file can be made in the folder of `path`: makes the temporary
/// file that writeFileWhole would and removes it. Returns "" or the reason.
std::string probeFolder(const std::string& path);

}  // namespace fennowort
