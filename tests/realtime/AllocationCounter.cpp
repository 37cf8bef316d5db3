// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Allocation counting for the whole process.
//
// Plain build: this executable defines malloc, calloc, realloc, free and the
// aligned allocators, forwarding to the C library's own entry points, and
// replaces every operator new and delete with calls to them. The executable
// exports its symbols (ENABLE_EXPORTS), so a library loaded later binds its
// malloc and free here, also when it carries a private copy of the C++
// runtime whose operator new calls malloc.
//
// AddressSanitizer and ThreadSanitizer builds: the sanitizer owns malloc and
// operator new (replacing them behind its back crashes at start), so nothing
// is replaced; its allocation hooks see every allocation instead.

#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "AddressSanitizer.h"

#if defined(MOSSGARDEN_ASAN) || defined(MOSSGARDEN_TSAN)
#define MOSSGARDEN_SANITIZER_ALLOCATOR 1
#endif

namespace {

// Plain thread-local data of the executable: reading it allocates nothing.
thread_local bool tCounting = false;
thread_local long tAllocations = 0;
thread_local long tReleases = 0;
thread_local long tRequests = 0;
thread_local long tRefuseAt = 0;

// Counts the allocation; false when the scope refuses it.
inline bool noteAllocation()
{
    if (!tCounting) return true;
    if (++tRequests == tRefuseAt) return false;
    ++tAllocations;
    return true;
}

inline void noteRelease(const volatile void* pointer)
{
    if (tCounting && pointer != nullptr) ++tReleases;
}

}  // namespace

namespace allocation {

CountingScope::CountingScope(long refuseAt)
{
    tAllocations = 0;
    tReleases = 0;
    tRequests = 0;
    tRefuseAt = refuseAt;
    tCounting = true;
}

CountingScope::~CountingScope() { tCounting = false; }

Counts CountingScope::counts() const { return Counts{tAllocations, tReleases}; }

}  // namespace allocation

#if defined(MOSSGARDEN_SANITIZER_ALLOCATOR)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*allocated)(const volatile void*, std::size_t),
                                                         void (*released)(const volatile void*));

namespace {

void allocatedHook(const volatile void*, std::size_t) { noteAllocation(); }
void releasedHook(const volatile void* pointer) { noteRelease(pointer); }

[[maybe_unused]] const int kHooksInstalled = __sanitizer_install_malloc_and_free_hooks(allocatedHook, releasedHook);

}  // namespace

#else

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size)
{
    if (!noteAllocation()) return nullptr;
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    if (!noteAllocation()) return nullptr;
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size)
{
    if (!noteAllocation()) return nullptr;
    return __libc_realloc(pointer, size);
}

void free(void* pointer)
{
    noteRelease(pointer);
    __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    if (!noteAllocation()) return nullptr;
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* pointer = memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *result = pointer;
    return 0;
}

void* valloc(std::size_t size) { return memalign(4096, size); }
}

namespace {

void* allocate(std::size_t size)
{
    void* pointer = std::malloc(size != 0 ? size : 1);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    void* pointer = memalign(static_cast<std::size_t>(alignment), size != 0 ? size : 1);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete[](void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { std::free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { std::free(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { std::free(pointer); }

#endif
