// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The harness's loops over samples and buffer bytes. They live in a unit of
// their own so that the build can leave them without comparison tracing:
// their comparisons say nothing about the plug-in, and tracing every one of
// them costs the fuzzer more than the plug-in's own work.

#include <cstddef>
#include <cstdint>

// Writes the pattern (patternLength samples, at least one) repeated over the
// block.
void fillRepeated(float* samples, int frames, const float* pattern, int patternLength);
// Writes the sample of the given bits to every frame.
void fillWithBits(float* samples, std::size_t frames, std::uint32_t bits);
// True when no frame holds the sample of the given bits.
bool noneHasBits(const float* samples, std::size_t frames, std::uint32_t bits);
// True when every byte holds value.
bool allBytesAre(const unsigned char* bytes, std::size_t size, unsigned char value);
