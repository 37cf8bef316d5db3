// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The saved state: its exact bytes, and every way a state is refused.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "StateFormat.h"

TEST(StateFormat, WritesMagicVersionCountAndLittleEndianFloats)
{
    const float values[2] = {1.0f, -0.5f};
    std::vector<unsigned char> bytes;
    state::encode(values, 2, bytes);
    const std::vector<unsigned char> expected = {'M', 'G', 'S', 'T', 1, 0, 0, 0, 2, 0, 0, 0,
                                                 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xBF};
    EXPECT_EQ(bytes, expected);

    float decoded[2] = {};
    ASSERT_TRUE(state::decode(bytes.data(), bytes.size(), decoded, 2));
    EXPECT_EQ(decoded[0], 1.0f);
    EXPECT_EQ(decoded[1], -0.5f);
}

TEST(StateFormat, RefusesShortLongCorruptAndUnknownStatesWithoutWriting)
{
    const float values[3] = {1.0f, 0.25f, 0.75f};
    std::vector<unsigned char> good;
    state::encode(values, 3, good);

    auto with = [&](std::size_t offset, unsigned char byte) {
        std::vector<unsigned char> bytes = good;
        bytes[offset] = byte;
        return bytes;
    };
    auto withValue = [&](int index, float value) {
        std::vector<unsigned char> bytes = good;
        const std::uint32_t word = std::bit_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i) bytes[state::kHeaderSize + 4 * index + i] = (word >> (8 * i)) & 0xFF;
        return bytes;
    };
    std::vector<unsigned char> shortState(good.begin(), good.end() - 1);
    std::vector<unsigned char> longState = good;
    longState.push_back(0);
    std::vector<unsigned char> headerOnly(good.begin(), good.begin() + state::kHeaderSize);

    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", headerOnly},
        {"one byte short", shortState},
        {"one byte long", longState},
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
    EXPECT_FALSE(state::decode(nullptr, good.size(), decoded, 3));
}
