#include "app/render/WavFileWriter.h"

#include "record/StudyRecord.h"

#include <sndfile.h>

WavFileWriter::~WavFileWriter() {
    if (m_file != nullptr) sf_close(m_file);
}

std::string WavFileWriter::Failure(const std::string& reason) const {
    return "cannot write '" + m_path + "': " + reason;
}

bool WavFileWriter::Open(const std::string& path, std::string& error) {
    m_path = path;
    // The samples go to the safe writer's new file, which takes the target's place only when
    // complete, so a failure never leaves a partial file under the target's name.
    std::string reason;
    if (!m_out.Open(path, &reason)) {
        error = Failure(reason);
        return false;
    }
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The descriptor stays the writer's, so its flush and close report a late write error.
    m_file = sf_open_fd(m_out.Descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (m_file == nullptr) {
        error = Failure(sf_strerror(nullptr));
        return false;
    }
    return true;
}

bool WavFileWriter::Write(const int16_t* samples, int count, std::string& error) {
    if (sf_write_short(m_file, samples, count) != count) {
        error = Failure(sf_strerror(m_file));
        return false;
    }
    return true;
}

bool WavFileWriter::Commit(std::string& error) {
    const int closed = sf_close(m_file);
    m_file = nullptr;
    if (closed != 0) {
        error = Failure(sf_error_number(closed));
        return false;
    }
    std::string reason;
    if (!m_out.Commit(&reason)) {
        error = Failure(reason);
        return false;
    }
    return true;
}
