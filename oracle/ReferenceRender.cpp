// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "ReferenceRender.h"

namespace {

// One comb's per-sample step. The feedback path is read before the line is
// written, and the line is written before the delayed read, so a delay of 0
// returns the sample written now.
inline float combStep(float (&damp)[2], float (&line)[mydsp::kCombLineLength], int delay, float (&out)[2],
                      unsigned position, float feedback, float send)
{
    // Slot 1 of each pair holds the previous sample's value and slot 0 the current one. Averaging
    // the old damp and old output is a one-pole low-pass with unity gain for a constant: an output
    // held at 1 gives 0.5, 0.75, 0.875.
    damp[0] = (damp[1] + out[1]) * 0.5f;
    // The mask stands in for a modulo only while the line length is a power of two.
    line[position & (mydsp::kCombLineLength - 1)] = damp[0] * feedback + send;
    // Unsigned subtraction may wrap below zero; at position 0 a delay of 1 masks to the last slot.
    out[0] = line[(position - static_cast<unsigned>(delay)) & (mydsp::kCombLineLength - 1)];
    return out[0];
}

template <int kLength>
inline void allpassWrite(float (&line)[kLength], int delay, float (&out)[2], unsigned position, float value)
{
    line[position & (kLength - 1)] = value;
    out[0] = line[(position - static_cast<unsigned>(delay)) & (kLength - 1)];
}

inline void shift(float (&pair)[2]) { pair[1] = pair[0]; }

}  // namespace

void renderReference(mydsp& r, int count, float** inputs, float** outputs)
{
    if (count <= 0) return;
    // With send at 0 the dry gain is 1, yet what the lines already hold still rings out.
    const float send = r.fBypass * r.fWet;
    const float dry = 1.0f - send;
    const float feedback = r.fRes;
    const float* input = inputs[0];
    float* output = outputs[0];
    // The counter wraps modulo 2^32; unsigned arithmetic keeps that defined.
    unsigned position = static_cast<unsigned>(r.fWriteIndex);
    for (int i = 0; i < count; ++i) {
        const float x = input[i];
        const float sent = send * x;
        const float c1 = combStep(r.fDamp1, r.fCombLine1, r.fCombDelay1, r.fCombOut1, position, feedback, sent);
        const float c2 = combStep(r.fDamp2, r.fCombLine2, r.fCombDelay2, r.fCombOut2, position, feedback, sent);
        const float c3 = combStep(r.fDamp3, r.fCombLine3, r.fCombDelay3, r.fCombOut3, position, feedback, sent);
        const float c4 = combStep(r.fDamp4, r.fCombLine4, r.fCombDelay4, r.fCombOut4, position, feedback, sent);
        const float c5 = combStep(r.fDamp5, r.fCombLine5, r.fCombDelay5, r.fCombOut5, position, feedback, sent);
        const float c6 = combStep(r.fDamp6, r.fCombLine6, r.fCombDelay6, r.fCombOut6, position, feedback, sent);
        const float c7 = combStep(r.fDamp7, r.fCombLine7, r.fCombDelay7, r.fCombOut7, position, feedback, sent);
        const float c8 = combStep(r.fDamp8, r.fCombLine8, r.fCombDelay8, r.fCombOut8, position, feedback, sent);
        // Float addition is not associative, so regrouping these brackets can change the low bits
        // of the result.
        const float sum = (((c3 + c4) + (c1 + c2)) + (c5 + c6)) + (c7 + c8);

        // Slot 1 is last sample's line read, so each allpass loop is one sample longer than its
        // delay.
        const float e1 = sum + 0.5f * r.fAllpassOut1[1];
        allpassWrite(r.fAllpassLine1, r.fAllpassDelay1, r.fAllpassOut1, position, e1);
        // Joins two stages: the first's output, fAllpassOut1[1] - 0.5 * e1, plus the second's
        // feedback.
        const float e2 = (r.fAllpassOut1[1] + 0.5f * r.fAllpassOut2[1]) - 0.5f * e1;
        allpassWrite(r.fAllpassLine2, r.fAllpassDelay2, r.fAllpassOut2, position, e2);
        const float e3 = (r.fAllpassOut2[1] + 0.5f * r.fAllpassOut3[1]) - 0.5f * e2;
        allpassWrite(r.fAllpassLine3, r.fAllpassDelay3, r.fAllpassOut3, position, e3);
        const float e4 = (r.fAllpassOut3[1] + 0.5f * r.fAllpassOut4[1]) - 0.5f * e3;
        allpassWrite(r.fAllpassLine4, r.fAllpassDelay4, r.fAllpassOut4, position, e4);

        // The input was copied to x beforehand, so output may be the same buffer as input.
        output[i] = (x * dry + r.fAllpassOut4[1]) - 0.5f * e4;

        // Shifting must wait until every slot 1 has been read, the last being fAllpassOut4 in the
        // output.
        shift(r.fDamp1), shift(r.fDamp2), shift(r.fDamp3), shift(r.fDamp4);
        shift(r.fDamp5), shift(r.fDamp6), shift(r.fDamp7), shift(r.fDamp8);
        shift(r.fCombOut1), shift(r.fCombOut2), shift(r.fCombOut3), shift(r.fCombOut4);
        shift(r.fCombOut5), shift(r.fCombOut6), shift(r.fCombOut7), shift(r.fCombOut8);
        shift(r.fAllpassOut1), shift(r.fAllpassOut2), shift(r.fAllpassOut3), shift(r.fAllpassOut4);
        ++position;
    }
    // The next call resumes at this position, so consecutive blocks continue the same delay lines.
    r.fWriteIndex = static_cast<int>(position);
}
