// The vectorised render with 256-bit registers. The instruction set is
// switched on for this file's own code alone, by pragma rather than by a
// compiler flag, so that no inline function of a shared header can be
// compiled here with AVX and then picked by the linker for code that runs
// on a processor without it. Standard headers are therefore included first.
// The target is AVX alone: no fused multiply-add is available to contract
// into, on top of -ffp-contract=off.
#include <algorithm>
#include <cstdint>
#include <immintrin.h>

#include "ReverbKernel.h"

#pragma GCC push_options
#pragma GCC target("avx")

#include "ReverbVector.h"

namespace reverb {
namespace {

// Within each 128-bit lane, a, b, c, d become the columns of the 4 x 4
// block they form as rows.
inline void transpose(__m256& a, __m256& b, __m256& c, __m256& d)
{
    const __m256 t0 = _mm256_unpacklo_ps(a, b);
    const __m256 t1 = _mm256_unpackhi_ps(a, b);
    const __m256 t2 = _mm256_unpacklo_ps(c, d);
    const __m256 t3 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    b = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    c = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    d = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// Four samples of comb k in the low lane and of comb k + 4 in the high one.
inline __m256 loadPair(const float* low, const float* high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

// 256-bit parts: the eight combs' damping recursions run as the eight lanes
// of one register; everything else runs over time, eight samples per
// register.
struct AvxBlock {
    __m256 fSend, fDry, fFeedback, fHalf;
    __m256 fDamp, fComb;  // the pairs' element [1], lane k for comb k + 1
    __m256 fSent;         // send * x of the group whose chain part is next

    AvxBlock(const mydsp& r, const Gains& g)
        : fSend(_mm256_set1_ps(g.send)), fDry(_mm256_set1_ps(g.dry)), fFeedback(_mm256_set1_ps(g.feedback)),
          fHalf(_mm256_set1_ps(0.5f)),
          fDamp(_mm256_setr_ps(r.fDamp1[1], r.fDamp2[1], r.fDamp3[1], r.fDamp4[1], r.fDamp5[1], r.fDamp6[1],
                               r.fDamp7[1], r.fDamp8[1])),
          fComb(_mm256_setr_ps(r.fCombOut1[1], r.fCombOut2[1], r.fCombOut3[1], r.fCombOut4[1], r.fCombOut5[1],
                               r.fCombOut6[1], r.fCombOut7[1], r.fCombOut8[1])),
          fSent(_mm256_setzero_ps())
    {
    }

    void store(mydsp& r) const
    {
        alignas(32) float damp[8], comb[8];
        _mm256_store_ps(damp, fDamp);
        _mm256_store_ps(comb, fComb);
        storeCombPairs(r, damp, comb);
    }

    // The recursion of a group; damp receives its rows, one sample each.
    [[gnu::always_inline]] void chainRows(const GroupSpans& s, int at, float (*damp)[8])
    {
        // Comb outputs in pairs of combs k + 1 and k + 5, four samples each,
        // then per sample with one lane per comb: row[i] is sample i.
        __m256 row[8];
        for (int h = 0; h < 2; ++h) {
            for (int k = 0; k < 4; ++k)
                row[4 * h + k] = loadPair(s.combRead[k] + at + 4 * h, s.combRead[k + 4] + at + 4 * h);
            transpose(row[4 * h], row[4 * h + 1], row[4 * h + 2], row[4 * h + 3]);
        }
        // The only serial chain: each comb's damping recursion.
        for (int i = 0; i < kGroup; ++i) {
            fDamp = _mm256_mul_ps(_mm256_add_ps(fDamp, fComb), fHalf);
            _mm256_store_ps(damp[i], fDamp);
            fComb = row[i];
        }
    }

    // Back over time, comb by comb, where the send joins: each line takes
    // damp * feedback + send * x.
    [[gnu::always_inline]] void storeCombs(const GroupSpans& s, int at, const float (*damp)[8], __m256 sent) const
    {
        __m256 d[8];
        for (int i = 0; i < 8; ++i) d[i] = _mm256_load_ps(damp[i]);
        transpose(d[0], d[1], d[2], d[3]);
        transpose(d[4], d[5], d[6], d[7]);
        for (int k = 0; k < 4; ++k) {
            const __m256 low = _mm256_permute2f128_ps(d[k], d[4 + k], 0x20);
            const __m256 high = _mm256_permute2f128_ps(d[k], d[4 + k], 0x31);
            _mm256_storeu_ps(s.combWrite[k] + at, _mm256_add_ps(_mm256_mul_ps(low, fFeedback), sent));
            _mm256_storeu_ps(s.combWrite[k + 4] + at, _mm256_add_ps(_mm256_mul_ps(high, fFeedback), sent));
        }
    }

    void chainPart(const GroupSpans& s, int at)
    {
        alignas(32) float damp[8][8];
        chainRows(s, at, damp);
        storeCombs(s, at, damp, fSent);
    }

    template <bool kFirst>
    void outputPart(const GroupSpans& s, int at, const float* x, float* y, const float* allpassState)
    {
        const __m256 in = _mm256_loadu_ps(x);
        fSent = _mm256_mul_ps(fSend, in);

        __m256 c[8];
        for (int k = 0; k < 8; ++k) c[k] = _mm256_loadu_ps(s.combRead[k] + at);
        const __m256 sum = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(c[2], c[3]), _mm256_add_ps(c[0], c[1])), _mm256_add_ps(c[4], c[5])),
            _mm256_add_ps(c[6], c[7]));

        __m256 o[4];
        for (int k = 0; k < 4; ++k) {
            o[k] = _mm256_loadu_ps(s.allpassRead[k] + at);
            if constexpr (kFirst) o[k] = _mm256_blend_ps(o[k], _mm256_broadcast_ss(allpassState + k), 1);
        }
        const __m256 e1 = _mm256_add_ps(sum, _mm256_mul_ps(fHalf, o[0]));
        _mm256_storeu_ps(s.allpassWrite[0] + at, e1);
        const __m256 e2 = _mm256_sub_ps(_mm256_add_ps(o[0], _mm256_mul_ps(fHalf, o[1])), _mm256_mul_ps(fHalf, e1));
        _mm256_storeu_ps(s.allpassWrite[1] + at, e2);
        const __m256 e3 = _mm256_sub_ps(_mm256_add_ps(o[1], _mm256_mul_ps(fHalf, o[2])), _mm256_mul_ps(fHalf, e2));
        _mm256_storeu_ps(s.allpassWrite[2] + at, e3);
        const __m256 e4 = _mm256_sub_ps(_mm256_add_ps(o[2], _mm256_mul_ps(fHalf, o[3])), _mm256_mul_ps(fHalf, e3));
        _mm256_storeu_ps(s.allpassWrite[3] + at, e4);
        _mm256_storeu_ps(y, _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(in, fDry), o[3]), _mm256_mul_ps(fHalf, e4)));
    }

    // Each group's comb writes wait until the next group's recursion has
    // been issued, so that their transposes, which would otherwise be older
    // and win the shared execution ports, do not hold the recursion up. A
    // chain part reads its lines at least sixteen samples back and never
    // needs the group just before; the output part, which may, comes after
    // that group's writes.
    void run(const GroupSpans& s, int at, int groups, const float* x, float* y)
    {
        alignas(32) float damp[2][8][8];
        chainRows(s, at, damp[0]);
        __m256 sent = fSent;
        outputPart<false>(s, at + kGroup, x, y, nullptr);
        for (int i = 1; i < groups; ++i) {
            at += kGroup;
            x += kGroup;
            y += kGroup;
            chainRows(s, at, damp[i & 1]);
            storeCombs(s, at - kGroup, damp[(i - 1) & 1], sent);
            sent = fSent;
            outputPart<false>(s, at + kGroup, x, y, nullptr);
        }
        storeCombs(s, at, damp[(groups - 1) & 1], sent);
    }
};

}  // namespace

void renderAvx(mydsp& reverb, int count, const float* input, float* output)
{
    renderVectorised<AvxBlock>(reverb, count, input, output);
}

}  // namespace reverb

#pragma GCC pop_options
