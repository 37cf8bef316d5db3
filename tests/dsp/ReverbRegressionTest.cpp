// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Pins a long, varied render to exact values: several sample rates, controls
// changed between blocks, blocks of every size (empty and negative ones
// included), noise, silence and impulses, the write counter carried past 2^32
// and past 2^31 with a tail in the lines.
//
// The expected values come from tests/dsp/reference_reverb.py, an independent
// float32 model of the signal flow that builds the same scenario from the same
// generator. Rerun it (python3 tests/dsp/reference_reverb.py) and paste its
// output into kExpected whenever the scenario changes; when the render code
// changes, a failure here means its output changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "FloatingPointMode.h"
#include "ReverbTestSupport.h"

namespace {

using reverbtest::bitsOf;
using reverbtest::Xorshift32;

// Kept in step with SEED, SEGMENTS, NOISE_SCALES and IMPULSES in
// reference_reverb.py.
constexpr std::uint32_t kSeed = 0x2545F491u;

struct Segment {
    int rate;
    int samples;
    std::uint32_t startIndex;  // fWriteIndex right after prepare
    bool mayClear;
};
constexpr Segment kSegments[] = {
    {44100, 12000, 0u, true},  {48000, 8000, 0xFFFFF800u, false},         {96000, 12000, 0u, true},
    {192000, 24000, 0u, true}, {22050, 6000, 0x7FFFFFFFu - 1499u, false}, {1000, 4000, 0u, true},
    {1, 600, 0u, true},
};
constexpr float kNoiseScales[] = {0x1p-24f, 0x1p-25f, 0x1p-27f, 0x1p-30f};
constexpr float kImpulses[] = {1.0f, -0.5f, 0.75f};

struct Pick {
    int index;  // within the segment
    std::uint32_t bits;
};
struct Expected {
    std::uint64_t digest;  // FNV-1a 64 over the output's bytes, little-endian floats
    std::int32_t finalWriteIndex;
    Pick picks[3];
};

// Output of reference_reverb.py: 66600 samples in all.
constexpr Expected kExpected[] = {
    {0xE66878E9EA6ABCB6ull, 5435, {{0, 0xBBD341C7u}, {4000, 0x3E120862u}, {8000, 0x3D1998C9u}}},
    {0x553E66D37AFB9623ull, 5952, {{0, 0x3B24AAA1u}, {2666, 0x3C2771EEu}, {5333, 0xBDDF0A38u}}},
    {0x9969DBC2650CB42Aull, 2641, {{87, 0xBCC6C310u}, {4000, 0x3D1420F3u}, {8289, 0x3F1720B3u}}},
    {0x57EBA2E9DA53E430ull, 24000, {{0, 0x3B90F883u}, {8000, 0x3D0D6968u}, {16000, 0xBCE27448u}}},
    {0x9A2ECCCCCF673273ull, -2147479148, {{0, 0x3F1A3303u}, {2000, 0xBC044B3Cu}, {4000, 0xBE2D714Eu}}},
    {0x2DDD00A03790FF40ull, 4000, {{0, 0x3A4CA2B6u}, {1333, 0x3DC7696Bu}, {2666, 0x3E74EBC8u}}},
    {0x76DEEED413602823ull, 600, {{13, 0x3F20917Eu}, {200, 0x129FE4AAu}, {400, 0x00000008u}}},
};
static_assert(std::size(kExpected) == std::size(kSegments));

class Fnv1a64 {
public:
    void add(float sample)
    {
        const std::uint32_t bits = bitsOf(sample);
        for (int shift = 0; shift < 32; shift += 8) {
            fValue ^= (bits >> shift) & 0xFFu;
            fValue *= 0x100000001B3ull;
        }
    }
    std::uint64_t value() const { return fValue; }

private:
    std::uint64_t fValue = 0xCBF29CE484222325ull;
};

TEST(ReverbRegression, AVariedRenderMatchesTheReferenceModelBitForBit)
{
    // Gradual underflow, as the model runs: the scenario reaches subnormal
    // values, which flush-to-zero would change.
    const ScopedHostMode underflow(modeWithFlushToZero(false));
    Xorshift32 random(kSeed);
    auto reverb = reverbtest::makeBlankReverb();

    for (std::size_t s = 0; s < std::size(kSegments); ++s) {
        const Segment& segment = kSegments[s];
        SCOPED_TRACE(::testing::Message() << segment.rate << " Hz");
        reverb->prepare(segment.rate);
        reverb->fWriteIndex = static_cast<std::int32_t>(segment.startIndex);
        reverb->fBypass = 1.0f;
        reverb->fWet = random.unit();
        reverb->fRes = random.unit();

        Fnv1a64 digest;
        std::vector<float> output;
        while (static_cast<int>(output.size()) < segment.samples) {
            const std::uint32_t action = random.below(64);
            if (action == 0) {
                if (segment.mayClear) reverb->clearState();
            } else if (action <= 8) {
                reverb->fBypass = 1.0f - reverb->fBypass;
            } else if (action <= 16) {
                reverb->fWet = random.unit();
            } else if (action <= 24) {
                reverb->fRes = random.unit();
            } else if (action <= 27) {
                reverb->fRes = 1.0f;
            } else if (action <= 30) {
                reverb->fWet = 1.0f;
            } else if (action <= 33) {
                reverb->fRes = 0.0f;
            }

            const std::uint32_t size = random.below(8);
            int count;
            if (size == 0) {
                count = 1 + static_cast<int>(random.below(4));
            } else if (size == 1) {
                count = -static_cast<int>(random.below(3));
            } else {
                count = 1 + static_cast<int>(random.below(600));
            }
            count = std::min(count, segment.samples - static_cast<int>(output.size()));

            const std::uint32_t kind = random.below(4);
            const float scale = kNoiseScales[random.below(4)];
            const int n = std::max(count, 0);
            std::vector<float> block(static_cast<std::size_t>(n), 0.0f);
            if (kind & 1u) {
                for (float& sample : block) sample = random.noise(scale);
            }
            if ((kind & 2u) && n > 0) {
                const std::uint32_t at = random.below(static_cast<std::uint32_t>(n));
                block[at] = block[at] + kImpulses[random.below(3)];
            }

            if (count <= 0) {
                // Nothing may be read, written or advanced.
                const std::int32_t index = reverb->fWriteIndex;
                float in = 0.5f, out = -7.0f;
                float* inPtr = &in;
                float* outPtr = &out;
                reverb->render(count, &inPtr, &outPtr);
                ASSERT_EQ(out, -7.0f);
                ASSERT_EQ(reverb->fWriteIndex, index);
                continue;
            }
            const std::vector<float> rendered = reverbtest::renderBlock(*reverb, block);
            for (float sample : rendered) digest.add(sample);
            output.insert(output.end(), rendered.begin(), rendered.end());
        }

        const Expected& expected = kExpected[s];
        EXPECT_EQ(digest.value(), expected.digest);
        EXPECT_EQ(reverb->fWriteIndex, expected.finalWriteIndex);
        for (const Pick& pick : expected.picks) {
            EXPECT_EQ(bitsOf(output[static_cast<std::size_t>(pick.index)]), pick.bits) << "sample " << pick.index;
        }
    }
}

}  // namespace
