#pragma once

#include <cstdint>

namespace quorvane {

// A fresh seed from the operating system's entropy source, as a render without a seed draws one.
// Throws Error when the system gives none.
std::uint64_t entropy_seed();

}  // namespace quorvane
