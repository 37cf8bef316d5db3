// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The work of the vectorised render on its groups of eight samples, written
// once over an operation struct (VectorOps.h) and driven by
// renderVectorised (ReverbVector.h). Include it only from ReverbKernel*.cpp
// and the kernel's tests; ReverbKernelAvx.cpp includes it where every
// function it defines is compiled for AVX.

#include "ReverbVector.h"

namespace reverb {
namespace {

// The combs' damping recursions run as lanes, one per comb, in as many
// registers as eight combs need; everything else runs over time, kLanes
// samples per register. Ops supplies the register type and its operations.
template <class Ops>
struct VectorBlock {
    using Vector = typename Ops::Vector;
    static constexpr int kLanes = Ops::kLanes;
    // Registers per group: for eight samples over time, or for eight combs.
    static constexpr int kRegisters = kGroup / kLanes;
    // 128-bit quads per register.
    static constexpr int kQuads = kLanes / 4;
    static_assert(kRegisters * kLanes == kGroup && kQuads * 4 == kLanes);

    Vector fSend, fDry, fFeedback, fHalf;
    // The pairs' element [1]: lane i of register j for comb j * kLanes + i + 1.
    Vector fDamp[kRegisters], fComb[kRegisters];
    // send * x of the group whose chain part is next, kLanes samples each.
    Vector fSent[kRegisters];

    // A group's damping values, row i holding the eight combs at sample i.
    using DampRows = Vector[kGroup][kRegisters];

    VectorBlock(const mydsp& r, const Gains& g)
        : fSend(Ops::broadcast(g.send)),
          fDry(Ops::broadcast(g.dry)),
          fFeedback(Ops::broadcast(g.feedback)),
          fHalf(Ops::broadcast(0.5f))
    {
        const float damp[8] = {r.fDamp1[1], r.fDamp2[1], r.fDamp3[1], r.fDamp4[1],
                               r.fDamp5[1], r.fDamp6[1], r.fDamp7[1], r.fDamp8[1]};
        const float comb[8] = {r.fCombOut1[1], r.fCombOut2[1], r.fCombOut3[1], r.fCombOut4[1],
                               r.fCombOut5[1], r.fCombOut6[1], r.fCombOut7[1], r.fCombOut8[1]};
        for (int j = 0; j < kRegisters; ++j) {
            fDamp[j] = Ops::load(damp + j * kLanes);
            fComb[j] = Ops::load(comb + j * kLanes);
            fSent[j] = Ops::zero();
        }
    }

    void store(mydsp& r) const
    {
        float damp[8], comb[8];
        for (int j = 0; j < kRegisters; ++j) {
            Ops::store(damp + j * kLanes, fDamp[j]);
            Ops::store(comb + j * kLanes, fComb[j]);
        }
        storeCombPairs(r, damp, comb);
    }

    // Within each quad, a, b, c, d become the columns of the 4 x 4 block
    // they form as rows.
    [[gnu::always_inline]] static void transpose(Vector& a, Vector& b, Vector& c, Vector& d)
    {
        const Vector t0 = Ops::interleaveLow(a, b);
        const Vector t1 = Ops::interleaveHigh(a, b);
        const Vector t2 = Ops::interleaveLow(c, d);
        const Vector t3 = Ops::interleaveHigh(c, d);
        a = Ops::lowPairs(t0, t2);
        b = Ops::highPairs(t0, t2);
        c = Ops::lowPairs(t1, t3);
        d = Ops::highPairs(t1, t3);
    }

    // The recursion of a group; damp receives its rows.
    [[gnu::always_inline]] void chainRows(const GroupSpans& s, int at, DampRows& damp)
    {
        // Comb outputs, four samples of a comb per quad, then transposed to
        // one lane per comb: row[i][j] holds sample i of register j's combs.
        Vector row[kGroup][kRegisters];
        for (int h = 0; h < 2; ++h)
            for (int j = 0; j < kRegisters; ++j) {
                for (int k = 0; k < 4; ++k) row[4 * h + k][j] = Ops::loadQuads(s.combRead + j * kLanes + k, at + 4 * h);
                transpose(row[4 * h][j], row[4 * h + 1][j], row[4 * h + 2][j], row[4 * h + 3][j]);
            }
        // The only serial chain: each comb's damping recursion.
        for (int i = 0; i < kGroup; ++i)
            for (int j = 0; j < kRegisters; ++j) {
                fDamp[j] = Ops::mul(Ops::add(fDamp[j], fComb[j]), fHalf);
                damp[i][j] = fDamp[j];
                fComb[j] = row[i][j];
            }
    }

    // Back over time, comb by comb, where the send joins: each line takes
    // damp * feedback + send * x.
    [[gnu::always_inline]] void storeCombs(const GroupSpans& s, int at, const DampRows& damp,
                                           const Vector (&sent)[kRegisters]) const
    {
        Vector d[kGroup][kRegisters];
        for (int i = 0; i < kGroup; ++i)
            for (int j = 0; j < kRegisters; ++j) d[i][j] = damp[i][j];
        // Then d[4 * h + k][j]'s quad q holds comb j * kLanes + 4 * q + k
        // at samples 4 * h to 4 * h + 3.
        for (int j = 0; j < kRegisters; ++j) {
            transpose(d[0][j], d[1][j], d[2][j], d[3][j]);
            transpose(d[4][j], d[5][j], d[6][j], d[7][j]);
        }
        for (int m = 0; m < kRegisters; ++m)
            for (int j = 0; j < kRegisters; ++j)
                for (int k = 0; k < 4; ++k) {
                    // The quads of time register m, which then hold one comb each.
                    Vector line[kQuads];
                    for (int q = 0; q < kQuads; ++q) line[q] = d[4 * (m * kQuads + q) + k][j];
                    Ops::transposeQuads(line);
                    for (int q = 0; q < kQuads; ++q)
                        Ops::store(s.combWrite[j * kLanes + 4 * q + k] + at + m * kLanes,
                                   Ops::add(Ops::mul(line[q], fFeedback), sent[m]));
                }
    }

    void chainPart(const GroupSpans& s, int at)
    {
        DampRows damp;
        chainRows(s, at, damp);
        storeCombs(s, at, damp, fSent);
    }

    template <bool kFirst>
    void outputPart(const GroupSpans& s, int at, const float* x, float* y, const float* allpassState)
    {
        for (int m = 0; m < kRegisters; ++m) {
            const int t = at + m * kLanes;
            const Vector in = Ops::load(x + m * kLanes);
            fSent[m] = Ops::mul(fSend, in);

            Vector c[8];
            for (int k = 0; k < 8; ++k) c[k] = Ops::load(s.combRead[k] + t);
            const Vector sum =
                Ops::add(Ops::add(Ops::add(Ops::add(c[2], c[3]), Ops::add(c[0], c[1])), Ops::add(c[4], c[5])),
                         Ops::add(c[6], c[7]));

            Vector o[4];
            for (int k = 0; k < 4; ++k) {
                o[k] = Ops::load(s.allpassRead[k] + t);
                if constexpr (kFirst)
                    if (m == 0) o[k] = Ops::withFirstLane(o[k], allpassState + k);
            }
            const Vector e1 = Ops::add(sum, Ops::mul(fHalf, o[0]));
            Ops::store(s.allpassWrite[0] + t, e1);
            const Vector e2 = Ops::sub(Ops::add(o[0], Ops::mul(fHalf, o[1])), Ops::mul(fHalf, e1));
            Ops::store(s.allpassWrite[1] + t, e2);
            const Vector e3 = Ops::sub(Ops::add(o[1], Ops::mul(fHalf, o[2])), Ops::mul(fHalf, e2));
            Ops::store(s.allpassWrite[2] + t, e3);
            const Vector e4 = Ops::sub(Ops::add(o[2], Ops::mul(fHalf, o[3])), Ops::mul(fHalf, e3));
            Ops::store(s.allpassWrite[3] + t, e4);
            Ops::store(y + m * kLanes, Ops::sub(Ops::add(Ops::mul(in, fDry), o[3]), Ops::mul(fHalf, e4)));
        }
    }

    // With Ops::kCombWriteLag 1, each group's comb writes wait until the
    // next group's recursion has been issued, so that their transposes,
    // which would otherwise be older and win the shared execution ports, do
    // not hold the recursion up. That pays with AVX; with SSE2 the wait costs
    // more than it gains (bench/RESULTS.md), and each group's writes follow
    // its own recursion. A chain part reads its lines at least sixteen
    // samples back and never needs the group just before; the output part,
    // which may, comes after that group's writes.
    void run(const GroupSpans& s, int at, int groups, const float* x, float* y)
    {
        if constexpr (Ops::kCombWriteLag == 0) {
            for (int i = 0; i < groups; ++i, at += kGroup, x += kGroup, y += kGroup) {
                chainPart(s, at);
                outputPart<false>(s, at + kGroup, x, y, nullptr);
            }
        } else {
            static_assert(Ops::kCombWriteLag == 1);
            DampRows damp[2];
            Vector sent[kRegisters];  // send * x of the group whose comb writes wait
            chainRows(s, at, damp[0]);
            for (int m = 0; m < kRegisters; ++m) sent[m] = fSent[m];
            outputPart<false>(s, at + kGroup, x, y, nullptr);
            for (int i = 1; i < groups; ++i) {
                at += kGroup;
                x += kGroup;
                y += kGroup;
                chainRows(s, at, damp[i & 1]);
                storeCombs(s, at - kGroup, damp[(i - 1) & 1], sent);
                for (int m = 0; m < kRegisters; ++m) sent[m] = fSent[m];
                outputPart<false>(s, at + kGroup, x, y, nullptr);
            }
            storeCombs(s, at, damp[(groups - 1) & 1], sent);
        }
    }
};

}  // namespace
}  // namespace reverb
