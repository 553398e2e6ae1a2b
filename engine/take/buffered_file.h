#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvane {

// A take's output to a file descriptor, gathered into large writes: its encoder (libsndfile,
// libFLAC) hands over a few KiB at a time, and a long render would otherwise make hundreds of
// thousands of system calls instead of thousands. Seeks and reads, which an encoder makes to
// complete its header at the end, go through the buffer. The first system error is kept for the
// message; every call after a failure fails too.
class BufferedFile {
public:
    explicit BufferedFile(int fd);

    // Each returns false (or -1) on failure, with error() telling why.
    bool write(const void* data, std::size_t size);
    bool flush();
    std::int64_t seek(std::int64_t offset, int whence);  // the new position
    std::int64_t read(void* to, std::int64_t count);      // bytes read; 0 at the end or on failure
    std::int64_t tell() const { return buffer_at_ + static_cast<std::int64_t>(buffer_.size()); }
    std::int64_t length() const;  // -1 when it cannot be told

    // The first system error (an errno value), 0 while there was none.
    int error() const { return error_; }

private:
    bool put(const char* data, std::size_t size);

    // 256 KiB, reserved once: a larger buffer measured slower, each of its fresh pages a fault
    // to fill, and too large to stay in the cache between filling and writing.
    static constexpr std::size_t capacity = std::size_t{256} << 10;

    int fd_;
    std::int64_t buffer_at_ = 0;  // file offset of buffer_[0]
    std::vector<char> buffer_;
    int error_ = 0;
};

}  // namespace quorvane
