// The sound-check player on the manual backend: where a plain name is found, and that a file
// that cannot be played plays nothing.

#include "tests/platform_audio/AudioTestSupport.h"

#include "platform/wave/SoundPlayer.h"
#include "testing/ManualAudio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <string>

namespace {

void WriteWav(const QString& path, int rate, int channels, sf_count_t frameCount = 480) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path.toStdString();
    std::vector<short> frames(static_cast<size_t>(480 * channels), 1000);
    for (sf_count_t left = frameCount; left > 0; left -= 480)
        sf_writef_short(file, frames.data(), std::min<sf_count_t>(left, 480));
    sf_close(file);
}

// A 16-bit mono 48 kHz WAV whose header claims 4 GB of samples, over a sparse gigabyte.
void WriteSparseWav(const QString& path) {
    auto le32 = [](uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [](uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    QByteArray header = "RIFF" + le32(0xFFFFFFF8u) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(48000) +
                        le32(96000) + le16(2) + le16(16) + "data" + le32(0xFFFFFFD0u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(header);
    ASSERT_TRUE(file.resize(qint64{1} << 30));
}

class SoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        ManualAudio::Use();
        ASSERT_TRUE(workDir.isValid());
        saved = QDir::currentPath();
        QDir::setCurrent(workDir.path());
        name = QStringLiteral("sound_check_%1.wav").arg(QCoreApplication::applicationPid());
        const QDir executableDir(QCoreApplication::applicationDirPath());
        besideExecutable = executableDir.filePath(name);
        dataFolder = QDir::cleanPath(executableDir.filePath(SONIVEX_DATA_FROM_BIN));
        // Left in the build tree afterwards: tests of this fixture run side by side, and one
        // removing the folder would take another's file with it.
        ASSERT_TRUE(QDir().mkpath(dataFolder)) << dataFolder.toStdString();
        inDataFolder = QDir(dataFolder).filePath(name);
    }
    void TearDown() override {
        sndPlaySoundA(nullptr, SND_ASYNC);
        QFile::remove(besideExecutable);
        QFile::remove(inDataFolder);
        QDir::setCurrent(saved);
    }

    QTemporaryDir workDir;
    QString saved;
    QString name;
    QString besideExecutable;
    QString dataFolder;  // the installed layout's, relative to the executable
    QString inDataFolder;
};

// The working folder first, then the executable's own, then the data folder beside it, so that
// an installed tree finds its recording wherever it was unpacked. Not found: stderr says where
// it was looked for.
TEST_F(SoundPlayerTest, APlainNameIsLookedForInTheWorkingFolderBesideTheExecutableThenInItsDataFolder) {
    QString inWorkDir = QDir(workDir.path()).filePath(name);
    WriteWav(inWorkDir, 44100, 2);
    WriteWav(besideExecutable, 48000, 1);
    WriteWav(inDataFolder, 32000, 1);
    std::string plain = name.toStdString();

    EXPECT_EQ(FindSoundFile(plain.c_str()), inWorkDir.toStdString());
    EXPECT_EQ(sndPlaySoundA(plain.c_str(), SND_ASYNC | SND_LOOP), TRUE);
    EXPECT_TRUE(ManualAudio::SoundCheckPlaying());
    EXPECT_EQ(ManualAudio::SoundCheckFile(), inWorkDir.toStdString());

    QFile::remove(inWorkDir);
    EXPECT_EQ(sndPlaySoundA(plain.c_str(), SND_ASYNC | SND_LOOP), TRUE);
    EXPECT_EQ(ManualAudio::SoundCheckFile(), besideExecutable.toStdString());

    QFile::remove(besideExecutable);
    EXPECT_EQ(sndPlaySoundA(plain.c_str(), SND_ASYNC | SND_LOOP), TRUE);
    EXPECT_EQ(ManualAudio::SoundCheckFile(), inDataFolder.toStdString());

    QFile::remove(inDataFolder);
    testing::internal::CaptureStderr();
    EXPECT_EQ(sndPlaySoundA(plain.c_str(), SND_ASYNC | SND_LOOP), FALSE);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ManualAudio::SoundCheckPlaying());
    for (const QString& folder : {QDir(workDir.path()).canonicalPath(), dataFolder}) {
        EXPECT_NE(said.find(folder.toStdString()), std::string::npos) << said;
    }
    EXPECT_NE(said.find("\"" + plain + "\""), std::string::npos) << said;

    EXPECT_EQ(sndPlaySoundA(nullptr, SND_ASYNC), TRUE);
    EXPECT_FALSE(ManualAudio::SoundCheckPlaying());
}

TEST_F(SoundPlayerTest, AMissingOrUnreadableFilePlaysNothingAndStopsWhatPlayed) {
    WriteWav(QDir(workDir.path()).filePath("good.wav"), 48000, 1);
    QFile text(QDir(workDir.path()).filePath("text.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a sound file\n");
    text.close();
    QFile(QDir(workDir.path()).filePath("empty.wav")).open(QIODevice::WriteOnly);
    QDir(workDir.path()).mkdir("folder.wav");

    for (const char* bad : {"missing.wav", "text.wav", "empty.wav", "folder.wav", "", "./missing.wav"}) {
        ASSERT_EQ(sndPlaySoundA("good.wav", SND_ASYNC | SND_LOOP), TRUE);
        EXPECT_EQ(sndPlaySoundA(bad, SND_ASYNC | SND_LOOP), FALSE) << bad;
        EXPECT_FALSE(ManualAudio::SoundCheckPlaying()) << bad;
    }
}

// What no sound card plays, or what would hold memory out of all proportion, is not played (as
// an unreadable file is not), and stderr says why; the limits themselves still play.
TEST_F(SoundPlayerTest, AnAbsurdRateOrLengthIsNotPlayedAndStderrSaysWhy) {
    struct Case {
        const char* name;
        int rate;
        sf_count_t frames;
        const char* reason;  // null: it plays
    };
    const Case cases[] = {
        {"1 Hz.wav", 1, 200000, "rate of 1 Hz"},
        {"7999 Hz.wav", 7999, 480, "rate of 7999 Hz"},
        {"8000 Hz.wav", 8000, 480, nullptr},
        {"384000 Hz.wav", 384000, 480, nullptr},
        {"384001 Hz.wav", 384001, 480, "rate of 384001 Hz"},
        {"five minutes.wav", 8000, 8000 * 300, nullptr},
        {"a frame more.wav", 8000, 8000 * 300 + 1, "longer than 300 s"},
    };
    for (const Case& c : cases) {
        const QString path = QDir(workDir.path()).filePath(c.name);
        WriteWav(path, c.rate, 1, c.frames);
        testing::internal::CaptureStderr();
        const BOOL played = sndPlaySoundA(c.name, SND_ASYNC | SND_LOOP);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(played, c.reason ? FALSE : TRUE) << c.name;
        EXPECT_EQ(ManualAudio::SoundCheckPlaying(), c.reason == nullptr) << c.name;
        if (c.reason) {
            EXPECT_NE(said.find(c.reason), std::string::npos) << c.name << ": " << said;
            EXPECT_NE(said.find(path.toStdString()), std::string::npos) << c.name << ": " << said;
        } else {
            EXPECT_EQ(said, "") << c.name;
        }
        QFile::remove(path);
    }
    const QString sparse = QDir(workDir.path()).filePath("sparse.wav");
    WriteSparseWav(sparse);
    testing::internal::CaptureStderr();
    EXPECT_EQ(sndPlaySoundA("sparse.wav", SND_ASYNC | SND_LOOP), FALSE);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("longer than 300 s"), std::string::npos) << said;
}

}  // namespace
