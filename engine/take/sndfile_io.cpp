/*
 * Gives libsndfile its five I/O callbacks over two kinds of backing: a BufferedFile, to which each
 * call is forwarded, and a MemorySoundFile, which is read-only and carries its own position. The
 * callbacks cast the user pointer back without a check, so each table must be opened with the
 * address of its own kind of object, and that object must outlive the open handle.
 */
#include "sndfile_io.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace quorvane {
namespace {

BufferedFile& file_of(void* user) { return *static_cast<BufferedFile*>(user); }

sf_count_t io_length(void* user) { return file_of(user).length(); }

sf_count_t io_seek(sf_count_t offset, int whence, void* user) {
    return file_of(user).seek(offset, whence);
}

sf_count_t io_read(void* ptr, sf_count_t count, void* user) {
    return file_of(user).read(ptr, count);
}

sf_count_t io_write(const void* ptr, sf_count_t count, void* user) {
    // All or nothing: a failed write is reported as 0 bytes, never as a partial count.
    return file_of(user).write(ptr, static_cast<std::size_t>(count)) ? count : 0;
}

sf_count_t io_tell(void* user) { return file_of(user).tell(); }

MemorySoundFile& memory(void* user) { return *static_cast<MemorySoundFile*>(user); }

sf_count_t memory_length(void* user) { return memory(user).length; }

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
    MemorySoundFile& m = memory(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.at : m.length;
    // Keeps at within 0 to length, which the subtraction in memory_read relies on; a seek past
    // either end stops at that end.
    m.at = std::clamp<sf_count_t>(base + offset, 0, m.length);
    return m.at;
}

sf_count_t memory_read(void* ptr, sf_count_t count, void* user) {
    MemorySoundFile& m = memory(user);
    const sf_count_t n = std::min(count, m.length - m.at);
    const auto held = static_cast<sf_count_t>(m.head.size());
    // With 100 bytes held of a length of 1000, a read of 50 at 80 copies 20 and zeroes 30.
    const sf_count_t copied = std::clamp<sf_count_t>(held - m.at, 0, n);
    std::memcpy(ptr, m.head.data() + m.at, static_cast<std::size_t>(copied));
    std::memset(static_cast<char*>(ptr) + copied, 0, static_cast<std::size_t>(n - copied));
    m.at += n;
    return n;
}

sf_count_t memory_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t memory_tell(void* user) { return memory(user).at; }

}  // namespace

SF_VIRTUAL_IO buffered_file_io() {
    return SF_VIRTUAL_IO{io_length, io_seek, io_read, io_write, io_tell};
}

SF_VIRTUAL_IO memory_file_io() {
    return SF_VIRTUAL_IO{memory_length, memory_seek, memory_read, memory_write, memory_tell};
}

}  // namespace quorvane
