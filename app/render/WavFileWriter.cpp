#include "WavFileWriter.h"

#include "study/StudyRecord.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

WavFileWriter::~WavFileWriter() {
    if (m_file != nullptr) sf_close(m_file);
    if (m_fd >= 0) close(m_fd);
    if (!m_tempPath.empty()) std::remove(m_tempPath.c_str());
}

std::string WavFileWriter::Failure(const std::string& reason) const {
    return "cannot write '" + m_path + "': " + reason;
}

bool WavFileWriter::Open(const std::string& path, std::string& error) {
    m_path = path;
    // The samples go to a temporary file beside the target, renamed over it when complete, so a
    // failure never leaves a partial file under the target's name.
    std::string pattern = path + ".partial-XXXXXX";
    m_fd = mkstemp(pattern.data());
    if (m_fd < 0) {
        error = Failure(std::strerror(errno));
        return false;
    }
    m_tempPath = pattern;
    // mkstemp makes the file private; give it the permissions of any newly created file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(m_fd, static_cast<mode_t>(0666 & ~mask));

    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The descriptor stays ours, so its close reports a late write error.
    m_file = sf_open_fd(m_fd, SFM_WRITE, &info, SF_FALSE);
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
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0) {
        error = Failure(std::strerror(errno));
        return false;
    }
    if (std::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        error = Failure(std::strerror(errno));
        return false;
    }
    m_tempPath.clear();
    return true;
}
