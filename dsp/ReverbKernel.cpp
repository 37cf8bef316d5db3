// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "ReverbKernel.h"

#include "ReverbBlock.h"
#include "VectorOps.h"

namespace reverb {

// Renders by carrying each comb and allpass output in a local from one sample to the next, then
// writing pairs and position back to the instance. The vectorised entry points end up here for
// blocks or tails their layout cannot take, so both routes must leave the same state. This
// overload takes the gains once, before the first frame.
void renderPlain(mydsp& r, int count, const float* input, float* output)
{
    renderPlain(r, readGains(r), count, input, output);
}

void renderPlain(mydsp& r, const Gains& gains, int count, const float* input, float* output)
{
    if (count <= 0) return;
    const float send = gains.send;
    const float dry = gains.dry;
    const float feedback = gains.feedback;
    const Lines l = linesOf(r);

    const CombPairs combPairs = combPairsOf(r);
    float* const allpassPairs[4] = {r.fAllpassOut1, r.fAllpassOut2, r.fAllpassOut3, r.fAllpassOut4};
    // The pairs live in locals, one value each (see CombPairs); so do the
    // allpass pairs, which follow the same rule.
    float damp[8], comb[8], allpass[4];
    for (int k = 0; k < 8; ++k) {
        damp[k] = combPairs.damp[k][1];
        comb[k] = combPairs.comb[k][1];
    }
    for (int k = 0; k < 4; ++k) allpass[k] = allpassPairs[k][1];

    // Unsigned, so that w minus a delay wraps and the mask still finds the slot: w = 3 with delay
    // 10 gives the line length minus 7.
    unsigned w = static_cast<unsigned>(r.fWriteIndex);
    for (int i = 0; i < count; ++i, ++w) {
        const float x = input[i];
        const float sent = send * x;
        for (int k = 0; k < 8; ++k) {
            // Uses the comb output read at the previous sample, so this must precede the new read
            // below.
            damp[k] = (damp[k] + comb[k]) * 0.5f;
            l.comb[k][w & kCombMask] = damp[k] * feedback + sent;
            comb[k] = l.comb[k][(w - l.combDelay[k]) & kCombMask];
        }
        // Float addition is not associative: this grouping matches VectorBlock::outputPart, and
        // regrouping either one would break bit identity.
        const float sum = (((comb[2] + comb[3]) + (comb[0] + comb[1])) + (comb[4] + comb[5])) + (comb[6] + comb[7]);

        float* const line1 = l.allpass[0];
        float* const line2 = l.allpass[1];
        float* const line3 = l.allpass[2];
        float* const line4 = l.allpass[3];
        const float e1 = sum + 0.5f * allpass[0];
        line1[w & kAllpassMask] = e1;
        // Held back until the output is done, because the stages below still need the previous
        // sample's reads; the effective delay is therefore allpassDelay + 1.
        const float o1 = line1[(w - l.allpassDelay[0]) & kAllpassMask];
        const float e2 = (allpass[0] + 0.5f * allpass[1]) - 0.5f * e1;
        line2[w & kAllpassMask] = e2;
        const float o2 = line2[(w - l.allpassDelay[1]) & kAllpassMask];
        const float e3 = (allpass[1] + 0.5f * allpass[2]) - 0.5f * e2;
        line3[w & kAllpassMask] = e3;
        const float o3 = line3[(w - l.allpassDelay[2]) & kAllpassMask];
        const float e4 = (allpass[2] + 0.5f * allpass[3]) - 0.5f * e3;
        line4[w & kLastAllpassMask] = e4;
        const float o4 = line4[(w - l.allpassDelay[3]) & kLastAllpassMask];

        output[i] = (x * dry + allpass[3]) - 0.5f * e4;
        allpass[0] = o1;
        allpass[1] = o2;
        allpass[2] = o3;
        allpass[3] = o4;
    }

    storeCombPairs(r, damp, comb);
    for (int k = 0; k < 4; ++k) allpassPairs[k][0] = allpassPairs[k][1] = allpass[k];
    r.fWriteIndex = static_cast<int>(w);
}

// A masked comb delay of 15 fails: 15 - 16 wraps to a huge unsigned value, above the upper bound.
bool vectorPathApplies(const mydsp& r) { return delaysFitGroups(delaysOf(r)); }

#if defined(__x86_64__)
void renderSse2(mydsp& reverb, int count, const float* input, float* output)
{
    renderVectorised<VectorBlock<Sse2Ops>>(reverb, count, input, output);
}
#elif defined(__aarch64__)
void renderNeon(mydsp& reverb, int count, const float* input, float* output)
{
    renderVectorised<VectorBlock<NeonOps>>(reverb, count, input, output);
}
#endif

}  // namespace reverb
