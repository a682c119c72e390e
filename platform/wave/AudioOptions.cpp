/*
 * Turns the command line's sound options into an installed backend and an optional running
 * recorder, and takes the sound layer down at the end. AddAudioOptions must run before parsing and
 * ApplyAudioOptions after it. ShutdownAudio then stops the sources of sound before the recorder
 * and PortAudio, and reports losses last.
 */
#include "platform/wave/AudioOptions.h"

#include "platform/wave/Beep.h"
#include "platform/wave/NullBackend.h"
#include "platform/wave/PortAudioBackend.h"
#include "platform/wave/SoundBackend.h"
#include "platform/wave/SoundPlayer.h"
#include "platform/wave/WavRecorder.h"
#include "platform/wave/WaveOut.h"
#include "platform/wave/WaveOutDevice.h"

#include <memory>
#include <string>

namespace {
const QString kDeviceOption = QStringLiteral("audio-device");
const QString kListOption = QStringLiteral("list-audio-devices");
const QString kRecordOption = QStringLiteral("record");
const QString kNullDevice = QStringLiteral("null");
}  // namespace

void AddAudioOptions(QCommandLineParser& parser) {
    parser.addOption(
        QCommandLineOption(kDeviceOption,
                           QStringLiteral("Plays through the sound output device NAME (a name or index that "
                                          "--list-audio-devices shows), or through no sound card at all with "
                                          "\"null\". Default: the default output device."),
                           QStringLiteral("NAME")));
    parser.addOption(QCommandLineOption(kListOption, QStringLiteral("Lists the sound output devices and exits.")));
    parser.addOption(
        QCommandLineOption(kRecordOption,
                           QStringLiteral("Writes every sample the wave output plays, silence included, to "
                                          "FILE.wav (16-bit, mono, 96000 Hz), a new file: an existing one is never "
                                          "replaced."),
                           QStringLiteral("FILE.wav")));
}

std::optional<int> ApplyAudioOptions(const QCommandLineParser& parser) {
    // Listing wins over the other options: it returns before a backend is installed or a recording
    // file is created.
    if (parser.isSet(kListOption)) return ListAudioDevices(stdout);
    QString device = parser.value(kDeviceOption);
    // The match is exact, so "Null" would go to PortAudio as a device name. Without the option the
    // value is empty and stands for the default output.
    if (device == kNullDevice) {
        InstallSoundBackend(std::make_unique<NullBackend>());
    } else {
        InstallSoundBackend(std::make_unique<PortAudioBackend>(device.toStdString()));
    }
    if (parser.isSet(kRecordOption)) {
        std::string error;
        if (!StartWavRecorder(parser.value(kRecordOption).toLocal8Bit().toStdString(), error)) {
            std::fprintf(stderr, "sonivex: --record: %s\n", error.c_str());
            return 2;
        }
    }
    return std::nullopt;
}

int ListAudioDevices(FILE* out) { return ListPortAudioDevices(out); }

// The order matters: the wave devices close before the recorder they may feed is deleted, and
// PortAudio ends only after its users have stopped.
void ShutdownAudio() {
    StopSoundPlayer();
    StopBeeps();
    CloseAllWaveOutDevicesQuietly();
    StopWavRecorder();
    ShutdownPortAudio();
    // Read after StopWavRecorder, which leaves the counter as it was.
    if (uint64_t dropped = WavRecorderDroppedSamples()) {
        std::fprintf(stderr, "sonivex: the recording lost %llu samples: its writer fell behind\n",
                     static_cast<unsigned long long>(dropped));
    }
    // Only the breaks: a dry spell after a pip or in silence cut into no sound.
    if (unsigned long breaks = WaveOutBreakCount() + SoundPlayerUnderflowCount()) {
        // One wave output break and no underflow gives "once"; two and one give "3 times".
        const std::string times = breaks == 1 ? "once" : std::to_string(breaks) + " times";
        std::fprintf(stderr, "sonivex: the sound broke %s: the output ran dry inside continuous sound\n",
                     times.c_str());
    }
}
