// Two programs on one store, as two booths' researchers (or one double click too many) make
// them: a session the first one runs is neither offered by the second nor given up by it, and
// --resume of it is refused naming the first; once the first is killed, the session is offered.
#include "store/SessionStore.h"

#include "tests/program/SignalProcess.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/store/StudyStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <initializer_list>

namespace {

class SessionLeaseProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir(work.path()).mkpath("config/sonivex"));
        ASSERT_TRUE(QDir(work.path()).mkpath("runtime"));
        ASSERT_TRUE(QFile::setPermissions(work.filePath("runtime"),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        environment.insert("XDG_CONFIG_HOME", work.filePath("config"));
        environment.insert("XDG_RUNTIME_DIR", work.filePath("runtime"));
        environment.insert("XDG_DATA_HOME", work.filePath("data"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("SONIVEX_STARTUP_TIMES", "1");  // says when the question and the window come
    }

    void Start(QProcess& program, const QStringList& arguments) {
        program.setProcessEnvironment(environment);
        program.start(SONIVEX,
                      QStringList{"--audio-device", "null", "--store", QString::fromStdString(store)} + arguments);
        ASSERT_TRUE(program.waitForStarted());
    }

    // Reads the program's stderr until one of `texts` comes, it ends, or 40 s pass; what it read.
    static std::string WaitFor(QProcess& program, std::initializer_list<const char*> texts) {
        QElapsedTimer clock;
        clock.start();
        QByteArray err;
        const auto found = [&] {
            for (const char* text : texts) {
                if (err.contains(text)) return true;
            }
            return false;
        };
        while (!found() && clock.elapsed() < 40000 && program.state() == QProcess::Running) {
            program.waitForReadyRead(50);
            err += program.readAllStandardError();
        }
        return (err + program.readAllStandardError()).toStdString();
    }

    static void Close(QProcess& program) {
        SignalProcess(program, SIGTERM);
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished();
        }
    }

    std::string State(const std::string& id) const {
        const auto states = QueryColumn(store, "SELECT state FROM sessions WHERE id = '" + id + "'");
        return states.empty() ? "none" : states.front();
    }

    QTemporaryDir work;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::string store = work.filePath("booth.sqlite").toStdString();
};

TEST_F(SessionLeaseProgramTest, ASessionAnotherProgramRunsIsNotTakenOverUntilThatProgramIsKilled) {
    int64_t clock = UtcNowMs() - 3600 * 1000;
    const std::string id =
        RecordStudy(SqliteFile(store), StudyPlan{"P-19", 3, StudyPlan::Unfinished, false, 0, {}}, &clock);
    ASSERT_EQ(State(id), "open");

    // The first program continues the session and stays in the middle of the study.
    QProcess first;
    Start(first, {"--resume", QString::fromStdString(id)});
    std::string err = WaitFor(first, {"startup: window shown"});
    ASSERT_NE(err.find("startup: window shown"), std::string::npos) << err;
    const std::string firstPid = "pid " + std::to_string(first.processId()) + ")";

    // A second one that asks: no question, one line saying the session is in use, nothing marked.
    {
        QProcess second;
        Start(second, {});
        err = WaitFor(second, {"startup: window shown", "startup: resume question"});
        EXPECT_EQ(err.find("startup: resume question"), std::string::npos) << err;
        EXPECT_NE(err.find("sonivex: the newest unfinished session " + id + " is in use by another program (host "),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find(firstPid), std::string::npos) << err;
        Close(second);
    }
    EXPECT_EQ(State(id), "open");

    // --resume of it: refused with status 2, naming the first program.
    {
        QProcess third;
        Start(third, {"--resume", QString::fromStdString(id)});
        err = WaitFor(third, {"startup: window shown"});
        if (third.state() == QProcess::Running) Close(third);
        third.waitForFinished();
        EXPECT_EQ(third.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(third.exitCode(), 2) << err;
        EXPECT_NE(err.find("--resume: the session " + id + " is in use by another program (host "), std::string::npos)
            << err;
        EXPECT_NE(err.find(firstPid), std::string::npos) << err;
    }

    // The first one killed: its lease is stale, and the next start offers the session.
    ASSERT_TRUE(SignalProcess(first, SIGKILL));
    first.waitForFinished();
    QProcess fourth;
    Start(fourth, {});
    err = WaitFor(fourth, {"startup: window shown", "startup: resume question"});
    EXPECT_NE(err.find("startup: resume question"), std::string::npos) << err;
    EXPECT_EQ(err.find("is in use by another program"), std::string::npos) << err;
    Close(fourth);
    EXPECT_EQ(State(id), "open");
}

}  // namespace
