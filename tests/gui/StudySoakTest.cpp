// A long random run of commands, keys, timer ticks and returned buffers: after every step the
// record must hold together, and every study that ends has each cell answered or excluded once.
#include "testing/ProcessWideReset.h"
#include "tests/gui/StudyFixture.h"

namespace {

// Drives an opened study with weighted random input and checks the whole record after each step.
// RandomStep turns dice rolls into keys, clicks, timer ticks, slider moves or audio progress;
// CheckRecord then reads the study through the fixture's view and the exclusion and buffer
// globals. The test alternates the two, and when a study finishes with its trials complete it
// closes it, resets the process-wide variables and opens another.
class StudySoakTest : public StudyFixture {
protected:
    // A failed ASSERT leaves only this function, so the caller has to look at HasFatalFailure
    // before going on. The step number goes into the messages to show where the run broke.
    void CheckRecord(long step) {
        const StudyRecord& r = *view;
        ASSERT_GE(r.m_nState, STATE_IDLE) << step;
        ASSERT_LE(r.m_nState, STATE_FINISHED) << step;
        ASSERT_LE(r.m_nTrialsDone, r.m_nTrialsTotal) << step;
        // The two selections are set or cleared together: one at kNoSelection while the other
        // holds an index fails both tests.
        const bool none = r.m_nSelFreq == kNoSelection && r.m_nSelDur == kNoSelection;
        const bool valid = r.m_nSelFreq >= 0 && r.m_nSelFreq < 8 && r.m_nSelDur >= 0 && r.m_nSelDur < 8;
        ASSERT_TRUE(none || valid) << step;
        ASSERT_LE(g_nLowCount, 1) << step;
        ASSERT_LE(g_nHighCount, 1) << step;
        int notUntested = 0;
        for (int k = 0; k < kGridSize; ++k) {
            int excluded = 0;
            for (int j = 0; j < kGridSize; ++j) {
                const ResultCell& cell = r.m_Cells[CellIndex(k, j)];
                switch (cell.nStatus) {
                    case CELL_UNTESTED: ASSERT_EQ(cell.dValue, 0.0) << step; break;
                    case CELL_MATCHED: ASSERT_GT(cell.dValue, 0.0) << step; break;
                    case CELL_REFUSED: ASSERT_EQ(cell.dValue, 0.0) << step; break;
                    case CELL_EXCLUDED:
                        ASSERT_EQ(cell.dValue, -100000.0) << step;
                        ++excluded;
                        break;
                    default: FAIL() << "status " << cell.nStatus << " at step " << step;
                }
                notUntested += cell.nStatus != CELL_UNTESTED;
            }
            // Exclusion covers a whole row k or none of it, so a row with some cells excluded and
            // others answered fails here.
            ASSERT_TRUE(excluded == 0 || excluded == kGridSize) << step;
        }
        // A cell answered twice would count twice: the count would outrun the cells.
        ASSERT_EQ(notUntested, r.m_nTrialsDone) << step;
        // Once exclusion is done and trials remain, a cell has to be selected and still be
        // untested, or its answer would overwrite an earlier one.
        const bool picking = g_bExclusionDone && r.m_nTrialsDone < r.m_nTrialsTotal;
        if (picking) {
            ASSERT_TRUE(valid) << step;
            ASSERT_EQ(r.m_Cells[CellIndex(r.m_nSelFreq, r.m_nSelDur)].nStatus, CELL_UNTESTED) << step;
        }
        for (int j = 0; j < kGridSize; ++j) ASSERT_LE(r.m_nPipSamples[j], kBufferCapacitySamples);
    }

    void RandomStep(LcgRandom& dice) {
        static const Qt::Key kKeys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3,     Qt::Key_4,
                                        Qt::Key_5, Qt::Key_6, Qt::Key_Space, Qt::Key_Escape};
        static const Qt::KeyboardModifiers kModifiers[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                                           Qt::AltModifier};
        CButton* const buttons[] = {&view->m_btnSoundCheck, &view->m_btnRangeStart,  &view->m_btnPlayPip,
                                    &view->m_btnPitchMatch, &view->m_btnAnswerMatch, &view->m_btnAnswerCannot};
        // Bands out of 100: 40 plain keys, 10 buttons, 12 arrows, 4 keypad digits, 10 blink ticks,
        // 2 sweep time-outs, 2 slider moves and 20 audio advances.
        const int roll = dice.Draw() % 100;
        if (roll < 40) {
            Key(kKeys[dice.Draw() % 8]);
        } else if (roll < 50) {
            Click(*buttons[dice.Draw() % 6]);
        } else if (roll < 62) {
            Key(dice.Draw() % 2 ? Qt::Key_Left : Qt::Key_Right, kModifiers[dice.Draw() % 4]);
        } else if (roll < 66) {
            // The offset runs from 0 to 6, so Key_7 comes up too, a digit that kKeys lacks.
            Key(static_cast<Qt::Key>(Qt::Key_1 + dice.Draw() % 7), Qt::KeypadModifier);
        } else if (roll < 76) {
            Tick(kBlinkTimer);
        } else if (roll < 78) {
            Tick(kSweepTimeoutTimer);
        } else if (roll < 80) {
            if (view->m_sldNote.IsWindowEnabled()) view->m_sldNote.SetPos(dice.Draw() % 133);
        } else {
            ManualAudio::Advance(static_cast<size_t>(dice.Draw() % 12000));
            Pump();
        }
    }
};

TEST_F(StudySoakTest, RandomCommandsKeepTheRecordWholeAndEveryStudyEndsWithEachCellOnce) {
    LcgRandom dice;
    dice.Seed(20261222);
    // A generator apart from the dice, so the study's own draws do not shift the sequence of
    // steps.
    LcgRandom studyRandom;
    TheStudyEnvironment().random = &studyRandom;
    ModalBoxWatcher boxes;  // the sweep time-out's message is dismissed as it appears
    OpenStudy();
    int finishedStudies = 0;
    constexpr long kSteps = 100000;
    for (long step = 0; step < kSteps; ++step) {
        RandomStep(dice);
        CheckRecord(step);
        if (HasFatalFailure()) return;
        // Both conditions are needed: a finished state with trials left is not counted and the run
        // goes on with it.
        if (view->m_nState == STATE_FINISHED && view->m_nTrialsDone == view->m_nTrialsTotal) {
            ++finishedStudies;
            // A fresh process for the next study.
            CloseStudy();
            ResetProcessWideVariables();
            OpenStudy();
        }
    }
    RecordProperty("finished_studies", finishedStudies);
    // Without one completed study, the run would have shown nothing about how studies end.
    EXPECT_GT(finishedStudies, 0);
}

}  // namespace
