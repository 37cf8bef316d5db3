// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// DLLs that the binary checks must refuse, one per fault, selected by
// FAULT (see CMakeLists.txt). Each exports what the product does, and one
// thing more or differently:
//   1  aligned 256-bit moves to and from the stack, beside moves the check
//      must let through (unaligned ones, aligned ones off the stack, 128-bit
//      ones)
//   2  a third exported function
//   3  main as a function of its own instead of an alias
//   4  the C++ runtime linked as a DLL (libstdc++-6.dll, libgcc_s)
//   5  nothing but its symbol table, which a release DLL must not carry
#include <string>

extern "C" __declspec(dllexport) void* VSTPluginMain(void* host)
{
    static std::string name = "faulty";
    return host != nullptr ? name.data() : nullptr;
}

#if FAULT == 1
extern "C" __declspec(dllexport) __attribute__((target("avx"))) void stackMoves()
{
    __asm__ volatile(
        "vmovaps %%ymm0, 0x20(%%rsp)\n\t"
        "vmovdqa -0x40(%%rbp), %%ymm1\n\t"
        "vmovapd %%ymm2, (%%rsp,%%rax,1)\n\t"
        "vmovntps %%ymm3, (%%rsp)\n\t"
        "vmovups %%ymm4, 0x20(%%rsp)\n\t"
        "vmovdqu -0x40(%%rbp), %%ymm5\n\t"
        "vmovaps %%ymm6, (%%rax)\n\t"
        "vmovaps %%xmm7, 0x20(%%rsp)\n\t" ::
            : "memory");
}
#elif FAULT == 2
extern "C" __declspec(dllexport) int helper() { return 2; }
#elif FAULT == 3
extern "C" __declspec(dllexport) int main() { return 3; }
#endif
