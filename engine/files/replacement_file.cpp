#include "replacement_file.h"

#include "params/error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace quorvane {
namespace {

// The process's file-creation mask, read without changing it (umask() would change it, for a
// moment, for every thread of the program).
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

// Follows a symbolic link at `path` to the file it names (which need not exist yet).
std::string replacement_target(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    const auto resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : resolved.string();
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string reason_of(int err) { return std::string(std::strerror(err)) + "."; }

}  // namespace

ReplacementFile::ReplacementFile(const std::string& path)
    : path_(path), target_(replacement_target(path)) {
    if (path_.empty()) fail("no file name given.");
    // A short name of fixed length: a long but legal target name must not make it too long.
    std::string temp = folder_of(target_) + "/.quorvane-XXXXXX";
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) fail(reason_of(errno));
    temp_ = std::move(temp);

    struct stat old {};
    const bool replacing = ::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacing) {
        // Only the owner or root may give the file away; otherwise it becomes ours, as any save.
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0) { /* keep our own ownership */ }
    }
    const mode_t mode = replacing ? (old.st_mode & 07777) : (0666 & ~current_umask());
    if (::fchmod(fd_, mode) != 0) {
        const int err = errno;
        ::close(fd_);
        ::unlink(temp_.c_str());
        fd_ = -1;
        fail(reason_of(err));
    }
}

ReplacementFile::~ReplacementFile() {
    if (committed_) return;
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void ReplacementFile::fail(const std::string& reason) const {
    throw Error("Could not write \"" + path_ + "\": " + reason);
}

void ReplacementFile::write_all(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(reason_of(errno));
        if (n == 0) fail(reason_of(ENOSPC));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void ReplacementFile::sync() {
    if (::fsync(fd_) != 0) fail(reason_of(errno));
}

void ReplacementFile::commit() {
    const int closed = ::close(fd_);
    fd_ = -1;
    const int err = closed != 0 ? errno
                    : std::rename(temp_.c_str(), target_.c_str()) != 0 ? errno : 0;
    committed_ = true;  // one way or the other, nothing is left for the destructor
    if (err != 0) {
        ::unlink(temp_.c_str());
        fail(reason_of(err));
    }
}

}  // namespace quorvane
