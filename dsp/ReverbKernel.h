// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include "mydsp.h"

// The variants of the reverb's block render. Every one computes the flow of
// mydsp::render with the same single-precision operations in the same order,
// so that all of them leave bit-identical output and state; they differ only
// in how the work is laid out. mydsp::render picks the vectorised variant for
// the processor it runs on. The variants are separate so that tests and the
// benchmark can hold them against each other.
//
// Each takes the instance, a frame count (nothing happens when it is 0 or
// negative) and one input and one output channel, which may be the same
// buffer.
namespace reverb {

// The values a block holds for all of its frames, read from the control
// zones once when it starts: another thread may write a zone at any moment.
struct Gains {
    float send;      // fBypass * fWet
    float dry;       // 1 - send
    float feedback;  // fRes
};

inline Gains readGains(const mydsp& reverb)
{
    const float send = reverb.fBypass * reverb.fWet;
    return Gains{send, 1.0f - send, reverb.fRes};
}

// Sample by sample, the state kept in registers. Works for every delay.
void renderPlain(mydsp& reverb, int count, const float* input, float* output);
// The same with gains read before: the vectorised variants render the frames
// of a block that do not fill a group this way.
void renderPlain(mydsp& reverb, const Gains& gains, int count, const float* input, float* output);

// Eight samples at a time: the comb and allpass reads and the comb sum run
// over time in vectors, the eight combs' damping recursions run as eight
// lanes. Used whenever every delay is long enough for a group of eight
// samples to read only what was written before it, and the comb delays for
// the output to run a group ahead of the combs (vectorPathApplies: 16 samples
// for a comb, 7 for an allpass, a few kilohertz of sample rate); it falls
// back to renderPlain otherwise, for block tails shorter than eight and for
// buffers that overlap without being the same.
#if defined(__x86_64__)
void renderSse2(mydsp& reverb, int count, const float* input, float* output);
// The same with 256-bit vectors. Call it only when cpuHasAvx() is true.
void renderAvx(mydsp& reverb, int count, const float* input, float* output);

// Whether this processor and its operating system support AVX.
bool cpuHasAvx();
#elif defined(__aarch64__)
// The same with NEON's 128-bit vectors, which every AArch64 processor has.
void renderNeon(mydsp& reverb, int count, const float* input, float* output);
#endif

// Whether the instance's current delays allow the vectorised layout.
bool vectorPathApplies(const mydsp& reverb);

}  // namespace reverb
