/*
 * Loads a recording through libsndfile as 16-bit samples, and gives the checks a scan for the next
 * sound and a conversion from sample counts to seconds. Failures come back as text in `problem`. A
 * file that cannot be opened or has the wrong format leaves `samples` empty, while a short read or
 * a header that covers too little keeps them, so a caller can report the problem and still go on
 * checking.
 */
#include "tests/acceptance/recording_file.h"

#include <sndfile.h>

#include <filesystem>
#include <system_error>

namespace {

constexpr int kRate = 96000;
// Room for any header libsndfile writes, well under one block of samples.
constexpr uintmax_t kHeaderSlackBytes = 4096;

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

Recording LoadRecording(const std::string& path) {
    Recording recording;
    const bool raw = EndsWith(path, ".raw");
    SF_INFO info{};
    if (raw) {
        // Headerless data tells libsndfile nothing, so rate, channels and format must be set
        // before opening; for other files the zeroed struct is filled from the header.
        info.samplerate = kRate;
        info.channels = 1;
        info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        recording.problem = "cannot open " + path + ": " + sf_strerror(nullptr);
        return recording;
    }
    if (info.samplerate != kRate || info.channels != 1 || (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16) {
        recording.problem = path + " is not 16-bit mono 96000 Hz (rate " + std::to_string(info.samplerate) +
                            ", channels " + std::to_string(info.channels) + ")";
        sf_close(file);
        return recording;
    }
    recording.samples.resize(static_cast<size_t>(info.frames));
    const sf_count_t got = sf_read_short(file, recording.samples.data(), info.frames);
    sf_close(file);
    // After a short read the vector keeps its full length, and the unread tail stays zero from the
    // resize.
    if (got != info.frames) {
        recording.problem = path + ": read " + std::to_string(got) + " of " + std::to_string(info.frames) + " samples";
        return recording;
    }

    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(path, error);
    // Two bytes per mono sample: 96000 frames cover 192000 bytes, so a WAV of up to 196096 bytes
    // passes.
    const uintmax_t covered = static_cast<uintmax_t>(info.frames) * 2;
    if (!raw && !error && bytes > covered + kHeaderSlackBytes) {
        recording.problem = path + ": the WAV header covers " + std::to_string(info.frames) +
                            " samples, but the file holds about " + std::to_string((bytes - 44) / 2);
    }
    return recording;
}

size_t NextNonZero(const std::vector<int16_t>& samples, size_t from) {
    while (from < samples.size() && samples[from] == 0) ++from;
    return from;
}

double SecondsAt(size_t sample) { return static_cast<double>(sample) / kRate; }
