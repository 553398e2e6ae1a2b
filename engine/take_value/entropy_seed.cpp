#include "entropy_seed.h"

#include "base/error.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quorvane {

std::uint64_t entropy_seed() {
    // Straight from the kernel's entropy pool: std::random_device may prefer the processor's own
    // generator instead.
    std::uint64_t seed = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&seed);
    for (std::size_t got = 0; got < sizeof seed;) {
        const ssize_t n = ::getrandom(bytes + got, sizeof seed - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Error(std::string("No random seed from the system: ") + std::strerror(errno));
        got += static_cast<std::size_t>(n);
    }
    return seed;
}

}  // namespace quorvane
