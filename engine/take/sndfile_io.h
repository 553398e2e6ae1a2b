#pragma once

#include "buffered_file.h"

#include <sndfile.h>

namespace quorvane {

// libsndfile's virtual I/O over a BufferedFile, whose address is the calls' user data: how every
// sound file a take writes through libsndfile reaches its disk.
SF_VIRTUAL_IO buffered_file_io();

}  // namespace quorvane
