#include "platform/files/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteRaw(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FileWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sonivex-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        if (mounted) umount2(folder.c_str(), MNT_DETACH);
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder, ignored);
    }

    // A tiny filesystem of our own over the folder. Needs root; CI runs as root, so there
    // a failed mount fails the test instead of skipping it.
    bool MountTiny(const char* options) {
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0) return mounted = true;
        const std::string reason = std::strerror(errno);
        if (std::getenv("CI")) ADD_FAILURE() << "cannot mount a tmpfs: " << reason;
        return false;
    }

    fs::path folder;
    bool mounted = false;
};

TEST_F(FileWriteTest, CreatesANewFileWithExactlyTheBytes) {
    const std::string bytes("a\tb\n\0\xEE\xF2\n", 8);
    std::string error = "untouched";
    ASSERT_TRUE(WriteFileReplacing((folder / "new.xls").string(), bytes, &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(ReadAll(folder / "new.xls"), bytes);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"new.xls"});
    // Mode 0644 as the umask allows.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fs::status(folder / "new.xls").permissions(), static_cast<fs::perms>(0644 & ~mask));
}

TEST_F(FileWriteTest, ReplacesTheWholeEarlierFileAndKeepsItsPermissions) {
    const fs::path target = folder / "old.xls";
    WriteRaw(target, std::string(5000, 'x'));
    chmod(target.c_str(), 0600);
    ASSERT_TRUE(WriteFileReplacing(target.string(), "short\n", nullptr));
    EXPECT_EQ(ReadAll(target), "short\n");
    EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0600));
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"old.xls"});
}

TEST_F(FileWriteTest, RelativeNameLandsInTheWorkingFolder) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    const bool written = WriteFileReplacing("plain.xls", "x\n", nullptr);
    fs::current_path(previous);
    ASSERT_TRUE(written);
    EXPECT_EQ(ReadAll(folder / "plain.xls"), "x\n");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"plain.xls"});
}

// Root passes access() on any file, so this exercises the mode-bit rule: an existing
// file without any write bit is refused, whoever runs the program.
TEST_F(FileWriteTest, RefusesAReadOnlyFile) {
    const fs::path target = folder / "locked.xls";
    WriteRaw(target, "earlier\n");
    chmod(target.c_str(), 0444);
    std::string error;
    EXPECT_FALSE(WriteFileReplacing(target.string(), "new\n", &error));
    EXPECT_EQ(error, std::strerror(EACCES));
    EXPECT_EQ(ReadAll(target), "earlier\n");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"locked.xls"});
}

// A path whose parent is a file: no folder to create anything in, for anyone.
TEST_F(FileWriteTest, FailsUnderAParentThatIsNoFolder) {
    WriteRaw(folder / "plain", "earlier\n");
    std::string error;
    EXPECT_FALSE(WriteFileReplacing((folder / "plain" / "x.xls").string(), "new\n", &error));
    EXPECT_EQ(error, std::strerror(ENOTDIR));
    EXPECT_EQ(ReadAll(folder / "plain"), "earlier\n");
}

TEST_F(FileWriteTest, AFolderCannotBeReplaced) {
    fs::create_directory(folder / "sub.xls");
    WriteRaw(folder / "sub.xls" / "inside", "earlier\n");
    std::string error;
    EXPECT_FALSE(WriteFileReplacing((folder / "sub.xls").string(), "new\n", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadAll(folder / "sub.xls" / "inside"), "earlier\n");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"sub.xls"});
}

// A folder that is unwritable even for root: a read-only filesystem holding an earlier file.
TEST_F(FileWriteTest, ReadOnlyFolderLeavesTheEarlierFile) {
    if (!MountTiny("size=64k")) GTEST_SKIP() << "needs root to mount a tmpfs";
    WriteRaw(folder / "old.xls", "earlier\n");
    ASSERT_EQ(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k"), 0) << std::strerror(errno);
    for (const char* name : {"old.xls", "new.xls"}) {
        std::string error;
        EXPECT_FALSE(WriteFileReplacing((folder / name).string(), "new\n", &error)) << name;
        EXPECT_EQ(error, std::strerror(EROFS)) << name;
    }
    EXPECT_EQ(ReadAll(folder / "old.xls"), "earlier\n");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"old.xls"});
}

// Writing more than the disk holds fails midway: the earlier file stays whole and the
// part-written temporary file is gone.
TEST_F(FileWriteTest, FullDiskLeavesTheEarlierFileIntact) {
    if (!MountTiny("size=64k")) GTEST_SKIP() << "needs root to mount a tmpfs";
    const std::string earlier(3000, 'e');
    WriteRaw(folder / "old.xls", earlier);
    std::string error;
    EXPECT_FALSE(WriteFileReplacing((folder / "old.xls").string(), std::string(256 * 1024, 'n'), &error));
    EXPECT_EQ(error, std::strerror(ENOSPC));
    EXPECT_EQ(ReadAll(folder / "old.xls"), earlier);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"old.xls"});
    // The space is free again: a text that fits replaces the file.
    EXPECT_TRUE(WriteFileReplacing((folder / "old.xls").string(), std::string(40 * 1024, 'n'), &error)) << error;
    EXPECT_EQ(ReadAll(folder / "old.xls").size(), 40u * 1024);
}

// Every entry under `root`, folders marked by a slash and links by their content, so a test sees
// a link replaced by a file and anything left over anywhere.
std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = entry.path().lexically_relative(root).string();
        if (entry.is_symlink())
            name += " -> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            name += "/";
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A save through a symbolic link writes the file at the end of the link chain, replacing it in its
// own folder, and leaves every link as it was.
TEST_F(FileWriteTest, WritesTheFileALinkChainEndsIn) {
    fs::create_directories(folder / "sub");
    fs::create_directories(folder / "other");
    const std::string real = (folder / "other" / "real.xls").string();
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name -> content
        const char* earlier;                                     // nullptr: the target does not exist
        std::vector<std::string> tree;
    };
    const Case cases[] = {
        {"relative link beside its target",
         {{"other/save.xls", "real.xls"}},
         "earlier text\n",
         {"other/", "other/real.xls", "other/save.xls -> real.xls", "sub/"}},
        {"relative then absolute link across folders",
         {{"save.xls", "sub/mid.xls"}, {"sub/mid.xls", real}},
         "earlier text\n",
         {"other/", "other/real.xls", "save.xls -> sub/mid.xls", "sub/", "sub/mid.xls -> " + real}},
        {"dangling link, relative to its own folder",
         {{"sub/save.xls", "../other/real.xls"}},
         nullptr,
         {"other/", "other/real.xls", "sub/", "sub/save.xls -> ../other/real.xls"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(real);
        if (c.earlier) {
            WriteRaw(real, c.earlier);
            chmod(real.c_str(), 0640);
        }
        for (const auto& [name, content] : c.links) fs::create_symlink(content, folder / name);
        const std::string linkPath = (folder / c.links.front().first).string();

        std::string error;
        ASSERT_TRUE(WriteFileReplacing(linkPath, "new\n", &error)) << error;
        EXPECT_EQ(ReadAll(real), "new\n");
        EXPECT_EQ(Tree(folder), c.tree);
        if (c.earlier) { EXPECT_EQ(fs::status(real).permissions(), static_cast<fs::perms>(0640)); }
        for (const auto& link : c.links) fs::remove(folder / link.first);
    }
}

TEST_F(FileWriteTest, ALinkLoopOrALinkedReadOnlyFileIsRefused) {
    WriteRaw(folder / "locked.xls", "earlier\n");
    chmod((folder / "locked.xls").c_str(), 0444);
    fs::create_symlink("locked.xls", folder / "to-locked.xls");
    fs::create_symlink("loop-b.xls", folder / "loop-a.xls");
    fs::create_symlink("loop-a.xls", folder / "loop-b.xls");
    const std::vector<std::string> before = Tree(folder);
    const struct {
        const char* name;
        int code;
    } cases[] = {{"loop-a.xls", ELOOP}, {"to-locked.xls", EACCES}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(WriteFileReplacing((folder / c.name).string(), "new\n", &error)) << c.name;
        EXPECT_EQ(error, std::strerror(c.code)) << c.name;
    }
    EXPECT_EQ(Tree(folder), before);
    EXPECT_EQ(ReadAll(folder / "locked.xls"), "earlier\n");
}

// The new file's own name must fit wherever the target's does: up to 255 bytes on ext4 and tmpfs.
TEST_F(FileWriteTest, TheLongestNamesAreWrittenAndReplaced) {
    std::string cyrillic;
    for (int i = 0; i < 125; ++i) cyrillic += "ж";
    const struct {
        std::string name;
        bool fits;
    } cases[] = {
        {cyrillic.substr(0, 236) + ".xls", true},  // 240 bytes
        {cyrillic + "a.xls", true},                // 255 bytes
        {cyrillic + "ab.xls", false},              // 256 bytes: too long for the folder itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        const std::string path = (folder / c.name).string();
        std::string error;
        if (!c.fits) {
            EXPECT_FALSE(WriteFileReplacing(path, "new\n", &error));
            EXPECT_EQ(error, std::strerror(ENAMETOOLONG));
            EXPECT_EQ(Entries(folder), std::vector<std::string>());
            continue;
        }
        for (const char* bytes : {"first\n", "second\n"}) {
            ASSERT_TRUE(WriteFileReplacing(path, bytes, &error)) << error;
            EXPECT_EQ(ReadAll(folder / c.name), bytes);
        }
        EXPECT_EQ(Entries(folder), std::vector<std::string>{c.name});
        fs::remove(folder / c.name);
    }
}

TEST(ToWindows1251, CyrillicBecomesOneBytePerLetter) {
    struct Case {
        const char* utf8;
        std::string bytes;
    };
    const Case cases[] = {
        {"отказ", "\xEE\xF2\xEA\xE0\xE7"},
        {"не тестировалась", "\xED\xE5 \xF2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xEB\xE0\xF1\xFC"},
        {"Ёё №", "\xA8\xB8 \xB9"},
        {"12.566\t0.84\t\n", "12.566\t0.84\t\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        bool lossy = true;
        EXPECT_EQ(ToWindows1251(c.utf8, &lossy), c.bytes) << c.utf8;
        EXPECT_FALSE(lossy) << c.utf8;
    }
}

TEST(ToWindows1251, CharactersOutsideTheCodePageAreReported) {
    bool lossy = false;
    EXPECT_EQ(ToWindows1251("a\xE6\x97\xA5z", &lossy), "a\x1Az");  // a CJK character
    EXPECT_TRUE(lossy);
    lossy = false;
    ToWindows1251("\xFF", &lossy);  // not UTF-8 at all
    EXPECT_TRUE(lossy);
}

}  // namespace
