#pragma once
// A 16-bit PCM mono 96000 Hz WAV file that appears under its name only once it is complete.

#include "platform/files/File.h"

#include <cstdint>
#include <string>

typedef struct sf_private_tag SNDFILE;

class WavFileWriter {
public:
    WavFileWriter() = default;
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;
    // Removes the unfinished file unless Commit succeeded.
    ~WavFileWriter();

    // Each returns false with the reason in `error`, which names the target path.
    bool Open(const std::string& path, std::string& error);
    bool Write(const int16_t* samples, int count, std::string& error);
    bool Commit(std::string& error);

private:
    std::string Failure(const std::string& reason) const;

    std::string m_path;
    ReplacingFile m_out;
    SNDFILE* m_file = nullptr;
};
