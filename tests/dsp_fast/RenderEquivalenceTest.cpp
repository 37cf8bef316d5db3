// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Every render variant against the straightforward per-sample flow: the same
// output bits and the same state bits after every block, over sample rates,
// control settings, block patterns, buffer layouts, flush-to-zero on and off
// and signals from silence to overflow.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FloatingPointMode.h"
#include "ReferenceRender.h"
#include "ReverbBlock.h"
#include "ReverbKernel.h"
#include "VectorOps.h"
#include "mydsp.h"

namespace {

using Render = void (*)(mydsp&, int, const float*, float*);

// A render function with the name that failure messages print. The name also acts as a key: the
// page-offset test drops an entry by comparing it with "renderPlain".
struct Variant {
    const char* name;
    Render render;
};

// Goes through the public render call, which takes arrays of channel pointers, here one input and
// one output. The const_cast only fits that signature: callers pass read-only data, and
// runScenario checks that separate input buffers come back unchanged.
void renderProduct(mydsp& r, int count, const float* input, float* output)
{
    float* inputs[1] = {const_cast<float*>(input)};
    float* outputs[1] = {output};
    r.render(count, inputs, outputs);
}

// The source of the expected values. It has the same shape as the variants, so a test can give
// both sides identical arguments, including the same pointer for input and output.
void renderBaseline(mydsp& r, int count, const float* input, float* output)
{
    float* inputs[1] = {const_cast<float*>(input)};
    float* outputs[1] = {output};
    renderReference(r, count, inputs, outputs);
}

// Every variant this processor can run; AVX only where it exists.
std::vector<Variant> variants()
{
    std::vector<Variant> all = {{"mydsp::render", renderProduct}, {"renderPlain", reverb::renderPlain}};
#if defined(__aarch64__)
    all.push_back({"renderNeon", reverb::renderNeon});
#else
    all.push_back({"renderSse2", reverb::renderSse2});
    // Asked at run time, because a binary that contains the AVX code may still start on a
    // processor that would stop at its first instruction.
    if (reverb::cpuHasAvx()) all.push_back({"renderAvx", reverb::renderAvx});
#endif
    return all;
}

// Bit-identical, except that two NaNs count as equal when nanMayDiffer: when
// two NaNs meet, which payload survives depends on the operand order the
// compiler picked for a commutative operation, in either implementation.
bool same(float expected, float actual, bool nanMayDiffer)
{
    // Comparing bits is stricter than ==: 0.0f and -0.0f count as different, while two NaNs with
    // the same payload count as equal.
    if (std::bit_cast<std::uint32_t>(expected) == std::bit_cast<std::uint32_t>(actual)) return true;
    return nanMayDiffer && std::isnan(expected) && std::isnan(actual);
}

// The stream's default six digits can print neighbouring floats alike, so the bit pattern follows:
// 1.0f reads "1 (0x3f800000)".
std::string describe(float value)
{
    std::ostringstream text;
    text << value << " (0x" << std::hex << std::bit_cast<std::uint32_t>(value) << ")";
    return text.str();
}

// The first member in which two instances differ, or an empty text.
std::string firstStateDifference(const mydsp& e, const mydsp& a, bool nanMayDiffer)
{
    // Reports the lowest differing index of one array, or an empty string. The callers below
    // return at the first text that isn't empty, so a failure names one member even when a fault
    // has spread through the whole state.
    auto floats = [&](const char* name, const float* expected, const float* actual, int length) -> std::string {
        for (int i = 0; i < length; ++i)
            if (!same(expected[i], actual[i], nanMayDiffer))
                return std::string(name) + "[" + std::to_string(i) + "]: expected " + describe(expected[i]) + ", got " +
                       describe(actual[i]);
        return {};
    };
    if (e.fWriteIndex != a.fWriteIndex)
        return "fWriteIndex: expected " + std::to_string(e.fWriteIndex) + ", got " + std::to_string(a.fWriteIndex);
    // The expected, actual and name arrays are matched by position alone. A new member has to go
    // into the same slot of all three, or the comparison mixes two members or reports the wrong
    // name.
    const float* expectedPairs[20] = {e.fDamp1,    e.fDamp2,       e.fDamp3,       e.fDamp4,       e.fDamp5,
                                      e.fDamp6,    e.fDamp7,       e.fDamp8,       e.fCombOut1,    e.fCombOut2,
                                      e.fCombOut3, e.fCombOut4,    e.fCombOut5,    e.fCombOut6,    e.fCombOut7,
                                      e.fCombOut8, e.fAllpassOut1, e.fAllpassOut2, e.fAllpassOut3, e.fAllpassOut4};
    const float* actualPairs[20] = {a.fDamp1,    a.fDamp2,       a.fDamp3,       a.fDamp4,       a.fDamp5,
                                    a.fDamp6,    a.fDamp7,       a.fDamp8,       a.fCombOut1,    a.fCombOut2,
                                    a.fCombOut3, a.fCombOut4,    a.fCombOut5,    a.fCombOut6,    a.fCombOut7,
                                    a.fCombOut8, a.fAllpassOut1, a.fAllpassOut2, a.fAllpassOut3, a.fAllpassOut4};
    const char* pairNames[20] = {"fDamp1",    "fDamp2",       "fDamp3",       "fDamp4",       "fDamp5",
                                 "fDamp6",    "fDamp7",       "fDamp8",       "fCombOut1",    "fCombOut2",
                                 "fCombOut3", "fCombOut4",    "fCombOut5",    "fCombOut6",    "fCombOut7",
                                 "fCombOut8", "fAllpassOut1", "fAllpassOut2", "fAllpassOut3", "fAllpassOut4"};
    for (int k = 0; k < 20; ++k)
        if (auto d = floats(pairNames[k], expectedPairs[k], actualPairs[k], 2); !d.empty()) return d;
    const float* expectedLines[12] = {e.fCombLine1,    e.fCombLine2,    e.fCombLine3,    e.fCombLine4,
                                      e.fCombLine5,    e.fCombLine6,    e.fCombLine7,    e.fCombLine8,
                                      e.fAllpassLine1, e.fAllpassLine2, e.fAllpassLine3, e.fAllpassLine4};
    const float* actualLines[12] = {a.fCombLine1,    a.fCombLine2,    a.fCombLine3,    a.fCombLine4,
                                    a.fCombLine5,    a.fCombLine6,    a.fCombLine7,    a.fCombLine8,
                                    a.fAllpassLine1, a.fAllpassLine2, a.fAllpassLine3, a.fAllpassLine4};
    const char* lineNames[12] = {"fCombLine1",    "fCombLine2",    "fCombLine3",    "fCombLine4",
                                 "fCombLine5",    "fCombLine6",    "fCombLine7",    "fCombLine8",
                                 "fAllpassLine1", "fAllpassLine2", "fAllpassLine3", "fAllpassLine4"};
    // In the order of lineNames: eight comb lines of 8192 floats, three allpass lines of 2048 and
    // the last of 1024. A length that is too large here would read past the member's end.
    const int lineLengths[12] = {8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 2048, 2048, 2048, 1024};
    for (int k = 0; k < 12; ++k)
        if (auto d = floats(lineNames[k], expectedLines[k], actualLines[k], lineLengths[k]); !d.empty()) return d;
    // render may change nothing else.
    if (e.fRes != a.fRes || e.fBypass != a.fBypass || e.fWet != a.fWet || e.fRate != a.fRate ||
        std::bit_cast<std::uint32_t>(e.fRateClamped) != std::bit_cast<std::uint32_t>(a.fRateClamped))
        return "a control or rate field changed";
    // The number in the message counts from 0 through this list: 0 to 7 are the comb delays and 8
    // to 11 the allpass delays, so "delay 8 changed" means fAllpassDelay1.
    const int expectedDelays[12] = {e.fCombDelay1,    e.fCombDelay2,    e.fCombDelay3,    e.fCombDelay4,
                                    e.fCombDelay5,    e.fCombDelay6,    e.fCombDelay7,    e.fCombDelay8,
                                    e.fAllpassDelay1, e.fAllpassDelay2, e.fAllpassDelay3, e.fAllpassDelay4};
    const int actualDelays[12] = {a.fCombDelay1,    a.fCombDelay2,    a.fCombDelay3,    a.fCombDelay4,
                                  a.fCombDelay5,    a.fCombDelay6,    a.fCombDelay7,    a.fCombDelay8,
                                  a.fAllpassDelay1, a.fAllpassDelay2, a.fAllpassDelay3, a.fAllpassDelay4};
    for (int k = 0; k < 12; ++k)
        if (expectedDelays[k] != actualDelays[k]) return "delay " + std::to_string(k) + " changed";
    return {};
}

// The enumerators' values index the signals array in describe, so a change in order or number must
// be made there too.
enum class Signal { kNoise, kImpulses, kDenormals, kHuge, kNonFinite };
// Indexes the blocks array in describe in the same way.
enum class Blocks { kHostSized, kAnySize, kShort, kWithEmpty };

// The tests fill this by position, with two adjacent bools: flushToZero comes first, then inPlace.
// The seed fixes the signal, the control changes and the block sizes together, so one scenario can
// be repeated from its trace text.
struct Scenario {
    Signal signal;
    Blocks blocks;
    bool flushToZero;
    bool inPlace;
    int samples;
    std::uint32_t seed;
};

// The start index is shown unsigned, to make positions near the wrap recognisable: a stored -3000
// prints as 4294964296.
std::string describe(const Scenario& s, const mydsp& start)
{
    static const char* signals[] = {"noise", "impulses", "denormals", "huge", "non-finite"};
    static const char* blocks[] = {"host-sized", "any size", "short", "with empty"};
    std::ostringstream text;
    text << "rate " << start.fRate << ", " << signals[static_cast<int>(s.signal)] << ", "
         << blocks[static_cast<int>(s.blocks)] << " blocks, FTZ " << (s.flushToZero ? "on" : "off")
         << (s.inPlace ? ", in place" : ", separate buffers") << ", start index "
         << static_cast<unsigned>(start.fWriteIndex) << ", seed " << s.seed;
    return text.str();
}

// Draws from the caller's generator and leaves it advanced. runScenario goes on with the same
// generator for controls and block sizes, so an extra draw here changes everything that follows
// for a given seed.
std::vector<float> makeSignal(Signal kind, int length, std::mt19937& random)
{
    std::vector<float> samples(static_cast<std::size_t>(length), 0.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> pick(0, 99);
    const float denormal = std::numeric_limits<float>::denorm_min();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < length; ++i) {
        float& x = samples[static_cast<std::size_t>(i)];
        switch (kind) {
        case Signal::kNoise: x = unit(random); break;
        // About 2 samples in 100 are impulses of up to 4 in magnitude; the rest are exact zeros,
        // so the tail is heard alone between them.
        case Signal::kImpulses: x = pick(random) < 2 ? unit(random) * 4.0f : 0.0f; break;
        // Tiny noise, then subnormal input: the lines fill with values that
        // flush-to-zero acts on.
        case Signal::kDenormals: x = i < length / 8 ? unit(random) * 1e-30f : unit(random) * 300.0f * denormal; break;
        // About 5 samples in 100 reach up to 3.0e38, just below the largest float of about 3.4e38.
        // Adding two values of 2e38 already gives infinity, so overflow can arise inside the
        // render although each input sample is finite.
        case Signal::kHuge: x = unit(random) * (pick(random) < 5 ? 3.0e38f : 1e30f); break;
        case Signal::kNonFinite: {
            const int p = pick(random);
            // One draw decides the case, so NaN, negative NaN, infinity and negative infinity get
            // about one sample in 100 each and noise gets the other 96.
            x = p < 1 ? nan : p < 2 ? -nan : p < 3 ? inf : p < 4 ? -inf : unit(random);
            // Silence after the first quarter lets the non-finite values
            // circulate on their own.
            if (i > length / 4) x = 0.0f;
            break;
        }
        }
    }
    return samples;
}

// Returns a requested size, not a final one: runScenario cuts it to the samples that are left.
// Zero and negative results come from kWithEmpty alone.
int nextBlockSize(Blocks kind, std::mt19937& random)
{
    switch (kind) {
    case Blocks::kHostSized: {
        static const int sizes[] = {64, 128, 256, 512, 1024, 32, 441};
        // The upper bound 6 is the last index of the seven sizes; it has to move with the table.
        return sizes[std::uniform_int_distribution<int>(0, 6)(random)];
    }
    case Blocks::kAnySize: return std::uniform_int_distribution<int>(1, 4096)(random);
    case Blocks::kShort: return std::uniform_int_distribution<int>(1, 19)(random);
    case Blocks::kWithEmpty: {
        const int p = std::uniform_int_distribution<int>(0, 9)(random);
        if (p == 0) return 0;
        if (p == 1) return -std::uniform_int_distribution<int>(1, 5000)(random);
        // The most negative int has no positive counterpart, so code that negates the count, or
        // subtracts from it, would overflow here where -5000 would not.
        if (p == 2) return std::numeric_limits<int>::min();
        return std::uniform_int_distribution<int>(1, 700)(random);
    }
    }
    // Every enumerator has returned by now; this keeps control from running off the end of a
    // function that returns a value.
    return 1;
}

// Despite its name, fBypass at 1 switches the reverb on and at 0 lets the dry input through, so
// about 7 draws in 10 exercise the reverb. Wet and res get exactly 0 and exactly 1 in about one
// draw in 10 each, because the uniform range excludes 1 and hardly ever yields 0.
void randomiseControls(mydsp& r, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> pick(0, 9);
    r.fBypass = pick(random) < 7 ? 1.0f : 0.0f;
    const int wet = pick(random);
    r.fWet = wet == 0 ? 0.0f : wet == 1 ? 1.0f : unit(random);
    const int res = pick(random);
    r.fRes = res == 0 ? 0.0f : res == 1 ? 1.0f : unit(random);
}

std::unique_ptr<mydsp> prepared(int rate, unsigned startIndex)
{
    auto r = std::make_unique<mydsp>();
    r->prepare(rate);
    // Set after prepare, so the chosen index is the one that rendering starts from. Values above
    // the int range wrap modulo 2^32: 0xFFFFFFFF - 2999 is stored as -3000.
    r->fWriteIndex = static_cast<int>(startIndex);
    return r;
}

// Prepared at 44100 Hz with the reverb on, and a tail from history samples
// of noise.
std::unique_ptr<mydsp> ringing(float wet, float res, int history, std::mt19937& random)
{
    auto r = prepared(44100, 77);
    r->fBypass = 1.0f;
    r->fWet = wet;
    r->fRes = res;
    const std::vector<float> samples = makeSignal(Signal::kNoise, history, random);
    std::vector<float> ignored(samples.size());
    // The reference builds the tail, so no variant under test has a hand in its own starting
    // state. The output is dropped; what counts is the state left in the instance.
    renderBaseline(*r, history, samples.data(), ignored.data());
    return r;
}

// Renders the scenario from the given state through the reference and every
// variant in lockstep, and checks output and state after every block.
void runScenario(const Scenario& s, const mydsp& start)
{
    // The start instance is only copied, so a caller may use it again. A failed ASSERT leaves this
    // function but not the test that called it, which is why the longer tests look at
    // HasFatalFailure before going on.
    SCOPED_TRACE(describe(s, start));
    // Huge input belongs here too: once sums overflow, infinity minus infinity makes NaNs even
    // though the input has none.
    const bool nanMayDiffer = s.signal == Signal::kHuge || s.signal == Signal::kNonFinite;
    std::mt19937 random(s.seed);
    const std::vector<float> signal = makeSignal(s.signal, s.samples, random);
    const std::vector<Variant> candidates = variants();

    auto expected = std::make_unique<mydsp>(start);
    // Done before the copies below are taken, so every variant begins with the same controls as
    // the reference. Wet, res and bypass values that a test set on its start instance therefore
    // shape only the tail already in it.
    randomiseControls(*expected, random);
    std::vector<std::unique_ptr<mydsp>> actual;
    for (std::size_t v = 0; v < candidates.size(); ++v) actual.push_back(std::make_unique<mydsp>(*expected));

    // Comes after makeSignal on purpose. With flush-to-zero already on, the products that form the
    // subnormal samples would become zeros, and the kDenormals scenarios would feed silence. From
    // here on the reference and the variants run in the same mode.
    const ScopedHostMode ftz(modeWithFlushToZero(s.flushToZero));
    // Fills separate output buffers before a render, so a sample that a variant skips shows up as
    // a difference from the reference's output.
    constexpr float kUntouched = -12345.0f;
    // The position moves only by blocks of positive length. Empty and negative blocks are rendered
    // and checked as well, but leave it where it is.
    for (int at = 0, block = 0; at < s.samples; ++block) {
        // The minimum limits only the upper side: with 100 samples left, 512 becomes 100, while 0
        // and negative counts pass through to the render functions unchanged.
        const int count = std::min(nextBlockSize(s.blocks, random), s.samples - at);
        const auto length = static_cast<std::size_t>(std::max(count, 0));
        // At about one block in five the controls change between blocks, as a host would change
        // them. The new values are drawn once and copied to each variant; separate draws would
        // make the instances drift apart for no fault of the render code.
        if (std::uniform_int_distribution<int>(0, 4)(random) == 0) {
            randomiseControls(*expected, random);
            for (auto& instance : actual) {
                instance->fBypass = expected->fBypass;
                instance->fWet = expected->fWet;
                instance->fRes = expected->fRes;
            }
        }
        const std::vector<float> input(signal.begin() + at, signal.begin() + at + static_cast<std::ptrdiff_t>(length));
        std::vector<float> expectedOut(length, kUntouched);
        // In place, the output buffer holds the input first and is passed as both pointers, so the
        // reference reads each sample from where it will write.
        if (s.inPlace) expectedOut = input;
        renderBaseline(*expected, count, s.inPlace ? expectedOut.data() : input.data(), expectedOut.data());
        if (count <= 0) {
            for (float y : expectedOut) ASSERT_EQ(y, kUntouched) << "a block of " << count << " wrote output";
        }

        for (std::size_t v = 0; v < candidates.size(); ++v) {
            SCOPED_TRACE(std::string(candidates[v].name) + ", block " + std::to_string(block) + " of " +
                         std::to_string(count) + " frames at sample " + std::to_string(at));
            // Each variant gets fresh buffers, so one that writes where it should not can't
            // disturb the run of the next.
            std::vector<float> in = input;
            std::vector<float> out(length, kUntouched);
            if (s.inPlace) out = in;
            candidates[v].render(*actual[v], count, s.inPlace ? out.data() : in.data(), out.data());
            if (!s.inPlace) {
                // The length test comes first because an empty vector's data() may be null, which
                // memcmp does not accept even for zero bytes.
                ASSERT_TRUE(length == 0 || std::memcmp(in.data(), input.data(), length * sizeof(float)) == 0)
                    << "the input was written";
            }
            // Equal bytes settle the usual case at once. Only after a mismatch does the loop look
            // at single samples, where same may still accept two NaNs with different payloads.
            if (length > 0 && std::memcmp(expectedOut.data(), out.data(), length * sizeof(float)) != 0) {
                for (std::size_t i = 0; i < length; ++i)
                    ASSERT_TRUE(same(expectedOut[i], out[i], nanMayDiffer))
                        << "sample " << i << ": expected " << describe(expectedOut[i]) << ", got " << describe(out[i]);
            }
            // A quick comparison of the whole objects, and not a verdict: unequal bytes may also
            // come from NaN payloads or padding. firstStateDifference then decides member by
            // member, and an empty answer lets the test go on.
            if (std::memcmp(static_cast<const void*>(expected.get()), static_cast<const void*>(actual[v].get()),
                            sizeof(mydsp)) != 0) {
                const std::string difference = firstStateDifference(*expected, *actual[v], nanMayDiffer);
                ASSERT_TRUE(difference.empty()) << difference;
            }
        }
        // Adds the clamped length, not count, which may be negative and would move the position
        // backwards.
        at += static_cast<int>(length);
    }
}

// The rates up to 1000 lead to delays that the vector layout does not take, and those from 8000 up
// to delays that it does, as the VectorPath test below checks; so both paths are compared with the
// reference.
constexpr int kRates[] = {1, 2, 100, 1000, 8000, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 250000};

// Runs five scenarios for each of 17 rates, 13 fixed and 4 drawn. The generator for rates and
// start indices is separate from the scenarios' own and has a fixed seed, so repeated runs of a
// build test the same cases.
TEST(RenderEquivalence, MatchesTheReferenceOverRatesControlsAndBlockPatterns)
{
    std::vector<int> rates(std::begin(kRates), std::end(kRates));
    std::mt19937 pickRates(20261222);
    for (int extra = 0; extra < 4; ++extra) rates.push_back(std::uniform_int_distribution<int>(1, 250000)(pickRates));

    std::uint32_t seed = 1;
    for (int rate : rates) {
        // Start indices just before the counter wraps at 2^32, at 0, and anywhere.
        const unsigned anywhere = std::uniform_int_distribution<unsigned>()(pickRates);
        // Starts 3000 samples before the counter returns to 0, so the wrap falls within the 12000
        // samples rendered.
        runScenario({Signal::kNoise, Blocks::kHostSized, true, true, 12000, seed++},
                    *prepared(rate, 0xFFFFFFFFu - 2999u));
        runScenario({Signal::kImpulses, Blocks::kAnySize, false, false, 12000, seed++}, *prepared(rate, 0));
        runScenario({Signal::kNoise, Blocks::kShort, true, false, 1500, seed++}, *prepared(rate, anywhere));
        // The index passes the largest int after 1001 samples and turns negative. The rate's
        // parity picks the mode here, and the opposite one in the next scenario, so each rate
        // meets subnormal input with flush-to-zero both on and off: at 44100 it is off here and on
        // there.
        runScenario({Signal::kDenormals, Blocks::kWithEmpty, (rate & 1) != 0, true, 6000, seed++},
                    *prepared(rate, 0x7FFFFFFFu - 1000u));
        runScenario({Signal::kDenormals, Blocks::kHostSized, (rate & 1) == 0, false, 6000, seed++},
                    *prepared(rate, anywhere + 1));
        if (HasFatalFailure()) return;
    }
}

TEST(RenderEquivalence, PropagatesOverflowAndNonFiniteInputLikeTheReference)
{
    std::uint32_t seed = 100;
    for (int rate : {1000, 44100, 96000, 192000})
        for (bool ftz : {true, false}) {
            // 0xFFFFF000 is 4096 short of the wrap, within the 10000 samples. The buffer layout is
            // tied to the mode, in opposite ways in the two scenarios: huge input runs in place
            // with flush-to-zero off, non-finite input with it on.
            runScenario({Signal::kHuge, Blocks::kAnySize, ftz, !ftz, 10000, seed++}, *prepared(rate, 0xFFFFF000u));
            runScenario({Signal::kNonFinite, Blocks::kHostSized, ftz, ftz, 10000, seed++}, *prepared(rate, 17));
            if (HasFatalFailure()) return;
        }
}

// Delays set directly, at and just past the limits of the vector layout: on
// one side the vectorised path must still be exact, on the other it must hand
// over to the plain one.
TEST(RenderEquivalence, DelaysAtTheEdgeOfTheVectorLayout)
{
    // The member pointer lets one table vary a single delay while the others keep their values for
    // 44100 Hz. The last field is the answer expected from vectorPathApplies.
    struct Case {
        const char* name;
        int mydsp::*delay;
        int value;
        bool vectorised;
    };
    // The pairs pin each limit from both sides. Combs are accepted from 16 up to 8184, which is
    // 8192 - 8; allpasses from 7 up to 9 below the line length, so 2039 for 2048 and 1015 for
    // 1024. Changing the group size or the read-ahead of the vector code moves these numbers.
    const Case cases[] = {
        {"comb 1 at 16", &mydsp::fCombDelay1, 16, true},
        {"comb 1 at 15", &mydsp::fCombDelay1, 15, false},
        {"comb 1 at 8", &mydsp::fCombDelay1, 8, false},
        {"comb 1 at 0", &mydsp::fCombDelay1, 0, false},
        {"comb 8 at 8184", &mydsp::fCombDelay8, 8184, true},
        {"comb 8 at 8185", &mydsp::fCombDelay8, 8185, false},
        {"comb 5 at -1", &mydsp::fCombDelay5, -1, false},
        {"allpass 1 at 7", &mydsp::fAllpassDelay1, 7, true},
        {"allpass 1 at 6", &mydsp::fAllpassDelay1, 6, false},
        {"allpass 2 at 2039", &mydsp::fAllpassDelay2, 2039, true},
        {"allpass 2 at 2040", &mydsp::fAllpassDelay2, 2040, false},
        {"allpass 4 at 1015", &mydsp::fAllpassDelay4, 1015, true},
        {"allpass 4 at 1016", &mydsp::fAllpassDelay4, 1016, false},
        {"allpass 4 at 1024", &mydsp::fAllpassDelay4, 1024, false},
    };
    std::uint32_t seed = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Index 8180 is 12 short of 8192, a multiple of every line length, so all lines wrap
        // within the first samples. The 17000 samples that follow go round the longest lines more
        // than twice.
        auto start = prepared(44100, 8180);
        (*start).*c.delay = c.value;
        // An EXPECT, so the comparison with the reference still runs when the choice of path is
        // wrong, and shows whether the output suffers too.
        EXPECT_EQ(c.vectorised, reverb::vectorPathApplies(*start));
        runScenario({Signal::kNoise, Blocks::kAnySize, true, false, 17000, seed++}, *start);
        if (HasFatalFailure()) return;
    }
}

// The pairs and the lines need not agree when a block starts: a new rate
// without clearing, or a moved write counter, leaves a tail in the lines that
// the pairs do not continue.
TEST(RenderEquivalence, StartsFromThePairsWhenTheyDisagreeWithTheLines)
{
    // The 20000 samples rendered below exceed twice the longest line's 8192, so every line is full
    // of tail before it is put out of step.
    auto start = prepared(44100, 0);
    start->fBypass = 1.0f;
    start->fWet = 0.8f;
    start->fRes = 0.9f;
    std::mt19937 random(300);
    const std::vector<float> noise = makeSignal(Signal::kNoise, 20000, random);
    std::vector<float> out(noise.size());
    renderBaseline(*start, static_cast<int>(noise.size()), noise.data(), out.data());

    auto rerated = std::make_unique<mydsp>(*start);
    // Changes the delays for the new rate and keeps the signal state: the pairs still hold what
    // was read at the old distances.
    rerated->computeRateConstants(96000);
    runScenario({Signal::kNoise, Blocks::kHostSized, true, true, 9000, 301}, *rerated);

    auto moved = std::make_unique<mydsp>(*start);
    // 1000003 is 122 * 8192 + 579, so the position moves by 579 slots in every line while the
    // pairs stay as they were.
    moved->fWriteIndex += 1000003;
    runScenario({Signal::kImpulses, Blocks::kAnySize, false, false, 9000, 302}, *moved);
}

// Input and output may be the same buffer; when they overlap otherwise, each
// sample must still be read before the output at its index is written.
TEST(RenderEquivalence, PartlyOverlappingBuffersKeepTheSampleOrder)
{
    std::mt19937 random(400);
    const std::vector<float> noise = makeSignal(Signal::kNoise, 3000, random);
    // With a positive shift the render feeds on its own output: at 4, output 0 lands on input 4
    // before that is read. Code that loads eight samples before it stores any would still see the
    // old value there. Negative shifts overwrite samples already read.
    for (int shift : {-9, -3, -1, 1, 4, 8, 13}) {
        for (const Variant& v : variants()) {
            SCOPED_TRACE(std::string(v.name) + ", output " + std::to_string(shift) + " samples from the input");
            auto expected = prepared(44100, 5);
            expected->fBypass = 1.0f;
            expected->fWet = 0.6f;
            auto actual = std::make_unique<mydsp>(*expected);
            // Twenty spare samples on each side hold shifts from -9 to 13. The comparison below
            // covers the whole buffer, so a write into these margins is found as well.
            std::vector<float> expectedBuffer(noise.size() + 40, 0.5f);
            std::copy(noise.begin(), noise.end(), expectedBuffer.begin() + 20);
            std::vector<float> actualBuffer = expectedBuffer;
            const int count = static_cast<int>(noise.size());
            renderBaseline(*expected, count, expectedBuffer.data() + 20, expectedBuffer.data() + 20 + shift);
            v.render(*actual, count, actualBuffer.data() + 20, actualBuffer.data() + 20 + shift);
            ASSERT_EQ(0,
                      std::memcmp(expectedBuffer.data(), actualBuffer.data(), expectedBuffer.size() * sizeof(float)));
            ASSERT_EQ(firstStateDifference(*expected, *actual, false), "");
        }
    }
}

// A host buffer whose page offset lies near the lines' write positions is
// rendered through a stage: at every offset from them, with both buffers
// there, with only one, and in place, output and state are the reference's.
// The longest block is staged in more than one part.
TEST(RenderEquivalence, BuffersAtEveryPageOffsetFromTheLineWrites)
{
    constexpr std::size_t kPage = 4096;
    constexpr int kLongest = 2048 + 8 * 3 + 5;
    std::mt19937 random(600);
    const auto start = ringing(0.6f, 0.8f, 4000, random);
    const std::vector<float> noise = makeSignal(Signal::kNoise, kLongest, random);

    // Two regions of whole pages, each room for an offset and the longest block.
    constexpr std::size_t kRegion = (kLongest * sizeof(float) / kPage + 2) * kPage;
    // Memory from the aligned form of operator new must be released with the same alignment, which
    // unique_ptr's default deleter would not do.
    struct ReleasePages {
        void operator()(void* p) const { ::operator delete (p, std::align_val_t{kPage}); }
    };
    // Page alignment makes an offset added to base equal to the address's offset within its page.
    // A region is 16384 bytes: the longest block takes 2077 * 4 = 8308, and with the largest
    // offset below 4096 it still ends inside.
    std::unique_ptr<void, ReleasePages> arena(::operator new (2 * kRegion, std::align_val_t{kPage}));
    auto* base = static_cast<unsigned char*>(arena.get());

    std::vector<Variant> candidates = variants();
    std::erase_if(candidates, [](const Variant& v) { return std::string(v.name) == "renderPlain"; });
    for (int count : {8 * 50 + 7, 1024, kLongest}) {
        auto expected = std::make_unique<mydsp>(*start);
        std::vector<float> expectedOut(static_cast<std::size_t>(count));
        renderBaseline(*expected, count, noise.data(), expectedOut.data());
        auto actual = std::make_unique<mydsp>(*start);
        // The page offset of the slot that comb 1 writes first. It depends on where this instance
        // lies in memory, so the same object serves all the layouts below; a new one for each run
        // would make this value stale.
        const auto writes = reinterpret_cast<std::uintptr_t>(actual->fCombLine1 + (actual->fWriteIndex & 8191)) % kPage;
        // Steps of 16 bytes, four floats, give 256 positions around the page. Both the start and
        // the step are multiples of 4, so the float pointers stay aligned.
        for (std::size_t distance = 0; distance < kPage; distance += 16) {
            const std::size_t at = (writes + distance) % kPage;
            auto* input = reinterpret_cast<float*>(base + at);
            float* const outputs[] = {reinterpret_cast<float*>(base + kRegion + at),
                                      reinterpret_cast<float*>(base + kRegion + (at + kPage / 2) % kPage), input};
            const char* layouts[] = {"output at the same offset", "output half a page on", "in place"};
            for (int layout = 0; layout < 3; ++layout) {
                float* output = outputs[layout];
                for (const Variant& v : candidates) {
                    SCOPED_TRACE(std::string(v.name) + ", " + std::to_string(count) + " frames, input " +
                                 std::to_string(distance) + " bytes after the first write position, " +
                                 layouts[layout]);
                    // Puts the starting state back without moving the object. Both sides are of
                    // the same class, so the copied virtual table pointer is the right one.
                    std::memcpy(static_cast<void*>(actual.get()), static_cast<const void*>(start.get()), sizeof(mydsp));
                    // Written again for each run, because the in-place layout has replaced the
                    // noise with output.
                    std::copy(noise.begin(), noise.begin() + count, input);
                    v.render(*actual, count, input, output);
                    ASSERT_EQ(0, std::memcmp(expectedOut.data(), output, expectedOut.size() * sizeof(float)));
                    if (output != input) {
                        ASSERT_TRUE(std::equal(noise.begin(), noise.begin() + count, input)) << "the input was written";
                    }
                    ASSERT_EQ(firstStateDifference(*expected, *actual, false), "");
                }
            }
        }
    }
}

// The driver's block stores its registers when the groups are done, right
// before the frames that do not fill a group. This one also writes new
// control values there, as automation from another thread may at any moment.
#if defined(__aarch64__)
using AlwaysPresentOps = reverb::NeonOps;
#else
using AlwaysPresentOps = reverb::Sse2Ops;
#endif
// Passed to renderVectorised as its block type, so the driver's call to store arrives here. The
// inherited constructors let the driver build it just like the plain block.
struct ControlsChangeBeforeTheTail : reverb::VectorBlock<AlwaysPresentOps> {
    using VectorBlock::VectorBlock;
    void store(mydsp& r) const
    {
        // The real store comes first, so the state is complete before the controls change. Frames
        // rendered after this point that read fWet or fRes from the instance again would use 0.1
        // and 0.3 and differ from the reference.
        VectorBlock::store(r);
        r.fWet = 0.1f;
        r.fRes = 0.3f;
    }
};

TEST(RenderEquivalence, TheFramesAfterTheLastGroupUseTheControlsTheBlockStartedWith)
{
    std::mt19937 random(500);
    // Both counts leave frames beyond a multiple of eight: 13 is 8 + 5 and 407 is 8 * 50 + 7. With
    // no remainder, nothing would be rendered after the store and the test could not fail.
    for (int count : {13, 8 * 50 + 7}) {
        SCOPED_TRACE(std::to_string(count) + " frames");
        auto expected = ringing(0.7f, 0.8f, 3000, random);
        auto actual = std::make_unique<mydsp>(*expected);

        const std::vector<float> input = makeSignal(Signal::kNoise, count, random);
        std::vector<float> expectedOut(input.size()), actualOut(input.size());
        renderBaseline(*expected, count, input.data(), expectedOut.data());
        reverb::renderVectorised<ControlsChangeBeforeTheTail>(*actual, count, input.data(), actualOut.data());
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(same(expectedOut[i], actualOut[i], false))
                << "sample " << i << ": expected " << describe(expectedOut[i]) << ", got " << describe(actualOut[i]);
        // Undoes the values that store wrote; otherwise the state check would report a changed
        // control instead of comparing the signal state.
        actual->fWet = expected->fWet;
        actual->fRes = expected->fRes;
        ASSERT_EQ(firstStateDifference(*expected, *actual, false), "");
    }
}

// The vectorised layout covers every rate from low audio rates up, so the
// equivalence tests above exercise it at all those rates, and the plain path
// below them.
TEST(VectorPath, AppliesFromLowAudioRatesUp)
{
    // Checks the choice of path only and renders nothing. A rate of 0 and a negative one are
    // included and have to give delays that the vector layout refuses.
    const struct {
        int rate;
        bool vectorised;
    } cases[] = {{1, false},     {2, false},    {100, false},   {1000, false}, {8000, true},
                 {22050, true},  {44100, true}, {48000, true},  {96000, true}, {192000, true},
                 {250000, true}, {0, false},    {-44100, false}};
    for (const auto& c : cases) {
        auto r = prepared(c.rate, 0);
        EXPECT_EQ(c.vectorised, reverb::vectorPathApplies(*r)) << "rate " << c.rate;
    }
}

}  // namespace
