// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Shows that the harness's pool (FuzzAllocator.cpp) keeps the sanitizer's
// protection: run.sh runs each case once and expects the misuse cases to be
// reported with their text and the reuse case to pass. The first input byte
// picks the case. Built as a libFuzzer target only for the fuzzer's main.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzAllocator.h"

namespace {

// Large enough for the pool, and opaque to the compiler, which could
// otherwise leave out an allocation that nothing observes.
char* largeBlock()
{
    static volatile std::size_t size = 400000;
    return new char[size];
}

void expect(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "allocator check failed: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    char* volatile block = largeBlock();
    switch (data[0]) {
    case '0':  // a read of a returned block: reported as a use of poisoned memory
        delete[] block;
        std::printf("%d\n", block[100]);
        break;
    case '1':  // released twice
        delete[] block;
        delete[] block;
        break;
    case '2':  // released by the other form of delete
        delete block;
        break;
    case '3':  // a read just past the end
        std::printf("%d\n", block[400000]);
        break;
    case '4': {  // a returned block is handed out again only after eight newer returns of its size
        char* const first = block;
        const long outstanding = outstandingPoolBlocks();
        delete[] block;
        for (int i = 0; i < 8; ++i) {
            char* other = largeBlock();
            expect(other != first, "a returned block came back within the reuse window");
            delete[] other;
        }
        char* again = largeBlock();
        expect(again == first, "the oldest returned block is reused after the window");
        expect(outstandingPoolBlocks() == outstanding, "the pool counts the blocks that are out");
        delete[] again;
        std::puts("allocator check: reuse window kept");
        break;
    }
    default: delete[] block; break;
    }
    return 0;
}
