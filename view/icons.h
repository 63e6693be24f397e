// The packaged icons (packaging/icons/<size>.png), compiled into the window
// program as their PNG bytes by the build (view/CMakeLists.txt).
#pragma once

#include <cstddef>

namespace fennowort {

struct EmbeddedIcon {
    const unsigned char* png;
    std::size_t size;
};

extern const EmbeddedIcon WINDOW_ICONS[];
extern const std::size_t WINDOW_ICON_COUNT;

}  // namespace fennowort
