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

// A stream a state is read from: reads up to size bytes into data and answers
// how many it read (it may read fewer than asked), 0 at its end, or a
// negative number at an error.
using ReadFunction = std::int64_t (*)(void* stream, unsigned char* data, std::size_t size);

// Reads one state of exactly valueCount finite values into values. A stream
// that fails or ends early, another magic, version or count, or a non-finite
// value is refused: false, and values is left as it was.
//
// Trailing bytes: the stream is read up to the state's last byte and never
// further. Whatever follows belongs to the host (a state kept inside a larger
// file or stream loads as one on its own), so it is neither read nor judged.
bool read(ReadFunction read, void* stream, float* values, std::size_t valueCount);

// The same over size bytes in memory, by the same rule: bytes past the state
// are ignored.
bool decode(const void* data, std::size_t size, float* values, std::size_t valueCount);

}  // namespace state
