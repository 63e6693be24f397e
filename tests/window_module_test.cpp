// Loading --view's window module: each way it can be missing or wrong gives
// one line that says what to install or what failed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/window.h"

namespace fennowort {
namespace {

TEST(WindowModule, EachWayItCanBeMissingOrWrongIsOneLine)
{
    const std::filesystem::path work = std::filesystem::temp_directory_path() / "fennowort-window-module-test";
    std::filesystem::create_directories(work);
    const std::string text = (work / "text.so").string();
    std::ofstream(text) << "not a shared object\n";

    struct Case {
        std::string path;
        std::string error;  // what the line starts with
    };
    const Case cases[] = {
        {(work / "absent.so").string(), "--view needs the window program's module, which is not installed (" +
                                            (work / "absent.so").string() + "; Debian: apt-get install fennowort)"},
        {text, "--view: cannot load the window module: " + text},
        {FAKE_NO_ENTRY, "--view: " + std::string(FAKE_NO_ENTRY) + " is not a fennowort window module"},
        {FAKE_OTHER_RELEASE, "--view: the window module " + std::string(FAKE_OTHER_RELEASE) +
                                 " is from fennowort 0.0.1, not 9.9.9 (install fennowort 9.9.9)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(loadWindowModule(c.path, "9.9.9", error), nullptr) << c.path;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    std::filesystem::remove_all(work);
}

// The runner's place for it is beside the runner, where the build puts the
// real module.
TEST(WindowModule, TheRealOneLoadsWithItsVersion)
{
#ifdef REAL_MODULE
    std::string error;
    const WindowModule* module = loadWindowModule(REAL_MODULE, PROJECT_VERSION, error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_STREQ(module->version, PROJECT_VERSION);
#else
    GTEST_SKIP() << "no window module in this build";
#endif
}

}  // namespace
}  // namespace fennowort
