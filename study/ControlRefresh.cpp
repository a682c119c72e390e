// Mapping the study record onto the form's controls and status lines, and the end of the study.
#include "study/SonivexView.h"
#include "study/StudyText.h"

#include "record/CFormat.h"
#include "record/HearingRange.h"

namespace {

const char kSoundCheckAtRest[] = "1 - Проверка звука";
const char kRangeStartBeforeSweep[] = "2 - Старт проверки качества акустической системы!";
// Takes the tests done, then the total. Each is padded to two places, so 1 of 2 shows both digits
// with a space before them.
const char kRangeTestsCount[] = "Проведено тестов - %2i (из %2i)";
const char kMeanLimits[] = "Средние границы слышимых частот: от %.2f до %.0f Гц";
const char kTrialHelpAndCount[] =
    "Стрелочки  влево/вправо (на клавиатуре управления) - переход к соседним нотам\n"
    "<SHIFT> стрелочки  влево/вправо - переход к соседней октаве\n"
    "<CTRL> стрелочки  влево/вправо - переход на 10 центов\n"
    "<ALT> стрелочки  влево/вправо - переход на 1 цент\n"
    "Проведено тестов - %2i (из %2i)";
const char kAllTestsDone[] = "Все тесты завершены. Спасибо!";

}  // namespace

// The order matters. RefreshRangeStatus leaves its line in m_strText for
// RefreshTrialStatusOrFinish to show, and the finish must come last because the idle state has
// just enabled the trial controls that it disables.
void CSonivexView::RefreshControls() {
    RefreshControlStates();
    RefreshRangeStatus();
    RefreshTrialStatusOrFinish();
}

// Buttons 3 to 6 and both sliders, switched in that order.
void CSonivexView::EnableTrialControls(BOOL pip, BOOL tone, BOOL answers, BOOL sliders) {
    m_btnPlayPip.EnableWindow(pip);
    m_btnPitchMatch.EnableWindow(tone);
    m_btnAnswerMatch.EnableWindow(answers);
    m_btnAnswerCannot.EnableWindow(answers);
    m_sldNote.EnableWindow(sliders);
    m_sldCent.EnableWindow(sliders);
}

// Every control of the study released and disabled; no blink text of a sound check or of a
// sweep that `stopped` stays on its button. The status lines keep what they say.
void CSonivexView::DisableStudyControls(int stopped) {
    for (CButton* button : {&m_btnSoundCheck, &m_btnRangeStart, &m_btnPlayPip, &m_btnPitchMatch}) {
        button->SetCheck(BST_UNCHECKED);
        button->EnableWindow(FALSE);
    }
    // The interrupted state comes as an argument, so m_nState may already have moved on when this
    // runs.
    if (stopped == STATE_SOUND_CHECK) m_btnSoundCheck.SetWindowText(StudyText(kSoundCheckAtRest));
    if (stopped == STATE_RANGE_SWEEP) m_btnRangeStart.SetWindowText(StudyText(kRangeStartBeforeSweep));
    EnableTrialControls(FALSE, FALSE, FALSE, FALSE);
}

// Sets the controls from m_nState and, when idle, from whether sweeps remain. A state without a
// case here, such as STATE_FINISHED, leaves them as they are.
void CSonivexView::RefreshControlStates() {
    const bool sweepsRemain = m_nRangeTestsDone < m_nRangeTestsTotal;
    const bool trialsRemain = m_nTrialsDone < m_nTrialsTotal;
    switch (m_nState) {
        case STATE_IDLE:
            if (sweepsRemain) {
                m_btnRangeStart.ShowWindow(SW_SHOW);
                m_btnRangeStart.EnableWindow(TRUE);
                m_btnRangeStart.SetWindowText(StudyText(kRangeStartBeforeSweep));
                m_btnSoundCheck.EnableWindow(TRUE);
                m_btnPlayPip.EnableWindow(FALSE);
                m_btnPitchMatch.EnableWindow(FALSE);
                m_btnAnswerCannot.EnableWindow(FALSE);
                m_sldNote.EnableWindow(FALSE);
                m_sldCent.EnableWindow(FALSE);
            } else {
                // Both flags are needed: with the pip played but the tone not yet tried, the
                // answer buttons and the sliders end up disabled.
                const BOOL answerable = (m_bPipPlayed && m_bToneTried) ? TRUE : FALSE;
                m_btnSoundCheck.EnableWindow(TRUE);
                m_btnRangeStart.EnableWindow(FALSE);
                // This switches on the answers and sliders too, so the four calls that apply
                // `answerable` must come after it.
                EnableTrialControls(TRUE, TRUE, TRUE, TRUE);
                m_btnAnswerMatch.EnableWindow(answerable);
                m_btnAnswerCannot.EnableWindow(answerable);
                m_sldNote.EnableWindow(answerable);
                m_sldCent.EnableWindow(answerable);
            }
            m_btnSoundCheck.SetCheck(BST_UNCHECKED);
            m_btnRangeStart.SetCheck(BST_UNCHECKED);
            m_btnPlayPip.SetCheck(BST_UNCHECKED);
            m_btnPitchMatch.SetCheck(BST_UNCHECKED);
            // Puts back the resting label in case a blink text is still on the button.
            m_btnSoundCheck.SetWindowText(StudyText(kSoundCheckAtRest));
            break;
        case STATE_SOUND_CHECK:
        case STATE_RANGE_SWEEP: {
            // The two states mirror each other. The running one keeps its button enabled and
            // checked, since the same button stops it, while the other button is disabled and
            // released.
            const bool checking = m_nState == STATE_SOUND_CHECK;
            m_btnSoundCheck.EnableWindow(checking ? TRUE : FALSE);
            m_btnRangeStart.EnableWindow(checking ? FALSE : TRUE);
            EnableTrialControls(FALSE, FALSE, FALSE, FALSE);
            m_btnSoundCheck.SetCheck(checking ? BST_CHECKED : BST_UNCHECKED);
            m_btnRangeStart.SetCheck(checking ? BST_UNCHECKED : BST_CHECKED);
            m_btnPlayPip.SetCheck(BST_UNCHECKED);
            break;
        }
        case STATE_PLAY_PIP:
        case STATE_PITCH_MATCH: {
            // With no trials left the controls are not touched here; RefreshTrialStatusOrFinish
            // disables the trial controls later in the same refresh.
            if (!trialsRemain) break;
            const BOOL matching = m_nState == STATE_PITCH_MATCH ? TRUE : FALSE;
            m_btnSoundCheck.EnableWindow(FALSE);
            m_btnSoundCheck.SetCheck(BST_UNCHECKED);
            m_btnRangeStart.EnableWindow(FALSE);
            m_btnRangeStart.SetCheck(BST_UNCHECKED);
            // The tone button and the sliders work only while matching; during the pip all of
            // these controls are off. The answer buttons are off in both states.
            EnableTrialControls(FALSE, matching, FALSE, matching);
            break;
        }
        default: break;
    }
}

// Only composes the line in m_strText; it does not show it.
void CSonivexView::RefreshRangeStatus() {
    if (m_nRangeTestsDone < m_nRangeTestsTotal) {
        m_strText = CFormat(StudyText(kRangeTestsCount).c_str(), m_nRangeTestsDone, m_nRangeTestsTotal);
        return;
    }
    // The means must be computed before the text that prints them and before ExcludeOutOfRange,
    // which records them in its event. They are computed again at each refresh once the sweeps are
    // done.
    ComputeMeanLimits(*this);
    m_strText = CFormat(StudyText(kMeanLimits).c_str(), m_dMeanLowHz, m_dMeanHighHz);
    // Does its work on the first call only, when it also picks the next trial; later refreshes
    // return at once.
    ExcludeOutOfRange();
}

void CSonivexView::RefreshTrialStatusOrFinish() {
    if (m_nTrialsDone < m_nTrialsTotal) {
        // Must come before the next line, which reuses m_strText for the trial text.
        m_txtRangeStatus.SetWindowText(m_strText);
        m_strText = CFormat(StudyText(kTrialHelpAndCount).c_str(), m_nTrialsDone, m_nTrialsTotal);
        m_txtTrialStatus.SetWindowText(m_strText);
        return;
    }
    m_nState = STATE_FINISHED;
    // If the close fails, m_hWaveOut keeps its handle, so ReleaseDevice can still reset and close
    // the device. After a successful close the handle is null and ReleaseDevice returns at once.
    m_mmResult = waveOutClose(m_hWaveOut);
    // A close that went through ends the device at once, before its queued notices arrive.
    if (m_mmResult == MMSYSERR_NOERROR) ForgetClosedDevice();
    m_strText = StudyText(kAllTestsDone);
    m_txtTrialStatus.SetWindowText(m_strText);
    EnableTrialControls(FALSE, FALSE, FALSE, FALSE);
    // False means that no new study follows, so m_bSessionRecording stays set and
    // WriteCompanionFiles can still write the session when the protocol is saved.
    EndRecordedSession(false);
}
