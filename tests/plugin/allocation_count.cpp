// The test program's own operator new and delete: every allocation and every free passes
// note_allocation, which counts those made on a thread that asked for counting (plugin_host.h).
#include <cstdlib>
#include <algorithm>
#include <cstddef>
#include <new>

namespace quorvane::test {
void note_allocation();
}

namespace {

// The call is noted before memory is asked for, so a request that then fails is counted too.
void* allocate(std::size_t size, std::size_t alignment = alignof(std::max_align_t)) {
    quorvane::test::note_allocation();
    void* p = nullptr;
    // posix_memalign refuses an alignment smaller than a pointer, so 4 becomes 8 where pointers
    // take 8 bytes. A size of 0 asks for 1 byte, because operator new must return a non-null
    // pointer even then.
    if (posix_memalign(&p, std::max(alignment, sizeof(void*)), size ? size : 1) != 0)
        throw std::bad_alloc();
    return p;
}

void deallocate(void* p) noexcept {
    // Deleting a null pointer is allowed and frees nothing, so it is not counted.
    if (p) quorvane::test::note_allocation();
    // free takes a posix_memalign block whatever its alignment, which lets the sized and aligned
    // deletes drop their extra arguments.
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) {
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // This form reports failure as null; an exception leaving a noexcept function would end the
    // program.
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
void operator delete(void* p, std::size_t) noexcept { deallocate(p); }
void operator delete[](void* p, std::size_t) noexcept { deallocate(p); }
void operator delete(void* p, std::align_val_t) noexcept { deallocate(p); }
void operator delete[](void* p, std::align_val_t) noexcept { deallocate(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { deallocate(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { deallocate(p); }
