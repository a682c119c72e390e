#include "platform/wave/SoundPlayer.h"

#include "platform/wave/SoundBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// What a sound card plays; a file outside it is not played. Nor is one that lasts longer than
// a sound check needs: its samples are all held in memory.
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 384000;
constexpr sf_count_t kMaxSeconds = 300;
constexpr sf_count_t kReadFrames = 65536;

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
bool Decode(const std::string& path, DecodedSound& sound) {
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
        sound.rate = info.samplerate;
        sound.channels = info.channels;
        const auto channels = static_cast<size_t>(info.channels);
        const sf_count_t most = std::min(info.frames, kMaxSeconds * info.samplerate);
        sf_count_t total = 0;
        while (total < most) {
            const sf_count_t want = std::min(kReadFrames, most - total);
            sound.frames.resize(static_cast<size_t>(total + want) * channels);
            const sf_count_t read =
                sf_readf_float(file, sound.frames.data() + static_cast<size_t>(total) * channels, want);
            total += std::max<sf_count_t>(read, 0);
            if (read < want) break;
        }
        sound.frames.resize(static_cast<size_t>(total) * channels);
        sound.frames.shrink_to_fit();
        usable = total > 0;
    }
    sf_close(file);
    return usable;
}

bool IsFile(const QString& path) { return QFileInfo(path).isFile(); }

std::atomic<unsigned long> g_soundUnderflows{0};

// After the working folder and the executable's own, the data folder relative to the executable:
// an installed tree works wherever it was unpacked. Only then where the build meant to install.
QStringList SearchFolders() {
    QStringList folders{QDir::currentPath()};
    if (QCoreApplication::instance()) {
        const QDir beside(QCoreApplication::applicationDirPath());
        folders << beside.path() << QDir::cleanPath(beside.filePath(QStringLiteral(SONIVEX_DATA_FROM_BIN)));
    }
    folders << QStringLiteral(SONIVEX_DATA_DIR);
    folders.removeDuplicates();
    return folders;
}

}  // namespace

void CountSoundUnderflow() { g_soundUnderflows.fetch_add(1, std::memory_order_relaxed); }

unsigned long SoundPlayerUnderflowCount() { return g_soundUnderflows.load(); }

std::string FindSoundFile(const char* name) {
    if (!name || !*name) return {};
    QString wanted = QString::fromLocal8Bit(name);
    if (wanted.contains(QLatin1Char('/'))) { return IsFile(wanted) ? std::string(name) : std::string(); }
    for (const QString& folder : SearchFolders()) {
        QString path = QDir(folder).filePath(wanted);
        if (IsFile(path)) return path.toLocal8Bit().toStdString();
    }
    return {};
}

void StopSoundPlayer() { TheSoundBackend().StopSound(); }

BOOL sndPlaySoundA(const char* name, unsigned flags) {
    StopSoundPlayer();
    if (!name) return TRUE;
    std::string path = FindSoundFile(name);
    if (path.empty()) {
        // A sound check that stays silent leaves the participant nothing to set the volume by.
        const std::string wanted = name;
        const bool plain = !wanted.empty() && wanted.find('/') == std::string::npos;
        std::string why = plain ? "it is in none of " : "no such file";
        if (plain) why += SearchFolders().join(QStringLiteral(", ")).toStdString();
        SayNotPlayed(wanted, why);
        return FALSE;
    }
    DecodedSound sound;
    if (!Decode(path, sound)) return FALSE;
    return TheSoundBackend().PlaySound(path, std::move(sound), (flags & SND_LOOP) != 0) ? TRUE : FALSE;
}
