// The note and cent sliders and the arrow-key commands that step them while the tone plays.
#include "study/SonivexView.h"

namespace {

constexpr int kNoteMax = 132;
constexpr int kNoteStart = 64;
constexpr int kCentMax = 200;
constexpr int kCentNoOffset = 100;

}  // namespace

void CSonivexView::SetUpPitchSliders() {
    m_sldNote.SetRange(0, kNoteMax, FALSE);
    for (int tic = 0; tic <= 120; tic += 12) m_sldNote.SetTic(tic);
    m_sldNote.SetPos(kNoteStart);
    m_sldCent.SetRange(0, kCentMax, FALSE);
    for (int tic = 0; tic <= 190; tic += 10) m_sldCent.SetTic(tic);
    m_sldCent.SetPos(kCentNoOffset);
}

// Whole semitones drop any fine offset.
void CSonivexView::StepNote(int semitones) {
    if (m_nState != STATE_PITCH_MATCH) return;
    m_sldNote.SetPos(m_sldNote.GetPos() + semitones);
    m_sldCent.SetPos(kCentNoOffset);
}

// At either end of the cent range the offset carries into the note.
void CSonivexView::StepCents(int cents) {
    if (m_nState != STATE_PITCH_MATCH) return;
    const int cent = m_sldCent.GetPos();
    const bool roomLeft = cents > 0 ? cent < kCentMax : cent > 0;
    if (roomLeft) {
        m_sldCent.SetPos(cent + cents);
    } else {
        m_sldCent.SetPos(kCentNoOffset);
        m_sldNote.SetPos(m_sldNote.GetPos() + (cents > 0 ? 1 : -1));
    }
}

void CSonivexView::OnNoteUp() { StepNote(1); }
void CSonivexView::OnNoteDown() { StepNote(-1); }
void CSonivexView::OnOctaveUp() { StepNote(12); }
void CSonivexView::OnOctaveDown() { StepNote(-12); }
void CSonivexView::OnCents10Up() { StepCents(10); }
void CSonivexView::OnCents10Down() { StepCents(-10); }
void CSonivexView::OnCentUp() { StepCents(1); }
void CSonivexView::OnCentDown() { StepCents(-1); }
