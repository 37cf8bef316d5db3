// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The vectorised render's layout and its block driver, shared by its
// instruction-set variants; include it only from ReverbKernel*.cpp and the
// kernel's tests. Everything here has internal linkage: the AVX source
// compiles it for AVX, and no copy of it may be shared with code that runs
// on processors without AVX.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ReverbKernel.h"

namespace reverb {
namespace {

// Samples per group: the unit the vector code works in.
constexpr int kGroup = 8;
constexpr unsigned kCombMask = mydsp::kCombLineLength - 1;
constexpr unsigned kAllpassMask = mydsp::kAllpassLineLength - 1;
constexpr unsigned kLastAllpassMask = mydsp::kLastAllpassLineLength - 1;

// The instance's delays in flow order, as the flow uses them: positions are
// unsigned and wrap, only the masked bits count.
struct Delays {
    unsigned combDelay[8];
    unsigned allpassDelay[4];
    unsigned allpassMask[4];
};

inline Delays delaysOf(const mydsp& r)
{
    return Delays{
        {static_cast<unsigned>(r.fCombDelay1), static_cast<unsigned>(r.fCombDelay2),
         static_cast<unsigned>(r.fCombDelay3), static_cast<unsigned>(r.fCombDelay4),
         static_cast<unsigned>(r.fCombDelay5), static_cast<unsigned>(r.fCombDelay6),
         static_cast<unsigned>(r.fCombDelay7), static_cast<unsigned>(r.fCombDelay8)},
        {static_cast<unsigned>(r.fAllpassDelay1), static_cast<unsigned>(r.fAllpassDelay2),
         static_cast<unsigned>(r.fAllpassDelay3), static_cast<unsigned>(r.fAllpassDelay4)},
        {kAllpassMask, kAllpassMask, kAllpassMask, kLastAllpassMask},
    };
}

// The lines with their delays.
struct Lines : Delays {
    float* comb[8];
    float* allpass[4];
};

inline Lines linesOf(mydsp& r)
{
    return Lines{
        delaysOf(r),
        {r.fCombLine1, r.fCombLine2, r.fCombLine3, r.fCombLine4, r.fCombLine5, r.fCombLine6, r.fCombLine7,
         r.fCombLine8},
        {r.fAllpassLine1, r.fAllpassLine2, r.fAllpassLine3, r.fAllpassLine4},
    };
}

// Whether the delays allow the vectorised layout. A group reads comb k at
// offsets D .. D - 7 behind its first write and allpass k at A + 1 .. A - 6:
// every offset must point before the group and no read may meet one of the
// group's writes around the line. The output part runs a group ahead of the
// chain part, so comb reads must also stay clear of the group before, which
// is still being written. Checked on every block, from the values the block
// loads anyway.
inline bool delaysFitGroups(const Delays& d)
{
    constexpr unsigned kCombLow = 2 * kGroup, kCombHigh = kCombMask + 1 - kGroup;
    // For an allpass the offset is the delay + 1.
    constexpr unsigned kAllpassLow = kGroup - 1;
    bool fit = true;
    for (int k = 0; k < 8; ++k) fit &= (d.combDelay[k] & kCombMask) - kCombLow <= kCombHigh - kCombLow;
    for (int k = 0; k < 4; ++k)
        fit &= (d.allpassDelay[k] & d.allpassMask[k]) - kAllpassLow <= d.allpassMask[k] - kGroup - kAllpassLow;
    return fit;
}

// Where one group of eight samples, starting at position w, reads and writes
// each line: eight consecutive floats from each pointer. combRead[k] holds
// comb k's line output at the group's samples; allpassRead[k] holds allpass
// k's output pair [1], the value that the previous sample read.
struct GroupSpans {
    const float* combRead[8];
    float* combWrite[8];
    const float* allpassRead[4];
    float* allpassWrite[4];
};

// Points s at every line's position for the group at w and returns how many
// groups from w on lie inside their lines: the spans of a run advance by one
// group each and never wrap, so the run ends before any span would pass its
// line's end (a span that ends exactly there is the run's last). 0 means
// that the group at w itself straddles a line's end. Every line length is a
// multiple of the shortest, so the writes, which all start at w, are covered
// by the shortest line alone.
inline unsigned placeSpans(const Lines& l, unsigned w, GroupSpans& s)
{
    unsigned room = kLastAllpassMask + 1 - (w & kLastAllpassMask);
    const unsigned combWrite = w & kCombMask;
    for (int k = 0; k < 8; ++k) {
        const unsigned read = (w - l.combDelay[k]) & kCombMask;
        s.combRead[k] = l.comb[k] + read;
        s.combWrite[k] = l.comb[k] + combWrite;
        room = std::min(room, kCombMask + 1 - read);
    }
    for (int k = 0; k < 4; ++k) {
        const unsigned mask = l.allpassMask[k];
        const unsigned read = (w - 1u - l.allpassDelay[k]) & mask;
        s.allpassRead[k] = l.allpass[k] + read;
        s.allpassWrite[k] = l.allpass[k] + (w & mask);
        room = std::min(room, mask + 1 - read);
    }
    return room / kGroup;
}

// The combs' damping and output pairs in flow order. Only element [1] of a
// pair is read before it is written, and after every sample both elements
// are equal: a render keeps each pair as one value and writes both elements
// back at the end.
struct CombPairs {
    float* damp[8];
    float* comb[8];
};

inline CombPairs combPairsOf(mydsp& r)
{
    return CombPairs{
        {r.fDamp1, r.fDamp2, r.fDamp3, r.fDamp4, r.fDamp5, r.fDamp6, r.fDamp7, r.fDamp8},
        {r.fCombOut1, r.fCombOut2, r.fCombOut3, r.fCombOut4, r.fCombOut5, r.fCombOut6, r.fCombOut7, r.fCombOut8}};
}

inline void storeCombPairs(mydsp& r, const float (&damp)[8], const float (&comb)[8])
{
    const CombPairs pairs = combPairsOf(r);
    for (int k = 0; k < 8; ++k) {
        pairs.damp[k][0] = pairs.damp[k][1] = damp[k];
        pairs.comb[k][0] = pairs.comb[k][1] = comb[k];
    }
}

// A span of eight floats at masked position q of a line that may cross the
// line's end: used in place when it does not, copied through scratch when it
// does. Straddling happens for one group in about thirty.
inline const float* readSpan(const float* line, unsigned mask, unsigned from, float* scratch)
{
    const unsigned q = from & mask;
    if (q + kGroup <= mask + 1) return line + q;
    for (int i = 0; i < kGroup; ++i) scratch[i] = line[(q + i) & mask];
    return scratch;
}

inline float* writeSpan(float* line, unsigned mask, unsigned from, float* scratch)
{
    const unsigned q = from & mask;
    return q + kGroup <= mask + 1 ? line + q : scratch;
}

inline void finishWriteSpan(float* line, unsigned mask, unsigned from, const float* scratch)
{
    if ((from & mask) + kGroup <= mask + 1) return;
    for (int i = 0; i < kGroup; ++i) line[(from + i) & mask] = scratch[i];
}

// The two parts of a group at position w, for groups whose spans may cross a
// line's end. A group reads no span that it writes (delaysFitGroups), so
// copying the written spans back after the part has run is exact.
template <class Block>
inline void chainPartAt(Block& block, const Lines& l, unsigned w)
{
    float readScratch[8][kGroup], writeScratch[8][kGroup];
    GroupSpans s;
    for (int k = 0; k < 8; ++k) {
        s.combRead[k] = readSpan(l.comb[k], kCombMask, w - l.combDelay[k], readScratch[k]);
        s.combWrite[k] = writeSpan(l.comb[k], kCombMask, w, writeScratch[k]);
    }
    block.chainPart(s, 0);
    for (int k = 0; k < 8; ++k) finishWriteSpan(l.comb[k], kCombMask, w, writeScratch[k]);
}

template <bool kFirst, class Block>
inline void outputPartAt(Block& block, const Lines& l, unsigned w, const float* x, float* y, const float* allpassState)
{
    float combScratch[8][kGroup], readScratch[4][kGroup], writeScratch[4][kGroup];
    GroupSpans s;
    for (int k = 0; k < 8; ++k) s.combRead[k] = readSpan(l.comb[k], kCombMask, w - l.combDelay[k], combScratch[k]);
    for (int k = 0; k < 4; ++k) {
        const unsigned mask = l.allpassMask[k];
        s.allpassRead[k] = readSpan(l.allpass[k], mask, w - 1u - l.allpassDelay[k], readScratch[k]);
        s.allpassWrite[k] = writeSpan(l.allpass[k], mask, w, writeScratch[k]);
    }
    block.template outputPart<kFirst>(s, 0, x, y, allpassState);
    for (int k = 0; k < 4; ++k) finishWriteSpan(l.allpass[k], l.allpassMask[k], w, writeScratch[k]);
}

inline bool buffersPartlyOverlap(const float* input, const float* output, int count)
{
    const auto in = reinterpret_cast<std::uintptr_t>(input);
    const auto out = reinterpret_cast<std::uintptr_t>(output);
    const auto bytes = static_cast<std::uintptr_t>(count) * sizeof(float);
    return in != out && in < out + bytes && out < in + bytes;
}

// The instance's layout that the driver below is tuned for: mydsp's member
// order (mydsp.h) puts each line a few words after the end of the one before,
// so that the twelve lines start these many bytes past multiples of 4 KiB
// from the first comb line. Another layout fails here, not in a benchmark.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr std::size_t kLineStarts[12] = {
    offsetof(mydsp, fCombLine1),    offsetof(mydsp, fCombLine2),    offsetof(mydsp, fCombLine3),
    offsetof(mydsp, fCombLine4),    offsetof(mydsp, fCombLine5),    offsetof(mydsp, fCombLine6),
    offsetof(mydsp, fCombLine7),    offsetof(mydsp, fCombLine8),    offsetof(mydsp, fAllpassLine1),
    offsetof(mydsp, fAllpassLine2), offsetof(mydsp, fAllpassLine3), offsetof(mydsp, fAllpassLine4),
};
#pragma GCC diagnostic pop
constexpr std::size_t kTunedLineOffsets[12] = {0, 28, 48, 68, 88, 108, 128, 148, 160, 172, 184, 196};

constexpr bool linesAsTuned()
{
    for (int k = 0; k < 12; ++k)
        if (kLineStarts[k] < kLineStarts[0] || (kLineStarts[k] - kLineStarts[0]) % 4096 != kTunedLineOffsets[k])
            return false;
    return true;
}
static_assert(linesAsTuned(), "the delay lines no longer lie where the block driver expects them");

// The block driver. A group's work has two parts that share no data within
// the group: the chain part (the combs' damping recursions and their line
// writes) and the output part (the comb sum, the allpasses and the output).
// The output part runs one group ahead of the chain part. It reads comb
// lines at least the shortest comb delay back, which the chain part wrote
// long before (delaysFitGroups asks for sixteen samples), and it keeps the
// allpass writes a group away from the comb writes: with the instance's
// layout, where every line starts a multiple of 4 KiB plus a few bytes from
// the others, writing all twelve lines at the same position at once makes
// the caches evict each other's lines and slows the render by a fifth.
//
// Block holds the block's gains and, in registers, the combs' damping and
// output pairs and the send of the group whose chain part is next:
//   outputPart<kFirst>(spans, at, x, y, allpassState) renders x[0..7] into
//     y[0..7] and keeps the send of those samples for their chain part;
//     kFirst marks the block's first group, whose allpass pairs come from the
//     instance rather than from the lines;
//   chainPart(spans, at) runs the chain part of the group whose send it kept;
//   run(spans, at, n, x, y) runs n chain parts from offset at and the output
//     parts one group further on, x and y being the output parts' samples;
//   store(r) writes the pairs back when the groups are done.
// VectorBlock (ReverbBlock.h) is that block for each instruction set. The
// frames after the last group run plain, with the gains read at the start.
template <class Block>
inline void renderGroups(mydsp& r, const Gains& gains, int count, const float* input, float* output)
{
    const Lines lines = linesOf(r);
    if (count < kGroup || !delaysFitGroups(lines) || buffersPartlyOverlap(input, output, count)) {
        renderPlain(r, gains, count, input, output);
        return;
    }
    const float allpassState[4] = {r.fAllpassOut1[1], r.fAllpassOut2[1], r.fAllpassOut3[1], r.fAllpassOut4[1]};
    Block block(r, gains);

    const int groups = count / kGroup;
    unsigned w = static_cast<unsigned>(r.fWriteIndex);
    // spans hold every line's position at w - at; the groups from w on, up to
    // insideGroups of them, lie inside their lines.
    GroupSpans spans;
    unsigned insideGroups = 0;
    int at = 0;
    auto reposition = [&] {
        insideGroups = placeSpans(lines, w, spans);
        at = 0;
    };
    reposition();
    if (insideGroups > 0)
        block.template outputPart<true>(spans, 0, input, output, allpassState);
    else
        outputPartAt<true>(block, lines, w, input, output, allpassState);

    // done: groups whose chain part has run; the output part of the group
    // after them has run too.
    for (int done = 0;;) {
        const int run = std::min(static_cast<int>(std::max(insideGroups, 1u) - 1), groups - 1 - done);
        if (run > 0) {
            block.run(spans, at, run, input + (done + 1) * kGroup, output + (done + 1) * kGroup);
            done += run;
            w += static_cast<unsigned>(run) * kGroup;
            at += run * kGroup;
            insideGroups -= static_cast<unsigned>(run);
            continue;
        }
        // A line's end is near, or the block's last group is next.
        if (insideGroups > 0)
            block.chainPart(spans, at);
        else
            chainPartAt(block, lines, w);
        w += kGroup;
        if (++done == groups) break;
        reposition();
        const float* x = input + done * kGroup;
        float* y = output + done * kGroup;
        if (insideGroups > 0)
            block.template outputPart<false>(spans, 0, x, y, nullptr);
        else
            outputPartAt<false>(block, lines, w, x, y, nullptr);
    }

    block.store(r);
    // Each allpass pair ends as the value its line holds one delay back.
    float* const allpassPairs[4] = {r.fAllpassOut1, r.fAllpassOut2, r.fAllpassOut3, r.fAllpassOut4};
    for (int k = 0; k < 4; ++k) {
        const float out = lines.allpass[k][(w - 1u - lines.allpassDelay[k]) & lines.allpassMask[k]];
        allpassPairs[k][0] = out;
        allpassPairs[k][1] = out;
    }
    r.fWriteIndex = static_cast<int>(w);

    const int rendered = groups * kGroup;
    if (rendered < count) renderPlain(r, gains, count - rendered, input + rendered, output + rendered);
}

// Where the host's buffers may lie. Input and output advance in step with
// the lines' write positions, which all lie within a few hundred bytes of
// the first line's modulo 4 KiB (kLineStarts), so a buffer keeps its page
// offset from them through a block, and at 1024 frames or more through
// every block. A buffer whose samples have nearly the low address bits of
// the line writes of the same moment is taken for the lines (the store
// buffer's 4 KiB check, the cache sets), and each such buffer slows the
// render by 5 to 10 %, both by 15 to 25 %. The windows below are measured
// with mossgarden_placement_bench (bytes from the first write position),
// with room on both sides.
constexpr std::uintptr_t kPageBytes = 4096;

struct Window {
    std::uintptr_t below, above;
};
constexpr Window kInputWindow{320, 160};
constexpr Window kOutputWindow{64, 224};

inline bool nearWrites(const void* buffer, const float* writePosition, Window window)
{
    const auto distance = reinterpret_cast<std::uintptr_t>(buffer) - reinterpret_cast<std::uintptr_t>(writePosition);
    return (distance + window.below) % kPageBytes < window.below + window.above;
}

inline const float* firstWritePosition(const mydsp& r)
{
    return r.fCombLine1 + (static_cast<unsigned>(r.fWriteIndex) & kCombMask);
}

// A block with a buffer in its window renders through a stage on the stack
// (so instances on several threads never share one), in parts of at most
// kStageFrames, at whichever of two page offsets half a page apart is clear
// of both windows. Copying in and out costs about 0.08 ns per sample and
// side, against 0.15 to 0.3 for rendering near the writes.
constexpr int kStageFrames = 2048;
constexpr int kStageShift = static_cast<int>(kPageBytes / 2 / sizeof(float));
static_assert(std::max(kInputWindow.below, kOutputWindow.below) + std::max(kInputWindow.above, kOutputWindow.above) <=
                  kPageBytes / 2,
              "one of the stage's positions must be clear of both windows");

// The render the variants share: renderGroups, staged when a host buffer
// lies in its window. Staging moves every sample whole and keeps the
// render's own order, so the output is the same. Buffers that partly overlap
// are left to renderGroups, which reads each input sample before it writes
// over it; so are blocks that the vectorised layout does not take.
template <class Block>
inline void renderVectorised(mydsp& r, int count, const float* input, float* output)
{
    // The only read of the control zones for the whole block.
    const Gains gains = readGains(r);
    const float* writes = firstWritePosition(r);
    const bool stageInput = nearWrites(input, writes, kInputWindow);
    const bool stageOutput = nearWrites(output, writes, kOutputWindow);
    if ((!stageInput && !stageOutput) || count < kGroup || buffersPartlyOverlap(input, output, count) ||
        !delaysFitGroups(delaysOf(r))) {
        renderGroups<Block>(r, gains, count, input, output);
        return;
    }
    alignas(64) float stage[kStageFrames + kStageShift];
    for (int done = 0; done < count;) {
        const int frames = std::min(kStageFrames, count - done);
        writes = firstWritePosition(r);
        float* part = nearWrites(stage, writes, kInputWindow) || nearWrites(stage, writes, kOutputWindow)
                          ? stage + kStageShift
                          : stage;
        const float* in = input + done;
        float* out = output + done;
        const std::size_t bytes = static_cast<std::size_t>(frames) * sizeof(float);
        if (stageInput) {
            std::memcpy(part, in, bytes);
            in = part;
        }
        renderGroups<Block>(r, gains, frames, in, stageOutput ? part : out);
        if (stageOutput) std::memcpy(out, part, bytes);
        done += frames;
    }
}

}  // namespace
}  // namespace reverb
