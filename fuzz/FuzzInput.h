// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// What every fuzz harness shares: the input read as a stream of bytes, the
// report of a broken promise, and the one entry point libFuzzer calls
// (FuzzEntry.cpp), which runs a harness's fuzzOneInput.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sanitizer/common_interface_defs.h>

// Through the sanitizers' report channel: run.sh closes standard error to
// silence the plug-in's diagnostics.
[[noreturn]] inline void broken(const char* promise)
{
    char line[256];
    std::snprintf(line, sizeof(line), "fuzz host: broken promise: %s", promise);
    __sanitizer_report_error_summary(line);
    std::abort();
}

inline void require(bool condition, const char* promise)
{
    if (!condition) broken(promise);
}

// Past its end the input reads as zeros, so every harness step is defined
// for any input length.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : fData(data), fSize(size) {}

    bool empty() const { return fPosition >= fSize; }
    std::uint8_t byte() { return fPosition < fSize ? fData[fPosition++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
    std::uint32_t u32() { return u16() | (static_cast<std::uint32_t>(u16()) << 16); }
    std::uint64_t u64() { return u32() | (static_cast<std::uint64_t>(u32()) << 32); }

private:
    const std::uint8_t* fData;
    std::size_t fSize;
    std::size_t fPosition = 0;
};

// One input, as each harness drives its entry; defined once per target.
int fuzzOneInput(const std::uint8_t* data, std::size_t size);
