/*
 * Counts heap allocations per thread by replacing the C allocation functions with versions that
 * note the call and pass it on to glibc. A scoped counter zeroes the count and switches counting
 * on for its own thread, and its destructor switches it off.
 */
#include "AllocationCounter.h"

#include <cstdlib>

// The C allocator is interposed, so operator new, JUCE's HeapBlock and anything else that
// reaches malloc is counted.
// NOLINTBEGIN(bugprone-reserved-identifier): glibc's own names for its allocator
extern "C"
{
    // The replacements must forward to these names: calling malloc from within malloc would
    // recurse without end.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

extern "C"
{
    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        // Each call counts as one allocation, even when the block is resized in place.
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *out = __libc_memalign (alignment, size);
        return *out != nullptr ? 0 : 12; // ENOMEM
    }
}

// Use one instance at a time per thread: the flag and the count are shared, so a second would
// restart the count and its end would stop counting.
ScopedAllocationCounter::ScopedAllocationCounter()
{
    allocations = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { counting = false; }

std::size_t ScopedAllocationCounter::count() const noexcept { return allocations; }
