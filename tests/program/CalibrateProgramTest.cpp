// sonivex-calibrate run as a researcher runs it, on the null device, with a settings folder of
// the test's own: what it stores, what it refuses, and how the tone is stopped.
#include "platform/wave/SoundSettings.h"

#include "tests/program/SignalProcess.h"

#include <QDate>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

class CalibrateProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settings.isValid());
        setenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);  // the program inherits it
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) program.kill();
        program.waitForFinished();
        unsetenv("XDG_CONFIG_HOME");
    }

    void Start(QStringList arguments) {
        program.start(SONIVEX_CALIBRATE, QStringList{"--audio-device", "null"} + arguments);
        ASSERT_TRUE(program.waitForStarted());
    }
    bool WaitFor(const char* text) {
        for (int i = 0; i < 50 && !said.contains(text); ++i) {
            program.waitForReadyRead(100);
            said += program.readAllStandardOutput();
        }
        return said.contains(text);
    }
    // The exit status, or -1 when a signal ended the program.
    int Finish() {
        EXPECT_TRUE(program.waitForFinished(5000));
        said += program.readAllStandardOutput();
        errors += program.readAllStandardError();
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }
    std::optional<DeviceCalibration> Stored() {
        std::string problem;
        std::optional<DeviceCalibration> stored = LoadCalibration("null", problem);
        EXPECT_TRUE(problem.empty()) << problem;
        return stored;
    }
    static std::string Today() { return QDate::currentDate().toString(Qt::ISODate).toStdString(); }

    QTemporaryDir settings;
    QProcess program;
    QByteArray said;
    QByteArray errors;
};

TEST_F(CalibrateProgramTest, ALevelOnTheCommandLineIsStoredAtOnceAndABadOneRefused) {
    struct Case {
        const char* level;
        int status;
        std::optional<double> stored;  // afterwards
        bool aboveCeiling;
    } cases[] = {
        {"85", 0, 85.0, false},   {"94,5", 0, 94.5, true},  // replaces the first; the default ceiling is 90
        {"loud", 2, 94.5, false}, {"161", 2, 94.5, false}, {"", 2, 94.5, false},
    };
    for (const Case& c : cases) {
        said.clear();
        errors.clear();
        Start({"--level", c.level});
        EXPECT_EQ(Finish(), c.status) << c.level << said.toStdString() << errors.toStdString();
        EXPECT_EQ(said.contains("Playing"), false) << "no tone with --level";
        EXPECT_EQ(said.contains("above the ceiling of 90 dB SPL"), c.aboveCeiling) << c.level << said.toStdString();
        if (c.status == 2) { EXPECT_TRUE(errors.contains(std::string("\"") + c.level + "\"")) << errors.toStdString(); }
        const std::optional<DeviceCalibration> stored = Stored();
        ASSERT_TRUE(stored) << c.level;
        EXPECT_EQ(stored->dbSpl, *c.stored) << c.level;
        EXPECT_EQ(stored->date, Today());
    }
}

// Ctrl+C while the tone plays stops it like Enter; the question is asked again until the answer
// is a level.
TEST_F(CalibrateProgramTest, CtrlCStopsTheToneAndTheQuestionWaitsForALevel) {
    Start({});
    ASSERT_TRUE(WaitFor("press Enter")) << said.toStdString();
    ASSERT_TRUE(SignalProcess(program, SIGINT));
    ASSERT_TRUE(WaitFor("(an empty line stores nothing): ")) << said.toStdString();
    program.write("ninety\n");
    ASSERT_TRUE(WaitFor("\"ninety\" is not a level in dB SPL")) << said.toStdString();
    program.write("88\n");
    EXPECT_EQ(Finish(), 0) << said.toStdString() << errors.toStdString();
    EXPECT_TRUE(said.contains("Stored for \"null\": 88 dB SPL on " + Today())) << said.toStdString();
    EXPECT_EQ(Stored(), (DeviceCalibration{88.0, Today()}));
}

// An empty answer, the end of the input and Ctrl+C at the question each leave nothing stored.
TEST_F(CalibrateProgramTest, WithoutAnAnswerNothingIsStored) {
    enum class Ending { EmptyLine, EndOfInput, CtrlC };
    for (Ending ending : {Ending::EmptyLine, Ending::EndOfInput, Ending::CtrlC}) {
        said.clear();
        Start({});
        ASSERT_TRUE(WaitFor("press Enter")) << said.toStdString();
        program.write("\n");
        ASSERT_TRUE(WaitFor("(an empty line stores nothing): ")) << said.toStdString();
        switch (ending) {
            case Ending::EmptyLine: program.write("\n"); break;
            case Ending::EndOfInput: program.closeWriteChannel(); break;
            case Ending::CtrlC: SignalProcess(program, SIGINT); break;
        }
        EXPECT_EQ(Finish(), ending == Ending::CtrlC ? -1 : 1) << said.toStdString();
        EXPECT_EQ(Stored(), std::nullopt);
    }
}

}  // namespace
