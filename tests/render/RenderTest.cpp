// sonivex-render run as a subprocess: its error paths and the samples it writes.
#include "audio/SignalSynthesis.h"
#include "record/RandomSource.h"
#include "record/RangeSweep.h"
#include "testing/ProcessWideReset.h"
#include "testing/ScriptedRandom.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <vector>

namespace {

// An exitCode of -1 means there was no normal end: the program did not start, ran out of time or
// crashed. Run then leaves both texts empty, and since the tests expect 0 or 2, such a run fails
// them.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// What the study's GenerateBlock gives from a fresh record and a fresh process for one state,
// block after block, cut at `samples` (0: the first block's own length).
std::vector<int16_t> Expected(int state, int samples, const SweepSetting* sweep = nullptr, int freq = 0, int dur = 0,
                              int note = 64, int cent = 100) {
    // Synthesis keeps state outside the record, so it is reset before the first block to match a
    // new process, and again at the end so that later calls start clean.
    ResetProcessWideVariables();
    StudyRecord record;
    ScriptedRandom random({0});
    ResetStudyRecord(record, random, 0);
    // The sweep and the selection are set after ResetStudyRecord, so that whatever the reset puts
    // in the record cannot replace them.
    if (sweep != nullptr) BeginSweep(record, *sweep);
    record.m_nSelFreq = freq;
    record.m_nSelDur = dur;
    record.m_nState = state;
    HeldSliders sliders(note, cent);
    std::vector<int16_t> buffer(kBufferCapacitySamples);
    std::vector<int16_t> all;
    do {
        const int n = GenerateBlock(record, sliders, buffer.data());
        // With 0 asked for, the first block's length becomes the target, so the loop ends after
        // one pass and the final resize cuts nothing.
        if (samples == 0) samples = n;
        all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    } while (static_cast<int>(all.size()) < samples);
    // The loop appends whole blocks and may overshoot. Only the tail of the last block is dropped
    // here, so the earlier blocks stay complete and in order.
    all.resize(static_cast<size_t>(samples));
    ResetProcessWideVariables();
    return all;
}

class RenderTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs with an
    // unusable folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Runs the program to its end and collects its exit code and both streams. The arguments go
    // over as a list without a shell, so an empty argument or one with a line break arrives
    // unchanged.
    Outcome Run(const QStringList& arguments, const QString& locale = QString()) {
        QProcess process;
        if (!locale.isEmpty()) {
            // setProcessEnvironment replaces the whole environment, so the inherited one is the
            // starting point. LC_ALL is the variable to set because it overrides LANG and the
            // other LC_ variables.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LC_ALL"), locale);
            process.setProcessEnvironment(env);
        }
        process.start(QStringLiteral(SONIVEX_RENDER), arguments);
        Outcome o;
        // Waits up to 60 seconds. A failed start also returns false here, and a program still
        // running is killed when the QProcess is destroyed.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) return o;
        o.exitCode = process.exitCode();
        o.out = QString::fromUtf8(process.readAllStandardOutput());
        o.err = QString::fromUtf8(process.readAllStandardError());
        return o;
    }

    // Hidden and System are included so that a leftover dot file or a broken link shows up too.
    // QDir sorts by name by default, and the comparisons with several names rely on that order.
    QStringList Entries() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Reads a rendered file back, checking its format.
    std::vector<int16_t> ReadWav(const QString& path) {
        // libsndfile wants the format field to be zero before it opens a file for reading.
        SF_INFO info{};
        SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        if (file == nullptr) {
            // The ASSERT macros cannot be used in a function that returns a value. The failure is
            // recorded here instead, and the caller gets an empty vector.
            ADD_FAILURE() << "cannot open " << path.toStdString();
            return {};
        }
        EXPECT_EQ(info.samplerate, 96000);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        // A frame is one sample only because the file is mono, which is why the frame count serves
        // as both buffer size and read count.
        std::vector<int16_t> samples(static_cast<size_t>(info.frames));
        EXPECT_EQ(sf_read_short(file, samples.data(), info.frames), info.frames);
        sf_close(file);
        return samples;
    }

    // Takes the output path from the last argument. The folder must hold that file alone
    // afterwards, so a test that renders several times has to reuse one name. A fatal failure
    // leaves this helper but not the calling test.
    void ExpectRendered(const QStringList& arguments, const std::vector<int16_t>& expected) {
        const Outcome o = Run(arguments);
        ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
        EXPECT_EQ(o.err, QString());
        const std::vector<int16_t> got = ReadWav(arguments.last());
        // The sizes must match before the loop may index both vectors. ASSERT inside the loop
        // stops at the first difference instead of reporting up to millions of them.
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "sample " << i;
        EXPECT_EQ(Entries(), QStringList{QFileInfo(arguments.last()).fileName()}) << "nothing else is left";
    }

    // Each test has its own fixture object and so its own folder, which is deleted with its
    // contents when the object goes.
    QTemporaryDir m_dir;
};

::testing::AssertionResult OneErrorLine(const Outcome& o) {
    if (o.exitCode != 2) return ::testing::AssertionFailure() << "exit " << o.exitCode;
    if (!o.out.isEmpty()) return ::testing::AssertionFailure() << "stdout: " << o.out.toStdString();
    // Exactly one line break, and it must be the last character: a message that repeats an
    // argument containing a raw line break fails here.
    if (!o.err.startsWith(u"sonivex-render: ") || !o.err.endsWith(u'\n') || o.err.count(u'\n') != 1)
        return ::testing::AssertionFailure() << "stderr: " << o.err.toStdString();
    return ::testing::AssertionSuccess();
}

TEST_F(RenderTest, BadRequestsExitTwoWithOneLineAndNoFile) {
    const QString out = Path(QStringLiteral("out.wav"));
    // Most rows spoil one thing in an otherwise valid request: an index outside 0 to 7, a number
    // with trailing text, a missing or extra argument. At 96000 samples a second, 1e-9 s is
    // 0.000096 of a sample, so there is nothing to write. Falling is refused at 60.5 s, while the
    // sweep test renders 60 s.
    const std::vector<QStringList> cases = {
        {},
        {QStringLiteral("chirp"), out},
        {QStringLiteral("--frobnicate")},
        {QStringLiteral("pip"), QStringLiteral("8"), QStringLiteral("0"), out},
        {QStringLiteral("pip"), QStringLiteral("0"), QStringLiteral("8"), out},
        {QStringLiteral("pip"), QStringLiteral("-1"), QStringLiteral("0"), out},
        {QStringLiteral("pip"), QStringLiteral("1.5"), QStringLiteral("0"), out},
        {QStringLiteral("pip"), QStringLiteral("3x"), QStringLiteral("0"), out},
        {QStringLiteral("pip"), QStringLiteral(""), QStringLiteral("0"), out},
        {QStringLiteral("pip"), QStringLiteral("0"), QStringLiteral("0")},
        {QStringLiteral("pip"), QStringLiteral("0"), QStringLiteral("0"), out, out},
        {QStringLiteral("sweep"), QStringLiteral("up"), QStringLiteral("1"), out},
        {QStringLiteral("sweep"), QStringLiteral("rising"), QStringLiteral("0"), out},
        {QStringLiteral("sweep"), QStringLiteral("rising"), QStringLiteral("-1"), out},
        {QStringLiteral("sweep"), QStringLiteral("rising"), QStringLiteral("120.001"), out},
        {QStringLiteral("sweep"), QStringLiteral("falling"), QStringLiteral("60.5"), out},
        {QStringLiteral("sweep"), QStringLiteral("rising"), QStringLiteral("1s"), out},
        {QStringLiteral("sweep"), QStringLiteral("rising"), QStringLiteral("nan"), out},
        {QStringLiteral("sweep"), QStringLiteral("rising"), QStringLiteral("1e-9"), out},
        {QStringLiteral("sweep"), QStringLiteral("rising"), out},
        {QStringLiteral("tone"), QStringLiteral("133"), QStringLiteral("100"), QStringLiteral("1"), out},
        {QStringLiteral("tone"), QStringLiteral("64"), QStringLiteral("201"), QStringLiteral("1"), out},
        {QStringLiteral("tone"), QStringLiteral("64"), QStringLiteral("100"), QStringLiteral("0"), out},
        {QStringLiteral("tone"), QStringLiteral("64"), QStringLiteral("100"), QStringLiteral("600.5"), out},
        {QStringLiteral("tone"), QStringLiteral("64"), QStringLiteral("100"), QStringLiteral("inf"), out},
        {QStringLiteral("tone"), QStringLiteral("64"), QStringLiteral("100"), out},
        {QStringLiteral("grid"), QStringLiteral("extra")},
        {QStringLiteral("pip\nline"), out},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        EXPECT_TRUE(OneErrorLine(Run(arguments)));
        // The cases share one folder, so a file left by one row also fails the rows after it.
        EXPECT_EQ(Entries(), QStringList());
    }
}

TEST_F(RenderTest, UnwritablePathsLeaveNothingBehind) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("taken.wav")));
    // The first target lies in a folder that does not exist; the second is itself a folder, which
    // stays in the listing for both rounds.
    for (const QString& target : {Path(QStringLiteral("missing/out.wav")), Path(QStringLiteral("taken.wav"))}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_TRUE(OneErrorLine(Run({QStringLiteral("pip"), QStringLiteral("0"), QStringLiteral("0"), target})));
        EXPECT_EQ(Entries(), QStringList{QStringLiteral("taken.wav")});
        // Entries sees only the top level, so the inside of the folder needs its own look.
        EXPECT_TRUE(QDir(Path(QStringLiteral("taken.wav"))).isEmpty());
    }
}

TEST_F(RenderTest, BadRequestKeepsAnExistingFile) {
    const QString out = Path(QStringLiteral("out.wav"));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("earlier");
    // Closing flushes the bytes to disk before the program runs.
    file.close();
    EXPECT_TRUE(OneErrorLine(Run({QStringLiteral("pip"), QStringLiteral("9"), QStringLiteral("0"), out})));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("earlier"));
}

// A symbolic link is followed: its target gets the samples and keeps its permissions, the link
// stays a link. A file without write permission is refused and left as it was.
TEST_F(RenderTest, WritesThroughALinkAndRefusesAReadOnlyFile) {
    const QString real = Path(QStringLiteral("real.wav"));
    const QString link = Path(QStringLiteral("out.wav"));
    const QString locked = Path(QStringLiteral("locked.wav"));
    // Each QFile closes at the end of its round, so the contents are on disk before the modes
    // change and the program starts.
    for (const QString& path : {real, locked}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a replaced file
    // would show.
    ASSERT_EQ(chmod(QFile::encodeName(real).constData(), 0640), 0);
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0444), 0);
    // The link text is relative and resolves against the link's own folder. symLinkTarget gives
    // back an absolute path, hence the comparison with the full path below.
    ASSERT_TRUE(QFile::link(QStringLiteral("real.wav"), link));

    const Outcome o = Run({QStringLiteral("pip"), QStringLiteral("7"), QStringLiteral("7"), link});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_EQ(QFileInfo(link).symLinkTarget().toStdString(), real.toStdString());
    // Reads the target by its own name: had the link been replaced by a new file, this one would
    // still hold the old bytes.
    EXPECT_EQ(ReadWav(real), Expected(STATE_PLAY_PIP, 0, nullptr, 7, 7));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(real).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const Outcome refused = Run({QStringLiteral("pip"), QStringLiteral("7"), QStringLiteral("7"), locked});
    EXPECT_TRUE(OneErrorLine(refused));
    EXPECT_TRUE(refused.err.contains(QStringLiteral("Permission denied"))) << refused.err.toStdString();
    QFile file(locked);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("earlier"));
    EXPECT_EQ(Entries(),
              (QStringList{QStringLiteral("locked.wav"), QStringLiteral("out.wav"), QStringLiteral("real.wav")}));
}

// 255 bytes, the longest name a folder on ext4 or tmpfs takes.
TEST_F(RenderTest, TheLongestFileNameIsWritten) {
    // The letter takes two bytes in UTF-8, so 125 of them make 250, and the five of "a.wav" bring
    // it to 255. A temporary name made by adding to this one would be too long.
    const QString name = QString(125, QChar(u'ж')) + QStringLiteral("a.wav");
    ASSERT_EQ(QFile::encodeName(name).size(), 255);
    ExpectRendered({QStringLiteral("pip"), QStringLiteral("7"), QStringLiteral("7"), Path(name)},
                   Expected(STATE_PLAY_PIP, 0, nullptr, 7, 7));
}

TEST_F(RenderTest, PipHoldsTheCellsSamples) {
    struct Case {
        int freq, dur;
    };
    // The first two pairs are the ends of the index range. The third has unequal indices, so
    // swapping frequency and duration would show.
    for (const Case c : {Case{0, 0}, Case{7, 7}, Case{2, 5}}) {
        SCOPED_TRACE(testing::Message() << c.freq << "/" << c.dur);
        const QString out = Path(QStringLiteral("pip.wav"));
        ExpectRendered({QStringLiteral("pip"), QString::number(c.freq), QString::number(c.dur), out},
                       Expected(STATE_PLAY_PIP, 0, nullptr, c.freq, c.dur));
    }
}

TEST_F(RenderTest, SweepHoldsConsecutiveBlocksWithTheLastOneCut) {
    const QString out = Path(QStringLiteral("sweep.wav"));
    // 0.25 s at 96000 samples a second is 24000 samples; the 60 s below are 5760000.
    ExpectRendered({QStringLiteral("sweep"), QStringLiteral("rising"), QStringLiteral("0.25"), out},
                   Expected(STATE_RANGE_SWEEP, 24000, &kRisingSweep));
    ExpectRendered({QStringLiteral("sweep"), QStringLiteral("falling"), QStringLiteral("60"), out},
                   Expected(STATE_RANGE_SWEEP, 5760000, &kFallingSweep));
}

TEST_F(RenderTest, ToneGlidesFrom440InItsFirstBlock) {
    const QString out = Path(QStringLiteral("tone.wav"));
    // Each render is a new process and Expected resets its state, so nothing of this tone carries
    // over into the next one.
    ExpectRendered({QStringLiteral("tone"), QStringLiteral("76"), QStringLiteral("100"), QStringLiteral("0.25"), out},
                   Expected(STATE_PITCH_MATCH, 24000, nullptr, 0, 0, 76, 100));
    // 0.009 s is 864 samples, although 0.009 x 96000 comes out a hair below 864 in doubles.
    ExpectRendered({QStringLiteral("tone"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0.009"), out},
                   Expected(STATE_PITCH_MATCH, 864, nullptr, 0, 0, 0, 0));
}

TEST_F(RenderTest, GridPrintsTheTableWithFullStops) {
    // Russian writes decimals with a comma, so number formatting that followed the locale would
    // change the table.
    const Outcome o = Run({QStringLiteral("grid")}, QStringLiteral("ru_RU.UTF-8"));
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.err, QString());
    // The pip time is the sample count over 96 samples a millisecond: 11364 / 96 = 118.375. From
    // row to row the frequency doubles, the width halves and the sample count halves, rounded up,
    // as from 2841 to 1421.
    EXPECT_EQ(o.out.toStdString(),
              "index\tfrequency (Hz)\twidth (ms)\tpip (samples)\tpip (ms)\n"
              "0\t125\t12.566371\t11364\t118.375\n"
              "1\t250\t6.283185\t5682\t59.188\n"
              "2\t500\t3.141593\t2841\t29.594\n"
              "3\t1000\t1.570796\t1421\t14.802\n"
              "4\t2000\t0.785398\t711\t7.406\n"
              "5\t4000\t0.392699\t356\t3.708\n"
              "6\t8000\t0.196350\t178\t1.854\n"
              "7\t16000\t0.098175\t89\t0.927\n");
}

TEST_F(RenderTest, HelpExplainsEveryFormAndVersionAnswers) {
    const Outcome help = Run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    // The spaces and line break around "grid" make it match a usage line of its own, not the word
    // within a sentence.
    for (const char* form : {"pip FREQ_INDEX DUR_INDEX OUT.wav", "sweep rising|falling SECONDS OUT.wav",
                             "tone NOTE CENT SECONDS OUT.wav", "  grid\n"})
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(form))) << form;
    const Outcome version = Run({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    // Only the prefix is checked, so a new version number does not break the test.
    EXPECT_TRUE(version.out.startsWith(u"sonivex-render ")) << version.out.toStdString();
}

}  // namespace
