// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The harness's operator new and delete. Every input builds effects whose
// DSP instances are blocks of a third of a megabyte and more; the address
// sanitizer maps each block that large afresh and unmaps it when it leaves
// quarantine, so most of an input's time went into page faults. Here large
// blocks come from a pool instead, which keeps the sanitizer's protection
// where it matters:
//   - a returned block is poisoned whole, so any access to it is reported,
//     and it is handed out again only after kReuseDistance newer blocks of
//     its size were returned (a use after free is caught within that window);
//   - a block released twice, or by the wrong form of delete, aborts;
//   - the harness checks after each input that no block it took is still out
//     (see outstandingPoolBlocks).
// Smaller blocks go to malloc, which the sanitizer watches as before; a tag
// in front of every block keeps the new/delete pairing checked for them too.

#include "FuzzAllocator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sanitizer/common_interface_defs.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_ALLOCATOR_ASAN 1
#endif
#endif

#if defined(FUZZ_ALLOCATOR_ASAN)
#include <sanitizer/allocator_interface.h>
#include <sanitizer/asan_interface.h>
#define POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define POISON(address, size) ((void)(address), (void)(size))
#define UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

// From this size on the sanitizer maps every block on its own.
constexpr std::size_t kPoolMinimum = std::size_t{1} << 17;
// A returned block waits for this many newer returns of its size.
constexpr int kReuseDistance = 8;
// Returned blocks kept per size at most; older ones go back to the system.
constexpr int kMaxWaiting = 32;
constexpr int kSizeClasses = 16;
constexpr std::size_t kTagSize = 16;
constexpr std::uint32_t kTagMagic = 0x6d6f7373u;

enum class Form : std::uint8_t { kSingle = 1, kArray = 2 };
enum class State : std::uint8_t { kLive = 1, kInPool = 2 };

// Sits in the kTagSize bytes in front of every block, poisoned while the
// block is out so that an access just before the block is reported.
struct Tag {
    std::uint32_t magic;
    Form form;
    State state;
    bool pooled;
    std::size_t size;
};
static_assert(sizeof(Tag) <= kTagSize && kTagSize % alignof(std::max_align_t) == 0);

[[noreturn]] void fail(const char* what)
{
    char line[160];
    std::snprintf(line, sizeof(line), "fuzz allocator: %s", what);
    __sanitizer_report_error_summary(line);
    std::abort();
}

// The space in front of a block: the tag, widened to the block's alignment.
std::size_t headerSize(std::size_t alignment) { return alignment > kTagSize ? alignment : kTagSize; }

Tag* tagOf(void* block) { return reinterpret_cast<Tag*>(static_cast<unsigned char*>(block) - kTagSize); }

struct SizeClass {
    std::size_t size = 0;
    std::size_t alignment = 0;
    // Returned blocks, oldest first.
    void* waiting[kMaxWaiting] = {};
    int count = 0;
};

// The pool's state; a spin lock keeps it whole should a thread of the
// fuzzer's own allocate while an input runs.
struct Pool {
    std::atomic_flag lock = ATOMIC_FLAG_INIT;
    SizeClass classes[kSizeClasses];
    std::atomic<long> outstanding{0};
};

Pool gPool;

struct PoolLock {
    PoolLock()
    {
        while (gPool.lock.test_and_set(std::memory_order_acquire)) {}
    }
    ~PoolLock() { gPool.lock.clear(std::memory_order_release); }
};

void* systemBlock(std::size_t size, std::size_t alignment)
{
    const std::size_t header = headerSize(alignment);
    void* base = nullptr;
    if (size > static_cast<std::size_t>(-1) - header ||
        posix_memalign(&base, alignment > alignof(std::max_align_t) ? alignment : alignof(std::max_align_t),
                       header + size) != 0) {
        return nullptr;
    }
    return static_cast<unsigned char*>(base) + header;
}

void releaseSystemBlock(void* block, std::size_t alignment)
{
    std::free(static_cast<unsigned char*>(block) - headerSize(alignment));
}

// The class of blocks of this size and alignment; with claim, an unused
// class becomes it when there is none yet. Called under the lock.
SizeClass* findClass(std::size_t size, std::size_t alignment, bool claim)
{
    SizeClass* unused = nullptr;
    for (SizeClass& sizeClass : gPool.classes) {
        if (sizeClass.size == size && sizeClass.alignment == alignment) return &sizeClass;
        if (unused == nullptr && sizeClass.size == 0) unused = &sizeClass;
    }
    if (!claim || unused == nullptr) return nullptr;
    unused->size = size;
    unused->alignment = alignment;
    return unused;
}

void* takeFromPool(std::size_t size, std::size_t alignment)
{
    PoolLock lock;
    SizeClass* match = findClass(size, alignment, false);
    if (match == nullptr || match->count <= kReuseDistance) return nullptr;
    void* block = match->waiting[0];
    std::memmove(match->waiting, match->waiting + 1, sizeof(void*) * static_cast<std::size_t>(match->count - 1));
    --match->count;
    return block;
}

// Returns the block to the pool, or when its size class is full or there is
// no room for another class, hands back the oldest block to the system.
void returnToPool(void* block, std::size_t size, std::size_t alignment)
{
    void* toSystem = nullptr;
    {
        PoolLock lock;
        SizeClass* match = findClass(size, alignment, true);
        if (match == nullptr) {
            toSystem = block;
        } else {
            if (match->count == kMaxWaiting) {
                toSystem = match->waiting[0];
                std::memmove(match->waiting, match->waiting + 1, sizeof(void*) * (kMaxWaiting - 1));
                --match->count;
            }
            match->waiting[match->count++] = block;
        }
    }
    if (toSystem != nullptr) {
        UNPOISON(tagOf(toSystem), kTagSize + size);
        releaseSystemBlock(toSystem, alignment);
    }
}

void* allocate(std::size_t size, std::size_t alignment, Form form)
{
    if (size == 0) size = 1;
    const bool pooled = size >= kPoolMinimum;
    void* block = pooled ? takeFromPool(size, alignment) : nullptr;
    if (block == nullptr) block = systemBlock(size, alignment);
    if (block == nullptr) return nullptr;
    UNPOISON(tagOf(block), kTagSize + size);
    *tagOf(block) = Tag{kTagMagic, form, State::kLive, pooled, size};
    POISON(tagOf(block), kTagSize);
    if (pooled) gPool.outstanding.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void release(void* block, std::size_t alignment, Form form, std::size_t sizeGiven)
{
    if (block == nullptr) return;
#if defined(FUZZ_ALLOCATOR_ASAN)
    // A malloc block released before is the sanitizer's own report.
    if (!__sanitizer_get_ownership(static_cast<unsigned char*>(block) - headerSize(alignment)))
        fail("a block released twice, or never allocated here");
#endif
    Tag* tag = tagOf(block);
    UNPOISON(tag, kTagSize);
    const Tag seen = *tag;
    if (seen.magic != kTagMagic) fail("a block released that was never allocated here");
    if (seen.state != State::kLive) fail("a block released twice");
    if (seen.form != form) fail("a block released by the other form of delete (new[] and delete, or new and delete[])");
    if (sizeGiven != 0 && sizeGiven != seen.size) fail("a block released with another size than it was allocated with");
    if (!seen.pooled) {
        releaseSystemBlock(block, alignment);
        return;
    }
    tag->state = State::kInPool;
    POISON(tag, kTagSize + seen.size);
    gPool.outstanding.fetch_sub(1, std::memory_order_relaxed);
    returnToPool(block, seen.size, alignment);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment, Form form)
{
    void* block = allocate(size, alignment, form);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

constexpr std::size_t kDefaultAlignment = alignof(std::max_align_t);

}  // namespace

long outstandingPoolBlocks() { return gPool.outstanding.load(std::memory_order_relaxed); }

// The replaceable forms, each reaching allocate or release with its form and
// alignment.
void* operator new(std::size_t size) { return allocateOrThrow(size, kDefaultAlignment, Form::kSingle); }
void* operator new[](std::size_t size) { return allocateOrThrow(size, kDefaultAlignment, Form::kArray); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, kDefaultAlignment, Form::kSingle);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, kDefaultAlignment, Form::kArray);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment), Form::kSingle);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment), Form::kArray);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment), Form::kSingle);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment), Form::kArray);
}

void operator delete(void* block) noexcept { release(block, kDefaultAlignment, Form::kSingle, 0); }
void operator delete[](void* block) noexcept { release(block, kDefaultAlignment, Form::kArray, 0); }
void operator delete(void* block, std::size_t size) noexcept
{
    release(block, kDefaultAlignment, Form::kSingle, size == 0 ? 1 : size);
}
void operator delete[](void* block, std::size_t size) noexcept
{
    release(block, kDefaultAlignment, Form::kArray, size == 0 ? 1 : size);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    release(block, kDefaultAlignment, Form::kSingle, 0);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    release(block, kDefaultAlignment, Form::kArray, 0);
}
void operator delete(void* block, std::align_val_t alignment) noexcept
{
    release(block, static_cast<std::size_t>(alignment), Form::kSingle, 0);
}
void operator delete[](void* block, std::align_val_t alignment) noexcept
{
    release(block, static_cast<std::size_t>(alignment), Form::kArray, 0);
}
void operator delete(void* block, std::size_t size, std::align_val_t alignment) noexcept
{
    release(block, static_cast<std::size_t>(alignment), Form::kSingle, size == 0 ? 1 : size);
}
void operator delete[](void* block, std::size_t size, std::align_val_t alignment) noexcept
{
    release(block, static_cast<std::size_t>(alignment), Form::kArray, size == 0 ? 1 : size);
}
void operator delete(void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    release(block, static_cast<std::size_t>(alignment), Form::kSingle, 0);
}
void operator delete[](void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    release(block, static_cast<std::size_t>(alignment), Form::kArray, 0);
}
