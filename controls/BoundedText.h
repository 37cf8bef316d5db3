// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstring>

// The one rule for texts written into a fixed field, a host's buffer or a
// record's: at most length characters of source, the rest of the first
// length positions zero, and a terminating zero at position length, so that
// exactly length + 1 bytes are written whatever the source's length.
inline void boundedCopy(char* destination, const char* source, std::size_t length)
{
    const std::size_t copied = strnlen(source, length);
    std::memcpy(destination, source, copied);
    std::memset(destination + copied, 0, length + 1 - copied);
}

// The same into a whole array: everything but its last byte may hold text.
template <std::size_t kCapacity>
void boundedCopy(char (&field)[kCapacity], const char* source)
{
    static_assert(kCapacity > 0);
    boundedCopy(field, source, kCapacity - 1);
}
