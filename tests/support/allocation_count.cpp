// The test program's own operators new and delete: each counts what a thread asks of it while
// that thread counts (allocation_count.h), then leaves the work to the C library.
#include "support/allocation_count.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace quorvane::test {
namespace {

// Constant initialisation lets the operators read this flag on a thread's very first allocation,
// with no initialiser to run before it.
constinit thread_local bool counting = false;
// Shared by the threads and never reset, so a test subtracts one reading from a later one.
std::atomic<std::uint64_t> made{0};
std::atomic<std::uint64_t> freed{0};

}  // namespace

// Two separate loads: while another thread is counting, the pair may not belong to one moment.
Allocations counted_allocations() { return {made.load(), freed.load()}; }
CountAllocations::CountAllocations() { counting = true; }
// A flag, not a depth: the first of two nested objects to end stops the thread's counting.
CountAllocations::~CountAllocations() { counting = false; }

namespace {

void* allocate(std::size_t size, std::size_t alignment = alignof(std::max_align_t)) {
    // Counted before the attempt, so a request that then fails counts too.
    if (counting) made.fetch_add(1, std::memory_order_relaxed);
    void* p = nullptr;
    // posix_memalign takes no alignment below a pointer's size, so 4 becomes 8 on a 64-bit
    // machine; a size of 0 asks for one byte, since new must not return null.
    if (posix_memalign(&p, std::max(alignment, sizeof(void*)), size ? size : 1) != 0)
        throw std::bad_alloc();
    return p;
}

void deallocate(void* p) noexcept {
    // Deleting null frees nothing and is not counted.
    if (p && counting) freed.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}

}  // namespace
}  // namespace quorvane::test

using quorvane::test::allocate;
using quorvane::test::deallocate;

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) {
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocate(size, static_cast<std::size_t>(a));
}
// A failure becomes null here, as no exception may leave a noexcept function.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { deallocate(p); }
void operator delete[](void* p) noexcept { deallocate(p); }
// free needs neither size nor alignment, so every form of delete ends in the same call.
void operator delete(void* p, std::size_t) noexcept { deallocate(p); }
void operator delete[](void* p, std::size_t) noexcept { deallocate(p); }
void operator delete(void* p, std::align_val_t) noexcept { deallocate(p); }
void operator delete[](void* p, std::align_val_t) noexcept { deallocate(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { deallocate(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { deallocate(p); }
