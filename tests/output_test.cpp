// Files written whole (platform/output.h): what each kind of name becomes, and
// that no temporary file is ever left beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/output.h"

namespace fennowort {
namespace {

// The reason a write failed, "" when it did not: the cases name both alike.
std::string reasonOf(const Outcome& outcome) { return outcome ? outcome->lines.front() : std::string(); }

namespace fs = std::filesystem;

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The names in a folder, sorted: a temporary file left behind shows here.
std::vector<std::string> listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class WholeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/fennowort-output-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

const std::vector<uint8_t> BYTES = {'n', 'e', 'w', '\n'};

TEST_F(WholeFileTest, EachKindOfNameIsWrittenAsItShouldBe)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> before;  // makes what `out` is
        const char* error;                                 // "" when written
        std::function<void(const fs::path& dir)> after;   // checks what is there
        std::vector<std::string> left;                     // the folder's names after
    };
    const auto holdsNew = [](const fs::path& path) { EXPECT_EQ(contents(path), "new\n") << path; };
    const Case cases[] = {
        {"a new file", [](const fs::path&) {}, "", [&](const fs::path& d) { holdsNew(d / "out"); }, {"out"}},
        {"an old file replaced", [](const fs::path& d) { put(d / "out", "old file, longer\n"); }, "",
         [&](const fs::path& d) { holdsNew(d / "out"); }, {"out"}},
        {"a link to a file: the file replaced, the link kept",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             put(d / "sub" / "real", "old\n");
             fs::create_symlink("sub/real", d / "out");
         },
         "",
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "out"));
             EXPECT_EQ(fs::read_symlink(d / "out"), "sub/real");
             holdsNew(d / "sub" / "real");
             EXPECT_EQ(listing(d / "sub"), std::vector<std::string>{"real"});
         },
         {"out", "sub"}},
        {"a link to a link to a missing file: the file made",
         [](const fs::path& d) {
             fs::create_symlink("middle", d / "out");
             fs::create_symlink(d / "real", d / "middle");
         },
         "",
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "out"));
             EXPECT_TRUE(fs::is_symlink(d / "middle"));
             holdsNew(d / "real");
         },
         {"middle", "out", "real"}},
        {"a directory", [](const fs::path& d) { fs::create_directory(d / "out"); }, "Is a directory",
         [](const fs::path& d) { EXPECT_TRUE(fs::is_directory(d / "out")); }, {"out"}},
        {"a missing folder", [](const fs::path&) {}, "No such file or directory", [](const fs::path&) {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        c.before(dir_);
        const fs::path out = std::string(c.name) == "a missing folder" ? dir_ / "no" / "out" : dir_ / "out";
        EXPECT_EQ(reasonOf(writeFileWhole(out.string(), BYTES)), c.error);
        EXPECT_EQ(reasonOf(probeFolder(out.string())), c.error);
        c.after(dir_);
        EXPECT_EQ(listing(dir_), c.left);
    }
}

// A FIFO (or a device, such as /dev/null) is written straight through: as
// root, a rename would replace it with a regular file.
TEST_F(WholeFileTest, AFifoIsWrittenThroughAndStaysAFifo)
{
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] { read = contents(fifo); });
    EXPECT_EQ(probeFolder(fifo.string()), std::nullopt);
    EXPECT_EQ(writeFileWhole(fifo.string(), BYTES), std::nullopt);
    reader.join();
    EXPECT_EQ(read, "new\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(writeFileWhole("/dev/null", BYTES), std::nullopt);
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(listing(dir_), std::vector<std::string>{"pipe"});
}

// Refuse: the name is taken only if it is free when the file is whole; a file
// that is never committed leaves nothing.
TEST_F(WholeFileTest, RefuseNeverReplacesAndAnUncommittedFileLeavesNothing)
{
    const fs::path out = dir_ / "merged";
    {
        WholeFile file;
        ASSERT_EQ(file.open(out.string(), WholeFile::Existing::Refuse), std::nullopt);
        EXPECT_EQ(file.write("half", 4), std::nullopt);
    }
    EXPECT_TRUE(listing(dir_).empty());
    {
        WholeFile file;
        ASSERT_EQ(file.open(out.string(), WholeFile::Existing::Refuse), std::nullopt);
        EXPECT_EQ(file.write("first\n", 6), std::nullopt);
        put(dir_ / "merged", "someone else's\n");
        EXPECT_EQ(file.commit(), failure("File exists"));
        // Spent: a second try names the same failure and takes nothing.
        EXPECT_EQ(file.write("more\n", 5), failure("File exists"));
        EXPECT_EQ(file.commit(), failure("File exists"));
    }
    EXPECT_EQ(contents(out), "someone else's\n");
    fs::remove(out);
    {
        WholeFile file;
        ASSERT_EQ(file.open(out.string(), WholeFile::Existing::Refuse), std::nullopt);
        EXPECT_EQ(file.write("first\n", 6), std::nullopt);
        EXPECT_EQ(file.commit(), std::nullopt);
    }
    EXPECT_EQ(contents(out), "first\n");
    EXPECT_EQ(listing(dir_), std::vector<std::string>{"merged"});
}

}  // namespace
}  // namespace fennowort
