#include "processor/PugixmlMemory.h"

#include <cstddef>
#include <cstdlib>
#include <sys/mman.h>

#include <pugixml.hpp>

namespace orvex
{
namespace
{
// pugixml asks for pages of 32 KB and for whole buffers as large as the text. The large ones are
// mapped on their own and unmapped when freed (the heap would keep them, and later raise the
// size it hands to the system at all); the rest come from the heap. Each block's size is kept
// in front of it.
constexpr size_t header = alignof (std::max_align_t);
constexpr size_t smallestMapped = size_t { 64 } * 1024;

void* allocate (size_t size)
{
    const auto total = size + header;
    void* block = nullptr;
    if (total >= smallestMapped)
    {
        block = mmap (nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            return nullptr;
    }
    else
    {
        block = std::malloc (total);
        if (block == nullptr)
            return nullptr;
    }
    *static_cast<size_t*> (block) = total;
    return static_cast<char*> (block) + header;
}

void deallocate (void* pointer)
{
    if (pointer == nullptr)
        return;
    auto* block = static_cast<char*> (pointer) - header;
    const auto total = *reinterpret_cast<size_t*> (block);
    if (total >= smallestMapped)
        munmap (block, total);
    else
        std::free (block);
}
} // namespace

void usePugixmlPageMemory()
{
    [[maybe_unused]] static const bool set = [] {
        pugi::set_memory_management_functions (allocate, deallocate);
        return true;
    }();
}
} // namespace orvex
