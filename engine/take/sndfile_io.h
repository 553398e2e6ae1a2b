#pragma once

#include "buffered_file.h"

#include <sndfile.h>

#include <string_view>

namespace quorvane {

// libsndfile's virtual I/O over a BufferedFile, whose address is the calls' user data: how every
// sound file a take writes through libsndfile reaches its disk.
SF_VIRTUAL_IO buffered_file_io();

// libsndfile reading from bytes in memory: `head`, the first bytes of a file `length` bytes long
// (its length, or more when only its head was read), the rest read as zero bytes.
struct MemorySoundFile {
    std::string_view head;
    sf_count_t length = 0;
    sf_count_t at = 0;
};
// The virtual I/O over a MemorySoundFile, whose address is the calls' user data; it writes nothing.
SF_VIRTUAL_IO memory_file_io();

}  // namespace quorvane
