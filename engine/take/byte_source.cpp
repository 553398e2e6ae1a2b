/*
 * Hands out bytes in order from memory or a descriptor, each call starting where the last one
 * stopped. The position lives in at_ for memory but in the descriptor itself for FileSource, so
 * whatever else moves the descriptor moves the source too. Regular files are passed over by
 * seeking; where that fails or cannot be done, the bytes are read and dropped in pieces of up to
 * 64 KiB.
 */
#include "byte_source.h"

#include "base/error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorvane {
namespace {

constexpr std::size_t piece_bytes = std::size_t{1} << 16;

bool is_stream(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

}  // namespace

void MemorySource::read(std::string& to, std::size_t n) {
    const std::size_t k = std::min(n, bytes_.size() - at_);
    to.append(bytes_.substr(at_, k));
    at_ += k;
}

std::uint64_t MemorySource::skip(std::uint64_t n) {
    const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_.size() - at_));
    at_ += k;
    return k;
}

std::string MemorySource::tail(std::size_t n) {
    // The max keeps the position from moving back over bytes already read: with 10 bytes, at_ 8
    // and n 5, it stays at 8 and two bytes come back.
    at_ = std::max(at_, bytes_.size() - std::min(n, bytes_.size()));
    std::string rest(bytes_.substr(at_));
    at_ = bytes_.size();
    return rest;
}

FileSource::FileSource(int fd, const std::atomic<bool>* cancel) : fd_(fd), cancel_(cancel) {
    struct stat st {};
    seekable_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

void FileSource::read(std::string& to, std::size_t n) {
    char buffer[piece_bytes];
    while (n > 0) {
        if (cancel_ != nullptr && cancel_->load()) throw Cancelled("load cancelled");
        // A pipe may give less than was asked for, so the loop goes on until n bytes or the end;
        // skip and tail rely on this to take an empty read as the end.
        const ssize_t got = ::read(fd_, buffer, std::min(sizeof buffer, n));
        if (got < 0 && errno == EINTR) {
            if (cancel_ != nullptr && cancel_->load()) throw Cancelled("load cancelled");
            continue;
        }
        if (got < 0) throw Error(std::string("cannot be read: ") + std::strerror(errno));
        if (got == 0) return;
        to.append(buffer, static_cast<std::size_t>(got));
        n -= static_cast<std::size_t>(got);
    }
}

std::uint64_t FileSource::skip(std::uint64_t n) {
    if (n == 0) return 0;
    if (seekable_) {
        struct stat st {};
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        if (at >= 0 && ::fstat(fd_, &st) == 0) {
            // lseek would go past the end without complaint, so the step is cut to what is left:
            // 50 bytes from the end, a skip of 80 returns 50.
            const std::uint64_t left =
                st.st_size > at ? static_cast<std::uint64_t>(st.st_size - at) : 0;
            const std::uint64_t k = std::min(n, left);
            if (::lseek(fd_, static_cast<off_t>(k), SEEK_CUR) >= 0) return k;
        }
    }
    // A stream: read and let go, a piece at a time.
    std::uint64_t passed = 0;
    std::string piece;
    while (passed < n) {
        piece.clear();
        read(piece, static_cast<std::size_t>(std::min<std::uint64_t>(n - passed, piece_bytes)));
        if (piece.empty()) break;
        passed += piece.size();
    }
    return passed;
}

std::string FileSource::tail(std::size_t n) {
    if (seekable_) {
        struct stat st {};
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        if (at >= 0 && ::fstat(fd_, &st) == 0 && st.st_size > at &&
            static_cast<std::uint64_t>(st.st_size - at) > n)
            ::lseek(fd_, st.st_size - static_cast<off_t>(n), SEEK_SET);
    }
    // The last n bytes of what is read, kept in a buffer of at most 2n + a piece.
    std::string kept;
    // The loop stops when read appends nothing. Trimming waits until enough has piled up, so that
    // erase does not move the kept bytes on every piece: with n 100, the cut back to 100 comes
    // only past 65,736 bytes.
    for (;;) {
        const std::size_t before = kept.size();
        read(kept, piece_bytes);
        if (kept.size() == before) break;
        if (kept.size() > 2 * n + piece_bytes) kept.erase(0, kept.size() - n);
    }
    if (kept.size() > n) kept.erase(0, kept.size() - n);
    return kept;
}

void drain_stream(int fd, const std::atomic<bool>* cancel) {
    if (!is_stream(fd)) return;
    char buffer[piece_bytes];
    for (;;) {
        if (cancel != nullptr && cancel->load()) throw Cancelled("load cancelled");
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            if (cancel != nullptr && cancel->load()) throw Cancelled("load cancelled");
            continue;
        }
        if (n <= 0) return;
    }
}

}  // namespace quorvane
