// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The CLAP effect's audio path allocates nothing: process with parameter
// events of every kind (more than one pass takes), reset, and a second
// activation, counted by the process-wide allocation counter.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "ClapTestSupport.h"
#include "PluginHost.h"

TEST(ClapRealtime, ProcessResetAndReactivationAllocateNothing)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance instance(module);
    ASSERT_TRUE(instance.activate(48000));
    instance.deactivate();

    // The lists are built before counting starts: they are the host's memory.
    std::vector<ClapEventList> lists(4);
    for (int i = 0; i < 600; ++i) lists[0].addParameter(i * 3, i % 3, (i % 11) / 10.0);
    lists[1].addParameter(5, 1, std::nan(""));
    lists[1].addParameter(7, 99, 0.5);
    lists[2].addMidi(3, 0x90, 60, 100);
    lists[2].addNote(CLAP_EVENT_NOTE_ON, 4, 60, 1.0);
    std::vector<float> input(4096, 0.25f), output(4096);

    const allocation::Counts counts = allocation::countDuring([&] {
        ASSERT_TRUE(instance.activate(96000));
        for (int block = 0; block < 200; ++block) {
            const ClapEventList& events = lists[block % lists.size()];
            const std::uint32_t frames = block % 5 == 0 ? 4096 : 1 + (block * 37) % 4096;
            instance.process(input.data(), block % 2 == 0 ? output.data() : input.data(), frames, &events);
            if (block % 50 == 0) instance.plugin()->reset(instance.plugin());
        }
        instance.flush(lists[0]);
    });
    EXPECT_EQ(counts.fAllocations, 0);
    EXPECT_EQ(counts.fReleases, 0);

    // The counter does see the module's own heap: saving a state allocates.
    std::vector<std::uint8_t> state;
    state.reserve(4096);
    const allocation::Counts saving = allocation::countDuring([&] { instance.save(state, 4096); });
    EXPECT_GT(saving.fAllocations, 0);
}
