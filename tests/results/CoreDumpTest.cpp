// A sonivex-sessions that holds a server's password is kept out of core dumps: run as an ordinary
// user (postgres, as the test server runs) while it waits on a server that never answers, its
// /proc files then belong to root, and the same user cannot read its environment.
#include "tests/results/CommandRun.h"
#include "tests/store/SilentServer.h"

#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace command_run;

// The user's own view of a process: can it read the environment?
bool UserReadsEnvironment(qint64 pid) {
    QProcess cat;
    cat.start("runuser", {"-u", "postgres", "--", "cat", QString("/proc/%1/environ").arg(pid)});
    cat.waitForFinished(10000);
    return cat.exitCode() == 0 && cat.readAllStandardOutput().contains("PGPASSWORD=");
}

TEST(CoreDump, APasswordInTheEnvironmentKeepsTheCommandOutOfCoreDumps) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    chmod(folder.path().toLocal8Bit().constData(), 0777);  // the socket is reached by postgres
    const SilentServer silent(folder.path());
    chmod((folder.path() + "/.s.PGSQL.5432").toLocal8Bit().constData(), 0777);

    QProcess sessions;
    sessions.start("runuser", {"-u", "postgres", "--", "env", "PGPASSWORD=pw-secret", SONIVEX_SESSIONS, "list",
                               "--store", QString::fromStdString(SocketFolderUrl(folder.path()))});
    ASSERT_TRUE(sessions.waitForStarted());
    // The command itself, once env has become it: runuser, or runuser's child.
    const auto isCommand = [](qint64 candidate) {
        std::ifstream comm("/proc/" + std::to_string(candidate) + "/comm");
        std::string name;
        return comm >> name && name == "sonivex-session";
    };
    qint64 pid = 0;
    for (int i = 0; i < 200 && pid == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const std::string runuser = std::to_string(sessions.processId());
        std::ifstream children("/proc/" + runuser + "/task/" + runuser + "/children");
        qint64 child = 0;
        if (isCommand(sessions.processId()))
            pid = sessions.processId();
        else if (children >> child && isCommand(child))
            pid = child;
    }
    ASSERT_NE(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into its connection
    struct stat info {};
    ASSERT_EQ(stat(("/proc/" + std::to_string(pid) + "/environ").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u) << "the command's /proc files belong to its user: it would dump core";
    EXPECT_FALSE(UserReadsEnvironment(pid));
    kill(static_cast<pid_t>(pid), SIGKILL);
    sessions.waitForFinished();
}

}  // namespace
