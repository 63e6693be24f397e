// --view's window, from the window module that the window program's package
// ships (platform/window_module.h).
#pragma once

#include <optional>
#include <string>

#include "platform/failure.h"

#include "platform/window_module.h"

namespace fennowort {

/// The real path of the running executable, absolute and without links:
/// `procSelfExe` (/proc/self/exe) read as a link, else the name the dynamic
/// linker gives this program (dladdr), else `argv0` looked up on PATH as a
/// shell does. "" when none gives one: the working directory is never taken
/// for the program's folder.
std::string executablePath(const char* argv0, const char* procSelfExe = "/proc/self/exe");

/// The absolute real path of the program `name` (no slash in it) on `path`
/// (PATH's value): the first folder that holds it as an executable regular
/// file. Empty and relative entries of `path` are skipped, since they stand
/// for the working directory. "" when it is not found.
std::string programOnPath(const std::string& name, const char* path);

/// Where the runner looks for the window module: WINDOW_MODULE_PATH
/// relative to the folder of executablePath(argv0); "" when that is unknown.
std::string windowModulePath(const char* argv0);

/// Nothing when `path` is fit to be loaded as a shared object: a regular file
/// holding an ELF shared object of this machine's class and byte order,
/// whose headers and loaded segments all lie within the file (a truncated
/// one would end the process with SIGBUS when loaded). Else why, as a
/// phrase that follows the file's name ("is not a regular file").
std::optional<std::string> checkSharedObject(const std::string& path);

/// Loads the window module at `path` and checks every field of its entry:
/// its size and layout, its version (`version`) and its functions. Sets
/// `loaded` to it, or returns a failure of one line that says what to install
/// or what failed (`loaded` then null). The module stays loaded for the life
/// of the process.
Outcome loadWindowModule(const std::string& path, const char* version, const FennowortWindowModule*& loaded);

}  // namespace fennowort
