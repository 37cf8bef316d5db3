// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The reverb through the format-neutral instance: events applied at their
// exact frames (checked against the DSP rendered piece by piece by hand),
// the VST edition's output where no event splits a block, preparation that
// keeps the host's values, the defined answers to missing buffers, the state,
// an audio path that allocates nothing, and a construction that gives back
// everything when an allocation fails.

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "PluginInstance.h"
#include "Zemno.h"
#include "mydsp.h"

namespace {

// Renders noise through the instance and compares it bit for bit with a reference made by driving
// mydsp directly. referenceRender sets the controls by hand and renders span by span, while
// processBlock hands the instance one block with timed events; the two agree only if the instance
// cuts its block at the same frames. Other tests set the instance beside the VST effect, move its
// state to another instance, and count or refuse its allocations. The three constants are the
// parameter indices that events and setters use.
constexpr int kBypass = 0;
constexpr int kRes = 1;
constexpr int kWet = 2;

// A linear congruential generator, so the same seed gives the same samples on each run. The
// unsigned arithmetic wraps at 32 bits; read as a signed number and scaled by 2^-31, the result
// lies between -1 and 1. Seed 1 first becomes 1015568748, which is about 0.473.
std::vector<float> noise(int length, std::uint32_t seed)
{
    std::vector<float> samples(length);
    for (float& sample : samples) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(static_cast<std::int32_t>(seed)) * 0x1p-31f;
    }
    return samples;
}

// Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different here, and a
// NaN equals another with the same bits.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// One stretch of the hand-made reference: the controls it renders with.
struct Span {
    int fLength;
    float fBypass;
    float fRes;
    float fWet;
};

// One DSP renders all spans in turn, so its delay lines carry over from span to span and just the
// controls change between the calls.
std::vector<float> referenceRender(int rate, const std::vector<float>& input, const std::vector<Span>& spans)
{
    auto reverb = std::make_unique<mydsp>();
    reverb->prepare(rate);
    std::vector<float> output(input.size());
    int position = 0;
    for (const Span& span : spans) {
        reverb->fBypass = span.fBypass;
        reverb->fRes = span.fRes;
        reverb->fWet = span.fWet;
        // render counts its frames from 0, so the pointers are moved to the span's start. The DSP
        // takes writable channel pointers, which is why the const is cast away.
        float* in = const_cast<float*>(input.data()) + position;
        float* out = output.data() + position;
        reverb->render(span.fLength, &in, &out);
        position += span.fLength;
    }
    // The span lengths must add up to the input, or the tail of the output would stay at its
    // initial zeros and the comparison would mean little.
    EXPECT_EQ(position, static_cast<int>(input.size()));
    return output;
}

// Calls on the same instance continue its sound, which lets a test render one input in several
// blocks.
std::vector<float> processBlock(PluginInstance& instance, const std::vector<float>& input,
                                const std::vector<TimedEvent>& events)
{
    std::vector<float> in = input;
    // The -1 filler makes frames that process leaves unwritten stand out against the reference.
    std::vector<float> output(input.size(), -1.0f);
    float* inputs[1] = {in.data()};
    float* outputs[1] = {output.data()};
    instance.process(inputs, outputs, static_cast<int>(input.size()), events.data(), static_cast<int>(events.size()));
    return output;
}

// The value is a plain one, unlike that of a kParameterNormalized event; for res and wet, whose
// range is 0 to 1, the two scales coincide.
TimedEvent change(int frame, int index, float value)
{
    return {TimedEvent::Kind::kParameterValue, frame, index, value};
}

VstIntPtr VST_CALLBACK answeringHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

}  // namespace

TEST(ReverbInstance, ChangesTakeEffectAtTheirFramesByStartingANewRenderThere)
{
    const std::vector<float> input = noise(512, 1);
    PluginInstance instance;
    const std::vector<TimedEvent> events = {
        change(0, kBypass, 1.0f), {TimedEvent::Kind::kParameterNormalized, 0, kWet, 0.6f},
        change(100, kRes, 0.9f),  change(101, kWet, 0.3f),
        change(511, kRes, 0.2f),
    };
    // The events at frames 0, 100, 101 and 511 cut the block into 100 + 1 + 410 + 1 = 512 frames.
    // No event sets res before frame 100, so the first span has its default of 0.5.
    const std::vector<float> expected = referenceRender(
        44100, input, {{100, 1.0f, 0.5f, 0.6f}, {1, 1.0f, 0.9f, 0.6f}, {410, 1.0f, 0.9f, 0.3f}, {1, 1.0f, 0.2f, 0.3f}});
    EXPECT_TRUE(sameBits(processBlock(instance, input, events), expected));
}

// A value stored between blocks (as another thread would) waits for the next
// block's start; an event inside a block takes its frame and is what the host
// reads back; a value stored after it wins from the next block on.
TEST(ReverbInstance, StoredValuesStartTheNextBlockAndEventsTheirFrames)
{
    const std::vector<float> input = noise(1024, 8);
    const std::vector<float> firstHalf(input.begin(), input.begin() + 512);
    const std::vector<float> secondHalf(input.begin() + 512, input.end());
    PluginInstance instance;
    instance.setValue(kBypass, 1.0f);
    instance.setNormalized(kWet, 0.3);
    // The DSP is watched directly, because instance.value() already reports a stored value before
    // the DSP has received it.
    const mydsp& reverb = static_cast<mydsp&>(instance.mainDSP());
    EXPECT_EQ(reverb.fWet, 0.0f) << "no block has started";
    EXPECT_EQ(instance.value(kWet), 0.3f);

    // The stored 0.3 holds for frames 0 to 199 and the event's 0.6 from frame 200 on.
    std::vector<float> output = processBlock(instance, firstHalf, {change(200, kWet, 0.6f)});
    EXPECT_EQ(instance.value(kWet), 0.6f);
    instance.setValue(kWet, 0.1f);
    EXPECT_EQ(reverb.fWet, 0.6f);
    const std::vector<float> second = processBlock(instance, secondHalf, {change(300, kRes, 0.9f)});
    output.insert(output.end(), second.begin(), second.end());
    // The first two spans make up the first block (200 + 312) and the last two the second (300 +
    // 212). The 0.1 stored between the blocks replaces the event's 0.6 exactly at frame 512.
    EXPECT_TRUE(sameBits(
        output,
        referenceRender(
            44100, input,
            {{200, 1.0f, 0.5f, 0.3f}, {312, 1.0f, 0.5f, 0.6f}, {300, 1.0f, 0.5f, 0.1f}, {212, 1.0f, 0.9f, 0.1f}})));
}

TEST(ReverbInstance, FramesOutOfOrderBeforeOrPastTheBlockKeepTheListsOrder)
{
    const std::vector<float> input = noise(256, 2);
    // Events are taken in list order and none can go back behind what is already rendered. In the
    // second case res is applied at 200, so wet, meant for 50, applies at 200 too and 256 - 200 =
    // 56 frames remain. In the last case the events change nothing, yet the reference is still cut
    // at 20, 40, 60 and 80.
    const struct {
        const char* what;
        std::vector<TimedEvent> events;
        std::vector<Span> expected;
    } cases[] = {
        {"negative frame applies at the start",
         {change(-40, kBypass, 1.0f), change(64, kWet, 0.5f)},
         {{64, 1.0f, 0.5f, 0.0f}, {192, 1.0f, 0.5f, 0.5f}}},
        {"an earlier frame after a later one applies where the later one did",
         {change(0, kBypass, 1.0f), change(200, kRes, 0.8f), change(50, kWet, 0.7f)},
         {{200, 1.0f, 0.5f, 0.0f}, {56, 1.0f, 0.8f, 0.7f}}},
        {"a frame past the block applies after its last sample",
         {change(0, kBypass, 1.0f), change(10, kWet, 0.4f), change(1 << 30, kWet, 0.9f)},
         {{10, 1.0f, 0.5f, 0.0f}, {246, 1.0f, 0.5f, 0.4f}}},
        {"two changes at one frame: the later wins",
         {change(0, kBypass, 1.0f), change(30, kWet, 0.4f), change(30, kWet, 0.2f)},
         {{30, 1.0f, 0.5f, 0.0f}, {226, 1.0f, 0.5f, 0.2f}}},
        {"unknown parameters and non-finite values change nothing",
         {change(0, kBypass, 1.0f),
          change(0, kWet, 0.3f),
          change(20, 3, 1.0f),
          change(40, -1, 1.0f),
          change(60, kWet, std::nanf("")),
          {TimedEvent::Kind::kParameterNormalized, 80, kWet, INFINITY}},
         {{20, 1.0f, 0.5f, 0.3f},
          {20, 1.0f, 0.5f, 0.3f},
          {20, 1.0f, 0.5f, 0.3f},
          {20, 1.0f, 0.5f, 0.3f},
          {176, 1.0f, 0.5f, 0.3f}}},
    };
    // Each case needs a new instance, since sound and values left by the one before would change
    // the output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PluginInstance instance;
        EXPECT_TRUE(sameBits(processBlock(instance, input, c.events), referenceRender(44100, input, c.expected)));
    }
}

TEST(ReverbInstance, BlocksWithoutEventsAreTheVstEditionsRenderAtEveryRate)
{
    const std::vector<float> input = noise(3000, 3);
    // The fractional 48000.7 checks that both sides turn a rate that is no whole number into the
    // same one.
    for (double rate : {8000.0, 22050.0, 44100.0, 48000.7, 96000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        std::unique_ptr<Zemno> effect(static_cast<Zemno*>(createEffectInstance(answeringHost)));
        PluginInstance instance;
        // Both keep values set before the rate; the VST edition's are set
        // after it here, as a host may do either.
        const float hostValues[3] = {1.0f, 0.83f, 0.37f};
        for (int i = 0; i < 3; ++i) instance.setNormalized(i, hostValues[i]);
        instance.prepare(rate);
        effect->setSampleRate(static_cast<float>(rate));
        for (int i = 0; i < 3; ++i) effect->setParameter(i, hostValues[i]);

        std::vector<float> viaVst = input;
        std::vector<float> viaInstance = input;
        int position = 0;
        // The sizes add up to 3000, the input's length. They mix a single frame, an odd count and
        // long runs, so the sound has to carry over correctly between blocks of different size.
        for (int block : {1, 64, 1000, 7, 1928}) {
            float* vstChannel = viaVst.data() + position;
            float* instanceChannel = viaInstance.data() + position;
            // Both in place: one buffer for the input and the output.
            effect->processReplacing(&vstChannel, &vstChannel, block);
            instance.process(&instanceChannel, &instanceChannel, block, nullptr, 0);
            position += block;
        }
        EXPECT_TRUE(sameBits(viaInstance, viaVst));
    }
}

TEST(ReverbInstance, PreparationClearsTheSoundAndKeepsTheHostsValues)
{
    const std::vector<float> input = noise(700, 4);
    PluginInstance instance;
    // The output is dropped; this block just fills the delay lines, so that there is something for
    // prepare to clear.
    processBlock(instance, input, {change(0, kBypass, 1.0f), change(0, kRes, 0.9f), change(0, kWet, 0.8f)});
    instance.prepare(48000.0f);
    EXPECT_EQ(instance.sampleRate(), 48000);
    EXPECT_EQ(instance.value(kRes), 0.9f);
    EXPECT_EQ(instance.value(kWet), 0.8f);
    // The delay length depends on the rate, so this shows that prepare worked it out again for
    // 48000.
    EXPECT_EQ(static_cast<mydsp&>(instance.mainDSP()).fCombDelay1, 1214);
    // Each voice owns a DSP of its own, and the host's values have to reach those as well as the
    // main one.
    for (Voice* voice : instance.voices()) EXPECT_EQ(voice->fVoiceDSP.fWet, 0.8f);
    // Without events the values can come just from what prepare kept, and the reference starts
    // from a clear DSP, so a leftover of the earlier sound would break the match.
    EXPECT_TRUE(sameBits(processBlock(instance, input, {}), referenceRender(48000, input, {{700, 1.0f, 0.9f, 0.8f}})));
}

TEST(ReverbInstance, ZeroFramesAndMissingBuffersApplyTheEventsAndWriteSilence)
{
    const std::vector<float> input = noise(128, 5);
    const std::vector<TimedEvent> events = {change(0, kBypass, 1.0f), change(64, kWet, 0.5f)};
    const std::vector<float> silence(128, 0.0f);

    PluginInstance instance;
    std::vector<float> in = input;
    std::vector<float> out(128, -1.0f);
    float* inputs[1] = {in.data()};
    float* outputs[1] = {out.data()};
    float* missing[1] = {nullptr};

    // With no frames to render the events still take effect, but the output buffer keeps its -1
    // filler. A negative count behaves the same.
    instance.process(inputs, outputs, 0, events.data(), 2);
    EXPECT_EQ(out, std::vector<float>(128, -1.0f));
    instance.process(inputs, outputs, -5, events.data(), 2);
    EXPECT_EQ(out, std::vector<float>(128, -1.0f));
    // Two ways for an input to be missing: here the array of channels is null, and further down
    // the array exists but its channel is null. Both give silence for the full block.
    instance.process(nullptr, outputs, 128, events.data(), 2);
    EXPECT_EQ(out, silence);
    // The filler is put back because the previous call left zeros, which would pass the next check
    // even if nothing were written.
    std::fill(out.begin(), out.end(), -1.0f);
    instance.process(missing, outputs, 128, events.data(), 2);
    EXPECT_EQ(out, silence);
    instance.process(inputs, nullptr, 128, events.data(), 2);
    instance.process(inputs, missing, 128, events.data(), 2);
    // A negative event count, and in the next call a null list with a count of 5, are taken as no
    // events; both blocks still render.
    instance.process(inputs, outputs, 128, events.data(), -3);
    instance.process(inputs, outputs, 128, nullptr, 5);
    EXPECT_EQ(instance.value(kBypass), 1.0f);
    EXPECT_EQ(instance.value(kWet), 0.5f);
    // Only the last two calls rendered: the first from a clear state.
    PluginInstance fresh;
    fresh.setValue(kBypass, 1.0f);
    fresh.setValue(kWet, 0.5f);
    processBlock(fresh, input, {});
    // The fresh instance renders the same input twice, and its second block must equal the last
    // one above. The calls with missing buffers therefore left no trace in the sound.
    EXPECT_TRUE(sameBits(processBlock(fresh, input, {}), out));
}

TEST(ReverbInstance, StateMovesTheValuesAndARefusedStateChangesNothing)
{
    PluginInstance source;
    source.setValue(kBypass, 1.0f);
    source.setValue(kRes, 0.25f);
    source.setValue(kWet, 0.75f);
    const std::vector<unsigned char> saved = source.saveState();
    // A 12-byte header and three floats of 4 bytes: 12 + 3 * 4 = 24.
    EXPECT_EQ(saved.size(), 24u);

    PluginInstance target;
    std::vector<unsigned char> corrupt = saved;
    // Byte 5 is the second byte of the little-endian version, so version 1 turns into 257.
    corrupt[5] = 1;
    EXPECT_FALSE(target.loadState(corrupt.data(), corrupt.size()));
    EXPECT_FALSE(target.loadState(saved.data(), saved.size() - 4));
    EXPECT_EQ(target.value(kRes), 0.5f);
    ASSERT_TRUE(target.loadState(saved.data(), saved.size()));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(target.value(i), source.value(i));
    // The DSPs take the values at the next block, the voices with them.
    EXPECT_EQ(static_cast<mydsp&>(target.mainDSP()).fRes, 0.5f);
    // A call with no frames and no buffers still counts as the start of a block, which is enough
    // to hand the stored values to the DSPs.
    target.process(nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(static_cast<mydsp&>(target.mainDSP()).fRes, 0.25f);
    for (Voice* voice : target.voices()) EXPECT_EQ(voice->fVoiceDSP.fRes, 0.25f);

    // Finite values outside a range are brought into it, as a change would.
    const float wide[3] = {0.2f, 5.0f, -1.0f};
    std::vector<unsigned char> bytes = saved;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t word = std::bit_cast<std::uint32_t>(wide[i]);
        // Writes the float's four bytes lowest first, after the 12-byte header. For i = 1, 5.0f is
        // the word 0x40A00000 and fills bytes 16 to 19 with 00 00 A0 40.
        for (int b = 0; b < 4; ++b) bytes[12 + 4 * i + b] = (word >> (8 * b)) & 0xFF;
    }
    ASSERT_TRUE(target.loadState(bytes.data(), bytes.size()));
    // The toggle ends up at one of its two positions, so 0.2 becomes 0, while the sliders clamp 5
    // to 1 and -1 to 0.
    EXPECT_EQ(target.value(kBypass), 0.0f);
    EXPECT_EQ(target.value(kRes), 1.0f);
    EXPECT_EQ(target.value(kWet), 0.0f);
}

TEST(ReverbInstance, ProcessingAndPreparingAgainAllocateNothing)
{
    PluginInstance instance;
    std::vector<float> buffer = noise(4096, 6);
    float* channels[1] = {buffer.data()};
    const TimedEvent events[] = {change(3, kBypass, 1.0f),
                                 change(1000, kWet, 0.5f),
                                 {TimedEvent::Kind::kPitchBend, 2000, 0, 0.5f},
                                 {TimedEvent::Kind::kNoteOn, 2100, 60, 100.0f},
                                 {TimedEvent::Kind::kAllNotesOff, 3000, 0, 0.0f}};
    // The instance and the buffer are built before counting starts. The blocks shorter than 4096
    // leave events past their end, so that path is counted too, as is a move to a higher rate
    // between blocks.
    const allocation::Counts counts = allocation::countDuring([&] {
        for (int block : {4096, 64, 1, 0}) instance.process(channels, channels, block, events, 5);
        instance.prepare(96000.0);
        instance.process(channels, channels, 4096, events, 5);
    });
    EXPECT_EQ(counts.fAllocations, 0);
    EXPECT_EQ(counts.fReleases, 0);
}

namespace {

VstIntPtr VST_CALLBACK versionHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

}  // namespace

// Both owners of the voice bank, each allocation of their construction
// refused in turn: the construction throws std::bad_alloc and every block it
// took is given back (the exception's own included).
TEST(ReverbInstance, AConstructionRefusedAnyAllocationGivesBackEveryBlock)
{
    if (!allocation::kCanRefuse) GTEST_SKIP() << "a sanitizer owns the allocator (it finds leaks itself)";
    const struct {
        const char* fName;
        std::function<void()> fBuild;
    } builders[] = {
        {"core's instance", [] { PluginInstance instance; }},
        {"the VST 2.4 effect", [] { std::unique_ptr<AudioEffect>(createEffectInstance(versionHost)).reset(); }},
    };
    for (const auto& builder : builders) {
        SCOPED_TRACE(builder.fName);
        // A first run without refusals tells how many allocations a build makes. The loop then
        // relies on each later build making them in the same order.
        const long needed = allocation::countDuring(builder.fBuild).fAllocations;
        // The voice bank alone takes its ten note records.
        ASSERT_GT(needed, 10);
        for (long refused = 1; refused <= needed; ++refused) {
            bool threw = false;
            allocation::Counts counts;
            {
                // Refuses the allocation with this number, counted from 1. The scope closes before
                // the checks below, so what the test framework allocates for its messages is not
                // counted.
                allocation::CountingScope scope(refused);
                try {
                    builder.fBuild();
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
                // Read after the catch block has ended, when the exception object has been
                // released and its memory counts as given back.
                counts = scope.counts();
            }
            EXPECT_TRUE(threw) << "allocation " << refused << " of " << needed << " refused";
            EXPECT_EQ(counts.fReleases, counts.fAllocations)
                << "allocation " << refused << " of " << needed << " refused";
        }
    }
}
