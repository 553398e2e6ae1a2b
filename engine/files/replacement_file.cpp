#include "replacement_file.h"

#include "params/error.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace quorvane {
namespace {

// The process's file-creation mask, read without changing it (umask() would change it, for a
// moment, for every thread of the program).
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:"))
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string reason_of(int err) { return std::string(std::strerror(err)) + "."; }

// Where a path leads once its symbolic links are followed, and what is there.
struct LinkEnd {
    std::string path;
    bool exists = false;
    struct stat info {};
    int error = 0;  // why the links could not be followed
};

LinkEnd follow_links(const std::string& path) {
    constexpr int max_links = 40;  // the kernel's own limit
    LinkEnd end{path};
    for (int links = 0;; ++links) {
        if (::lstat(end.path.c_str(), &end.info) != 0) {
            if (errno != ENOENT) end.error = errno;
            return end;
        }
        if (!S_ISLNK(end.info.st_mode)) {
            end.exists = true;
            return end;
        }
        std::error_code ec;
        const std::string next = std::filesystem::read_symlink(end.path, ec).string();
        if (ec || next.empty()) {
            end.error = ec ? ec.value() : ENOENT;
            return end;
        }
        if (links == max_links) {
            end.error = ELOOP;
            return end;
        }
        end.path = next.front() == '/' ? next : folder_of(end.path) + "/" + next;
    }
}

std::string not_replaceable(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder.";
    const char* what = S_ISFIFO(mode)                  ? "a named pipe"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISSOCK(mode)                 ? "a socket"
                                                        : "a special file";
    return std::string("it is ") + what + "; only a regular file is replaced.";
}

// A short name of fixed length, so that a long but legal target name cannot make it too long.
std::string temporary_name(const std::string& folder) {
    unsigned long long bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != sizeof bits)
        bits ^= static_cast<unsigned long long>(::getpid());
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", bits);
    return folder + "/.quorvane-" + suffix;
}

constexpr std::string_view temporary_prefix = ".quorvane-";

bool is_temporary_name(std::string_view name) {
    return name.size() == temporary_prefix.size() + 16 && name.starts_with(temporary_prefix) &&
           name.find_first_not_of("0123456789abcdef", temporary_prefix.size()) ==
               std::string_view::npos;
}

// Removes the hidden temporary files that renders into `folder` left behind when they were
// killed. Each writer holds a lock on its file for as long as it writes it (and keeps its mode 0
// until it holds the lock), so a file named as ours, of our own user, with a mode, that we may
// lock is one whose writer is gone. Anything else, by name, kind, owner or lock, stays.
void remove_abandoned_temporaries(const std::string& folder) noexcept {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!is_temporary_name(entry->d_name)) continue;
        const int fd = ::openat(dir_fd, entry->d_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            (held.st_mode & 07777) != 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(dir_fd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace

std::string replacement_target(const std::string& path) {
    const LinkEnd end = follow_links(path);
    return end.error == 0 ? end.path : path;
}

bool same_replacement_target(const std::string& a, const std::string& b) {
    const auto full = [](const std::string& path) {
        std::error_code ec;
        const auto resolved = std::filesystem::weakly_canonical(
            std::filesystem::absolute(replacement_target(path), ec), ec);
        return ec ? path : resolved.string();
    };
    return full(a) == full(b);
}

ReplacementFile::ReplacementFile(const std::string& path) : path_(path) {
    if (path_.empty()) fail("no file name given.");
    const LinkEnd end = follow_links(path_);
    if (end.error != 0) fail(reason_of(end.error));
    if (end.exists && !S_ISREG(end.info.st_mode)) fail(not_replaceable(end.info.st_mode));
    target_ = end.path;
    folder_ = folder_of(target_);

    remove_abandoned_temporaries(folder_);
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // Mode 0 until it is locked: no other render takes it for a leftover meanwhile.
        std::string temp = temporary_name(folder_);
        fd_ = ::open(temp.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0);
        if (fd_ >= 0) temp_ = std::move(temp);
    }
    if (fd_ < 0) {
        const int err = errno;
        if (err == ENOENT)
            fail(std::string(std::strerror(err)) + ": the folder \"" + folder_ + "\" is missing.");
        fail(reason_of(err));
    }
    // Held until the file is in its place or gone: while it is, the file is a live render's.
    // (Where the file system has no locks, no other render can take one either.)
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) { /* see above */ }

    if (end.exists) {
        // Only the owner or root may give the file away; otherwise it becomes ours, as any save.
        if (::fchown(fd_, end.info.st_uid, end.info.st_gid) != 0) { /* keep our own ownership */ }
    }
    const mode_t mode = end.exists ? (end.info.st_mode & 07777) : (0666 & ~current_umask());
    if (::fchmod(fd_, mode) != 0) {
        const int err = errno;
        discard();
        fail(reason_of(err));
    }
}

ReplacementFile::~ReplacementFile() {
    if (!committed_) discard();
}

void ReplacementFile::discard() noexcept {
    if (!temp_.empty()) ::unlink(temp_.c_str());  // while still locked
    temp_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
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

// Gives the unnamed file a hidden name beside its target, from which it is renamed like a named
// one: a link cannot take the place of an existing file in one step.
void ReplacementFile::link_in() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string name = temporary_name(folder_);
        int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        // Without /proc, the descriptor itself (which takes privileges most users lack).
        if (linked != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
            linked = ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        if (linked == 0) {
            temp_ = name;
            return;
        }
        if (errno != EEXIST) fail(reason_of(errno));
    }
    fail(reason_of(EEXIST));
}

void ReplacementFile::commit() {
    try {
        if (temp_.empty()) link_in();
        // The lock goes with the open file, not the descriptor: a duplicate keeps it over the
        // rename, while closing the file itself still reports a late write error first.
        lock_fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (lock_fd_ < 0) fail(reason_of(errno));
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) fail(reason_of(errno));
        if (std::rename(temp_.c_str(), target_.c_str()) != 0) fail(reason_of(errno));
        temp_.clear();
        ::close(lock_fd_);
        lock_fd_ = -1;
    } catch (...) {
        discard();
        committed_ = true;  // nothing is left for the destructor
        throw;
    }
    committed_ = true;
    // The rename is durable only once the folder's entry is on the disk.
    // A folder that may not be opened for reading is left to the system.
    const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    const int err = ::fsync(folder) == 0 ? 0 : errno;
    ::close(folder);
    if (err != 0 && err != EINVAL)
        fail("the file is in place, but its folder could not be synced: " + reason_of(err));
}

}  // namespace quorvane
