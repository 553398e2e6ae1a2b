/*
 * Supplies a render's randomness: Philox words computed from seed, stream and counter alone, and a
 * fresh seed taken from the kernel.
 */
#include "render_draws.h"
#include "render_drone.h"

#include "params/error.h"

#include <Random123/philox.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quorvane {

DrawWords draw_words(std::uint64_t seed, DrawStream stream, std::uint64_t counter) {
    // The stream has a counter word of its own, so two streams never feed the generator the same
    // input, whatever their 64-bit positions.
    const philox4x32_ctr_t ctr = {{static_cast<std::uint32_t>(counter),
                                   static_cast<std::uint32_t>(counter >> 32),
                                   static_cast<std::uint32_t>(stream), 0}};
    const philox4x32_key_t key = {
        {static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)}};
    const philox4x32_ctr_t r = philox4x32(ctr, key);
    return {r.v[0], r.v[1], r.v[2], r.v[3]};
}

std::uint64_t entropy_seed() {
    // Straight from the kernel's entropy pool: std::random_device may prefer the processor's own
    // generator instead.
    std::uint64_t seed = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&seed);
    // getrandom may be interrupted or return fewer bytes than asked: after 3 bytes the next call
    // asks for the other 5, so a half-filled seed is never returned.
    for (std::size_t got = 0; got < sizeof seed;) {
        const ssize_t n = ::getrandom(bytes + got, sizeof seed - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Error(std::string("No random seed from the system: ") + std::strerror(errno));
        got += static_cast<std::size_t>(n);
    }
    return seed;
}

}  // namespace quorvane
