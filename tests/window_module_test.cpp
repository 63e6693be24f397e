// Loading --view's window module: each way it can be missing or wrong gives
// one line that says what to install or what failed, and nothing of a bad
// file is run; where the runner looks for it; and the real module's check of
// the run it is handed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/window.h"
#include "fennowort/run.h"
#include "fennowort/state.h"
#include "fennowort/world.h"

namespace fennowort {
namespace {

namespace fs = std::filesystem;

// A folder of this test's own, removed at the end.
class Scratch {
public:
    Scratch()
    {
        std::string name = (fs::temp_directory_path() / "fennowort-window-module-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    ~Scratch() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(WindowModule, EachWayItCanBeMissingOrWrongIsOneLine)
{
    const Scratch scratch;
    const fs::path& work = scratch.path();
    const std::string text = (work / "text.so").string();
    put(text, "not a shared object\n");
    const std::string folder = (work / "folder.so").string();
    fs::create_directory(folder);
    // A module cut short, as a copy broken off midway leaves it: loading it
    // would map pages past its end.
    const std::string module = contents(FAKE_OTHER_RELEASE);
    const std::string cut = (work / "cut.so").string();
    put(cut, module.substr(0, module.size() / 2));
    // A whole ELF file that is not a shared object (a relocatable object).
    std::string object = module;
    object[16] = 1;  // e_type, little-endian: ET_REL
    object[17] = 0;
    const std::string relocatable = (work / "object.so").string();
    put(relocatable, object);

    const std::string install = " (install fennowort 9.9.9)";
    struct Case {
        std::string path;
        std::string error;
    };
    const std::string absent = (work / "absent.so").string();
    const Case cases[] = {
        {absent, "--view needs the window program's module, which is not installed (" + absent +
                     "; Debian: apt-get install fennowort)"},
        {text, "--view: the window module " + text + " is not a shared object" + install},
        {folder, "--view: the window module " + folder + " is not a regular file" + install},
        {cut, "--view: the window module " + cut + " is cut short (" + std::to_string(module.size() / 2) + " bytes)" +
                  install},
        {relocatable, "--view: the window module " + relocatable + " is not a shared object for this machine" + install},
        {FAKE_NO_ENTRY, "--view: " + std::string(FAKE_NO_ENTRY) + " is not a fennowort window module"},
        {FAKE_NULL_MODULE, "--view: " + std::string(FAKE_NULL_MODULE) + " is not a fennowort window module"},
        {FAKE_OTHER_LAYOUT, "--view: the window module " + std::string(FAKE_OTHER_LAYOUT) +
                                " is not of this release of fennowort" + install},
        {FAKE_NULL_VERSION, "--view: the window module " + std::string(FAKE_NULL_VERSION) + " lacks its version" + install},
        {FAKE_NULL_FUNCTIONS,
         "--view: the window module " + std::string(FAKE_NULL_FUNCTIONS) + " lacks its functions" + install},
        {FAKE_OTHER_RELEASE,
         "--view: the window module " + std::string(FAKE_OTHER_RELEASE) + " is from fennowort 0.0.1, not 9.9.9" + install},
    };
    for (const Case& c : cases) {
        const FennowortWindowModule* loaded = nullptr;
        EXPECT_EQ(loadWindowModule(c.path, "9.9.9", loaded), failure(c.error)) << c.path;
        EXPECT_EQ(loaded, nullptr) << c.path;
    }
    const FennowortWindowModule* other = nullptr;
    EXPECT_EQ(loadWindowModule(FAKE_OTHER_RELEASE, "0.0.1", other), std::nullopt);
    EXPECT_NE(other, nullptr);
}

TEST(WindowModule, TheProgramIsFoundByItsOwnPathNeverTheWorkingDirectory)
{
    const std::string self = executablePath(nullptr);
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(self, fs::canonical("/proc/self/exe").string());
    // Without /proc the dynamic linker's name for the program serves.
    EXPECT_EQ(executablePath(nullptr, "/nonexistent/exe"), self);
    const std::string module = windowModulePath(nullptr);
    EXPECT_TRUE(module.starts_with(fs::path(self).parent_path().parent_path().string())) << module;
    EXPECT_TRUE(module.ends_with("/fennowort-window.so")) << module;

    // On PATH: only absolute folders, the first that holds the program.
    const Scratch scratch;
    const fs::path tool = scratch.path() / "fennowort-probe-tool";
    put(tool, "#!/bin/sh\n");
    fs::permissions(tool, fs::perms::owner_all);
    const fs::path before = fs::current_path();
    fs::current_path(scratch.path());
    const std::string dotted = programOnPath("fennowort-probe-tool", ":.:./:relative");
    const std::string found = programOnPath("fennowort-probe-tool", ("/nonexistent:" + scratch.path().string()).c_str());
    fs::current_path(before);
    EXPECT_EQ(dotted, "");
    EXPECT_EQ(found, fs::canonical(tool).string());
    EXPECT_EQ(programOnPath("sh", "/usr/bin:/bin"), fs::canonical("/bin/sh").string());
    EXPECT_EQ(programOnPath("fennowort-no-such-program", "/usr/bin:/bin"), "");
    EXPECT_EQ(programOnPath("bin/sh", "/usr"), "");
}

// The runner's place for it is beside the runner, where the build puts the
// real module. It shows a run only when it reaches the state handed over.
TEST(WindowModule, TheRealOneLoadsAndRefusesARunThatReachesAnotherState)
{
#ifdef REAL_MODULE
    const FennowortWindowModule* module = nullptr;
    ASSERT_EQ(loadWindowModule(REAL_MODULE, PROJECT_VERSION, module), std::nullopt);
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(module->version, PROJECT_VERSION);

    World world;
    startUp(world, 1129);
    runTicks(world, 40, false);
    const uint64_t hash = stateHash(world);
    char* argv[] = {nullptr};
    char why[512] = "";
    FennowortViewRequest request{sizeof request, FENNOWORT_WINDOW_MODULE_LAYOUT, 1129, 0, 40, hash ^ 1, 0.2f, 0, 0, 0};
    EXPECT_EQ(module->show(&request, 0, argv, why, sizeof why), -1);
    char reached[17];
    std::snprintf(reached, sizeof reached, "%016" PRIx64, hash);
    EXPECT_NE(std::string(why).find(std::string("reaches state ") + reached + " in the window module"), std::string::npos)
        << why;
    request.stateHash = hash;
    request.size = sizeof request - 4;
    EXPECT_EQ(module->show(&request, 0, argv, why, sizeof why), -1);
    EXPECT_NE(std::string(why).find("cannot read this runner's request"), std::string::npos) << why;
#else
    GTEST_SKIP() << "no window module in this build";
#endif
}

}  // namespace
}  // namespace fennowort
