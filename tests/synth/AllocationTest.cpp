// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Allocations made by synth mode, counted by the process-wide allocation
// counter of the real-time tests: none in steady state, in process and
// through the probe library's binary interface; the scratch buffers growing
// once for a longer block; and everything returned when the plug-in closes
// while notes sound. The reverb library, fed MIDI, allocates nothing either.

#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "LibrarySynth.h"
#include "ProbeSynth.h"

using namespace synthtest;

namespace {

constexpr int kBlock = 256;

// The host's side of a run of blocks, in process; LibrarySynth is the same
// through a library's AEffect record.
struct InProcessDriver {
    ProbeSynth synth;
    VstInt32 sendEvents(VstEvents* events) { return synth.sendEvents(events); }
    void process(float** outputs, int frames) { synth.process(outputs, frames); }
};

// Eight blocks that take every path of the pool and leave it idle again:
// twelve notes (two steals), their releases, the frees, a note waiting past
// its block with a negative offset behind it, all-notes-off, pitch bend,
// events at frame 0 and one behind the previous event's frame.
std::vector<std::unique_ptr<EventList>> steadyStateCycle()
{
    std::vector<std::vector<Midi>> blocks(8);
    for (int i = 0; i < 12; ++i) blocks[0].push_back(noteOn(60 + i, 100, 10 * i));
    blocks[0].push_back(pitchBend(0x00, 0x50));
    for (int i = 0; i < 12; ++i) blocks[1].push_back(noteOff(60 + i, 5 + 10 * i));
    blocks[3] = {noteOn(72, 90, kBlock + 44), noteOn(73, 90, -4)};
    blocks[5] = {controlChange(123), noteOn(74, 127, 0), noteOn(75, 127, 30)};
    blocks[6] = {noteOff(74, 100), noteOff(75, 0), pitchBend(0x00, 0x40)};
    std::vector<std::unique_ptr<EventList>> lists;
    for (const auto& events : blocks) lists.push_back(std::make_unique<EventList>(events));
    return lists;
}

template <class Driver>
allocation::Counts countSteadyState(Driver& driver, int cycles)
{
    auto cycle = steadyStateCycle();
    GuardedOutputs outputs(kProbeOutputs, kBlock);
    auto run = [&](int count) {
        for (int c = 0; c < count; ++c) {
            for (auto& list : cycle) {
                driver.sendEvents(list->get());
                driver.process(outputs.channels(), kBlock);
            }
        }
    };
    StderrCapture capture;  // all-notes-off writes its lines every cycle
    run(2);                 // warm-up
    const allocation::Counts counts = allocation::countDuring([&] { run(cycles); });
    capture.finish();
    EXPECT_TRUE(outputs.guardsIntact());
    std::printf("[ figures  ] %d synth blocks of %d frames: %ld allocations, %ld releases\n", cycles * 8, kBlock,
                counts.fAllocations, counts.fReleases);
    return counts;
}

}  // namespace

TEST(SynthAllocations, SteadyStateBlocksAllocateNothingInProcess)
{
    InProcessDriver driver;
    const allocation::Counts counts = countSteadyState(driver, 250);
    EXPECT_EQ(counts.fAllocations, 0);
    EXPECT_EQ(counts.fReleases, 0);
    // The cycle did take the paths it was meant to: only a steal or a free
    // writes "prevfreq", which starts at 0.
    EXPECT_NE(driver.synth.voice(0).fPrevFreq, 0.0f);
}

TEST(SynthAllocations, SteadyStateBlocksAllocateNothingThroughTheLibrary)
{
    LibrarySynth driver("TestPlugin-probe.so");
    ASSERT_NE(driver.effect(), nullptr);
    const allocation::Counts counts = countSteadyState(driver, 250);
    EXPECT_EQ(counts.fAllocations, 0);
    EXPECT_EQ(counts.fReleases, 0);
}

TEST(SynthAllocations, QueueGrowsOnlyPastItsReserveAndTheCounterSeesIt)
{
    // Well within the reserve: nothing. Far past it: the queue's storage
    // grows, which the counter must see, in process and in the library.
    auto flood = [](int notes) {
        std::vector<Midi> events;
        for (int i = 0; i < notes; ++i) events.push_back(noteOn(i % 128, 100, 0));
        return std::make_unique<EventList>(events);
    };
    auto small = flood(500);
    auto large = flood(5000);
    {
        InProcessDriver driver;
        EXPECT_EQ(allocation::countDuring([&] { driver.sendEvents(small->get()); }).fAllocations, 0);
        EXPECT_GT(allocation::countDuring([&] { driver.sendEvents(large->get()); }).fAllocations, 0);
    }
    {
        LibrarySynth driver("TestPlugin-probe.so");
        ASSERT_NE(driver.effect(), nullptr);
        EXPECT_EQ(allocation::countDuring([&] { driver.sendEvents(small->get()); }).fAllocations, 0);
        EXPECT_GT(allocation::countDuring([&] { driver.sendEvents(large->get()); }).fAllocations, 0);
    }
}

TEST(SynthAllocations, ScratchBuffersGrowOnceForALongerBlock)
{
    InProcessDriver driver;
    EventList note{noteOn(69, 127, 0)};
    driver.sendEvents(note.get());

    struct Step {
        int frames;
        int expectedAllocations;
    };
    // Each growth replaces the three buffers (one per output) with buffers
    // of the new length.
    for (Step step : {Step{1024, 0}, Step{3000, 3}, Step{3000, 0}, Step{1500, 0}, Step{4096, 3}, Step{2048, 0}}) {
        SCOPED_TRACE(step.frames);
        GuardedOutputs outputs(kProbeOutputs, step.frames);
        const allocation::Counts counts =
            allocation::countDuring([&] { driver.process(outputs.channels(), step.frames); });
        EXPECT_EQ(counts.fAllocations, step.expectedAllocations);
        EXPECT_EQ(counts.fReleases, step.expectedAllocations);
        EXPECT_TRUE(outputs.guardsIntact());
        for (int j = 0; j < step.frames; ++j) ASSERT_EQ(outputs.at(0, j), kMixScale) << j;
    }
}

namespace {

// Leaves the effect with sounding, released and stolen voices, grown
// scratch buffers and events still waiting in the queue.
template <class Driver>
void playAndLeaveNotesSounding(Driver& driver)
{
    std::vector<Midi> notes;
    for (int i = 0; i < 12; ++i) notes.push_back(noteOn(40 + i, 100, i));
    EventList first(notes);
    driver.sendEvents(first.get());
    GuardedOutputs outputs(kProbeOutputs, 2000);
    driver.process(outputs.channels(), 2000);
    EventList second{noteOff(45, 3), noteOff(46, 4), noteOn(90, 100, 5000), noteOff(90, 6000)};
    driver.sendEvents(second.get());
    driver.process(outputs.channels(), 8);
}

}  // namespace

TEST(SynthAllocations, ClosingWhileNotesSoundReturnsEveryAllocation)
{
    // Once through first, so that anything allocated only on first use is
    // out of the count.
    {
        InProcessDriver warmUp;
        playAndLeaveNotesSounding(warmUp);
    }
    allocation::Counts counts = allocation::countDuring([] {
        InProcessDriver driver;
        playAndLeaveNotesSounding(driver);
    });
    EXPECT_GT(counts.fAllocations, 0);
    EXPECT_EQ(counts.fReleases, counts.fAllocations);

    LibrarySynth driver("TestPlugin-probe.so");
    ASSERT_NE(driver.effect(), nullptr);
    playAndLeaveNotesSounding(driver);
    driver.host().close();
    counts = allocation::countDuring([&] {
        driver.host().open();
        playAndLeaveNotesSounding(driver);
        driver.host().close();
    });
    EXPECT_GT(counts.fAllocations, 0);
    EXPECT_EQ(counts.fReleases, counts.fAllocations);
}

TEST(EffectModeAllocations, ReverbLibraryQueuesNoNoteEvents)
{
    // Far more note events than any reserve: in effect mode nothing would
    // ever take them off a queue, so none may be kept.
    std::vector<Midi> events;
    for (int i = 0; i < 5000; ++i) events.push_back(i % 2 == 0 ? noteOn(60, 100, i % 64) : noteOff(60, i % 64));
    events.push_back(pitchBend(0x00, 0x00));
    EventList flood(events);

    PluginHost reverb(libraryPath("Mossgarden.so"));
    ASSERT_NE(reverb.open(), nullptr);
    std::vector<float> input(64, 0.25f), output(64, 0.0f);
    float* inputs[1] = {input.data()};
    float* outputs[1] = {output.data()};
    reverb.process(inputs, outputs, 64);

    VstIntPtr answers = 0;
    const allocation::Counts counts = allocation::countDuring([&] {
        for (int i = 0; i < 20; ++i) {
            answers += reverb.dispatch(effProcessEvents, 0, 0, flood.get());
            reverb.process(inputs, outputs, 64);
        }
    });
    EXPECT_EQ(answers, 20);
    EXPECT_EQ(counts.fAllocations, 0);
}
