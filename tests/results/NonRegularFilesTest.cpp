// sonivex-sessions given names that are not regular files, as a stranger could hand them over:
// a FIFO, a device, a link to nothing, an empty file. Each is refused at once, and nothing is
// made at, in or beside it.
#include "tests/results/CommandRun.h"

#include <cstring>
#include <sys/stat.h>

namespace {

using namespace command_run;

const std::string kExample = std::string(RESULTS_TEST_DATA) + "/worked_example.xls";

using NonRegularFiles = CommandFolder;

// The names in the test's folder, but the command's own output files.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "out.txt" && name != "err.txt") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(NonRegularFiles, AreRefusedAtOnceAndNothingIsMadeAtOrBesideThem) {
    ASSERT_EQ(mkfifo((m_folder / "fifo").c_str(), 0600), 0);
    fs::create_symlink(m_folder / "missing.sqlite", m_folder / "dangling.sqlite");
    // /dev/null reads as empty: the reader took it for an empty protocol, as it took /dev/zero
    // for one without end (gigabytes in seconds). A link keeps the folder's listing ours.
    fs::create_symlink("/dev/null", m_folder / "null.xls");
    Write(m_folder / "empty.sqlite", "");
    ASSERT_EQ(Sessions("import '" + kExample + "' --store imported.sqlite").status, 0);

    struct Case {
        const char* arguments;
        const char* said;  // the start of the command's line on stderr, after the program's name
    };
    const Case cases[] = {
        {"import fifo", "fifo: cannot be read: not a regular file but a FIFO"},
        {"report fifo -o report.html", "fifo: cannot be read: not a regular file but a FIFO"},
        {"import null.xls", "null.xls: cannot be read: not a regular file but a character device"},
        {"report null.xls -o report.html", "null.xls: cannot be read: not a regular file but a character device"},
        {"list --store fifo", "cannot use the store fifo: it cannot be opened: a device, a FIFO or a socket"},
        {"export --all --store fifo -o out", "cannot use the store fifo: it cannot be opened: a device, a FIFO"},
        {"pool --store fifo -o pooled.csv", "cannot use the store fifo: it cannot be opened: a device, a FIFO"},
        {"report --store fifo -o report.html", "cannot use the store fifo: it cannot be opened: a device"},
        {"import '" RESULTS_TEST_DATA "/worked_example.xls' --store fifo", "cannot use the store fifo: it cannot"},
        {"import '" RESULTS_TEST_DATA "/worked_example.xls' --store dangling.sqlite",
         "cannot use the store dangling.sqlite: it cannot be opened: a link to "},
        {"list --store empty.sqlite", "cannot use the store empty.sqlite: it is not a session store: an empty file"},
        {"report --store empty.sqlite -o report.html", "cannot use the store empty.sqlite: it is not a session store"},
        {"push postgresql://127.0.0.1:1/lab --store empty.sqlite",
         "cannot use the store empty.sqlite: it is not a session store: an empty file"},
    };
    const std::vector<std::string> before = Names(m_folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // A blocked open would wait for ever: the time limit makes it a failure instead (124).
        const Outcome run = Sessions(c.arguments, "timeout -s KILL 10");
        EXPECT_EQ(run.status, 1) << run.err;
        const std::vector<std::string> own = OwnLines(run.err);
        EXPECT_EQ(own.empty() ? std::string() : own.front().substr(0, std::strlen(c.said) + 18),
                  std::string("sonivex-sessions: ") + c.said)
            << run.err;
        EXPECT_EQ(Names(m_folder), before);
        EXPECT_EQ(fs::file_size(m_folder / "empty.sqlite"), 0u);
    }
    // The readable store beside them still reads.
    EXPECT_EQ(Sessions("list --store imported.sqlite").status, 0);
}

}  // namespace
