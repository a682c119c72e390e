#include "platform/wave/SoundPlayer.h"

#include "platform/wave/AudioBackend.h"
#include "platform/wave/AudioBackendManual.h"
#include "platform/wave/AudioBackendPortAudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFallbackRate = 96000;  // the wave device's rate, which the device is known to take

// What a sound card plays; a file outside it is not played. Nor is one that lasts longer than
// a sound check needs: its samples are all held in memory.
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 384000;
constexpr sf_count_t kMaxSeconds = 300;
constexpr sf_count_t kReadFrames = 65536;

struct Recording {
    std::vector<float> frames;  // interleaved
    int rate = 0;
    int channels = 0;
    size_t FrameCount() const { return frames.size() / static_cast<size_t>(channels); }
};

void SayNotPlayed(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "sonivex: the sound check does not play \"%s\": %s\n", path.c_str(), why.c_str());
}

// Why a file that libsndfile reads is not played; empty when it is fine.
std::string Unplayable(const SF_INFO& info) {
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate) {
        return "its rate of " + std::to_string(info.samplerate) + " Hz is outside " + std::to_string(kMinRate) +
               " to " + std::to_string(kMaxRate) + " Hz";
    }
    if (info.frames > kMaxSeconds * info.samplerate) {
        return "it lasts " + std::to_string(info.frames / info.samplerate) + " s, longer than " +
               std::to_string(kMaxSeconds) + " s";
    }
    return {};
}

// Read in pieces, so that memory follows what the file really holds, whatever its header says.
bool Decode(const std::string& path, Recording& recording) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return false;
    bool usable = info.frames > 0 && info.channels > 0 && info.samplerate > 0;
    if (usable) {
        if (const std::string why = Unplayable(info); !why.empty()) {
            SayNotPlayed(path, why);
            usable = false;
        }
    }
    if (usable) {
        recording.rate = info.samplerate;
        recording.channels = info.channels;
        const auto channels = static_cast<size_t>(info.channels);
        const sf_count_t most = std::min(info.frames, kMaxSeconds * info.samplerate);
        sf_count_t total = 0;
        while (total < most) {
            const sf_count_t want = std::min(kReadFrames, most - total);
            recording.frames.resize(static_cast<size_t>(total + want) * channels);
            const sf_count_t read =
                sf_readf_float(file, recording.frames.data() + static_cast<size_t>(total) * channels, want);
            total += std::max<sf_count_t>(read, 0);
            if (read < want) break;
        }
        recording.frames.resize(static_cast<size_t>(total) * channels);
        recording.frames.shrink_to_fit();
        usable = total > 0;
    }
    sf_close(file);
    return usable;
}

// Mono at `rate`, linearly interpolated; for a device that refuses the file's own format.
Recording ToMono(const Recording& from, int rate) {
    size_t inFrames = from.FrameCount();
    std::vector<float> mono(inFrames);
    for (size_t i = 0; i < inFrames; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < from.channels; ++c) {
            sum += from.frames[i * static_cast<size_t>(from.channels) + static_cast<size_t>(c)];
        }
        mono[i] = sum / static_cast<float>(from.channels);
    }
    Recording to;
    to.rate = rate;
    to.channels = 1;
    double step = static_cast<double>(from.rate) / rate;
    auto outFrames = static_cast<size_t>(std::floor(static_cast<double>(inFrames) / step));
    to.frames.resize(outFrames);
    for (size_t i = 0; i < outFrames; ++i) {
        double at = static_cast<double>(i) * step;
        auto k = static_cast<size_t>(at);
        auto t = static_cast<float>(at - static_cast<double>(k));
        float next = mono[(k + 1) % inFrames];  // wraps: the loop's start follows its end
        to.frames[i] = mono[k] + t * (next - mono[k]);
    }
    return to;
}

struct Playing {
    Recording recording;
    bool loop = false;
    size_t position = 0;  // in frames; only the stream's callback touches it
    PaStream* stream = nullptr;
};

std::unique_ptr<Playing> g_playing;

int PlayCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                 PaStreamCallbackFlags, void* userData) {
    auto* playing = static_cast<Playing*>(userData);
    const Recording& recording = playing->recording;
    auto channels = static_cast<size_t>(recording.channels);
    size_t total = recording.FrameCount();
    auto* out = static_cast<float*>(output);
    for (unsigned long i = 0; i < frames; ++i) {
        if (playing->position == total) {
            if (playing->loop) playing->position = 0;
        }
        for (size_t c = 0; c < channels; ++c) {
            *out++ = playing->position < total ? recording.frames[playing->position * channels + c]
                                               : 0.0f;
        }
        if (playing->position < total) ++playing->position;
    }
    return paContinue;
}

bool StartOnSoundCard(Playing& playing) {
    const Recording& own = playing.recording;
    playing.stream = OpenPortAudioFloatStream(own.rate, own.channels, PlayCallback, &playing);
    if (!playing.stream) {
        playing.recording = ToMono(own, kFallbackRate);
        if (playing.recording.frames.empty()) return false;
        playing.stream = OpenPortAudioFloatStream(kFallbackRate, 1, PlayCallback, &playing);
    }
    if (!playing.stream) return false;
    if (Pa_StartStream(playing.stream) != paNoError) {
        Pa_CloseStream(playing.stream);
        playing.stream = nullptr;
        return false;
    }
    return true;
}

bool IsFile(const QString& path) { return QFileInfo(path).isFile(); }

}  // namespace

std::string FindSoundFile(const char* name) {
    if (!name || !*name) return {};
    QString wanted = QString::fromLocal8Bit(name);
    if (wanted.contains(QLatin1Char('/'))) {
        return IsFile(wanted) ? std::string(name) : std::string();
    }
    QStringList folders{QDir::currentPath()};
    if (QCoreApplication::instance()) folders << QCoreApplication::applicationDirPath();
    folders << QStringLiteral(SONIVEX_DATA_DIR);
    for (const QString& folder : folders) {
        QString path = QDir(folder).filePath(wanted);
        if (IsFile(path)) return path.toLocal8Bit().toStdString();
    }
    return {};
}

void StopSoundPlayer() {
    if (SelectedAudioBackend() == AudioBackendKind::Manual) RecordManualSoundCheck({});
    if (!g_playing) return;
    if (g_playing->stream) {
        Pa_AbortStream(g_playing->stream);
        Pa_CloseStream(g_playing->stream);
    }
    g_playing.reset();
}

BOOL sndPlaySoundA(const char* name, unsigned flags) {
    StopSoundPlayer();
    if (!name) return TRUE;
    std::string path = FindSoundFile(name);
    if (path.empty()) return FALSE;
    auto playing = std::make_unique<Playing>();
    if (!Decode(path, playing->recording)) return FALSE;
    playing->loop = (flags & SND_LOOP) != 0;

    switch (SelectedAudioBackend()) {
    case AudioBackendKind::Manual:
        RecordManualSoundCheck(path);
        return TRUE;
    case AudioBackendKind::Null:
        return TRUE;
    case AudioBackendKind::PortAudio:
        break;
    }
    if (!StartOnSoundCard(*playing)) return FALSE;
    g_playing = std::move(playing);
    return TRUE;
}
