// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The saved state: its exact bytes, every way a state is refused, and the
// reader over a stream, which never reads past a state's end.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "StateFormat.h"

// Fixes the byte layout of a saved state and checks both ways of reading it, decode from memory
// and read through a callback. The header takes 12 bytes, for the letters, version and count, and
// the floats follow with 4 bytes each, lowest byte first; two values make 12 + 2 * 4 = 20 bytes.
// The word for 1.0f is 0x3F800000, hence 00 00 80 3F. The refusal tests damage a good state in one
// place and fill the output with 9.0f, so that a write before the refusal shows.
TEST(StateFormat, WritesMagicVersionCountAndLittleEndianFloats)
{
    const float values[2] = {1.0f, -0.5f};
    std::vector<unsigned char> bytes;
    state::encode(values, 2, bytes);
    const std::vector<unsigned char> expected = {'M', 'G', 'S',  'T',  1,    0,    0,    0,    2,    0,
                                                 0,   0,   0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xBF};
    EXPECT_EQ(bytes, expected);

    float decoded[2] = {};
    ASSERT_TRUE(state::decode(bytes.data(), bytes.size(), decoded, 2));
    EXPECT_EQ(decoded[0], 1.0f);
    EXPECT_EQ(decoded[1], -0.5f);
}

TEST(StateFormat, RefusesShortCorruptAndUnknownStatesWithoutWriting)
{
    const float values[3] = {1.0f, 0.25f, 0.75f};
    std::vector<unsigned char> good;
    state::encode(values, 3, good);

    // Works on a copy, so the cases stay independent and each differs from the good state in one
    // byte.
    auto with = [&](std::size_t offset, unsigned char byte) {
        std::vector<unsigned char> bytes = good;
        bytes[offset] = byte;
        return bytes;
    };
    auto withValue = [&](int index, float value) {
        std::vector<unsigned char> bytes = good;
        const std::uint32_t word = std::bit_cast<std::uint32_t>(value);
        // Value 1 starts at 12 + 4 * 1 = 16; the shifts fix the byte order whatever the machine's
        // own is.
        for (int i = 0; i < 4; ++i) bytes[state::kHeaderSize + 4 * index + i] = (word >> (8 * i)) & 0xFF;
        return bytes;
    };
    std::vector<unsigned char> shortState(good.begin(), good.end() - 1);
    std::vector<unsigned char> headerOnly(good.begin(), good.begin() + state::kHeaderSize);

    // A high byte of 1 makes the count 3 + 2^24 = 16777219, which a reader looking at just the low
    // byte would accept as 3. The infinity sits in the last value, so a decoder that stored values
    // while checking them would already have overwritten the first two.
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", headerOnly},
        {"one byte short", shortState},
        {"other magic", with(0, 'X')},
        {"version 2", with(4, 2)},
        {"version 0", with(4, 0)},
        {"other count", with(8, 2)},
        {"count's high byte", with(11, 1)},
        {"not a number", withValue(1, std::nanf(""))},
        {"infinity", withValue(2, INFINITY)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        float decoded[3] = {9.0f, 9.0f, 9.0f};
        EXPECT_FALSE(state::decode(c.bytes.data(), c.bytes.size(), decoded, 3));
        for (float value : decoded) EXPECT_EQ(value, 9.0f);
    }
    float decoded[3] = {};
    // A null pointer is refused even when the size given with it is right.
    EXPECT_FALSE(state::decode(nullptr, good.size(), decoded, 3));
}

namespace {

// A host's stream over bytes: at most chunk bytes per call, and a record of
// how far it was read. failAt makes the call that reaches that offset answer
// an error; overReport answers one byte more than it gave.
struct Stream {
    std::vector<unsigned char> bytes;
    std::size_t chunk = 4096;
    std::size_t position = 0;
    // The default is an offset that no test stream reaches, so there is no error unless a case
    // asks for one.
    std::size_t failAt = SIZE_MAX;
    bool overReport = false;

    // The callback returns the number of bytes it gave, 0 once the bytes are used up, and a
    // negative number for an error.
    static std::int64_t read(void* stream, unsigned char* data, std::size_t size)
    {
        auto& self = *static_cast<Stream*>(stream);
        const std::size_t taken = std::min({size, self.chunk, self.bytes.size() - self.position});
        // The error comes before any copying, so the failing call delivers nothing. With failAt 5
        // and single bytes, the fifth call fails after four bytes were given. With failAt 13, a
        // 12-byte header read passes and the read that follows it fails.
        if (self.position + taken >= self.failAt) return -1;
        std::memcpy(data, self.bytes.data() + self.position, taken);
        self.position += taken;
        // The false extra byte is added just when something was given, so the end of the stream
        // still answers 0.
        return static_cast<std::int64_t>(taken) + (self.overReport && taken > 0 ? 1 : 0);
    }
};

}  // namespace

TEST(StateFormat, AStreamIsReadToTheStatesEndAndNoFurther)
{
    const float values[3] = {1.0f, 0.25f, 0.75f};
    std::vector<unsigned char> good;
    state::encode(values, 3, good);
    std::vector<unsigned char> followed = good;
    // The last two bytes look like the start of another state, as when a host keeps several things
    // in one stream.
    followed.insert(followed.end(), {0x00, 0xFF, 'M', 'G'});

    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        std::size_t chunk;
        std::size_t failAt;
        bool overReport;
        bool loads;
    } cases[] = {
        {"whole", good, 4096, SIZE_MAX, false, true},
        {"a byte per call", good, 1, SIZE_MAX, false, true},
        {"five bytes per call", good, 5, SIZE_MAX, false, true},
        {"more bytes after it", followed, 4096, SIZE_MAX, false, true},
        {"more bytes after it, a byte per call", followed, 1, SIZE_MAX, false, true},
        {"ends a byte early", std::vector<unsigned char>(good.begin(), good.end() - 1), 4096, SIZE_MAX, false, false},
        {"ends after the header", std::vector<unsigned char>(good.begin(), good.begin() + 12), 1, SIZE_MAX, false,
         false},
        {"an error in the header", good, 1, 5, false, false},
        {"an error in the values", good, 4096, 13, false, false},
        {"a stream that claims more than it gave", good, 4096, SIZE_MAX, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The values follow the order of Stream's fields, so a field added or moved there has to
        // be matched here. The stream gets its own copy of the bytes.
        Stream stream{c.bytes, c.chunk, 0, c.failAt, c.overReport};
        float read[3] = {9.0f, 9.0f, 9.0f};
        EXPECT_EQ(state::read(Stream::read, &stream, read, 3), c.loads);
        if (c.loads) {
            EXPECT_EQ(std::memcmp(read, values, sizeof(values)), 0);
            EXPECT_EQ(stream.position, good.size()) << "read exactly the state";
        } else {
            for (float value : read) EXPECT_EQ(value, 9.0f);
        }
    }
    // In memory the same rule holds.
    float decoded[3] = {};
    ASSERT_TRUE(state::decode(followed.data(), followed.size(), decoded, 3));
    EXPECT_EQ(std::memcmp(decoded, values, sizeof(values)), 0);
    // Without a callback there is nothing to call, and read refuses instead of calling through
    // null.
    EXPECT_FALSE(state::read(nullptr, nullptr, decoded, 3));
}
