// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "FuzzSamples.h"

#include <cstring>

// Fills buffers with samples and scans them afterwards, each function in one plain loop that keeps
// no state; a count of zero writes nothing and makes either check answer true.
void fillRepeated(float* samples, int frames, const float* pattern, int patternLength)
{
    for (int i = 0; i < frames; ++i) samples[i] = pattern[i % patternLength];
}

void fillWithBits(float* samples, std::size_t frames, std::uint32_t bits)
{
    float sample;
    std::memcpy(&sample, &bits, sizeof(sample));
    for (std::size_t i = 0; i < frames; ++i) samples[i] = sample;
}

bool noneHasBits(const float* samples, std::size_t frames, std::uint32_t bits)
{
    for (std::size_t i = 0; i < frames; ++i) {
        std::uint32_t sampleBits;
        // Compared as integers, because a NaN equals nothing as a float, itself included, while
        // 0.0f would equal -0.0f.
        std::memcpy(&sampleBits, &samples[i], sizeof(sampleBits));
        if (sampleBits == bits) return false;
    }
    return true;
}

bool allBytesAre(const unsigned char* bytes, std::size_t size, unsigned char value)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != value) return false;
    }
    return true;
}
