// --view's window, from the window module that the window program's package
// ships (platform/window_module.h).
#pragma once

#include <string>

#include "platform/window_module.h"

namespace fennowort {

/// Where the runner looks for the window module: WINDOW_MODULE_PATH
/// relative to the folder that holds the running executable.
std::string windowModulePath();

/// Loads the window module at `path` and checks that it was built with
/// `version`. Returns it, or nullptr with one line in `error` that says what
/// to install or what failed. The module stays loaded for the life of the
/// process.
const WindowModule* loadWindowModule(const std::string& path, const char* version, std::string& error);

}  // namespace fennowort
