// The complete program without its event loop: the application's start-up, the close paths
// with the offer to save, and a new study in the same window.
#include "tests/gui/StudyFixture.h"

#include "app/SonivexApp.h"
#include "platform/files/File.h"
#include "platform/window/DocTemplate.h"
#include "platform/window/Document.h"
#include "platform/window/WinApp.h"
#include "protocol/ProtocolText.h"

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Runs the whole program inside the test process, without an event loop of its own, and checks how
// it starts, closes, saves and begins a new study. A test calls StartProgram to fill app, frame
// and view, then sends keys or commands and reads the view's fields and the boxes that a
// ModalBoxWatcher recorded. The watcher has to exist before the action that opens a box. Close may
// end the program and empty frame and view, so after it a test looks at ProgramOpen, the boxes and
// the files written to its temporary folder.
class ShellTest : public StudyFixture {
protected:
    void SetUp() override {
        StudyFixture::SetUp();
        char pattern[] = "/tmp/sonivex-shell-XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and the
        // folder name is read from it after the call.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // The smart pointers only borrow these objects. They let go before the application is
        // destroyed, otherwise both sides would delete them. After a Close that ended the program
        // they are already empty and release does nothing.
        view.release();  // owned by the application's template
        frame.release();
        app.reset();
        Pump();
        std::error_code ignored;
        // The error_code overload keeps a folder that cannot be removed from throwing out of the
        // teardown.
        fs::remove_all(folder, ignored);
    }

    void StartProgram(std::vector<int> draws = std::vector<int>(4000, 0)) {
        // The draws are queued before the application exists, so that anything start-up draws
        // already comes from them.
        random.Append(std::move(draws));
        app = std::make_unique<CSonivexApp>();
        app->SetCommandLineArguments({});
        ASSERT_TRUE(app->InitInstance());
        frame.reset(AfxGetMainWnd());
        ASSERT_NE(frame, nullptr);
        // The cast gives null for a view of another class, and the assertion below then ends the
        // start-up there.
        view.reset(dynamic_cast<CSonivexView*>(frame->GetActiveView()));
        ASSERT_NE(view, nullptr);
        Pump();
    }

    bool ProgramOpen() const { return AfxGetMainWnd() != nullptr; }

    // Closes as the close box does and runs the loop until the close is over.
    void Close() {
        frame->PostCloseRequest();
        // Waits up to 500 times 10 ms, about five seconds. The loop ends early when the program is
        // gone, or when the close was abandoned and the window is visible again. ProgramOpen is
        // tested first so that frame is not touched once its window no longer exists.
        for (int i = 0; i < 500 && ProgramOpen() && (frame->IsClosing() || !frame->Widget()->isVisible()); ++i) {
            QTest::qWait(10);
        }
        Pump();
        // Without a main window the two pointers are dropped undeleted. An abandoned close leaves
        // them valid, so the test can go on with the same study.
        if (!ProgramOpen()) {
            view.release();
            frame.release();
        }
    }

    std::unique_ptr<CSonivexApp> app;
    fs::path folder;
};

TEST_F(ShellTest, StartsAsAFixedMainWindowWithItsCaptionAndMenu) {
    StartProgram();
    QMainWindow* window = frame->MainWindow();
    EXPECT_EQ(window->windowTitle().toStdString(), "Sonivex - Untitled");
    // Equal minimum and maximum sizes are what stops Qt from letting the user resize the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(view->m_nState, STATE_SOUND_CHECK);
}

TEST_F(ShellTest, ClosingWithoutUnsavedAnswersEndsAtOnce) {
    StartProgram();
    ModalBoxWatcher boxes;
    Close();
    EXPECT_FALSE(ProgramOpen());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ShellTest, ClosingWithUnsavedAnswersOffersTheDialogOnceWithTheWindowHidden) {
    StartProgram();
    AnswerOneCell();
    bool hidden = false;
    // The handler sets hidden while the dialog is up, because after the close there is no window
    // left to ask.
    ModalBoxWatcher boxes(SaveAs("", &hidden));  // the participant cancels
    Close();
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(ProgramOpen());
}

TEST_F(ShellTest, AFailedSaveWhileClosingShowsTheWindowAgainAndKeepsTheStudy) {
    StartProgram();
    AnswerOneCell();
    const fs::path readOnly = folder / "locked.xls";
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the file is made read-only.
    std::ofstream(readOnly) << "earlier";
    ::chmod(readOnly.c_str(), 0444);
    {
        // The inner scope ends this watcher before the second close, whose dialog has to be
        // answered with another file name.
        ModalBoxWatcher boxes(SaveAs(readOnly.string()));
        Close();
    }
    ASSERT_TRUE(ProgramOpen());
    EXPECT_TRUE(frame->Widget()->isVisible());
    // The failed save must leave the answers marked as unsaved, since that is what makes the next
    // close offer them again.
    EXPECT_FALSE(view->m_bSaved);
    // The next close offers again, and a save to a good place lets it end.
    ModalBoxWatcher again(SaveAs((folder / "good.xls").string()));
    Close();
    EXPECT_FALSE(ProgramOpen());
    EXPECT_TRUE(fs::exists(folder / "good.xls"));
}

// The sound server dies during the matching tone: one box says so, the study stops there, and
// its answers are still saved by key 7 and offered when the program closes.
TEST_F(ShellTest, ADeviceThatStopsEndsTheStudyAndKeepsItsAnswersSavable) {
    StartProgram();
    AnswerOneCell();
    Key(Qt::Key_3);
    // The 11364 samples are the pip and the three blocks cover the silence around it, so the pip
    // is over when key 4 comes.
    Play(3 * kStreamBlockSamples + 11364);
    Key(Qt::Key_4);
    ASSERT_EQ(view->m_nState, STATE_PITCH_MATCH);
    {
        ModalBoxWatcher failure;
        ManualAudio::FailStreams();
        // The failure is reported through the event loop, so the box has to be waited for.
        ASSERT_TRUE(failure.WaitForBoxes(1));
        EXPECT_EQ(failure.Boxes()[0].text.toStdString(),
                  "Звуковое устройство перестало работать.\n\nПродолжить исследование нельзя. Ответы можно "
                  "сохранить клавишей 7.");
        EXPECT_EQ(failure.Boxes()[0].caption.toStdString(), "Ошибка на звуковой плате");
        EXPECT_FALSE(failure.Boxes()[0].hasIcon);
        for (CWnd* control : std::initializer_list<CWnd*>{
                 &view->m_btnSoundCheck, &view->m_btnRangeStart, &view->m_btnPlayPip, &view->m_btnPitchMatch,
                 &view->m_btnAnswerMatch, &view->m_btnAnswerCannot, &view->m_sldNote, &view->m_sldCent}) {
            EXPECT_FALSE(Enabled(*control)) << control->GetDlgCtrlID();
        }
        EXPECT_EQ(Check(view->m_btnPitchMatch), BST_UNCHECKED);
        // Nothing the participant or the timers do reaches the device or shows another box.
        for (Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_Space}) Key(key);
        Tick(kBlinkTimer);
        Play(3 * kStreamBlockSamples);
        EXPECT_EQ(failure.Boxes().size(), 1u);
        // RunRangeTest alone leaves this count at 8, as the new-study test shows, and the one
        // answered cell makes 9. The keys pressed after the failure added nothing.
        EXPECT_EQ(view->m_nTrialsDone, 9);
    }
    {
        ModalBoxWatcher cancelled(SaveAs(""));
        Key(Qt::Key_7);
        ASSERT_TRUE(cancelled.WaitForBoxes(1));
        EXPECT_EQ(cancelled.Boxes()[0].text.toStdString(), "");  // the save dialog
    }
    // The expected bytes are built while the view still exists, because Close lets go of it. They
    // use the protocol's own text and encoding, so the saved file must match byte for byte.
    const std::string expected = ToWindows1251(ProtocolText(*view, ProtocolDate()), nullptr);
    ModalBoxWatcher closing(SaveAs((folder / "after.xls").string()));
    Close();
    EXPECT_FALSE(ProgramOpen());
    ASSERT_EQ(closing.Boxes().size(), 2u);  // the dialog, then the confirmation
    std::ifstream saved(folder / "after.xls", std::ios::binary);
    std::stringstream bytes;
    bytes << saved.rdbuf();
    EXPECT_EQ(bytes.str(), expected);
}

TEST_F(ShellTest, NewStudyRunsTheRangeTestAndTheExclusionAgain) {
    StartProgram();
    // The caption is read before the range test can change it, to compare with the new study's
    // button.
    const std::string rangeStartText = view->m_btnRangeStart.GetWindowText();
    RunRangeTest();
    // The exclusion after the range test counts eight trials as done before any answer is given.
    // They are not unsaved answers, so the new study starts without an offer.
    ASSERT_EQ(view->m_nTrialsDone, 8);
    ModalBoxWatcher boxes;
    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(view->m_btnRangeStart.GetWindowText(), rangeStartText);
    EXPECT_TRUE(boxes.Boxes().empty());  // nothing unsaved: nothing offered
    EXPECT_EQ(view->m_nState, STATE_SOUND_CHECK);
    EXPECT_EQ(view->m_nRangeTestsDone, 0);
    EXPECT_EQ(view->m_nTrialsDone, 0);
    // These two are globals and outlive a study, so a new one has to reset them itself.
    EXPECT_EQ(g_nLowCount, 0);
    EXPECT_EQ(g_bExclusionDone, 0);
    // The old device is gone and its late notices are not handled: the new one streams alone.
    const size_t before = ManualAudio::Consumed().size();
    Play(4 * kStreamBlockSamples);
    // Exactly four blocks may be used up. An old stream still running beside the new one would
    // raise the count.
    EXPECT_EQ(ManualAudio::Consumed().size() - before, 4u * kStreamBlockSamples);
    RunRangeTest(200, 100);
    // The expected limit comes to about 84.17 Hz. The counts of 1 below show that nothing was
    // added to the first study's measurements.
    EXPECT_DOUBLE_EQ(view->m_dLowLimitHz[0], 1.0 + 20.0 * 499.0 / 120.0);
    EXPECT_EQ(g_nLowCount, 1);
    EXPECT_EQ(g_nHighCount, 1);
    EXPECT_GE(view->m_nSelDur, 0);
    EXPECT_EQ(view->m_nTrialsDone, 0);  // 24000 - 10 s of fall keeps 16000 Hz this time
}

TEST_F(ShellTest, NewStudyOffersUnsavedAnswersFirst) {
    StartProgram();
    AnswerOneCell();
    ModalBoxWatcher boxes(SaveAs((folder / "first.xls").string()));
    Key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(boxes.WaitForBoxes(2));  // the dialog, then the confirmation
    EXPECT_TRUE(fs::exists(folder / "first.xls"));
    // A study with one answered cell has a count above zero, so 0 shows that the new study began
    // after the save.
    EXPECT_EQ(view->m_nTrialsDone, 0);
    EXPECT_EQ(view->m_nState, STATE_SOUND_CHECK);
}

// Whatever modal window the participant meets, the main window is active again once it closes,
// so the next key still reaches the study.
TEST_F(ShellTest, KeysReachTheStudyAfterEveryModalDialog) {
    StartProgram();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame->MainWindow()));
    // File dialogs are rejected and anything else is closed with OK, so one watcher serves all
    // four cases.
    ModalBoxWatcher boxes([](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            dialog->reject();
        } else {
            PressOk(modal);
        }
    });
    const struct {
        const char* name;
        std::function<void()> open;
    } dialogs[] = {
        {"save dialog, cancelled", [this] { Key(Qt::Key_7); }},
        {"About box", [this] { frame->SendMessage(WM_COMMAND, ID_APP_ABOUT, 0); }},
        {"open dialog, cancelled", [this] { Key(Qt::Key_O, Qt::ControlModifier); }},
        {"message box", [this] { view->MessageBox("Сообщение", nullptr, MB_OK); }},
    };
    size_t seen = 0;
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        dialog.open();
        // Opening returns once the modal window has closed, so the count is checked without
        // waiting: 1, 2, 3, then 4.
        ASSERT_EQ(boxes.Boxes().size(), ++seen);
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame->MainWindow(), 1000));
        // Key 1 toggles the sound check, so each round starts from the state the previous one
        // left. The test compares with that state, not with a fixed one.
        const int state = view->m_nState;
        Key(Qt::Key_1);
        EXPECT_NE(view->m_nState, state) << "key 1 did not toggle the sound check";
    }
}

TEST_F(ShellTest, OpenTakesTheFileNameAsTitleAndStartsAfresh) {
    const fs::path named = folder / "участник 7.txt";
    // The file has to exist for the open dialog to accept it, but its content plays no part.
    std::ofstream(named) << "not read";
    StartProgram();
    RunRangeTest();
    ModalBoxWatcher boxes([named](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            dialog->setDirectory(QString::fromStdString(named.parent_path().string()));
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(named.string()));
            // Accepting is put off to the next turn of the event loop, so the dialog is not closed
            // from inside the watcher's handler. The cast is needed because accept is protected in
            // QFileDialog and public in QDialog; the call is virtual and still runs the file
            // dialog's version.
            QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
        } else {
            PressOk(modal);
        }
    });
    Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(boxes.WaitForBoxes(1));
    Pump();
    EXPECT_EQ(frame->MainWindow()->windowTitle().toStdString(), "Sonivex - участник 7.txt");
    EXPECT_EQ(view->m_nRangeTestsDone, 0);
    EXPECT_EQ(view->m_nState, STATE_SOUND_CHECK);
}

TEST_F(ShellTest, MenuSaveAboutAndHelpReachTheirHandlers) {
    StartProgram();
    ModalBoxWatcher boxes([](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            dialog->reject();
        } else {
            PressOk(modal);
        }
    });
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(boxes.WaitForBoxes(1));
    frame->SendMessage(WM_COMMAND, ID_APP_ABOUT, 0);
    ASSERT_TRUE(boxes.WaitForBoxes(2));
    // Box 0 was the save dialog, so the About box is number 1 and the help message number 2.
    EXPECT_EQ(boxes.Boxes()[1].caption.toStdString(), "About Sonivex");
    // A shortcut reaches only the active window, so F1 waits until the About box has given
    // activation back.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame->MainWindow()));
    Key(Qt::Key_F1);
    ASSERT_TRUE(boxes.WaitForBoxes(3));
    EXPECT_NE(boxes.Boxes()[2].text.toStdString().find(".chm"), std::string::npos)
        << boxes.Boxes()[2].text.toStdString();
    // Keys bound to nothing do nothing.
    const size_t beeps = ManualAudio::Beeps().size();
    for (Qt::Key key : {Qt::Key_C, Qt::Key_V, Qt::Key_X, Qt::Key_Z}) Key(key, Qt::ControlModifier);
    Key(Qt::Key_F6);
    // A key that was handled after all would show as a beep, a fourth box or a changed state.
    EXPECT_EQ(ManualAudio::Beeps().size(), beeps);
    EXPECT_EQ(boxes.Boxes().size(), 3u);
    EXPECT_EQ(view->m_nState, STATE_SOUND_CHECK);
}

}  // namespace
