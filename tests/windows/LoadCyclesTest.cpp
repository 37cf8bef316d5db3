// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Loading and unloading the DLL as a scanning host does, again and again:
// the process heap (msvcrt's, which the DLL allocates from too) must not
// grow with the cycles.
#include <malloc.h>

#include <cstddef>

#include <gtest/gtest.h>

#include "VstPlugin.h"

namespace {

// Bytes in use on the C runtime's heap.
std::size_t heapInUse()
{
    _HEAPINFO entry{};
    std::size_t used = 0;
    while (_heapwalk(&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY) used += entry._size;
    return used;
}

// Load, VSTPluginMain, open, close, unload: what a host's scan does.
void scanOnce()
{
    loader::VstLibrary library(MOSSGARDEN_PLUGIN);
    ASSERT_TRUE(library.isLoaded()) << library.error();
    loader::VstHost host;
    loader::VstEffect effect = library.createEffect(host);
    ASSERT_TRUE(effect) << library.error();
    effect.open();
    effect.close();
    library.unload();
}

TEST(WindowsLibrary, LoadUnloadCyclesLeaveTheHeapAsItWas)
{
    // The first load sets up what stays for the process (the runtime's
    // exception pool among it); a few more settle the test's own state.
    for (int cycle = 0; cycle < 5; ++cycle) scanOnce();
    const std::size_t before = heapInUse();
    constexpr int kCycles = 200;
    for (int cycle = 0; cycle < kCycles; ++cycle) scanOnce();
    const std::size_t after = heapInUse();
    // A real unload would lose the exception pool, 72,704 bytes, every time.
    EXPECT_LE(after, before + 4096) << "heap grew by " << after - before << " bytes over " << kCycles << " cycles";
}

}  // namespace
