// The sound-check player on the manual backend: where a plain name is found, and that a file
// that cannot be played plays nothing.

#include "AudioTestSupport.h"

#include "platform/AudioBackendManual.h"
#include "platform/SoundPlayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>

namespace {

void WriteWav(const QString& path, int rate, int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path.toStdString();
    std::vector<short> frames(static_cast<size_t>(480 * channels), 1000);
    sf_writef_short(file, frames.data(), 480);
    sf_close(file);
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
        besideExecutable = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    }
    void TearDown() override {
        sndPlaySoundA(nullptr, SND_ASYNC);
        QFile::remove(besideExecutable);
        QDir::setCurrent(saved);
    }

    QTemporaryDir workDir;
    QString saved;
    QString name;
    QString besideExecutable;
};

TEST_F(SoundPlayerTest, APlainNameIsLookedForInTheWorkingFolderThenBesideTheExecutable) {
    QString inWorkDir = QDir(workDir.path()).filePath(name);
    WriteWav(inWorkDir, 44100, 2);
    WriteWav(besideExecutable, 48000, 1);
    std::string plain = name.toStdString();

    EXPECT_EQ(FindSoundFile(plain.c_str()), inWorkDir.toStdString());
    EXPECT_EQ(sndPlaySoundA(plain.c_str(), SND_ASYNC | SND_LOOP), TRUE);
    EXPECT_TRUE(ManualAudio::SoundCheckPlaying());
    EXPECT_EQ(ManualAudio::SoundCheckFile(), inWorkDir.toStdString());

    QFile::remove(inWorkDir);
    EXPECT_EQ(sndPlaySoundA(plain.c_str(), SND_ASYNC | SND_LOOP), TRUE);
    EXPECT_EQ(ManualAudio::SoundCheckFile(), besideExecutable.toStdString());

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

}  // namespace
