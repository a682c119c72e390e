// The study recorded in the session store through the whole program: the question about an
// unfinished session at start and its two answers, a study taken up where it stood ending in the
// protocol of one never interrupted, stores that cannot be used, and finished sessions pushed
// to the lab's server.
#include "tests/gui/StudyFixture.h"

#include "app/SessionPushing.h"
#include "app/SessionStartup.h"
#include "app/SonivexApp.h"
#include "protocol/ProtocolText.h"
#include "store/SessionPush.h"
#include "store/SessionPusher.h"
#include "store/SessionRecorder.h"
#include "store/StoreLocation.h"
#include "study/StudySession.h"
#include "tests/store/PostgresServer.h"
#include "tests/store/SilentServer.h"
#include "tests/store/StoreTestSupport.h"

#include <QDateTime>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <QSysInfo>

#include <csignal>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <climits>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr int64_t kDay = 24LL * 3600 * 1000;

class SessionStoreTest : public StudyFixture {
protected:
    void SetUp() override {
        StudyFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        TheStudyEnvironment().random = &lcg;
        TheStudySession() = StudySession{};
        TheStudySession().programVersion = "test";
    }
    void TearDown() override {
        StopPushing();
        EndProgram();
        TheStudySession() = StudySession{};
        for (const std::string& mounted : mounts) umount2(mounted.c_str(), MNT_DETACH);
        StudyFixture::TearDown();
    }

    std::string Path(const std::string& name) const { return (dir.path() + "/").toStdString() + name; }

    void OpenRecorder(const std::string& store) {
        recorder = std::make_unique<SessionRecorder>(SqliteFile(store));
        TheStudySession().recorder = recorder.get();
    }

    // push_to as main sets it up, once the recorder is up; the window's thread waits for the
    // pusher's rounds here, pumping its events.
    void StartPushingTo(const std::string& url, int timeLimitMs = kPushTimeLimitMs) {
        pusher = StartPushing(*recorder, url, timeLimitMs);
        ASSERT_NE(pusher, nullptr);
        TheStudySession().pusher = pusher.get();
    }
    PushOutcome PushDone() {
        while (!pusher->WaitIdle(0)) QTest::qWait(5);
        return pusher->Status().last.value_or(PushOutcome{});
    }
    void StopPushing() {
        TheStudySession().pusher = nullptr;
        pusher.reset();
    }

    // The program's start, as main and the application object make it: the question about an
    // unfinished session when maxAgeMs is given.
    void StartProgram(std::optional<int64_t> maxAgeMs = std::nullopt) {
        app = std::make_unique<CSonivexApp>();
        app->SetCommandLineArguments({});
        app->OfferUnfinishedSessions(maxAgeMs);
        ASSERT_TRUE(app->InitInstance());
        frame.reset(AfxGetMainWnd());
        view.reset(dynamic_cast<CSonivexView*>(frame->GetActiveView()));
        ASSERT_NE(view, nullptr);
        Pump();
    }

    // The program's end: the view's teardown ends the session, the recorder's writes what is
    // queued; the next start is a new process.
    void EndProgram() {
        view.release();  // owned by the application's template
        frame.release();
        app.reset();
        Pump();
        TheStudySession().recorder = nullptr;
        recorder.reset();
        ResetProcessWideVariables();
    }

    // A tmpfs over a new folder (the tests run as root).
    std::string MountTmpfs(const std::string& name, const char* options) {
        const std::string path = Path(name);
        fs::create_directory(path);
        EXPECT_EQ(mount("tmpfs", path.c_str(), "tmpfs", 0, options), 0) << std::strerror(errno);
        mounts.push_back(path);
        return path;
    }

    // The filesystem of `filler` full to the last block.
    static void FillUp(const std::string& filler) {
        FILE* f = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {}
        std::fclose(f);
    }

    int Answers() const {
        int answers = 0;
        for (const ResultCell& cell : view->m_Cells)
            answers += cell.nStatus == CELL_MATCHED || cell.nStatus == CELL_REFUSED;
        return answers;
    }

    // A participant who plays the study from wherever the view stands: the same keys for the
    // same sweep and the same trial (by its place in the order), whether or not the study was
    // taken up from the store. Stops after `keys` keys; true when the study finished.
    bool Participate(int keys = INT_MAX) {
        const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            if (keys-- <= 0) return false;
            Key(key, modifiers);
            return true;
        };
        if (view->m_nState == STATE_SOUND_CHECK && !press(Qt::Key_1)) return false;
        while (view->m_nRangeTestsDone < view->m_nRangeTestsTotal) {
            if (!press(Qt::Key_2)) return false;
            PlayBlocks(view->m_dSweepStartHz < 1000.0 ? 98 : 298);
            if (!press(Qt::Key_2)) return false;
        }
        Tick(kBlinkTimer);
        while (view->m_nTrialsDone < view->m_nTrialsTotal) {
            const int k = Answers();
            if (!press(Qt::Key_3)) return false;
            Play(2 * kStreamBlockSamples + 11364);
            if (!press(Qt::Key_4)) return false;
            Play(kStreamBlockSamples);
            for (int i = 0; i < k % 4; ++i) {
                if (!press(k % 2 ? Qt::Key_Right : Qt::Key_Left, i % 2 ? Qt::AltModifier : Qt::NoModifier))
                    return false;
                Play(kStreamBlockSamples);
            }
            Play(kStreamBlockSamples);
            if (!press(Qt::Key_4)) return false;
            if (!press(k % 7 == 3 ? Qt::Key_6 : Qt::Key_5)) return false;
        }
        return true;
    }

    // The question at start answered with the button `answer` ("Да" or "Нет"); other boxes OK.
    static ModalBoxWatcher::Action Answer(QMessageBox::StandardButton answer) {
        return [answer](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box != nullptr && box->button(answer) != nullptr) {
                box->button(answer)->click();
            } else {
                PressOk(modal);
            }
        };
    }

    LcgRandom lcg;
    QTemporaryDir dir;
    std::unique_ptr<SessionRecorder> recorder;
    std::unique_ptr<SessionPusher> pusher;  // destroyed before the recorder
    std::unique_ptr<CSonivexApp> app;
    std::vector<std::string> mounts;
};

// Closed at each stage of a study and taken up at the next start: mid-sweep, after one counted
// sweep, after both before the exclusion, right after an answer, and mid-trial after a slider
// move. Each ends in the uninterrupted study's protocol, with every answer once in the store.
TEST_F(SessionStoreTest, AStudyTakenUpAtAnyStageEndsInTheUninterruptedProtocol) {
    OpenRecorder(Path("whole.sqlite"));
    StartProgram();
    ASSERT_TRUE(Participate());
    const std::string expected = ProtocolText(*view, "2026.12.22");
    const int answers = Answers();
    EndProgram();

    for (int cut : {2, 3, 5, 9, 17}) {
        SCOPED_TRACE("closed after key " + std::to_string(cut));
        const std::string store = Path("cut" + std::to_string(cut) + ".sqlite");
        OpenRecorder(store);
        StartProgram();
        ASSERT_FALSE(Participate(cut));
        EndProgram();

        OpenRecorder(store);
        {
            ModalBoxWatcher boxes(Answer(QMessageBox::Yes));
            StartProgram(kDay);
            ASSERT_EQ(boxes.Boxes().size(), cut == 2 ? 0u : 1u);  // a sweep only started is no progress
            EXPECT_EQ(view->m_nState, STATE_SOUND_CHECK);         // the sound check comes first, as always
            ASSERT_TRUE(Participate());
        }
        EXPECT_EQ(ProtocolText(*view, "2026.12.22"), expected);
        EndProgram();
        const auto cells = QueryColumn(store, "SELECT cell FROM answers");
        EXPECT_EQ(static_cast<int>(cells.size()), answers);
        EXPECT_EQ(static_cast<int>(std::set<std::string>(cells.begin(), cells.end()).size()), answers);
        EXPECT_EQ(QueryColumn(store, "SELECT state FROM sessions ORDER BY started_at_ms DESC LIMIT 1"),
                  std::vector<std::string>{"finished"});
    }
}

// The question names the session's start, participant and answers; yes takes up a half-done
// range test, whose missing sweep is the other direction.
TEST_F(SessionStoreTest, TheQuestionShowsTheSessionAndYesRunsTheMissingSweep) {
    TheStudySession().participant = "P-07";
    OpenRecorder(Path("s.sqlite"));
    StartProgram();
    ASSERT_FALSE(Participate(3));
    ASSERT_EQ(view->m_nRangeTestsDone, 1);
    const bool firstRising = view->m_dSweepStartHz < 1000.0;
    const double limit = firstRising ? view->m_dLowLimitHz[0] : view->m_dHighLimitHz[0];
    EndProgram();
    RunSql(Path("s.sqlite"), "UPDATE sessions SET underruns = 5");  // the first run's, which the next adds to

    TheStudySession().participant.clear();  // no code given: any participant's session, which keeps its own
    OpenRecorder(Path("s.sqlite"));
    ModalBoxWatcher boxes(Answer(QMessageBox::Yes));
    StartProgram(kDay);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const std::string question = boxes.Boxes()[0].text.toStdString();
    const std::string today = QDateTime::currentDateTime().toString("dd.MM.yyyy").toStdString();
    EXPECT_NE(question.find("начатый " + today + " в "), std::string::npos) << question;
    EXPECT_NE(question.find("Участник: P-07."), std::string::npos) << question;
    EXPECT_NE(question.find("Ответов: 0."), std::string::npos) << question;
    EXPECT_EQ(boxes.Boxes()[0].buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
    EXPECT_EQ(boxes.Boxes()[0].parent, nullptr);  // before the window opens

    EXPECT_EQ(view->m_nState, STATE_SOUND_CHECK);
    EXPECT_EQ(view->m_nRangeTestsDone, 1);
    EXPECT_EQ(firstRising ? view->m_dLowLimitHz[0] : view->m_dHighLimitHz[0], limit);
    EXPECT_EQ(g_nLowCount + g_nHighCount, 1);
    Key(Qt::Key_1);
    Key(Qt::Key_2);
    EXPECT_EQ(view->m_nState, STATE_RANGE_SWEEP);
    EXPECT_EQ(view->m_dSweepStartHz < 1000.0, !firstRising);
    EndProgram();
    EXPECT_EQ(QueryColumn(Path("s.sqlite"), "SELECT participant FROM sessions"), std::vector<std::string>{"P-07"});
    EXPECT_EQ(QueryColumn(Path("s.sqlite"), "SELECT underruns >= 5 FROM sessions"), std::vector<std::string>{"1"});
    EXPECT_EQ(QueryColumn(Path("s.sqlite"), "SELECT COUNT(*) FROM resumes"), std::vector<std::string>{"1"});
}

// No starts afresh and gives the old session up: it stays in the store, marked abandoned, and is
// not offered again. An unfinished session older than the limit is not offered either.
TEST_F(SessionStoreTest, NoStartsAfreshAndMarksTheOldSessionAbandoned) {
    OpenRecorder(Path("s.sqlite"));
    StartProgram();
    ASSERT_FALSE(Participate(10));
    ASSERT_EQ(Answers(), 1);
    const std::string old = recorder->SessionId();
    EndProgram();

    OpenRecorder(Path("s.sqlite"));
    {
        ModalBoxWatcher boxes(Answer(QMessageBox::No));
        StartProgram(kDay);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
    }
    EXPECT_EQ(view->m_nRangeTestsDone, 0);
    EXPECT_EQ(view->m_nTrialsDone, 0);
    EXPECT_EQ(g_nLowCount + g_nHighCount, 0);
    const std::string fresh = recorder->SessionId();
    EXPECT_NE(fresh, old);
    ASSERT_FALSE(Participate(3));  // the new one gets a counted sweep: progress of its own
    EndProgram();
    EXPECT_EQ(QueryColumn(Path("s.sqlite"), "SELECT state FROM sessions WHERE id = '" + old + "'"),
              std::vector<std::string>{"abandoned"});
    EXPECT_EQ(QueryColumn(Path("s.sqlite"), "SELECT COUNT(*) FROM answers WHERE session_id = '" + old + "'"),
              std::vector<std::string>{"1"});

    // Three hours later with a two-hour limit, the new session is too old to be offered.
    OpenRecorder(Path("s.sqlite"));
    RunSql(Path("s.sqlite"), "UPDATE sessions SET started_at_ms = started_at_ms - 3 * 3600 * 1000");
    ModalBoxWatcher boxes(Answer(QMessageBox::Yes));
    StartProgram(2 * 3600 * 1000);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(view->m_nRangeTestsDone, 0);
}

// With a code given, only that participant's unfinished session is offered: P-20's start does
// not offer P-19's (whose Return would go on as P-19), and leaves nothing since it did nothing.
TEST_F(SessionStoreTest, AParticipantsCodeOffersOnlyThatParticipantsSession) {
    TheStudySession().participant = "P-19";
    OpenRecorder(Path("s.sqlite"));
    StartProgram();
    ASSERT_FALSE(Participate(10));
    const std::string p19 = recorder->SessionId();
    EndProgram();

    TheStudySession().participant = "P-20";
    OpenRecorder(Path("s.sqlite"));
    {
        ModalBoxWatcher boxes(Answer(QMessageBox::Yes));
        StartProgram(kDay);
        EXPECT_TRUE(boxes.Boxes().empty());
    }
    EXPECT_EQ(view->m_nTrialsDone, 0);
    EndProgram();
    EXPECT_EQ(QueryColumn(Path("s.sqlite"), "SELECT id FROM sessions"), std::vector<std::string>{p19});

    TheStudySession().participant = "P-19";
    OpenRecorder(Path("s.sqlite"));
    ModalBoxWatcher boxes(Answer(QMessageBox::Yes));
    StartProgram(kDay);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(recorder->SessionId(), p19);
    EXPECT_EQ(Answers(), 1);
}

// The newest unfinished session is another program's (a live process on this host holds its
// lease): the question says so and offers the one before it; no gives up only that one.
TEST_F(SessionStoreTest, TheQuestionSaysTheNewestSessionIsInUseAndOffersTheOneBefore) {
    OpenRecorder(Path("s.sqlite"));
    StartProgram();
    ASSERT_FALSE(Participate(10));
    const std::string older = recorder->SessionId();
    EndProgram();
    OpenRecorder(Path("s.sqlite"));
    StartProgram();
    ASSERT_FALSE(Participate(3));
    const std::string newer = recorder->SessionId();
    EndProgram();

    pid_t holder = 0;
    char* args[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
    ASSERT_EQ(posix_spawnp(&holder, "sleep", nullptr, nullptr, args, environ), 0);
    RunSql(Path("s.sqlite"), "INSERT INTO session_leases VALUES ('" + newer + "', '" +
                                 QSysInfo::machineHostName().toStdString() + "', " + std::to_string(holder) + ", " +
                                 std::to_string(UtcNowMs()) + ")");
    OpenRecorder(Path("s.sqlite"));
    {
        ModalBoxWatcher boxes(Answer(QMessageBox::No));
        StartProgram(kDay);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        const std::string question = boxes.Boxes()[0].text.toStdString();
        EXPECT_NE(question.find("сейчас идёт в другой программе (компьютер " +
                                QSysInfo::machineHostName().toStdString() + ", процесс " + std::to_string(holder)),
                  std::string::npos)
            << question;
        EXPECT_NE(question.find("Ответов: 1."), std::string::npos) << question;
    }
    EndProgram();
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(QueryColumn(Path("s.sqlite"), "SELECT state FROM sessions WHERE id = '" + older + "'"),
              std::vector<std::string>{"abandoned"});
    EXPECT_EQ(QueryColumn(Path("s.sqlite"), "SELECT state FROM sessions WHERE id = '" + newer + "'"),
              std::vector<std::string>{"open"});
}

// A start that does nothing (no sweep, no answer) is not kept: neither listed nor offered. The
// first sweep started makes the session.
TEST_F(SessionStoreTest, AStartThatDidNothingLeavesNoSession) {
    OpenRecorder(Path("s.sqlite"));
    StartProgram();
    Key(Qt::Key_1);  // past the sound check, no sweep
    Key(Qt::Key_N, Qt::ControlModifier);
    EndProgram();
    EXPECT_EQ(QueryColumn(Path("s.sqlite"), "SELECT COUNT(*) FROM sessions"), std::vector<std::string>{"0"});

    OpenRecorder(Path("s.sqlite"));
    StartProgram();
    ASSERT_FALSE(Participate(2));  // the sound check passed and the first sweep started
    EndProgram();
    EXPECT_EQ(QueryColumn(Path("s.sqlite"), "SELECT COUNT(*) FROM sweeps"), std::vector<std::string>{"1"});
    EXPECT_EQ(QueryColumn(Path("s.sqlite"), "SELECT COUNT(*) > 0 FROM session_facts"), std::vector<std::string>{"1"});
}

// P-07 leaves a study unfinished, then (with --no-resume) does a whole one whose protocol is
// never saved. The finished one gives the older one up, so the next start does not offer it; it
// says instead, in a box and on stderr, that the last session ended unsaved and which command
// writes its files.
TEST_F(SessionStoreTest, AFinishedLaterStudyGivesUpTheOlderOneAndAnUnsavedEndIsToldAtTheNextStart) {
    TheStudySession().participant = "P-07";
    OpenRecorder(Path("s.sqlite"));
    StartProgram();
    ASSERT_FALSE(Participate(10));
    const std::string older = recorder->SessionId();
    EndProgram();
    OpenRecorder(Path("s.sqlite"));
    StartProgram();
    ASSERT_TRUE(Participate());
    const std::string finished = recorder->SessionId();
    EndProgram();
    EXPECT_EQ(QueryColumn(Path("s.sqlite"), "SELECT state FROM sessions ORDER BY started_at_ms"),
              (std::vector<std::string>{"abandoned", "finished"}));

    OpenRecorder(Path("s.sqlite"));
    testing::internal::CaptureStderr();
    TellUnsavedSession(*recorder, kDay);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string command = "sonivex-sessions export --format xls " + finished + " -o DIR";
    EXPECT_NE(err.find("sonivex: the last session " + finished + " ended unsaved"), std::string::npos) << err;
    EXPECT_NE(err.find(command), std::string::npos) << err;
    {
        ModalBoxWatcher boxes(Answer(QMessageBox::Yes));
        StartProgram(kDay);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        const std::string text = boxes.Boxes()[0].text.toStdString();
        EXPECT_NE(text.find("протокол не был сохранён"), std::string::npos) << text;
        EXPECT_NE(text.find(command), std::string::npos) << text;
    }
    EXPECT_NE(recorder->SessionId(), older);
    EXPECT_EQ(view->m_nTrialsDone, 0);
}

// A new study in the same window (Ctrl+N) ends the session under way, gives it up when it is
// unfinished, and begins a new one.
TEST_F(SessionStoreTest, ANewStudyInTheWindowGivesUpTheUnfinishedSessionAndBeginsAnother) {
    OpenRecorder(Path("s.sqlite"));
    StartProgram();
    ASSERT_FALSE(Participate(3));
    const std::string first = recorder->SessionId();
    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_NE(recorder->SessionId(), first);
    EXPECT_EQ(view->m_nRangeTestsDone, 0);
    ASSERT_FALSE(Participate(2));  // a sweep started: the new session is kept
    EndProgram();
    EXPECT_EQ(QueryColumn(Path("s.sqlite"), "SELECT state FROM sessions ORDER BY started_at_ms, rowid"),
              (std::vector<std::string>{"abandoned", "open"}));
}

// A store that cannot be used: one message at start naming the file and why, then the study as
// without a store, its protocol and companions saved, and the file left exactly as it was.
TEST_F(SessionStoreTest, AStoreThatCannotBeUsedIsSaidOnceAndTheStudyRunsWithoutIt) {
    const struct {
        const char* name;
        std::function<std::string()> make;  // the store's path
        const char* why;
    } cases[] = {
        {"read-only folder",
         [this] {
             const std::string folder = MountTmpfs("ro", "size=1m");
             EXPECT_EQ(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
             return folder + "/sessions.sqlite";
         },
         "не удаётся создать, открыть или записать"},
        {"full filesystem",
         [this] {
             const std::string folder = MountTmpfs("full", "size=64k");
             FillUp(folder + "/filler");
             return folder + "/sessions.sqlite";
         },
         "нет места"},
        {"damaged file",
         [this] {
             std::string bytes("SQLite format 3\0", 16);
             bytes += std::string(4080, '\x5a');
             WriteBytes(Path("damaged.sqlite"), bytes);
             return Path("damaged.sqlite");
         },
         "оставлен как есть"},
        {"another program's database",
         [this] {
             RunSql(Path("foreign.sqlite"), "CREATE TABLE recipes (name TEXT);\nINSERT INTO recipes VALUES ('борщ')");
             return Path("foreign.sqlite");
         },
         "другой программы"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string store = c.make();
        const bool existed = fs::exists(store);
        const std::string before = existed ? FileBytes(store) : "";
        OpenRecorder(store);
        {
            ModalBoxWatcher boxes(SaveAs(Path(std::string("protocol-") + c.name)));
            StartProgram(kDay);
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            const std::string message = boxes.Boxes()[0].text.toStdString();
            EXPECT_EQ(message.rfind("Журнал сеансов «" + store + "» недоступен: ", 0), 0u) << message;
            EXPECT_NE(message.find(c.why), std::string::npos) << message;
            ASSERT_FALSE(Participate(12));
            EXPECT_EQ(Answers(), 1);
            Key(Qt::Key_7);
            ASSERT_TRUE(boxes.WaitForBoxes(3));  // the save dialog and the confirmation
            EXPECT_EQ(boxes.Boxes()[2].text.toStdString().rfind("Передайте, пожалуйста, файл", 0), 0u);
            Tick(kBlinkTimer);
            QTest::qWait(1200);  // the store's watch finds nothing more to say
            EXPECT_EQ(boxes.Boxes().size(), 3u);
        }
        const std::string protocol = Path(std::string("protocol-") + c.name + ".xls");
        EXPECT_TRUE(fs::exists(protocol));
        EXPECT_NE(FileBytes(protocol.substr(0, protocol.size() - 4) + ".trials.csv").find("\n0,0,0,125,"),
                  std::string::npos);
        EndProgram();
        if (existed) {
            EXPECT_EQ(FileBytes(store), before);
        } else {
            EXPECT_FALSE(fs::exists(store) && fs::file_size(store) > 0);
        }
    }
}

// The store fills up during the study: one box says so, the study goes on, and once there is
// room again every event is written.
TEST_F(SessionStoreTest, AStoreThatFillsUpMidStudyIsToldOnceAndCatchesUp) {
    const std::string folder = MountTmpfs("tiny", "size=8m");
    const std::string store = folder + "/sessions.sqlite";
    OpenRecorder(store);
    StartProgram();
    ASSERT_TRUE(recorder->Flush());
    const std::string filler = folder + "/filler";
    FillUp(filler);
    ModalBoxWatcher boxes;
    ASSERT_FALSE(Participate(14));
    ASSERT_TRUE(boxes.WaitForBoxes(1, 3000));
    const std::string message = boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(message.rfind("Журнал сеансов «" + store + "» перестал записываться: на диске нет места", 0), 0u)
        << message;
    const int answered = Answers();
    ASSERT_FALSE(Participate(6));  // the study goes on
    EXPECT_EQ(Answers(), answered + 1);
    QTest::qWait(2500);
    EXPECT_EQ(boxes.Boxes().size(), 1u);

    fs::remove(filler);
    ASSERT_TRUE(recorder->Flush());
    const std::string id = recorder->SessionId();
    const size_t events = recorder->Log().events.size();
    EndProgram();
    EXPECT_EQ(QueryColumn(store, "SELECT COUNT(*) FROM answers WHERE session_id = '" + id + "'"),
              std::vector<std::string>{std::to_string(answered + 1)});
    SessionRecorder reader(SqliteFile(store));
    const auto stored = reader.LoadSession(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->events.size(), events);
}

// With push_to at a server that is not there, and at one that takes the connection and never
// answers, a whole study runs, is saved and closed while the push of it is still trying, and the
// window's thread goes on all the while; the store keeps both sessions as not pushed. At the next
// start, with the lab's server up, both go to it; pushing them again stores nothing twice.
TEST_F(SessionStoreTest, AFinishedStudyIsPushedOffTheWindowsThreadAndWhatFailedGoesAtTheNextStart) {
    const std::string store = Path("booth.sqlite");
    QTemporaryDir nowhere;  // no server's socket in it
    QTemporaryDir silentFolder;
    std::optional<SilentServer> silent(silentFolder.path());
    if (HasFailure()) return;

    struct Case {
        const char* name;
        std::string url;
        const char* why;
        bool holdsTheRound;  // for its time limit
    } cases[] = {
        {"no server", SocketFolderUrl(nowhere.path()), "No such file or directory", false},
        {"a silent server", SocketFolderUrl(silentFolder.path()), "timeout expired", true},
    };
    std::vector<std::string> finished;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenRecorder(store);
        StartPushingTo(c.url, 3000);
        StartProgram();
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(20);
        {
            ModalBoxWatcher boxes(SaveAs(Path(std::string("protocol-") + c.name)));
            ASSERT_TRUE(Participate());
            finished.push_back(recorder->SessionId());
            // The study did not wait for the round the silent server holds.
            if (c.holdsTheRound) { EXPECT_TRUE(pusher->Status().busy); }
            const int ticksAtFinish = ticks;
            Key(Qt::Key_7);
            ASSERT_TRUE(boxes.WaitForBoxes(2));  // the save dialog and the confirmation
            if (c.holdsTheRound) {
                EXPECT_TRUE(pusher->Status().busy);  // nor did the save
            }
            const PushOutcome outcome = PushDone();
            EXPECT_EQ(outcome.failed, 1) << outcome.message;
            EXPECT_NE(outcome.message.find(c.why), std::string::npos) << outcome.message;
            // The window's timer went on through the round: about 100 ticks in its 2 s or more.
            if (c.holdsTheRound) { EXPECT_GT(ticks - ticksAtFinish, 10); }
        }
        StopPushing();
        EndProgram();
        std::string error;
        const std::string target = ServerUrl(*ServerConnection(c.url, &error));
        SessionStore booth(SqliteFile(store));
        ASSERT_TRUE(booth.Open());
        EXPECT_EQ(booth.UnpushedSessions(target, CompleteStates()), finished);  // none went to either
    }
    silent.reset();

    QTemporaryDir lab;
    PostgresServer server(lab.path());
    if (HasFatalFailure()) return;
    const std::string pushed =
        std::to_string(finished.size()) + " stored, 0 there already, 0 not pushed to " + server.Url();
    for (const std::string& expected : {pushed, "nothing to push to " + server.Url()}) {
        OpenRecorder(store);
        StartPushingTo(server.Url());
        StartProgram();
        EXPECT_EQ(PushDone().message, expected);
        StopPushing();
        EndProgram();
    }
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ(server.Column("SELECT id FROM sessions ORDER BY id"), finished);
    SessionStore booth(SqliteFile(store));
    ASSERT_TRUE(booth.Open());
    SessionStore labStore(server.Connection());
    ASSERT_TRUE(labStore.Open()) << labStore.Reason();
    for (const std::string& id : finished) EXPECT_EQ(*labStore.LoadSession(id), *booth.LoadSession(id));
}

// The pooled table names the booth a session ran in: the host name as the session starts.
TEST_F(SessionStoreTest, ASessionRecordsTheBoothItStartedIn) {
    const std::string store = Path("booth.sqlite");
    OpenRecorder(store);
    StartProgram();
    ASSERT_TRUE(Participate());
    EndProgram();
    ASSERT_FALSE(QSysInfo::machineHostName().isEmpty());
    EXPECT_EQ(QueryColumn(store, "SELECT value_text FROM session_facts WHERE name = 'session.booth'"),
              std::vector<std::string>{QSysInfo::machineHostName().toStdString()});
}

}  // namespace
