#pragma once

// Counts the allocations and frees of a thread while it asks for counting. A program that
// compiles support/allocation_count.cpp has its operators new and delete replaced by counting
// ones; the others do not count.

#include <cstdint>

namespace quorvane::test {

struct Allocations {
    std::uint64_t made = 0;
    std::uint64_t freed = 0;

    std::uint64_t total() const { return made + freed; }
    friend Allocations operator-(const Allocations& a, const Allocations& b) {
        return {a.made - b.made, a.freed - b.freed};
    }
};

// What every thread counted so far.
Allocations counted_allocations();

// While alive, every allocation and free on this thread is counted.
class CountAllocations {
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;
};

}  // namespace quorvane::test
