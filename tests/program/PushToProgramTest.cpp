// push_to through the built program, offscreen on the null device, with a store, a settings
// folder and servers of the test's own: at start the sessions earlier runs left unsent go to the
// lab's server, once; a server that is not there is said in one line; one that never answers
// does not hold up the close.
#include "store/SessionPush.h"
#include "store/StoreLocation.h"

#include "tests/program/SignalProcess.h"
#include "tests/store/PostgresServer.h"
#include "tests/store/SilentServer.h"
#include "tests/store/StudyStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>

namespace {

class PushToProgramTest : public ::testing::Test {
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
        environment.insert("SONIVEX_STARTUP_TIMES", "1");  // says when the window is shown
    }

    void Settings(const std::string& text) {
        QFile file(work.filePath("config/sonivex/researcher.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(text));
    }

    struct Run {
        int status = -1;  // -1: ended by a signal or not at all
        std::string err;
        qint64 closeMs = -1;  // from the close signal to the end
    };
    // Starts the program on the store, waits for its window and then for `line` on stderr (when
    // given), and closes it with SIGTERM, as a logout does.
    Run RunProgram(const QStringList& arguments, const std::string& line = {}) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(SONIVEX, QStringList{"--audio-device", "null", "--no-resume", "--store", Q(store)} + arguments);
        Run run;
        EXPECT_TRUE(program.waitForStarted());
        QByteArray err;
        const auto waitFor = [&](const std::string& text) {
            QElapsedTimer clock;
            clock.start();
            while (!err.contains(QByteArray::fromStdString(text)) && clock.elapsed() < 40000 &&
                   program.state() == QProcess::Running) {
                program.waitForReadyRead(50);
                err += program.readAllStandardError();
            }
            return err.contains(QByteArray::fromStdString(text));
        };
        EXPECT_TRUE(waitFor("startup: window shown")) << err.toStdString();
        if (!line.empty()) { EXPECT_TRUE(waitFor(line)) << "no \"" << line << "\" in:\n" << err.toStdString(); }
        QElapsedTimer close;
        close.start();
        SignalProcess(program, SIGTERM);
        if (program.waitForFinished(60000)) {
            run.closeMs = close.elapsed();
            if (program.exitStatus() == QProcess::NormalExit) run.status = program.exitCode();
        } else {
            program.kill();
            program.waitForFinished();
        }
        run.err = (err + program.readAllStandardError()).toStdString();
        return run;
    }

    std::vector<std::string> Unpushed(const std::string& url) {
        std::string error;
        SessionStore booth(SqliteFile(store));
        EXPECT_TRUE(booth.Open()) << booth.Reason();
        return booth.UnpushedSessions(ServerUrl(*ServerConnection(url, &error)), CompleteStates())
            .value_or(std::vector<std::string>{"cannot read"});
    }

    static QString Q(const std::string& text) { return QString::fromStdString(text); }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    QTemporaryDir work;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::string store = work.filePath("booth.sqlite").toStdString();
};

TEST_F(PushToProgramTest, TheSessionsLeftUnsentGoAtStartOnceAndNoServerHoldsUpTheClose) {
    int64_t clock = 1798000000000;
    std::vector<std::string> finished{
        RecordStudy(SqliteFile(store), StudyPlan{"P-1", 1, StudyPlan::Finished, false, 0, SoundFacts(1)}, &clock),
        RecordStudy(SqliteFile(store), StudyPlan{"P-2", 2, StudyPlan::Finished, false, 0, {}}, &clock)};

    // A server that never answers: the round at start would wait for its time limit of 20 s.
    QTemporaryDir silentFolder;
    std::optional<SilentServer> silent(silentFolder.path());
    if (HasFailure()) return;
    const std::string silentUrl = SocketFolderUrl(silentFolder.path());
    Settings("[session]\npush_to=" + silentUrl + "\n");
    Run run = RunProgram({});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_LT(run.closeMs, 10000) << run.err;  // about the 2 s the close gives a round under way
    EXPECT_NE(run.err.find("sonivex: push: still under way at the close"), std::string::npos) << run.err;
    EXPECT_EQ(Unpushed(silentUrl), finished);
    silent.reset();

    QTemporaryDir nowhere;  // no server's socket in it
    const std::string nowhereUrl = SocketFolderUrl(nowhere.path());
    Settings("[session]\npush_to=" + nowhereUrl + "\n");
    run = RunProgram({}, "sonivex: push: ");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Count(run.err, "sonivex: push: "), 1u) << run.err;
    EXPECT_NE(run.err.find("sonivex: push: cannot push to " + nowhereUrl + ": connection to server on socket"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
    EXPECT_EQ(Unpushed(nowhereUrl), finished);

    // The lab's server up, named by --push-to over the setting: both go, then nothing more.
    QTemporaryDir lab;
    PostgresServer server(lab.path());
    if (HasFatalFailure()) return;
    const std::string url = server.Url();
    for (const std::string& line : {"2 stored, 0 there already, 0 not pushed to " + url, "nothing to push to " + url}) {
        run = RunProgram({"--push-to", Q(url)}, "sonivex: push: " + line + "\n");
        EXPECT_EQ(run.status, 0) << run.err;
    }
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ(server.Column("SELECT id FROM sessions ORDER BY id"), finished);
    EXPECT_EQ(Unpushed(url), std::vector<std::string>{});
}

}  // namespace
