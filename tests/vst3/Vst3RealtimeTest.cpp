// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The VST3 edition's audio path and its reactivation allocate nothing,
// counted by the process-wide allocation counter inside the loaded bundle.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "Vst3TestSupport.h"

namespace {

using Vst3Realtime = vst3test::Vst3Fixture;

TEST_F(Vst3Realtime, TheCounterSeesTheBundlesOwnAllocations)
{
    // Saving the state builds its bytes on the heap inside the bundle.
    auto instance = makeInstance();
    vst3host::MemoryStream stream;
    const allocation::Counts counts = allocation::countDuring([&] { instance->component()->getState(&stream); });
    EXPECT_GT(counts.fAllocations, 0);
}

TEST_F(Vst3Realtime, ProcessSetActiveAndParameterChangesAllocateNothing)
{
    auto instance = makeInstance();
    ASSERT_TRUE(instance->start(48000.0, 4096));
    std::vector<float> input = vst3test::testSignal(4096, 17u), output(4096);
    // The host's objects are made before counting: only the plug-in counts.
    vst3host::ParameterChanges changes;
    const double odd[] = {0.3, 0.9, std::numeric_limits<double>::quiet_NaN(), -2.0, 7.0, 1e-300};
    for (int point = 0; point < 48; ++point) {
        changes.add(static_cast<vst3::ParamID>(point % 4), point * 80 - 40, odd[point % 6]);
    }
    vst3host::EventList notes;
    notes.noteOn(10, 60, 1.0f);

    const allocation::Counts counts = allocation::countDuring([&] {
        for (int block = 0; block < 200; ++block) {
            const int frames = (block * 977) % 4097;
            instance->process(input.data(), output.data(), frames, block % 3 == 0 ? &changes : nullptr, &notes);
            if (block % 50 == 49) {
                // What Ardour does on its audio thread after an export.
                instance->processor()->setProcessing(0);
                instance->component()->setActive(0);
                instance->component()->setActive(1);
                instance->processor()->setProcessing(1);
            }
            instance->controller()->setParamNormalized(1, 0.5 + 0.001 * block);
            instance->controller()->getParamNormalized(2);
        }
    });
    EXPECT_EQ(counts.fAllocations, 0);
    EXPECT_EQ(counts.fReleases, 0);
}

}  // namespace
