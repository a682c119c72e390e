#pragma once
// Runs sonivex-sessions as a user would, in a folder of the test's own, whose data folder
// (XDG_DATA_HOME) is that folder too: the default store is never a real one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace command_run {

namespace fs = std::filesystem;

inline std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

inline std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines = Lines(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct Outcome {
    int status;
    std::string out, err;
};

class CommandFolder : public ::testing::Test {
protected:
    // Named for the test and made anew: two runs of one test at once (two builds, a repeat) never
    // share a folder.
    void SetUp() override {
        std::string pattern =
            (fs::temp_directory_path() /
             ("sonivex-sessions-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
              "-XXXXXX"))
                .string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern << ": " << std::strerror(errno);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Runs the command in the test's folder; `arguments` are passed to the shell as they stand.
    Outcome Sessions(const std::string& arguments, const std::string& environment = "") {
        const std::string command = "cd '" + m_folder.string() + "' && XDG_DATA_HOME='" + m_folder.string() + "' " +
                                    environment + " '" SONIVEX_SESSIONS "' " + arguments + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(m_folder / "out.txt"), Read(m_folder / "err.txt")};
    }

    // The command's own lines on stderr (Qt may add a line about the environment).
    static std::vector<std::string> OwnLines(const std::string& err) {
        std::vector<std::string> own;
        for (const std::string& line : Lines(err))
            if (line.rfind("sonivex-sessions: ", 0) == 0) own.push_back(line);
        return own;
    }

    // The default store of the command run here.
    std::string DefaultStore() const { return (m_folder / "sonivex" / "sessions.sqlite").string(); }

    fs::path m_folder;
};

}  // namespace command_run
