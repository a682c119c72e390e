// Picking the next cell and storing the participant's answers.
#include "study/SonivexView.h"

#include "record/RandomSource.h"
#include "record/StudyEnvironment.h"
#include "record/TrialScheduling.h"
#include "store/StudyEvents.h"

void CSonivexView::PickNextTrial() {
    if (m_nTrialsDone >= m_nTrialsTotal) return;
    RandomSource& random = *TheStudyEnvironment().random;
    SelectNextCell(*this, random);
    m_bPipPlayed = false;
    m_bToneTried = false;

    // The note starts detuned by up to an octave so the pitch has to be found anew.
    const int d = DetuneSemitones(random.Draw());
    const int p = m_sldNote.GetPos();
    m_sldNote.SetPos(p - d);
    m_sldCent.SetPos(100);
    RecordEvent(TrialPresentedOf(*this, m_sldNote.GetPos(), m_sldCent.GetPos(), random.DrawsSinceSeed()));
}

void CSonivexView::AnswerMatched() {
    m_Cells[CellIndex(m_nSelFreq, m_nSelDur)] = {m_dMatchHz, CELL_MATCHED};
    m_nTrialsDone += 1;
    RecordAnswer(true);
    PickNextTrial();
    m_bSaved = false;
    RefreshControls();
}

void CSonivexView::AnswerCannotMatch() {
    m_Cells[CellIndex(m_nSelFreq, m_nSelDur)] = {0.0, CELL_REFUSED};
    m_nTrialsDone += 1;
    RecordAnswer(false);
    PickNextTrial();
    m_bSaved = false;
    RefreshControls();
}
