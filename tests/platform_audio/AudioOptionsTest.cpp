// The sound options choose the backend and refuse a recording that cannot be written.

#include "platform/AudioBackend.h"
#include "platform/AudioOptions.h"
#include "platform/WavRecorder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::optional<int> Apply(const QStringList& arguments) {
    QCommandLineParser parser;
    AddAudioOptions(parser);
    EXPECT_TRUE(parser.parse(QStringList{QStringLiteral("sonivex")} + arguments))
        << parser.errorText().toStdString();
    return ApplyAudioOptions(parser);
}

TEST(AudioOptions, ChooseTheBackendAndTheDevice) {
    EXPECT_EQ(Apply({"--audio-device", "null"}), std::nullopt);
    EXPECT_EQ(SelectedAudioBackend(), AudioBackendKind::Null);

    EXPECT_EQ(Apply({"--audio-device", "pulse"}), std::nullopt);
    EXPECT_EQ(SelectedAudioBackend(), AudioBackendKind::PortAudio);
    EXPECT_EQ(SelectedPortAudioDevice(), "pulse");

    EXPECT_EQ(Apply({}), std::nullopt);
    EXPECT_EQ(SelectedAudioBackend(), AudioBackendKind::PortAudio);
    EXPECT_EQ(SelectedPortAudioDevice(), "");
}

TEST(AudioOptions, RecordStartsTheRecorderOrEndsTheStartWithStatusTwo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(Apply({"--audio-device", "null", "--record", folder.filePath("out.wav")}), std::nullopt);
    EXPECT_TRUE(ClaimWavRecorderFeed());
    ReleaseWavRecorderFeed();
    StopWavRecorder();

    testing::internal::CaptureStderr();
    EXPECT_EQ(Apply({"--record", "/nonexistent-folder/out.wav"}), 2);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("/nonexistent-folder/out.wav"), std::string::npos) << said;
}

}  // namespace
