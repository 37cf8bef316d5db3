// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The reverb's own effect object, in process, fed MIDI: processEvents
// answers 1, writes the control-change lines, and keeps no note event.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "PluginHost.h"
#include "SynthTestSupport.h"
#include "VstPlugin.h"
#include "Zemno.h"

using namespace synthtest;

// Floods the effect with 6001 events before each of ten blocks while allocations are counted, then
// sends a single controller and compares what it writes to stderr.
TEST(ReverbMidi, NoteEventsAreNotKeptAndControllersStillAct)
{
    std::unique_ptr<Zemno> effect(static_cast<Zemno*>(createEffectInstance(loader::answerVersionOnly)));
    std::vector<Midi> events;
    // Offsets run to 5999 while the ten blocks cover only 640 frames, so a queue that kept these
    // notes would pile up and have to grow. Velocities start at 1, since MIDI reads a note-on with
    // velocity 0 as a note-off.
    for (int i = 0; i < 6000; ++i) events.push_back(i % 2 == 0 ? noteOn(i % 128, 1 + i % 127, i) : noteOff(i % 128, i));
    events.push_back(pitchBend(0x00, 0x00));
    EventList flood(events);
    EventList allOff{controlChange(126)};

    std::vector<float> input(64, 0.5f), output(64);
    float* inputs[1] = {input.data()};
    float* outputs[1] = {output.data()};
    // Rendered once ahead of the count, so that work done only in the first block stays out of it.
    effect->processReplacing(inputs, outputs, 64);

    VstInt32 answers = 0;
    const allocation::Counts counts = allocation::countDuring([&] {
        for (int i = 0; i < 10; ++i) {
            answers += effect->processEvents(flood.get());
            effect->processReplacing(inputs, outputs, 64);
        }
    });
    EXPECT_EQ(answers, 10);
    EXPECT_EQ(counts.fAllocations, 0);

    StderrCapture capture;
    EXPECT_EQ(effect->processEvents(allOff.get()), 1);
    EXPECT_EQ(capture.finish(), "=== Zemno vsti: CONTROL CHANGE (status 0xB0)!\n=== Zemno vsti: ALL NOTES OFF!\n");
}
