// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The saved state of an instance: its control values, in parameter order.
//
//   bytes 0-3    magic "MGST"
//   bytes 4-7    format version, little-endian uint32 (kStateVersion)
//   bytes 8-11   value count, little-endian uint32
//   then         each value as a little-endian IEEE 754 float32
//
// The same bytes on every platform, so a session moves between machines.
namespace state {

inline constexpr unsigned char kMagic[4] = {'M', 'G', 'S', 'T'};
inline constexpr std::uint32_t kStateVersion = 1;
inline constexpr std::size_t kHeaderSize = 12;

inline constexpr std::size_t sizeFor(std::size_t valueCount) { return kHeaderSize + 4 * valueCount; }

// Writes the state of values into out (resized to fit).
void encode(const float* values, std::size_t valueCount, std::vector<unsigned char>& out);

// Reads a state of exactly valueCount finite values into values. A short or
// long buffer, another magic or version, another count or a non-finite value
// is refused: false, and values is left as it was.
bool decode(const void* data, std::size_t size, float* values, std::size_t valueCount);

}  // namespace state
