// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Bit-for-bit equality of two renders: NaN payloads and signed zeros count.
inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Full-band noise from a xorshift generator started at seed, each sample
// the generator's state as a signed number times scale.
inline std::vector<float> xorshiftNoise(std::size_t length, std::uint32_t seed, float scale)
{
    std::vector<float> signal(length);
    std::uint32_t state = seed;
    for (float& sample : signal) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        sample = static_cast<float>(static_cast<std::int32_t>(state)) * scale;
    }
    return signal;
}

// Full-band noise at full scale, with a full-scale click every 4000 samples
// so that the reverb's tail is excited again and again.
inline std::vector<float> testSignal(std::size_t length, std::uint32_t seed)
{
    std::vector<float> signal = xorshiftNoise(length, seed, 0x1p-31f);
    for (std::size_t i = 0; i < length; i += 4000) signal[i] = 1.0f;
    return signal;
}
