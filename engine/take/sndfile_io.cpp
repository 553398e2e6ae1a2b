#include "sndfile_io.h"

#include <cstddef>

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
    return file_of(user).write(ptr, static_cast<std::size_t>(count)) ? count : 0;
}

sf_count_t io_tell(void* user) { return file_of(user).tell(); }

}  // namespace

SF_VIRTUAL_IO buffered_file_io() {
    return SF_VIRTUAL_IO{io_length, io_seek, io_read, io_write, io_tell};
}

}  // namespace quorvane
