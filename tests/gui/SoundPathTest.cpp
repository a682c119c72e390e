// The study's sound path on the manual device: dry spells told apart by what they cut into, the
// calibration in force with the level ceiling, and the session's facts of both.
#include "tests/gui/StudyFixture.h"

#include "platform/wave/AudioOptions.h"
#include "platform/wave/SoundPlayer.h"
#include "platform/wave/SoundSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>

namespace {

// Moves a manual device by exact sample counts to check how the study counts dry spells, warns
// about loud calibrations and reports both as session facts. Tests compare the view's own
// counters, the process-wide ones and the facts from SoundPathFacts, which ByName turns into a map
// while failing the test if a name comes twice. Settings and calibrations have to be stored before
// OpenStudy, because the warning appears while the study opens. Refills happen when events are
// pumped, so advancing the device without pumping is what makes it run dry.
std::map<std::string, SessionFact> ByName(const std::vector<SessionFact>& facts) {
    std::map<std::string, SessionFact> byName;
    for (const SessionFact& fact : facts) {
        EXPECT_TRUE(byName.emplace(fact.name, fact).second) << fact.name << " twice";
    }
    return byName;
}

class SoundPathTest : public StudyFixture {
protected:
    unsigned long Breaks() const { return view->m_SoundPath.breaks; }
    unsigned long Gaps() const { return view->m_SoundPath.gaps; }

    // The device plays `samples` with no refill in between, and then the notices are handled.
    void PlayWithoutRefills(size_t samples) {
        // The whole stretch is played before any notice is handled, so the study cannot queue more
        // sound in time.
        ManualAudio::Advance(samples);
        Pump();
    }
};

TEST_F(SoundPathTest, ADrySpellInsideContinuousSoundIsABreakAndOneAfterAPipOrInSilenceAGap) {
    OpenStudy(std::vector<int>(200, 0));
    // These counters cover the whole process and may hold dry spells from earlier tests, so only
    // the differences are checked.
    const unsigned long underrunsBefore = WaveOutUnderrunCount();
    const unsigned long breaksBefore = WaveOutBreakCount();

    // Two blocks are queued, so one sample more is enough to run dry.
    PlayWithoutRefills(2 * kStreamBlockSamples + 1);  // the primed silence runs out
    EXPECT_EQ(Gaps(), 1u);
    EXPECT_EQ(Breaks(), 0u);

    Key(Qt::Key_1);
    Key(Qt::Key_2);
    ASSERT_EQ(view->m_nState, STATE_RANGE_SWEEP);
    PlayWithoutRefills(2 * kStreamBlockSamples + 1);  // the sweep's two blocks, then nothing
    EXPECT_EQ(Breaks(), 1u) << "inside the sweep";
    PlayBlocks(20);
    // The remaining presses of key 2 finish the range test, so that a cell is selected. The sums
    // below rely on its pip length.
    Key(Qt::Key_2);
    Key(Qt::Key_2);
    PlayBlocks(250);
    Key(Qt::Key_2);
    Tick(kBlinkTimer);
    ASSERT_EQ(view->m_nSelDur, 0);  // an 11364-sample pip

    Key(Qt::Key_3);
    Play(kStreamBlockSamples);  // the pip is queued behind a silence block
    // This stretch covers the pip and two whole blocks, so the device runs dry only after the pip
    // has ended. That cuts into no sound and counts as a gap.
    PlayWithoutRefills(2 * kStreamBlockSamples + 11364);
    EXPECT_EQ(Gaps(), 2u) << "after the pip";
    EXPECT_EQ(Breaks(), 1u);

    Key(Qt::Key_4);
    ASSERT_EQ(view->m_nState, STATE_PITCH_MATCH);
    // Without these two refilled blocks, silence could still be queued and the dry spell would not
    // fall inside the tone.
    Play(2 * kStreamBlockSamples);  // both buffers now hold the tone
    PlayWithoutRefills(2 * kStreamBlockSamples + 1);
    EXPECT_EQ(Breaks(), 2u) << "inside the matching tone";
    EXPECT_EQ(Gaps(), 2u);

    ManualAudio::SoundCheckUnderflow();  // the sound check's own stream ran out once
    std::map<std::string, SessionFact> facts = ByName(view->SoundPathFacts());
    // Two breaks in the study's stream and one in the sound check's own stream make 3. The gaps
    // stay at 2.
    EXPECT_EQ(facts["sound.breaks"].number, 3.0);
    EXPECT_EQ(facts["sound.gaps"].number, 2.0);
    // Two breaks and two gaps make 4. The sound check's underflow is counted apart, so it raises
    // neither this difference nor the next.
    EXPECT_EQ(WaveOutUnderrunCount() - underrunsBefore, 4u) << "the device counts every dry spell";
    EXPECT_EQ(WaveOutBreakCount() - breaksBefore, 2u);

    // At exit stderr names the breaks, never the gaps.
    CloseStudy();
    // The line at exit speaks for the whole process, so the expected number is the full total,
    // with breaks from earlier tests and the sound check's underflows.
    const unsigned long breaks = WaveOutBreakCount() + SoundPlayerUnderflowCount();
    testing::internal::CaptureStderr();
    ShutdownAudio();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sonivex: the sound broke " + (breaks == 1 ? std::string("once") : std::to_string(breaks) + " times") +
                  ": the output ran dry inside continuous sound\n");
    // ShutdownAudio ended the audio set-up, so the manual device is put back for the tests that
    // follow.
    ManualAudio::Use();
}

TEST_F(SoundPathTest, WithoutSoundServerOrCalibrationTheFactsSayNone) {
    ModalBoxWatcher boxes;
    OpenStudy();
    std::map<std::string, SessionFact> facts = ByName(view->SoundPathFacts());
    EXPECT_EQ(facts["sound.sink"].text, "none");
    // Comparing the whole fact also checks that it carries no number: a missing calibration is
    // stated as text, not as 0 dB.
    EXPECT_EQ(facts["calibration.db_spl"], (SessionFact{0, "calibration.db_spl", "none", std::nullopt}));
    EXPECT_EQ(facts["sound.breaks"].number, 0.0);
    // Facts that depend on a server or a calibration are left out altogether, not reported with an
    // empty value.
    for (const char* absent : {"sound.sink_rate_hz", "sound.server_latency_ms", "calibration.date",
                               "level.pip_peak_db_spl", "level.tone_peak_db_spl"}) {
        EXPECT_EQ(facts.count(absent), 0u) << absent;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The researcher's settings, the calibration of the manual device, and whether the study warned.
struct CeilingCase {
    // This text also becomes the test's name, so it has to stay unique once its punctuation is
    // replaced.
    const char* what;
    std::optional<double> calibratedDbSpl;
    const char* researcherIni;  // null: no file
    bool warns;
};

// GoogleTest finds this by the argument's type and prints the case's description in place of its
// raw bytes.
void PrintTo(const CeilingCase& c, std::ostream* out) { *out << c.what; }

class CeilingTest : public SoundPathTest, public ::testing::WithParamInterface<CeilingCase> {};

TEST_P(CeilingTest, ACalibratedLevelAboveTheCeilingIsSaidBeforeTheStudyStarts) {
    const CeilingCase c = GetParam();
    ASSERT_TRUE(QDir(settings.path()).mkpath("sonivex"));
    if (c.researcherIni) {
        QFile file(settings.filePath("sonivex/researcher.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.researcherIni);
    }
    std::string error;
    if (c.calibratedDbSpl) {
        ASSERT_TRUE(StoreCalibration(ManualAudio::kDeviceName, {*c.calibratedDbSpl, "2025-05-14"}, error)) << error;
    }
    // At 120 dB this calibration is above every ceiling used here. If it were taken for the manual
    // device, the uncalibrated case would warn too.
    ASSERT_TRUE(StoreCalibration("another device", {120.0, "2025-05-01"}, error)) << error;

    ModalBoxWatcher boxes;
    OpenStudy();
    ASSERT_EQ(boxes.Boxes().size(), c.warns ? 1u : 0u) << c.what;
    if (c.warns) {
        EXPECT_EQ(boxes.Boxes()[0].text.toStdString(),
                  "Звук будет громче допустимого.\n\nПо калибровке устройства «manual» от 2025-05-14 пики стимулов "
                  "достигают 95.0 дБ УЗД, а потолок — 90.0 дБ УЗД.\n\nУменьшите громкость и откалибруйте "
                  "устройство заново (sonivex-calibrate), прежде чем начинать исследование. Потолок задаётся в "
                  "researcher.ini: [sound] ceiling_db_spl.");
        EXPECT_EQ(boxes.Boxes()[0].caption.toStdString(), "Sonivex");
    }
    EXPECT_EQ(view->m_nState, STATE_SOUND_CHECK) << "the study starts after the box";

    std::map<std::string, SessionFact> facts = ByName(view->SoundPathFacts());
    // Without a calibration there are no level facts to compare, so the case ends here.
    if (!c.calibratedDbSpl) {
        EXPECT_EQ(facts["calibration.db_spl"].text, "none");
        return;
    }
    EXPECT_EQ(facts["calibration.db_spl"].number, *c.calibratedDbSpl);
    EXPECT_EQ(facts["calibration.db_spl"].text, "dB SPL");
    EXPECT_EQ(facts["calibration.date"].text, "2025-05-14");
    EXPECT_EQ(facts["level.pip_peak_db_spl"].number, *c.calibratedDbSpl) << "the tone is played at the pips' peak";
    // The optional is checked before it is dereferenced below.
    ASSERT_TRUE(facts["level.tone_peak_db_spl"].number);
    // The tone peaks at 32766 where the pips reach 32767, which is about 0.000265 dB lower. The
    // tolerance of 1e-9 is fine enough to tell the two levels apart.
    EXPECT_NEAR(*facts["level.tone_peak_db_spl"].number, *c.calibratedDbSpl + 20 * std::log10(32766.0 / 32767.0), 1e-9);
}

// The default ceiling is 90 dB and only a level above it warns: 95 does, 90 itself does not. The
// same 95 passes once the researcher's file raises the ceiling to 100.
INSTANTIATE_TEST_SUITE_P(Levels, CeilingTest,
                         ::testing::Values(CeilingCase{"above the default ceiling", 95.0, nullptr, true},
                                           CeilingCase{"at the ceiling", 90.0, nullptr, false},
                                           CeilingCase{"below it", 85.0, nullptr, false},
                                           CeilingCase{"below a ceiling of the researcher's", 95.0,
                                                       "[sound]\nceiling_db_spl=100\n", false},
                                           CeilingCase{"no calibration of this device", std::nullopt, nullptr, false}),
                         [](const ::testing::TestParamInfo<CeilingCase>& param) {
                             std::string name = param.param.what;
                             // Test names may hold only letters, digits and underscores, so "at
                             // the ceiling" becomes "at_the_ceiling". The cast is needed because
                             // isalnum is undefined for negative char values.
                             for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
