// The sound options choose the backend and refuse a recording that cannot be written.

#include "platform/wave/AudioOptions.h"
#include "platform/wave/NullBackend.h"
#include "platform/wave/PortAudioBackend.h"
#include "platform/wave/SoundBackend.h"
#include "platform/wave/WavRecorder.h"
#include "platform/wave/WaveOutDevice.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Parses command lines as the program would and looks at what they leave behind: the installed
// sound backend, its device name, and whether a wave recorder is running. Apply does the parsing
// and applying, and its result says whether the start may go on. The Selected helpers read the
// process-wide backend, so what one call to Apply installs stays until another replaces it.
enum class AudioBackendKind { PortAudio, Null, Other };

AudioBackendKind SelectedAudioBackend() {
    SoundBackend& backend = TheSoundBackend();
    if (dynamic_cast<PortAudioBackend*>(&backend)) return AudioBackendKind::PortAudio;
    if (dynamic_cast<NullBackend*>(&backend)) return AudioBackendKind::Null;
    return AudioBackendKind::Other;
}

// Empty both for another backend and for PortAudio with no device named, so the tests check the
// backend kind first.
std::string SelectedPortAudioDevice() {
    auto* portAudio = dynamic_cast<PortAudioBackend*>(&TheSoundBackend());
    return portAudio ? portAudio->Device() : std::string();
}

// No value means the start goes on; a number is the exit status to end with.
std::optional<int> Apply(const QStringList& arguments) {
    QCommandLineParser parser;
    AddAudioOptions(parser);
    // The parser takes the first entry as the program's name and skips it. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(parser.parse(QStringList{QStringLiteral("sonivex")} + arguments)) << parser.errorText().toStdString();
    return ApplyAudioOptions(parser);
}

TEST(AudioOptions, ChooseTheBackendAndTheDevice) {
    EXPECT_EQ(Apply({"--audio-device", "null"}), std::nullopt);
    EXPECT_EQ(SelectedAudioBackend(), AudioBackendKind::Null);

    EXPECT_EQ(Apply({"--audio-device", "pulse"}), std::nullopt);
    EXPECT_EQ(SelectedAudioBackend(), AudioBackendKind::PortAudio);
    EXPECT_EQ(SelectedPortAudioDevice(), "pulse");

    // Runs after "pulse" was chosen, so it also shows that the earlier device name does not
    // linger.
    EXPECT_EQ(Apply({}), std::nullopt);
    EXPECT_EQ(SelectedAudioBackend(), AudioBackendKind::PortAudio);
    EXPECT_EQ(SelectedPortAudioDevice(), "");
}

TEST(AudioOptions, RecordStartsTheRecorderOrEndsTheStartWithStatusTwo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(Apply({"--audio-device", "null", "--record", folder.filePath("out.wav")}), std::nullopt);
    WaveOutDevice probe;
    // The claim succeeds only with a recorder running, which makes it the probe for one; the
    // refused starts below expect it to fail.
    EXPECT_TRUE(ClaimWavRecorderFeed(probe));
    ReleaseWavRecorderFeed();
    StopWavRecorder();

    testing::internal::CaptureStderr();
    EXPECT_EQ(Apply({"--record", "/nonexistent-folder/out.wav"}), 2);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("/nonexistent-folder/out.wav"), std::string::npos) << said;
}

// What a recording proves must never replace anything: a plain file, a read-only one, and a
// link (whose missing target would be created) all refuse the start and stay as they were.
TEST(AudioOptions, RecordNeverReplacesAnExistingFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString plain = folder.filePath("Melorin.wav");
    const QString readOnly = folder.filePath("locked.wav");
    const QString link = folder.filePath("link.wav");
    for (const QString& path : {plain, readOnly}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    // Locked only after its text is written, since opening it for writing could fail afterwards.
    ASSERT_EQ(chmod(readOnly.toLocal8Bit().constData(), 0444), 0);
    ASSERT_TRUE(QFile::link(folder.filePath("target.wav"), link));

    for (const QString& path : {plain, readOnly, link}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Apply({"--audio-device", "null", "--record", path}), 2) << path.toStdString();
        const std::string said = testing::internal::GetCapturedStderr();
        // The closing quote right after the path ties the message to this exact file.
        EXPECT_NE(said.find(path.toStdString() + "\" exists already"), std::string::npos) << said;
        WaveOutDevice probe;
        EXPECT_FALSE(ClaimWavRecorderFeed(probe)) << path.toStdString();
    }
    // The link is left out because it has no content to compare; the missing target is checked
    // below instead.
    for (const QString& path : {plain, readOnly}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "earlier") << path.toStdString();
    }
    EXPECT_FALSE(QFile::exists(folder.filePath("target.wav")));
}

}  // namespace
