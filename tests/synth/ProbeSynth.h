// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The effect object built in process around the probe synth DSP
// (tests/testdsps/probe), driven the way a host drives it: processEvents
// before each block, then processReplacing.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "SynthTestSupport.h"
#include "VstPlugin.h"
#include "Zemno.h"
#include "mydsp.h"

namespace synthtest {

class ProbeSynth {
public:
    ProbeSynth() : fEffect(static_cast<Zemno*>(createEffectInstance(loader::answerVersionOnly))) {}

    Zemno& effect() { return *fEffect; }
    mydsp& voice(int index) { return fEffect->voices().at(static_cast<std::size_t>(index))->fVoiceDSP; }

    VstInt32 sendEvents(VstEvents* events) { return fEffect->processEvents(events); }
    VstInt32 send(std::initializer_list<Midi> events)
    {
        EventList list(events);
        return sendEvents(list.get());
    }
    void process(float** outputs, int frames) { fEffect->processReplacing(fNoInputs, outputs, frames); }

    // Renders one block; output c frame j is block[c][j].
    std::vector<std::vector<float>> render(int frames)
    {
        GuardedOutputs outputs(kProbeOutputs, frames);
        process(outputs.channels(), frames);
        EXPECT_TRUE(outputs.guardsIntact());
        std::vector<std::vector<float>> block(kProbeOutputs);
        for (int c = 0; c < kProbeOutputs; ++c)
            for (int j = 0; j < frames; ++j) block[c].push_back(outputs.at(c, j));
        return block;
    }

    // Index of the voice whose "freq" zone holds note's frequency, or -1;
    // the test keeps its notes distinct so that the answer is unique.
    int voiceWithFrequencyOf(int note)
    {
        int found = -1;
        for (int v = 0; v < kVoiceCount; ++v) {
            if (voice(v).fFreq == ruleFrequency(note)) {
                EXPECT_EQ(found, -1) << "two voices hold note " << note;
                found = v;
            }
        }
        return found;
    }

private:
    std::unique_ptr<Zemno> fEffect;
    float* fNoInputs[1] = {nullptr};
};

}  // namespace synthtest
