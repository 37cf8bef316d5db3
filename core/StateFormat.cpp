// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "StateFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace state {
namespace {

// Shifting rather than copying memory puts the low byte first on any host: 0x00000102 is stored as
// 02 01 00 00.
void putWord(unsigned char* out, std::uint32_t word)
{
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(word >> (8 * i));
}

std::uint32_t getWord(const unsigned char* in)
{
    std::uint32_t word = 0;
    // The cast comes before the shift because a byte promotes to int, where shifting 0x80 by 24
    // would run into the sign bit.
    for (int i = 0; i < 4; ++i) word |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return word;
}

}  // namespace

void encode(const float* values, std::size_t valueCount, std::vector<unsigned char>& out)
{
    // Sized before the writes below, which go through raw pointers: two values take 12 + 8 = 20
    // bytes.
    out.assign(sizeFor(valueCount), 0);
    std::memcpy(out.data(), kMagic, sizeof(kMagic));
    putWord(out.data() + 4, kStateVersion);
    putWord(out.data() + 8, static_cast<std::uint32_t>(valueCount));
    for (std::size_t i = 0; i < valueCount; ++i)
        putWord(out.data() + kHeaderSize + 4 * i, std::bit_cast<std::uint32_t>(values[i]));
}

bool read(ReadFunction read, void* stream, float* values, std::size_t valueCount)
{
    if (read == nullptr) return false;
    // Exactly size bytes, however the stream cuts them.
    auto readExactly = [&](unsigned char* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            const std::int64_t step = read(stream, data + done, size - done);
            // A step larger than what was asked for is refused too; otherwise done would pass size
            // and the loop would end as a success.
            if (step <= 0 || static_cast<std::uint64_t>(step) > size - done) return false;
            done += static_cast<std::size_t>(step);
        }
        return true;
    };
    unsigned char header[kHeaderSize];
    if (!readExactly(header, kHeaderSize)) return false;
    if (std::memcmp(header, kMagic, sizeof(kMagic)) != 0) return false;
    // With the count matched here, the body's size follows from the caller's valueCount and not
    // from a number in the stream.
    if (getWord(header + 4) != kStateVersion || getWord(header + 8) != valueCount) return false;
    std::vector<unsigned char> body(4 * valueCount);
    if (!readExactly(body.data(), body.size())) return false;
    // A separate pass before the first write, so that a bad last value cannot leave the caller's
    // array half replaced.
    for (std::size_t i = 0; i < valueCount; ++i) {
        if (!std::isfinite(std::bit_cast<float>(getWord(body.data() + 4 * i)))) return false;
    }
    for (std::size_t i = 0; i < valueCount; ++i) values[i] = std::bit_cast<float>(getWord(body.data() + 4 * i));
    return true;
}

bool decode(const void* data, std::size_t size, float* values, std::size_t valueCount)
{
    if (data == nullptr) return false;
    struct Memory {
        const unsigned char* fBytes;
        std::size_t fLeft;
    } memory{static_cast<const unsigned char*>(data), size};
    // Captures nothing, so it converts to a plain ReadFunction; its position travels through the
    // stream pointer instead. Once the bytes run out it answers 0, which read takes as an early
    // end.
    auto readMemory = [](void* stream, unsigned char* into, std::size_t wanted) -> std::int64_t {
        auto& source = *static_cast<Memory*>(stream);
        const std::size_t taken = std::min(wanted, source.fLeft);
        std::memcpy(into, source.fBytes, taken);
        source.fBytes += taken;
        source.fLeft -= taken;
        return static_cast<std::int64_t>(taken);
    };
    return read(readMemory, &memory, values, valueCount);
}

}  // namespace state
