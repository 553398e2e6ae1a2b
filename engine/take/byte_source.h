#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

// A file's bytes in order, from where a take's reader stands: bytes in memory, or a descriptor
// (a file, which is sought in, or a pipe, a FIFO or a device, which is read and let go). The
// readers of both containers walk a file through it, so that a file and a pipe give one answer.
class ByteSource {
public:
    // Appends up to `n` bytes to `to`: fewer only at the end.
    virtual void read(std::string& to, std::size_t n) = 0;
    // Passes over `n` bytes, or to the end; returns how many there were.
    virtual std::uint64_t skip(std::uint64_t n) = 0;
    // Passes over everything but the last `n` bytes and returns those (fewer when the rest is
    // shorter): the end of a stream, read to its end.
    virtual std::string tail(std::size_t n) = 0;

protected:
    ~ByteSource() = default;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    void read(std::string& to, std::size_t n) override;
    std::uint64_t skip(std::uint64_t n) override;
    std::string tail(std::size_t n) override;

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// Reads `fd` from where it stands. Throws Error ("cannot be read: <reason>") when a read fails;
// Cancelled when `cancel` is raised while it waits (a signal breaks off the wait).
class FileSource final : public ByteSource {
public:
    FileSource(int fd, const std::atomic<bool>* cancel);
    void read(std::string& to, std::size_t n) override;
    std::uint64_t skip(std::uint64_t n) override;
    std::string tail(std::size_t n) override;

private:
    int fd_;
    const std::atomic<bool>* cancel_;
    bool seekable_ = false;
};

// Reads what is left of `fd` when it is a pipe, a FIFO or a socket, and lets it go, so that its
// writer finishes instead of being stopped by a broken pipe; a file or a device is left as it
// is. Cancelled when `cancel` is raised while it waits; a failing read ends it quietly.
void drain_stream(int fd, const std::atomic<bool>* cancel);

}  // namespace quorvane
