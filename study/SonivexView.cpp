/*
 * Runs the study form as a state machine: m_nState is the activity going on and m_nPrevState the
 * one before it. Start-up restores or resets the record, gets the sample memory and the wave
 * device, primes the buffers and enters the sound check. From then on commands, shortcut keys and
 * timers change the state, and RefreshControls brings the form in line with it. WindowProc hands
 * the device's messages to the buffer cycle, which shares that state. Teardown releases the device
 * first, then the sample memory, then ends the recorded session.
 */
#include "study/SonivexView.h"
#include "study/StudyText.h"

#include "platform/wave/Beep.h"
#include "platform/wave/SoundPlayer.h"
#include "platform/window/FrameWnd.h"
#include "platform/window/ProgramEnd.h"
#include "record/LocalTime.h"
#include "record/RandomSource.h"
#include "record/StudyEnvironment.h"
#include "store/ResumeState.h"

#include <QTimer>

namespace {

const char kSoundCheckFile[] = "Melorin.wav";

// The two captions differ only in letter case, so swapping them makes the button blink while its
// meaning stays.
const char kSoundCheckBlinkOn[] = "Выключить!";
const char kSoundCheckBlinkOff[] = "ВЫКЛЮЧИТЬ!";
// Only the first line differs between this pair; the instruction below it holds still while the
// button blinks.
const char kRangeBlinkOn[] = "2 - Стоп!  Слышу!\nКак только услышите сигнал - повторно нажмите на эту кнопку (или 2).";
const char kRangeBlinkOff[] =
    "2   -   СТОП !    СЛЫШУ !\nКак только услышите сигнал - повторно нажмите на эту кнопку (или 2).";
const char kSweepTimedOut[] =
    "Время теста истекло.\n\nЕсли Вы так и не нажали на кнопку остановки, услышав тестовый "
    "сигнал,\nто проверьте - работает ли вообще звуковая система на компьютере.";

}  // namespace

CSonivexView::CSonivexView() : CFormView(IDD_SONIVEX_FORM) {}

// The device is released while the sample memory still exists, because a wave device may read a
// buffer it was handed until it gives it back. The false says that no new study follows.
CSonivexView::~CSonivexView() {
    ReleaseDevice();
    ReleaseSampleBlock();
    EndRecordedSession(false);
}

void CSonivexView::DoDataExchange(CDataExchange* pDX) {
    CFormView::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SOUND_CHECK, m_btnSoundCheck);
    DDX_Control(pDX, IDC_RANGE_START, m_btnRangeStart);
    DDX_Control(pDX, IDC_RANGE_STATUS, m_txtRangeStatus);
    DDX_Control(pDX, IDC_PLAY_PIP, m_btnPlayPip);
    DDX_Control(pDX, IDC_PITCH_MATCH, m_btnPitchMatch);
    DDX_Control(pDX, IDC_NOTE_SLIDER, m_sldNote);
    DDX_Control(pDX, IDC_CENT_SLIDER, m_sldCent);
    DDX_Control(pDX, IDC_TRIAL_STATUS, m_txtTrialStatus);
    DDX_Control(pDX, IDC_ANSWER_MATCH, m_btnAnswerMatch);
    DDX_Control(pDX, IDC_ANSWER_CANNOT, m_btnAnswerCannot);
}

void CSonivexView::OnInitialUpdate() {
    // A sample block still held means that a study has already run in this view, so it is torn
    // down before anything is set up again.
    if (m_pSamples != nullptr) EndStudyForANewOne();
    CFormView::OnInitialUpdate();
    DescribeControls();
    GetParentFrame()->RecalcLayout();
    ResizeParentToFit(TRUE);

    StudyEnvironment& environment = TheStudyEnvironment();
    // A stored session taken up is the record as it stood, its random source where it was.
    const std::optional<SessionToResume> resumed = TakeSessionToResume();
    // The seed comes from the stored session if there is one, otherwise from the environment, and
    // from the clock only when neither gives one.
    const int seed = resumed ? resumed->state.seed : environment.seed.value_or(LocalTimeSeconds());
    if (resumed) {
        ApplyResumeState(resumed->state, *this, *environment.random);
    } else {
        ResetStudyRecord(*this, *environment.random, seed);
    }
    SetUpPitchSliders();
    // The stored positions go in after the sliders are set up, so that they are what stands when
    // the study goes on.
    if (resumed) {
        m_sldNote.SetPos(resumed->state.note);
        m_sldCent.SetPos(resumed->state.cent);
    }

    // Without the sample block the device is not even opened. On either failure the return comes
    // before a session is recorded or the blink timer is started.
    if (!AcquireSampleBlock() || !OpenDevice()) {
        EndAfterStartupFailure();
        return;
    }
    PrimeBuffers();
    // Needs the open device, whose name and route it reads. It also resets the dry-spell counts,
    // so it has to run before the recorded session begins.
    CheckSoundPath();
    // The pointer leads into a local variable and is good only until this function returns.
    StartRecordedSession(seed, resumed ? &*resumed : nullptr);

    // A resumed study starts with the sound check too, whatever it was doing when it was stored.
    m_nState = STATE_SOUND_CHECK;
    m_nPrevState = STATE_IDLE;
    PlaySoundCheck(true);

    // The caption flips every 500 ms, so a full blink takes one second. The same tick also
    // refreshes the controls.
    SetTimer(kBlinkTimer, 500, nullptr);

    // The sound-check button is left out of this list: it is the way out of the current state and
    // takes the focus below.
    for (unsigned id :
         {IDC_RANGE_START, IDC_PLAY_PIP, IDC_PITCH_MATCH, IDC_ANSWER_CANNOT, IDC_NOTE_SLIDER, IDC_CENT_SLIDER}) {
        GetDlgItem(static_cast<int>(id))->EnableWindow(FALSE);
    }
    GetDlgItem(IDC_SOUND_CHECK)->SetFocus();

    RefreshControls();
    GetParent()->CenterWindow();
}

// A second study in the same view starts as the first one did: the old device and its memory
// are released as at teardown, what the released device still sent is dropped, and the
// hearing-range counts start afresh.
void CSonivexView::EndStudyForANewOne() {
    KillTimer(kBlinkTimer);
    KillTimer(kSweepTimeoutTimer);
    ReleaseDevice();
    ReleaseSampleBlock();
    EndRecordedSession(true);
    // Comes after ReleaseDevice so that messages posted during the release are dropped as well. A
    // late MM_WOM_DONE would otherwise reach OnWaveDone with a header of the old device.
    RemovePostedMessages(GetSafeHwnd());
    RestoreTemplateTexts();  // no blink or stop text of the old study stays on a button
    g_nLowCount = 0;
    g_nHighCount = 0;
    g_bExclusionDone = 0;
}

// After a start-up failure the form does nothing further and the program ends with an error.
void CSonivexView::EndAfterStartupFailure() {
    TheStudyEnvironment().startupFailed = true;
    RequestProgramEnd(1);
}

// Without sound the study cannot go on: it stops where it is, and only saving and closing are
// left. No control of the study works any more, and no timer refreshes it.
void CSonivexView::StopStudyForDeviceFailure() {
    KillTimer(kBlinkTimer);
    KillTimer(kSweepTimeoutTimer);
    // Asks the flag and not m_nState, because the recording can also be switched on after the
    // study has finished.
    if (m_bSoundCheckPlaying) PlaySoundCheck(false);
    // Kept before the state is overwritten, since DisableStudyControls is told where the study
    // stopped.
    const int stopped = m_nState;
    m_nState = STATE_FINISHED;
    DisableStudyControls(stopped);
}

void CSonivexView::PlaySoundCheck(bool on) {
    if (on) {
        sndPlaySoundA(kSoundCheckFile, SND_ASYNC | SND_LOOP);
    } else {
        // A null name stops the sound that is playing; the looped recording would not end by
        // itself.
        sndPlaySoundA(nullptr, SND_ASYNC);
    }
    m_bSoundCheckPlaying = on;
}

void CSonivexView::ToggleSoundCheck() {
    if (m_nState == STATE_FINISHED) {
        // The study is over and stays over; the button only switches the recording.
        PlaySoundCheck(!m_bSoundCheckPlaying);
    } else if (m_nState == STATE_SOUND_CHECK) {
        m_nState = STATE_IDLE;
        // Remembering the sound check here lets RepeatLastAction start it again from idle.
        m_nPrevState = STATE_SOUND_CHECK;
        PlaySoundCheck(false);
    } else {
        m_nState = STATE_SOUND_CHECK;
        m_nPrevState = STATE_IDLE;
        PlaySoundCheck(true);
    }
    RefreshControls();
}

// Starts only from idle. It sets the state and records the event but submits no samples itself;
// that is left to the buffer cycle. A refused call still refreshes the controls, which puts the
// button back in line with the state.
void CSonivexView::StartPip() {
    if (m_nState == STATE_IDLE) {
        m_nPrevState = STATE_IDLE;
        m_nState = STATE_PLAY_PIP;
        m_bPipPlayed = true;
        RecordEvent(PipPlayed{});
    }
    RefreshControls();
}

// Switches the tone on from idle and off from STATE_PITCH_MATCH; in other states it only
// refreshes. The button's check mark is set here because the command may come from a key instead
// of a click.
void CSonivexView::TogglePitchMatch() {
    if (m_nState == STATE_IDLE) {
        m_nPrevState = STATE_IDLE;
        m_nState = STATE_PITCH_MATCH;
        m_bToneTried = true;
        m_btnPitchMatch.SetCheck(BST_CHECKED);
        RecordEvent(ToneSwitched{0, 0, true});
    } else if (m_nState == STATE_PITCH_MATCH) {
        m_nPrevState = STATE_PITCH_MATCH;
        m_nState = STATE_IDLE;
        m_btnPitchMatch.SetCheck(BST_UNCHECKED);
        RecordEvent(ToneSwitched{0, 0, false});
    }
    RefreshControls();
}

// A digit key runs its button's command only while that button is enabled; key 7 always saves.
void CSonivexView::OnKeyDigit(int digit) {
    if (digit == 7) {
        Beep(1000, 100);
        (void)SaveProtocol();
        return;
    }
    struct KeyButton {
        CButton* button;
        void (CSonivexView::*command)();
    };
    // The order is the key layout: digit 3 takes keys[2], which is StartPip. Moving an entry
    // changes which key runs it.
    const KeyButton keys[] = {
        {&m_btnSoundCheck, &CSonivexView::ToggleSoundCheck},
        {&m_btnRangeStart, &CSonivexView::ToggleRangeSweep},
        {&m_btnPlayPip, &CSonivexView::StartPip},
        {&m_btnPitchMatch, &CSonivexView::TogglePitchMatch},
        {&m_btnAnswerMatch, &CSonivexView::AnswerMatched},
        {&m_btnAnswerCannot, &CSonivexView::AnswerCannotMatch},
    };
    // Must come before the table is indexed, since digit 0 would read keys[-1].
    if (digit < 1 || digit > 6) return;
    const KeyButton& key = keys[digit - 1];
    // A key press does not pass through the button, so its enabled state is tested here. The short
    // beep tells that the key was refused.
    if (!key.button->IsWindowEnabled()) {
        Beep(1000, 40);
        return;
    }
    (this->*key.command)();
}

// Stops the running activity, or from idle starts the previous one again. For example, during the
// matching tone the first call switches it off and leaves m_nPrevState at STATE_PITCH_MATCH, and
// the next call switches it back on.
void CSonivexView::RepeatLastAction() {
    switch (m_nState) {
        case STATE_IDLE:
            switch (m_nPrevState) {
                case STATE_IDLE: break;
                case STATE_SOUND_CHECK: ToggleSoundCheck(); break;
                // A sweep is not started again this way, though a running one can be stopped
                // below.
                case STATE_RANGE_SWEEP: break;
                case STATE_PLAY_PIP:
                    m_btnPlayPip.SetCheck(BST_CHECKED);
                    StartPip();
                    break;
                case STATE_PITCH_MATCH:
                    TogglePitchMatch();
                    m_btnPitchMatch.SetCheck(BST_CHECKED);
                    break;
                case STATE_FINISHED: Beep(500, 200); break;
                default: Beep(1000, 100); break;
            }
            break;
        case STATE_SOUND_CHECK: ToggleSoundCheck(); break;
        case STATE_RANGE_SWEEP: ToggleRangeSweep(); break;
        // A pip that is playing cannot be stopped or restarted from here.
        case STATE_PLAY_PIP: Beep(1000, 100); break;
        case STATE_PITCH_MATCH: TogglePitchMatch(); break;
        case STATE_FINISHED: Beep(500, 200); break;
        default: Beep(1000, 100); break;
    }
}

void CSonivexView::OnTimer(uintptr_t id) {
    // Once all range tests are done, whichever timer ticked is stopped; the tick in hand is still
    // handled below.
    if (m_nRangeTestsDone >= m_nRangeTestsTotal) KillTimer(id);
    if (id == kBlinkTimer) {
        if (m_nState == STATE_SOUND_CHECK) {
            g_bBlinkSoundCheck = !g_bBlinkSoundCheck;
            m_btnSoundCheck.SetWindowText(StudyText(g_bBlinkSoundCheck ? kSoundCheckBlinkOn : kSoundCheckBlinkOff));
        } else if (m_nState == STATE_RANGE_SWEEP) {
            g_bBlinkRange = !g_bBlinkRange;
            m_btnRangeStart.SetWindowText(StudyText(g_bBlinkRange ? kRangeBlinkOn : kRangeBlinkOff));
        }
    } else if (id == kSweepTimeoutTimer) {
        // A timeout that arrives after the sweep was already stopped changes nothing.
        if (m_nState == STATE_RANGE_SWEEP) {
            // The state goes idle before the box opens. The box runs its own message loop, so a
            // further tick or device message arriving meanwhile already finds the sweep over.
            m_nState = STATE_IDLE;
            RecordEvent(SweepStopped{0, 0, SweepDirection::Rising, SweepEnd::ByTimeout, m_nSweepSample, false, 0.0});
            MessageBox(StudyText(kSweepTimedOut), nullptr, MB_OK);
        }
    } else {
        Beep(1000, 100);
    }
    RefreshControls();
    Default();
}

// Buttons, menu items and shortcut keys meet here by id. TRUE means handled; unknown ids go on to
// the base class.
BOOL CSonivexView::OnCommand(UINT id) {
    switch (id) {
        case IDC_SOUND_CHECK: ToggleSoundCheck(); return TRUE;
        case IDC_RANGE_START: ToggleRangeSweep(); return TRUE;
        case IDC_PLAY_PIP: StartPip(); return TRUE;
        case IDC_PITCH_MATCH: TogglePitchMatch(); return TRUE;
        case IDC_ANSWER_MATCH: AnswerMatched(); return TRUE;
        case IDC_ANSWER_CANNOT: AnswerCannotMatch(); return TRUE;
        case ID_FILE_SAVE_AS:
        case ID_FILE_SAVE: (void)SaveProtocol(); return TRUE;
        // Repeat and Escape share one action, so Escape stops what is running but also restarts it
        // from idle.
        case ID_KEY_REPEAT:
        case ID_KEY_ESCAPE: RepeatLastAction(); return TRUE;
        case ID_KEY_1: OnKeyDigit(1); return TRUE;
        case ID_KEY_2: OnKeyDigit(2); return TRUE;
        case ID_KEY_3: OnKeyDigit(3); return TRUE;
        case ID_KEY_4: OnKeyDigit(4); return TRUE;
        case ID_KEY_5: OnKeyDigit(5); return TRUE;
        case ID_KEY_6: OnKeyDigit(6); return TRUE;
        case ID_KEY_7: OnKeyDigit(7); return TRUE;
        case ID_NOTE_UP: OnNoteUp(); return TRUE;
        case ID_NOTE_DOWN: OnNoteDown(); return TRUE;
        case ID_OCTAVE_UP: OnOctaveUp(); return TRUE;
        case ID_OCTAVE_DOWN: OnOctaveDown(); return TRUE;
        case ID_CENTS10_UP: OnCents10Up(); return TRUE;
        case ID_CENTS10_DOWN: OnCents10Down(); return TRUE;
        case ID_CENT_UP: OnCentUp(); return TRUE;
        case ID_CENT_DOWN: OnCentDown(); return TRUE;
        default: return CFormView::OnCommand(id);
    }
}

// The device's messages are handled first and still passed on to the base class. Failure and
// underrun carry the device handle in wParam, so a handler can tell the current device from an
// earlier one.
LRESULT CSonivexView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case MM_WOM_OPEN: OnWaveOpen(); break;
        case MM_WOM_CLOSE: OnWaveClose(); break;
        case MM_WOM_DONE: OnWaveDone(reinterpret_cast<WAVEHDR*>(lParam)); break;
        case MM_WOM_FAILED: OnWaveFailed(reinterpret_cast<HWAVEOUT>(wParam), lParam); break;
        case MM_WOM_UNDERRUN: OnWaveUnderrun(reinterpret_cast<HWAVEOUT>(wParam), lParam); break;
        default: break;
    }
    return CFormView::WindowProc(message, wParam, lParam);
}

// Read from the slider at each call, so a slider moved while the tone sounds counts from the next
// reading on.
int CSonivexView::CentPosition() { return m_sldCent.GetPos(); }
int CSonivexView::NotePosition() { return m_sldNote.GetPos(); }
