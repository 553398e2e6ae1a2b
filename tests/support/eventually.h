#pragma once

#include <chrono>
#include <thread>

namespace quorvane::testing_support {

// Looks at `ready` every few milliseconds until it holds; false after `guard` (a bound against a
// hang, never a timing the test relies on).
template <typename Ready>
bool eventually(Ready ready, std::chrono::seconds guard = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace quorvane::testing_support
