// The study driven through its form: commands, keys, timers and the controls they leave.
#include "testing/ProcessWideReset.h"
#include "testing/ScriptedRandom.h"
#include "tests/gui/StudyFixture.h"

#include <QLabel>

#include <ostream>

namespace {

// Drives the study through its real form with key presses, timer ticks and audio that moves on
// when the test says so, then reads the state, the controls and the recorded beeps. A typical test
// opens the study with scripted draws, takes it through both sweeps with RunRangeTest, whose
// closing tick picks the first cell, and then tries and answers cells. That order matters, because
// a digit for a disabled button just beeps. The beep log is cumulative, so tests note its length
// first and look at what came after. Two parameterised suites run one scenario over tables of
// sweep orders and arrow keys.
class StudyDriverTest : public StudyFixture {
protected:
    // The draws of a study whose picks all land on the first attempt: frequency 0, then
    // whatever the scan finds; zeros are enough for every pick here.
    static std::vector<int> Draws(int first = 0) {
        std::vector<int> draws(2000, 0);
        // The first draw is spent on the order of the sweeps, so it is the one a test may choose
        // without touching the picks that follow.
        draws[0] = first;
        return draws;
    }

    // Pip, tone on, tone off: the answer buttons come on.
    void TryCell() {
        // Needs an idle study with a cell chosen; before that, buttons 3 and 4 are disabled and
        // the digits would just beep.
        Key(Qt::Key_3);
        // Long enough for the pip to be rendered and to play out. The tone's button is off until
        // then, so a shorter stretch would lose the next key.
        Play(2 * kStreamBlockSamples + 11364);
        Key(Qt::Key_4);
        Play(kStreamBlockSamples);
        // The same key that started the tone stops it, which leaves the study idle and ready for
        // key 5 or 6.
        Key(Qt::Key_4);
    }

    std::string RangeStatus() const { return view->m_txtRangeStatus.GetWindowText(); }
    std::string TrialStatus() const { return view->m_txtTrialStatus.GetWindowText(); }
    std::string TrialCountLine() const {
        const std::string text = TrialStatus();
        // Takes the text after the last line break. With no break in it, rfind gives npos, npos +
        // 1 wraps round to 0, and the whole text comes back.
        return text.substr(text.rfind('\n') + 1);
    }
};

TEST_F(StudyDriverTest, StartsInTheSoundCheckWithOnlyButtonOneOn) {
    OpenStudy();
    EXPECT_EQ(view->m_nState, STATE_SOUND_CHECK);
    EXPECT_EQ(view->m_nPrevState, STATE_IDLE);
    EXPECT_TRUE(Enabled(view->m_btnSoundCheck));
    EXPECT_EQ(Check(view->m_btnSoundCheck), BST_CHECKED);
    // The casts give the list one element type; buttons and sliders are different classes and
    // could not share an initializer list otherwise.
    for (CWnd* control : {static_cast<CWnd*>(&view->m_btnRangeStart), static_cast<CWnd*>(&view->m_btnPlayPip),
                          static_cast<CWnd*>(&view->m_btnPitchMatch), static_cast<CWnd*>(&view->m_btnAnswerMatch),
                          static_cast<CWnd*>(&view->m_btnAnswerCannot), static_cast<CWnd*>(&view->m_sldNote),
                          static_cast<CWnd*>(&view->m_sldCent)}) {
        EXPECT_FALSE(Enabled(*control));
    }
    // Counts are padded to two places, hence the double spaces here and the single digit after a
    // space elsewhere.
    EXPECT_EQ(RangeStatus(), "Проведено тестов -  0 (из  2)");
    EXPECT_EQ(TrialCountLine(), "Проведено тестов -  0 (из 64)");
    EXPECT_EQ(TrialStatus().substr(0, TrialStatus().find('\n')),
              "Стрелочки  влево/вправо (на клавиатуре управления) - переход к соседним нотам");
    EXPECT_EQ(view->m_sldNote.GetPos(), 64);
    // The cent slider runs from 0 to 200, as the arrow cases below show, so 100 is its centre: the
    // note without any fine shift.
    EXPECT_EQ(view->m_sldCent.GetPos(), 100);
    EXPECT_EQ(CWnd::GetFocus(), view->GetDlgItem(IDC_SOUND_CHECK));
}

TEST_F(StudyDriverTest, StoppingTheSoundCheckOffersTheFirstSweep) {
    OpenStudy();
    // Space acts on what is running or ran last. Here it stops the sound check, and the second
    // Space below starts it again, because the previous state is still the sound check.
    Key(Qt::Key_Space);
    EXPECT_EQ(view->m_nState, STATE_IDLE);
    EXPECT_EQ(view->m_nPrevState, STATE_SOUND_CHECK);
    EXPECT_FALSE(ManualAudio::SoundCheckPlaying());
    EXPECT_TRUE(Enabled(view->m_btnRangeStart));
    EXPECT_EQ(view->m_btnRangeStart.GetWindowText(), "2 - Старт проверки качества акустической системы!");
    EXPECT_EQ(view->m_btnSoundCheck.GetWindowText(), "1 - Проверка звука");
    EXPECT_FALSE(Enabled(view->m_btnPlayPip));
    EXPECT_FALSE(Enabled(view->m_btnPitchMatch));
    EXPECT_FALSE(Enabled(view->m_btnAnswerMatch));
    EXPECT_FALSE(Enabled(view->m_btnAnswerCannot));
    EXPECT_FALSE(Enabled(view->m_sldNote));
    Key(Qt::Key_Space);
    EXPECT_EQ(view->m_nState, STATE_SOUND_CHECK);
    EXPECT_TRUE(ManualAudio::SoundCheckPlaying());
}

// One row of the sweep order table: the draw that decides the order, then the frequencies and
// timeouts expected from it. The second sweep's end is not compared.
struct SweepOrder {
    int firstDraw;
    double firstStart, firstEnd;
    UINT firstTimeout;
    double secondStart;
    UINT secondTimeout;
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing case in place of
// raw bytes, so it has to stay in the namespace of SweepOrder.
void PrintTo(const SweepOrder& order, std::ostream* out) {
    *out << "draw " << order.firstDraw << ": " << order.firstStart << " Hz first";
}

class SweepOrderTest : public StudyDriverTest, public ::testing::WithParamInterface<SweepOrder> {};

TEST_P(SweepOrderTest, TheOrderBitDecidesWhichSweepComesFirst) {
    const SweepOrder order = GetParam();
    OpenStudy(Draws(order.firstDraw));
    // The sound check has to stop first; button 2 is disabled while it plays.
    Key(Qt::Key_1);
    Key(Qt::Key_2);
    EXPECT_EQ(view->m_nState, STATE_RANGE_SWEEP);
    EXPECT_EQ(view->m_dSweepStartHz, order.firstStart);
    EXPECT_EQ(view->m_dSweepEndHz, order.firstEnd);
    EXPECT_EQ(view->GetTimerPeriod(kSweepTimeoutTimer), order.firstTimeout);
    // Key 2 both starts and stops a sweep. This press ends the first one, and the next press
    // starts the other, with no blink tick needed in between.
    Key(Qt::Key_2);
    EXPECT_EQ(view->m_nState, STATE_IDLE);
    EXPECT_EQ(view->m_nPrevState, STATE_RANGE_SWEEP);
    Key(Qt::Key_2);
    EXPECT_EQ(view->m_dSweepStartHz, order.secondStart);
    EXPECT_EQ(view->GetTimerPeriod(kSweepTimeoutTimer), order.secondTimeout);
}

// A draw of 4 starts with the rising sweep just as 0 does in other tests, so the order does not
// hang on the draw being zero; 7 starts with the falling one. The rising sweep has twice the
// timeout of the falling one in either position.
INSTANTIATE_TEST_SUITE_P(Orders, SweepOrderTest,
                         ::testing::Values(SweepOrder{4, 1.0, 500.0, 120000, 24000.0, 60000},
                                           SweepOrder{7, 24000.0, 2000.0, 60000, 1.0, 120000}));

TEST_F(StudyDriverTest, StoppedSweepsGiveTheLimitsAndExcludeWhatLiesOutside) {
    OpenStudy(Draws());
    RunRangeTest(100, 300);
    // The limits follow from linear sweeps. The rising one is stopped at block 100 of 1200: 1 +
    // 499 * 100 / 1200 = 42.58. The falling one is stopped at block 300 of 600: 24000 - 22000 / 2
    // = 13000. RunRangeTest plays two blocks fewer than it is given, 98 and 298, and these full
    // counts are what the limits reflect.
    EXPECT_EQ(view->m_dLowLimitHz[0], 42.58333333333333);
    EXPECT_EQ(view->m_dHighLimitHz[0], 13000.0);
    EXPECT_EQ(RangeStatus(), "Средние границы слышимых частот: от 42.58 до 13000 Гц");
    // Excluded cells count as done: one row of eight lies outside the limits, so the study starts
    // at 8 of 64 before a single answer.
    EXPECT_EQ(view->m_nTrialsDone, 8);
    for (int j = 0; j < kGridSize; ++j) EXPECT_EQ(view->m_Cells[CellIndex(7, j)].nStatus, CELL_EXCLUDED);
    EXPECT_EQ(TrialCountLine(), "Проведено тестов -  8 (из 64)");
    // A cell is chosen: the pip and the tone are on, the answers wait for both.
    EXPECT_EQ(view->m_nSelDur, 0);
    EXPECT_TRUE(Enabled(view->m_btnPlayPip));
    EXPECT_TRUE(Enabled(view->m_btnPitchMatch));
    EXPECT_FALSE(Enabled(view->m_btnAnswerMatch));
    EXPECT_FALSE(Enabled(view->m_btnAnswerCannot));
    EXPECT_FALSE(Enabled(view->m_sldNote));
    EXPECT_FALSE(Enabled(view->m_btnRangeStart));
    // The first tick after the second stop ends the blinking timer.
    EXPECT_EQ(view->GetTimerPeriod(kBlinkTimer), 0u);
    TryCell();
    EXPECT_TRUE(Enabled(view->m_btnAnswerMatch));
    EXPECT_TRUE(Enabled(view->m_btnAnswerCannot));
    EXPECT_TRUE(Enabled(view->m_sldNote));
    EXPECT_TRUE(Enabled(view->m_sldCent));
}

TEST_F(StudyDriverTest, TimedOutSweepCountsNothingAndIsOfferedAgain) {
    OpenStudy(Draws());
    Key(Qt::Key_1);
    Key(Qt::Key_2);
    // Must exist before the tick, because the message box opens inside that call and something has
    // to be there to record and close it.
    ModalBoxWatcher boxes;
    Tick(kSweepTimeoutTimer);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text.toStdString(),
              "Время теста истекло.\n\nЕсли Вы так и не нажали на кнопку остановки, услышав тестовый сигнал,\nто "
              "проверьте - работает ли вообще звуковая система на компьютере.");
    EXPECT_EQ(boxes.Boxes()[0].caption.toStdString(), "Sonivex");
    EXPECT_EQ(view->m_nState, STATE_IDLE);
    // A timeout leaves both the test count and the count of low limits at zero, so a sweep nobody
    // reacted to cannot pull the averages.
    EXPECT_EQ(view->m_nRangeTestsDone, 0);
    EXPECT_EQ(g_nLowCount, 0);
    Key(Qt::Key_Space);  // after a sweep Space repeats nothing
    EXPECT_EQ(view->m_nState, STATE_IDLE);
    Key(Qt::Key_2);
    // Starting at 1 Hz again shows that the same sweep is repeated; had the timeout counted, the
    // falling sweep from 24000 Hz would be next.
    EXPECT_EQ(view->m_dSweepStartHz, 1.0);
}

TEST_F(StudyDriverTest, BlinkTextsAlternateFromTheProcessWidePhase) {
    OpenStudy(Draws());
    // The wording of this first tick relies on the fixture having reset the process-wide
    // variables; a phase left by an earlier test would swap the two texts.
    Tick(kBlinkTimer);
    EXPECT_EQ(view->m_btnSoundCheck.GetWindowText(), "Выключить!");
    Tick(kBlinkTimer);
    EXPECT_EQ(view->m_btnSoundCheck.GetWindowText(), "ВЫКЛЮЧИТЬ!");
    Key(Qt::Key_1);
    Key(Qt::Key_2);
    // The third tick continues the phase begun under the sound check, so button 2 gets its
    // mixed-case wording, although it has not blinked before.
    Tick(kBlinkTimer);
    EXPECT_EQ(view->m_btnRangeStart.GetWindowText(),
              "2 - Стоп!  Слышу!\nКак только услышите сигнал - повторно нажмите на эту кнопку (или 2).");
    EXPECT_EQ(Check(view->m_btnRangeStart), BST_CHECKED);
    EXPECT_FALSE(Enabled(view->m_btnSoundCheck));
}

TEST_F(StudyDriverTest, ExclusionOfEveryRowFinishesTheStudyInTheSamePass) {
    OpenStudy(Draws());
    Key(Qt::Key_1);
    Key(Qt::Key_2);
    Key(Qt::Key_2);
    Key(Qt::Key_2);
    // A refresh in the middle of the second sweep, so that the status line shows one finished
    // test; the check after the end relies on this text.
    Tick(kBlinkTimer);
    EXPECT_EQ(RangeStatus(), "Проведено тестов -  1 (из  2)");
    Key(Qt::Key_2);
    // Has to be set after the second stop and before the tick, since that tick's refresh applies
    // the limits to the cells.
    view->m_dLowLimitHz[0] = 20000.0;  // a lower limit above every carrier
    Tick(kBlinkTimer);
    EXPECT_EQ(view->m_nState, STATE_FINISHED);
    EXPECT_EQ(view->m_nTrialsDone, 64);
    EXPECT_EQ(TrialStatus(), "Все тесты завершены. Спасибо!");
    // Still the text from the earlier tick: the pass that finishes the study does not rewrite the
    // range line, neither with the new count nor with the averages.
    EXPECT_EQ(RangeStatus(), "Проведено тестов -  1 (из  2)");
    EXPECT_EQ(view->m_nSelFreq, kNoSelection);
}

TEST_F(StudyDriverTest, FirstPickDetunesTheNoteFromSixtyFour) {
    struct Case {
        int r, note;
    };
    // The expected notes fit 76 - 24 * r / 32767 with the fraction dropped, a span of twelve notes
    // either side of 64. For r = 1 that is 75.999, hence 75, and for r = 16383 it is 64.0004,
    // hence 64.
    for (Case c : {Case{0, 76}, Case{1, 75}, Case{16383, 64}, Case{32767, 52}}) {
        std::vector<int> draws = Draws();
        // The order bit, one successful attempt for each of the eight widths, then the detune.
        draws[1 + 8] = c.r;
        OpenStudy(draws);
        RunRangeTest();
        EXPECT_EQ(view->m_sldNote.GetPos(), c.note) << "r = " << c.r;
        EXPECT_EQ(view->m_sldCent.GetPos(), 100);
        // SetUp runs once per test, not per case, so the loop itself has to close the form and
        // restore the starting conditions.
        CloseStudy();
        ResetProcessWideVariables();
        // OpenStudy appends draws, so leftovers of this case would be taken first in the next one.
        // Assigning to the same object keeps the pointer held by the study environment valid.
        random = ScriptedRandom();
    }
}

TEST_F(StudyDriverTest, AnswersStoreTheToneAndPickTheNextCell) {
    OpenStudy(Draws());
    RunRangeTest();
    // Remembered now, because the answer moves the selection on to another cell.
    const int first = CellIndex(view->m_nSelFreq, view->m_nSelDur);
    // Note 76 with the cents centred is 880 Hz, the value the answer is expected to store.
    view->m_sldNote.SetPos(76);
    TryCell();
    Key(Qt::Key_4);  // hold 880 Hz for a second block
    Play(2 * kStreamBlockSamples);
    Key(Qt::Key_4);
    Key(Qt::Key_5);
    EXPECT_EQ(view->m_Cells[first].nStatus, CELL_MATCHED);
    EXPECT_EQ(view->m_Cells[first].dValue, 880.0);
    EXPECT_EQ(view->m_nTrialsDone, 9);
    EXPECT_FALSE(view->m_bSaved);
    // The new cell starts untried, so the answer buttons go off again until its own pip and tone
    // have been played.
    EXPECT_FALSE(Enabled(view->m_btnAnswerMatch));
    const int second = CellIndex(view->m_nSelFreq, view->m_nSelDur);
    EXPECT_NE(second, first);
    TryCell();
    Key(Qt::Key_6);
    EXPECT_EQ(view->m_Cells[second].nStatus, CELL_REFUSED);
    // A refusal stores zero in place of a frequency; the status, not the value, is what tells the
    // two answers apart.
    EXPECT_EQ(view->m_Cells[second].dValue, 0.0);
}

TEST_F(StudyDriverTest, DigitForADisabledButtonOnlyBeeps) {
    OpenStudy();
    const size_t before = ManualAudio::Beeps().size();
    Key(Qt::Key_3);
    // Buttons 3 and 5 are both off during the sound check, so two beeps are expected and the state
    // must not move.
    Key(Qt::Key_5);
    EXPECT_EQ(view->m_nState, STATE_SOUND_CHECK);
    const auto beeps = BeepsSince(before);
    ASSERT_EQ(beeps.size(), 2u);
    EXPECT_EQ(beeps[0].frequency, 1000u);
    EXPECT_EQ(beeps[0].milliseconds, 40u);
}

TEST_F(StudyDriverTest, KeypadDigitsDoNothing) {
    OpenStudy();
    const size_t before = ManualAudio::Beeps().size();
    // On the main keys, 1 would stop the sound check and 3 would beep for its disabled button.
    // From the keypad neither happens, so these digits are not even treated as refused commands.
    Key(Qt::Key_1, Qt::KeypadModifier);
    Key(Qt::Key_3, Qt::KeypadModifier);
    EXPECT_EQ(view->m_nState, STATE_SOUND_CHECK);
    EXPECT_TRUE(BeepsSince(before).empty());
}

struct ArrowCase {
    int note, cent;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int noteAfter, centAfter;
};

void PrintTo(const ArrowCase& c, std::ostream* out) {
    *out << "(" << c.note << ", " << c.cent << ") "
         << (c.modifiers & Qt::ShiftModifier     ? "Shift+"
             : c.modifiers & Qt::ControlModifier ? "Ctrl+"
             : c.modifiers & Qt::AltModifier     ? "Alt+"
                                                 : "")
         << (c.key == Qt::Key_Right ? "Right" : "Left") << " gives (" << c.noteAfter << ", " << c.centAfter << ")";
}

class ArrowTest : public StudyDriverTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(ArrowTest, StepsTheSlidersWhileTheToneIsOn) {
    const ArrowCase c = GetParam();
    OpenStudy(Draws());
    RunRangeTest();
    // The arrows move the sliders while the tone plays, so the tone is started before the sliders
    // are set.
    Key(Qt::Key_4);
    ASSERT_EQ(view->m_nState, STATE_PITCH_MATCH);
    view->m_sldNote.SetPos(c.note);
    view->m_sldCent.SetPos(c.cent);
    view->m_sldNote.SetFocus();  // a focused slider must not see the arrows itself
    Key(c.key, c.modifiers);
    EXPECT_EQ(view->m_sldNote.GetPos(), c.noteAfter);
    EXPECT_EQ(view->m_sldCent.GetPos(), c.centAfter);
}

// A plain arrow moves one note and Shift moves twelve, both centring the cents; Ctrl moves ten
// cents and Alt one. A cent step past the end stops there first, 195 to 200, and the next press
// goes one note on with the cents centred, (64, 200) to (65, 100). Notes are held within 0 to 132,
// so Shift takes 130 to 132 and 3 to 0, and at the outermost note a further cent step still
// centres the cents.
INSTANTIATE_TEST_SUITE_P(Steps, ArrowTest,
                         ::testing::Values(ArrowCase{64, 100, Qt::Key_Right, Qt::NoModifier, 65, 100},
                                           ArrowCase{64, 100, Qt::Key_Left, Qt::ShiftModifier, 52, 100},
                                           ArrowCase{64, 100, Qt::Key_Right, Qt::ControlModifier, 64, 110},
                                           ArrowCase{64, 100, Qt::Key_Right, Qt::AltModifier, 64, 101},
                                           ArrowCase{64, 195, Qt::Key_Right, Qt::ControlModifier, 64, 200},
                                           ArrowCase{64, 200, Qt::Key_Right, Qt::ControlModifier, 65, 100},
                                           ArrowCase{64, 0, Qt::Key_Left, Qt::AltModifier, 63, 100},
                                           ArrowCase{64, 5, Qt::Key_Left, Qt::ControlModifier, 64, 0},
                                           ArrowCase{130, 100, Qt::Key_Right, Qt::ShiftModifier, 132, 100},
                                           ArrowCase{3, 140, Qt::Key_Left, Qt::ShiftModifier, 0, 100},
                                           ArrowCase{132, 200, Qt::Key_Right, Qt::AltModifier, 132, 100},
                                           ArrowCase{0, 0, Qt::Key_Left, Qt::ControlModifier, 0, 100},
                                           ArrowCase{64, 150, Qt::Key_Right, Qt::NoModifier, 65, 100},
                                           ArrowCase{64, 150, Qt::Key_Left, Qt::NoModifier, 63, 100}));

TEST_F(StudyDriverTest, ArrowsOutsideTheToneChangeNothing) {
    OpenStudy(Draws());
    RunRangeTest();
    // Read rather than assumed to be 64, because picking the first cell has already detuned the
    // note.
    const int note = view->m_sldNote.GetPos();
    for (Qt::KeyboardModifiers m :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
          Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::AltModifier)}) {
        Key(Qt::Key_Right, m);
        Key(Qt::Key_Left, m);
    }
    EXPECT_EQ(view->m_sldNote.GetPos(), note);
    EXPECT_EQ(view->m_sldCent.GetPos(), 100);
}

TEST_F(StudyDriverTest, SpaceAndEscapeRepeatOrStopWhatRanLast) {
    OpenStudy(Draws());
    RunRangeTest();
    size_t beeps = ManualAudio::Beeps().size();
    // After a sweep stop: nothing, and no sound.
    Key(Qt::Key_Escape);
    EXPECT_EQ(view->m_nState, STATE_IDLE);
    EXPECT_EQ(ManualAudio::Beeps().size(), beeps);
    // A pip: pending it beeps, rendered it plays again with button 3 pressed.
    Key(Qt::Key_3);
    Key(Qt::Key_Space);
    ASSERT_EQ(BeepsSince(beeps).size(), 1u);
    EXPECT_EQ(BeepsSince(beeps)[0].milliseconds, 100u);
    // One block is enough for the pip to be rendered; from here on it counts as what ran last, and
    // Space can repeat it.
    Play(kStreamBlockSamples);
    EXPECT_EQ(view->m_nPrevState, STATE_PLAY_PIP);
    Key(Qt::Key_Space);
    EXPECT_EQ(view->m_nState, STATE_PLAY_PIP);
    EXPECT_EQ(Check(view->m_btnPlayPip), BST_CHECKED);
    // Lets the repeated pip play out, since key 4 is refused while it sounds.
    Play(3 * kStreamBlockSamples + 11364);
    // The tone: Space stops it, Space again starts it with button 4 pressed.
    Key(Qt::Key_4);
    Key(Qt::Key_Space);
    EXPECT_EQ(view->m_nState, STATE_IDLE);
    EXPECT_EQ(view->m_nPrevState, STATE_PITCH_MATCH);
    Key(Qt::Key_Escape);
    EXPECT_EQ(view->m_nState, STATE_PITCH_MATCH);
    EXPECT_EQ(Check(view->m_btnPitchMatch), BST_CHECKED);
    Key(Qt::Key_Escape);
    // Finished: a low beep.
    view->m_nTrialsDone = view->m_nTrialsTotal;
    view->RefreshControls();
    beeps = ManualAudio::Beeps().size();
    Key(Qt::Key_Space);
    Key(Qt::Key_Escape);
    ASSERT_EQ(BeepsSince(beeps).size(), 2u);
    EXPECT_EQ(BeepsSince(beeps)[1].frequency, 500u);
    EXPECT_EQ(BeepsSince(beeps)[1].milliseconds, 200u);
    EXPECT_EQ(view->m_nState, STATE_FINISHED);
}

TEST_F(StudyDriverTest, AfterTheEndButtonOneSwitchesTheRecordingAndTheStudyStaysOver) {
    OpenStudy(Draws());
    RunRangeTest();
    // The end is forced as above; the point is that button 1 then works on the recording alone,
    // and neither starting nor stopping it takes the study out of the finished state.
    view->m_nTrialsDone = view->m_nTrialsTotal;
    view->RefreshControls();
    ASSERT_TRUE(Enabled(view->m_btnSoundCheck));
    Key(Qt::Key_1);
    EXPECT_TRUE(ManualAudio::SoundCheckPlaying());
    EXPECT_EQ(view->m_nState, STATE_FINISHED);
    Key(Qt::Key_1);
    EXPECT_FALSE(ManualAudio::SoundCheckPlaying());
    EXPECT_EQ(view->m_nState, STATE_FINISHED);
    EXPECT_FALSE(Enabled(view->m_btnRangeStart));
}

TEST_F(StudyDriverTest, UnknownTimerBeeps) {
    OpenStudy();
    const size_t before = ManualAudio::Beeps().size();
    // An id the view has no action for; it answers with a 1000 Hz beep of 100 ms, longer than the
    // 40 ms one for a disabled button.
    Tick(9);
    ASSERT_EQ(BeepsSince(before).size(), 1u);
    EXPECT_EQ(BeepsSince(before)[0].frequency, 1000u);
    EXPECT_EQ(BeepsSince(before)[0].milliseconds, 100u);
}

}  // namespace
