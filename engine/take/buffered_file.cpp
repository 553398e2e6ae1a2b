/*
 * Small writes gather in buffer_ and reach the descriptor through put, which loops until the
 * kernel has taken everything or a write fails. Seeking and reading flush first, so the kernel
 * gets the bytes in the order they came. buffer_at_ starts at 0, so the descriptor must be handed
 * over at its beginning.
 */
#include "buffered_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorvane {

BufferedFile::BufferedFile(int fd) : fd_(fd) { buffer_.reserve(capacity); }

bool BufferedFile::put(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so ENOSPC stands in for it.
            if (error_ == 0) error_ = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        buffer_at_ += n;
    }
    return true;
}

bool BufferedFile::flush() {
    const bool ok = put(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
}

bool BufferedFile::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    // Flushing first keeps the order when a large piece then bypasses the buffer, and keeps the
    // buffer within its reservation: 260,000 bytes held plus 4,096 would pass 262,144.
    if (buffer_.size() + size > capacity && !flush()) return false;
    if (size >= capacity) return put(bytes, size);
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    return true;
}

std::int64_t BufferedFile::seek(std::int64_t offset, int whence) {
    if (whence == SEEK_CUR) {
        offset += tell();
        whence = SEEK_SET;
    }
    if (!flush()) return -1;
    const off_t at = ::lseek(fd_, offset, whence);
    if (at < 0) {
        if (error_ == 0) error_ = errno;
        return -1;
    }
    buffer_at_ = at;
    return at;
}

std::int64_t BufferedFile::read(void* to, std::int64_t count) {
    if (!flush()) return 0;
    const ssize_t n = ::read(fd_, to, static_cast<std::size_t>(count));
    if (n < 0) return 0;
    buffer_at_ += n;
    return n;
}

std::int64_t BufferedFile::length() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return -1;
    return st.st_size > tell() ? st.st_size : tell();
}

}  // namespace quorvane
