// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "StateFormat.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace state {
namespace {

void putWord(unsigned char* out, std::uint32_t word)
{
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(word >> (8 * i));
}

std::uint32_t getWord(const unsigned char* in)
{
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return word;
}

}  // namespace

void encode(const float* values, std::size_t valueCount, std::vector<unsigned char>& out)
{
    out.assign(sizeFor(valueCount), 0);
    std::memcpy(out.data(), kMagic, sizeof(kMagic));
    putWord(out.data() + 4, kStateVersion);
    putWord(out.data() + 8, static_cast<std::uint32_t>(valueCount));
    for (std::size_t i = 0; i < valueCount; ++i)
        putWord(out.data() + kHeaderSize + 4 * i, std::bit_cast<std::uint32_t>(values[i]));
}

bool decode(const void* data, std::size_t size, float* values, std::size_t valueCount)
{
    if (data == nullptr || size != sizeFor(valueCount)) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (std::memcmp(bytes, kMagic, sizeof(kMagic)) != 0) return false;
    if (getWord(bytes + 4) != kStateVersion || getWord(bytes + 8) != valueCount) return false;
    for (std::size_t i = 0; i < valueCount; ++i) {
        if (!std::isfinite(std::bit_cast<float>(getWord(bytes + kHeaderSize + 4 * i)))) return false;
    }
    for (std::size_t i = 0; i < valueCount; ++i)
        values[i] = std::bit_cast<float>(getWord(bytes + kHeaderSize + 4 * i));
    return true;
}

}  // namespace state
