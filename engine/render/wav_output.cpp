/*
 * Writes a mono WAV into a temporary file beside the destination and renames it over the path at
 * commit. The constructor makes the temporary file and opens libsndfile on it, write appends
 * samples, and commit closes and renames; the destructor deletes the temporary file unless commit
 * got to its end.
 */
#include "wav_output.h"

#include "params/error.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

int subtype_of(SampleFormat format) {
    switch (format) {
        case SampleFormat::float32: return SF_FORMAT_FLOAT;
        case SampleFormat::pcm24: return SF_FORMAT_PCM_24;
        case SampleFormat::pcm16: return SF_FORMAT_PCM_16;
    }
    return SF_FORMAT_FLOAT;
}

// The process's file-creation mask, read without changing it (umask() would, for a moment, for
// every thread of the program).
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    // A bare name lies in the working directory; "/a.wav" must give "/", not an empty folder.
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

WavOutput::WavOutput(const std::string& path, std::int64_t sr, SampleFormat format) : path_(path) {
    // Sharing the destination's folder keeps the later rename within one filesystem. mkstemp
    // replaces the X's in place, so it needs this writable string.
    std::string temp = folder_of(path) + "/." + name_of(path) + ".part-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        throw Error("Could not write \"" + path + "\": " + std::strerror(errno) + ".");
    temp_path_ = temp;
    // mkstemp makes the file private to its owner; this gives it an ordinary new file's mode, so a
    // mask of 022 yields 0644.
    if (fchmod(fd, 0666 & ~current_umask()) != 0) {
        // close and unlink may change errno, so it is kept for the message.
        const int e = errno;
        ::close(fd);
        ::unlink(temp_path_.c_str());
        throw Error("Could not write \"" + path + "\": " + std::strerror(e) + ".");
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(sr);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | subtype_of(format);
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file_ == nullptr) {
        const std::string reason = sf_strerror(nullptr);
        ::close(fd);
        ::unlink(temp_path_.c_str());
        throw Error("Could not write \"" + path + "\": " + reason);
    }
}

WavOutput::~WavOutput() {
    if (committed_) return;
    if (file_ != nullptr) sf_close(file_);
    ::unlink(temp_path_.c_str());
}

void WavOutput::write(std::span<const double> samples) {
    const auto wanted = static_cast<sf_count_t>(samples.size());
    if (sf_write_double(file_, samples.data(), wanted) != wanted)
        throw Error("Could not write \"" + path_ + "\": " + sf_strerror(file_));
}

void WavOutput::commit() {
    // Closing completes the header, so its result is checked before the rename. Clearing the
    // handle keeps the destructor from closing it twice.
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0)
        throw Error("Could not write \"" + path_ + "\": " + sf_error_number(closed));
    if (std::rename(temp_path_.c_str(), path_.c_str()) != 0)
        throw Error("Could not write \"" + path_ + "\": " + std::strerror(errno) + ".");
    // Set last: after a failed rename the destructor still removes the temporary file.
    committed_ = true;
}

}  // namespace quorvane
