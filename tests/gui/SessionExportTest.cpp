// What the store lets a researcher make again after the program: the protocol of a recorded
// session written by sonivex-sessions, byte for byte the file the program saved for it, and the
// slider moves of a trial taken up after a break counted as the participant made them.
#include "tests/gui/StudyFixture.h"

#include "app/SonivexApp.h"
#include "store/SessionRecorder.h"
#include "study/StudySession.h"
#include "tests/store/StoreTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kDay = 24LL * 3600 * 1000;

class SessionExportTest : public StudyFixture {
protected:
    void SetUp() override {
        StudyFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        TheStudyEnvironment().random = &lcg;
        TheStudySession() = StudySession{};
        TheStudySession().programVersion = "test";
        TheStudySession().participant = "P-12";
    }
    void TearDown() override {
        EndProgram();
        TheStudySession() = StudySession{};
        StudyFixture::TearDown();
    }

    std::string Path(const std::string& name) const { return (dir.path() + "/").toStdString() + name; }

    // The program's start as main makes it, on `store`, with the question about an unfinished
    // session answered yes when one is offered.
    void StartProgram() {
        recorder = std::make_unique<SessionRecorder>(SqliteFile(store));
        TheStudySession().recorder = recorder.get();
        app = std::make_unique<CSonivexApp>();
        app->SetCommandLineArguments({});
        app->OfferUnfinishedSessions(kDay);
        ModalBoxWatcher yes([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box != nullptr && box->button(QMessageBox::Yes) != nullptr)
                box->button(QMessageBox::Yes)->click();
            else
                PressOk(modal);
        });
        ASSERT_TRUE(app->InitInstance());
        frame.reset(AfxGetMainWnd());
        view.reset(dynamic_cast<CSonivexView*>(frame->GetActiveView()));
        ASSERT_NE(view, nullptr);
        Pump();
    }

    // The program's end: the view's teardown ends the session and the recorder writes the rest.
    void EndProgram() {
        view.release();  // owned by the application's template
        frame.release();
        app.reset();
        Pump();
        TheStudySession().recorder = nullptr;
        recorder.reset();
        ResetProcessWideVariables();
    }

    void RangeTest() {
        if (view->m_nState == STATE_SOUND_CHECK) Key(Qt::Key_1);
        while (view->m_nRangeTestsDone < view->m_nRangeTestsTotal) {
            Key(Qt::Key_2);
            PlayBlocks(view->m_dSweepStartHz < 1000.0 ? 98 : 298);
            Key(Qt::Key_2);
        }
        Tick(kBlinkTimer);
    }

    // Pip, tone on, `moves` presses of Right (each heard at a refill), tone off.
    void TuneTrial(int moves) {
        Key(Qt::Key_3);
        Play(2 * kStreamBlockSamples + 11364);
        Key(Qt::Key_4);
        Play(kStreamBlockSamples);
        for (int i = 0; i < moves; ++i) {
            Key(Qt::Key_Right, i % 2 ? Qt::AltModifier : Qt::NoModifier);
            Play(kStreamBlockSamples);
        }
        Key(Qt::Key_4);
    }

    // Trials until `answers` more are given or the study ends: some refused, some tuned.
    void Answer(int answers) {
        for (int k = 0; k < answers && view->m_nTrialsDone < view->m_nTrialsTotal; ++k) {
            TuneTrial(k % 3);
            Key(k % 7 == 3 ? Qt::Key_6 : Qt::Key_5);
        }
    }

    int Answers() const {
        int answers = 0;
        for (const ResultCell& cell : view->m_Cells)
            answers += cell.nStatus == CELL_MATCHED || cell.nStatus == CELL_REFUSED;
        return answers;
    }

    // Key 7 and the dialog: the program's own protocol file, read back.
    std::string SaveWithKey7(const std::string& path) {
        ModalBoxWatcher boxes(SaveAs(path));
        Key(Qt::Key_7);
        EXPECT_TRUE(boxes.WaitForBoxes(2));
        return FileBytes(path);
    }

    // The command as the program's start-up names it, on the default store of XDG_DATA_HOME.
    std::string ExportProtocol(const std::string& folder) {
        const std::string id = QueryColumn(store, "SELECT id FROM sessions").at(0);
        QProcess sessions;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", QString::fromStdString(Path("data")));
        sessions.setProcessEnvironment(environment);
        sessions.start(SONIVEX_SESSIONS,
                       {"export", "--format", "xls", QString::fromStdString(id), "-o", QString::fromStdString(folder)});
        EXPECT_TRUE(sessions.waitForFinished(30000));
        EXPECT_EQ(sessions.exitCode(), 0) << sessions.readAllStandardError().toStdString();
        const std::string written = folder + "/P-12_" + id + ".xls";
        EXPECT_EQ(sessions.readAllStandardOutput().toStdString(), written + "\n");
        return FileBytes(written);
    }

    LcgRandom lcg;
    QTemporaryDir dir;
    std::string store = Path("data/sonivex/sessions.sqlite");
    std::unique_ptr<SessionRecorder> recorder;
    std::unique_ptr<CSonivexApp> app;
};

// A study closed mid-way, taken up, finished and saved; and one saved half way and closed: the
// export writes the bytes the program saved, its date the day the session ended.
TEST_F(SessionExportTest, TheExportedProtocolIsTheFileTheProgramSaved) {
    for (const bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "finished after a break" : "saved half way");
        fs::remove_all(Path("data"));
        fs::create_directories(Path("data/sonivex"));
        StartProgram();
        RangeTest();
        Answer(6);
        std::string saved;
        if (finished) {
            EndProgram();
            StartProgram();
            ASSERT_EQ(Answers(), 6);
            RangeTest();  // the sound check, then the trials where they stood
            Answer(kCellCount);
            ASSERT_EQ(view->m_nTrialsDone, view->m_nTrialsTotal);
        }
        saved = SaveWithKey7(Path(finished ? "whole.xls" : "half.xls"));
        EndProgram();
        ASSERT_GT(saved.size(), 1000u);
        EXPECT_EQ(QueryColumn(store, "SELECT state FROM sessions"),
                  std::vector<std::string>{finished ? "finished" : "open"});
        EXPECT_EQ(ExportProtocol(Path(finished ? "out-whole" : "out-half")), saved);
    }
}

// The trial under way at a break starts afresh from where it was presented: putting the sliders
// back there is not the participant's move. Three moves before the close and two after are five.
TEST_F(SessionExportTest, TheSlidersPutBackOnResumeAreNoMove) {
    fs::create_directories(Path("data/sonivex"));
    StartProgram();
    RangeTest();
    TuneTrial(3);
    EndProgram();

    StartProgram();
    ASSERT_EQ(Answers(), 0);
    RangeTest();
    TuneTrial(2);
    Key(Qt::Key_5);
    ASSERT_EQ(Answers(), 1);
    EndProgram();
    EXPECT_EQ(QueryColumn(store, "SELECT COUNT(*) FROM trial_events WHERE order_index = 0 AND event = 'slider'"),
              std::vector<std::string>{"5"});
}

}  // namespace
