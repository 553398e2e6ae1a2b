#include "replacement_file.h"

#include "base/error.h"
#include "base/excerpt.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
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

// Why an existing file may not be replaced, as tools that honour permissions refuse to write
// it: its mode gives nobody write permission (which root, who may write anything, is refused
// too), or, for anyone but root, the system says this user may not write it.
std::optional<std::string> write_protection(const std::string& path, const struct stat& info) {
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return std::string("the file is write-protected (mode ") + mode +
               "); make it writable to replace it.";
    }
    if (::geteuid() != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 &&
        errno == EACCES)
        return reason_of(EACCES);
    return std::nullopt;
}

constexpr std::string_view temporary_prefix = ".quorvane-";

// The mark beside a temporary name's 32 random bits: 32 bits only this program puts there, from
// those random bits and the inode of the folder the file is made in, so that a name of a user's
// own (".quorvane-0123456789abcdef"), or one of ours copied into another folder, is never taken
// for one of ours but by a chance of one in four billion. splitmix64's mixing.
std::uint32_t temporary_mark(std::uint32_t random, std::uint64_t folder_inode) {
    std::uint64_t x = (std::uint64_t{random} << 32 | 0x71726370u) ^
                      (folder_inode * 0x9E3779B97F4A7C15ull);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>(x ^ (x >> 31));
}

std::uint64_t inode_of(const std::string& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

// A short name of fixed length, so that a long but legal target name cannot make it too long:
// ".quorvane-", 8 random hexadecimal digits and their 8-digit mark.
std::string temporary_name(const std::string& folder, std::uint64_t folder_inode) {
    std::uint32_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != sizeof random)
        random ^= static_cast<std::uint32_t>(::getpid()) * 2654435761u;
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", random, temporary_mark(random, folder_inode));
    return folder + "/" + std::string(temporary_prefix) + suffix;
}

// Whether a name in the folder of that inode is one temporary_name gives there.
bool is_temporary_name(std::string_view name, std::uint64_t folder_inode) {
    constexpr std::string_view hex = "0123456789abcdef";
    if (name.size() != temporary_prefix.size() + 16 || !name.starts_with(temporary_prefix) ||
        name.find_first_not_of(hex, temporary_prefix.size()) != std::string_view::npos)
        return false;
    const auto half = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (const char c : name.substr(temporary_prefix.size() + at, 8))
            value = value << 4 | static_cast<std::uint32_t>(hex.find(c));
        return value;
    };
    return temporary_mark(half(0), folder_inode) == half(8);
}

// Removes the hidden temporary files that renders into `folder` left behind when they were
// killed: a file of ours is one with a temporary name of this folder, of our own user, and its
// writer is gone when its lock can be taken (a writer holds it from before it does anything with
// the file until the file is in place, and makes a new one when a cleaner took its file before
// that). Anything else, by name, kind, owner or lock, stays; so do the temporary files of older
// versions, whose names carry no mark.
void remove_abandoned_temporaries(const std::string& folder) noexcept {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const int dir_fd = ::dirfd(dir);
    struct stat folder_info {};
    if (::fstat(dir_fd, &folder_info) != 0) {
        ::closedir(dir);
        return;
    }
    const auto folder_inode = static_cast<std::uint64_t>(folder_info.st_ino);
    while (const dirent* entry = ::readdir(dir)) {
        if (!is_temporary_name(entry->d_name, folder_inode)) continue;
        // A lock needs a descriptor, which a file of the replaced one's mode without reading for
        // its owner only gives for writing (nothing is written: no O_TRUNC).
        constexpr int how = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | how);
        if (fd < 0 && errno == EACCES) fd = ::openat(dir_fd, entry->d_name, O_WRONLY | how);
        if (fd < 0) continue;
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(dir_fd, entry->d_name, 0);
        ::close(fd);  // the lock with it: a writer that waits for its new file's lock sees it gone
    }
    ::closedir(dir);
}

// Takes the lock a writer holds on its file, waiting while a cleaner of another render holds it
// for the moment it looks at the file. Whether the file is still the writer's: a cleaner that
// found it unlocked, between its creation and this lock, has removed it. Where the file system
// has no locks, no other render can take one either, so the file stays the writer's.
bool lock_own_file(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return true;
    }
    struct stat st {};
    return ::fstat(fd, &st) != 0 || st.st_nlink > 0;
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
    if (end.exists) {
        if (const std::optional<std::string> why = write_protection(end.path, end.info)) fail(*why);
    }
    target_ = end.path;
    folder_ = folder_of(target_);

    folder_inode_ = inode_of(folder_);
    if (is_temporary_name(target_.substr(target_.rfind('/') + 1), folder_inode_))
        fail("the name is one Quorvane gives its unfinished files here; choose another.");

    remove_abandoned_temporaries(folder_);
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        lock_own_file(fd_);  // nobody else can reach an unnamed file
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        // Held until the file is in its place or gone: while it is, the file is a live render's.
        // A file another render's cleaner took before the lock is made again under a new name.
        for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
            std::string temp = temporary_name(folder_, folder_inode_);
            fd_ = ::open(temp.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
            if (fd_ < 0 && errno == EEXIST) continue;
            if (fd_ < 0) break;
            if (lock_own_file(fd_)) {
                temp_ = std::move(temp);
            } else {
                ::close(fd_);
                fd_ = -1;
                errno = EEXIST;
            }
        }
    }
    if (fd_ < 0) {
        const int err = errno;
        if (err == ENOENT)
            fail(std::string(std::strerror(err)) + ": the folder " + quoted_name(folder_) +
                 " is missing.");
        fail(reason_of(err));
    }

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
    throw Error("Could not write " + quoted_name(path_) + ": " + reason);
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
        const std::string name = temporary_name(folder_, folder_inode_);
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
