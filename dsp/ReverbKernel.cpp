#include "ReverbKernel.h"

#include <emmintrin.h>

#include "ReverbVector.h"

#if !defined(__x86_64__)
#error "The vectorised render is written for x86-64, where SSE2 is always present."
#endif

namespace reverb {

void renderPlain(mydsp& r, int count, const float* input, float* output)
{
    if (count <= 0) return;
    const float send = r.fBypass * r.fWet;
    const float dry = 1.0f - send;
    const float feedback = r.fRes;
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

    unsigned w = static_cast<unsigned>(r.fWriteIndex);
    for (int i = 0; i < count; ++i, ++w) {
        const float x = input[i];
        const float sent = send * x;
        for (int k = 0; k < 8; ++k) {
            damp[k] = (damp[k] + comb[k]) * 0.5f;
            l.comb[k][w & kCombMask] = damp[k] * feedback + sent;
            comb[k] = l.comb[k][(w - l.combDelay[k]) & kCombMask];
        }
        const float sum = (((comb[2] + comb[3]) + (comb[0] + comb[1])) + (comb[4] + comb[5])) + (comb[6] + comb[7]);

        float* const line1 = l.allpass[0];
        float* const line2 = l.allpass[1];
        float* const line3 = l.allpass[2];
        float* const line4 = l.allpass[3];
        const float e1 = sum + 0.5f * allpass[0];
        line1[w & kAllpassMask] = e1;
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

bool vectorPathApplies(const mydsp& r) { return delaysFitGroups(delaysOf(r)); }

namespace {

// a, b, c, d become the columns of the 4 x 4 block they form as rows.
inline void transpose(__m128& a, __m128& b, __m128& c, __m128& d)
{
    const __m128 t0 = _mm_unpacklo_ps(a, b);
    const __m128 t1 = _mm_unpackhi_ps(a, b);
    const __m128 t2 = _mm_unpacklo_ps(c, d);
    const __m128 t3 = _mm_unpackhi_ps(c, d);
    a = _mm_movelh_ps(t0, t2);
    b = _mm_movehl_ps(t2, t0);
    c = _mm_movelh_ps(t1, t3);
    d = _mm_movehl_ps(t3, t1);
}

// 128-bit parts: the combs' damping recursions run in two registers, combs
// 1-4 and 5-8, one lane per comb; everything else runs over time, four
// samples per register.
struct Sse2Block {
    __m128 fSend, fDry, fFeedback, fHalf;
    __m128 fDamp[2], fComb[2];  // the pairs' element [1], combs 1-4 and 5-8
    __m128 fSent[2];            // send * x of the group whose chain part is next

    Sse2Block(const mydsp& r, const Gains& g)
        : fSend(_mm_set1_ps(g.send)), fDry(_mm_set1_ps(g.dry)), fFeedback(_mm_set1_ps(g.feedback)),
          fHalf(_mm_set1_ps(0.5f)),
          fDamp{_mm_setr_ps(r.fDamp1[1], r.fDamp2[1], r.fDamp3[1], r.fDamp4[1]),
                _mm_setr_ps(r.fDamp5[1], r.fDamp6[1], r.fDamp7[1], r.fDamp8[1])},
          fComb{_mm_setr_ps(r.fCombOut1[1], r.fCombOut2[1], r.fCombOut3[1], r.fCombOut4[1]),
                _mm_setr_ps(r.fCombOut5[1], r.fCombOut6[1], r.fCombOut7[1], r.fCombOut8[1])},
          fSent{_mm_setzero_ps(), _mm_setzero_ps()}
    {
    }

    void store(mydsp& r) const
    {
        alignas(16) float damp[8], comb[8];
        _mm_store_ps(damp, fDamp[0]);
        _mm_store_ps(damp + 4, fDamp[1]);
        _mm_store_ps(comb, fComb[0]);
        _mm_store_ps(comb + 4, fComb[1]);
        storeCombPairs(r, damp, comb);
    }

    void chainPart(const GroupSpans& s, int at)
    {
        // row[i][half]: comb outputs at sample i, combs 1-4 or 5-8.
        __m128 row[8][2];
        for (int h = 0; h < 2; ++h)
            for (int half = 0; half < 2; ++half) {
                __m128 a = _mm_loadu_ps(s.combRead[4 * half] + at + 4 * h);
                __m128 b = _mm_loadu_ps(s.combRead[4 * half + 1] + at + 4 * h);
                __m128 c = _mm_loadu_ps(s.combRead[4 * half + 2] + at + 4 * h);
                __m128 d = _mm_loadu_ps(s.combRead[4 * half + 3] + at + 4 * h);
                transpose(a, b, c, d);
                row[4 * h][half] = a;
                row[4 * h + 1][half] = b;
                row[4 * h + 2][half] = c;
                row[4 * h + 3][half] = d;
            }

        // The only serial chain: each comb's damping recursion.
        __m128 damp[8][2];
        for (int i = 0; i < kGroup; ++i)
            for (int half = 0; half < 2; ++half) {
                fDamp[half] = _mm_mul_ps(_mm_add_ps(fDamp[half], fComb[half]), fHalf);
                damp[i][half] = fDamp[half];
                fComb[half] = row[i][half];
            }

        // Back over time, comb by comb: each line takes damp * feedback + send * x.
        for (int h = 0; h < 2; ++h)
            for (int half = 0; half < 2; ++half) {
                __m128 a = damp[4 * h][half], b = damp[4 * h + 1][half], c = damp[4 * h + 2][half],
                       d = damp[4 * h + 3][half];
                transpose(a, b, c, d);
                const __m128 lines[4] = {a, b, c, d};
                for (int k = 0; k < 4; ++k)
                    _mm_storeu_ps(s.combWrite[4 * half + k] + at + 4 * h,
                                  _mm_add_ps(_mm_mul_ps(lines[k], fFeedback), fSent[h]));
            }
    }

    template <bool kFirst>
    void outputPart(const GroupSpans& s, int at, const float* x, float* y, const float* allpassState)
    {
        for (int h = 0; h < 2; ++h) {
            const __m128 in = _mm_loadu_ps(x + 4 * h);
            fSent[h] = _mm_mul_ps(fSend, in);
            __m128 c[8];
            for (int k = 0; k < 8; ++k) c[k] = _mm_loadu_ps(s.combRead[k] + at + 4 * h);
            const __m128 sum = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_add_ps(c[2], c[3]), _mm_add_ps(c[0], c[1])), _mm_add_ps(c[4], c[5])),
                _mm_add_ps(c[6], c[7]));

            __m128 o[4];
            for (int k = 0; k < 4; ++k) {
                o[k] = _mm_loadu_ps(s.allpassRead[k] + at + 4 * h);
                if constexpr (kFirst)
                    if (h == 0) o[k] = _mm_move_ss(o[k], _mm_set_ss(allpassState[k]));
            }
            const __m128 e1 = _mm_add_ps(sum, _mm_mul_ps(fHalf, o[0]));
            _mm_storeu_ps(s.allpassWrite[0] + at + 4 * h, e1);
            const __m128 e2 = _mm_sub_ps(_mm_add_ps(o[0], _mm_mul_ps(fHalf, o[1])), _mm_mul_ps(fHalf, e1));
            _mm_storeu_ps(s.allpassWrite[1] + at + 4 * h, e2);
            const __m128 e3 = _mm_sub_ps(_mm_add_ps(o[1], _mm_mul_ps(fHalf, o[2])), _mm_mul_ps(fHalf, e2));
            _mm_storeu_ps(s.allpassWrite[2] + at + 4 * h, e3);
            const __m128 e4 = _mm_sub_ps(_mm_add_ps(o[2], _mm_mul_ps(fHalf, o[3])), _mm_mul_ps(fHalf, e3));
            _mm_storeu_ps(s.allpassWrite[3] + at + 4 * h, e4);
            _mm_storeu_ps(y + 4 * h, _mm_sub_ps(_mm_add_ps(_mm_mul_ps(in, fDry), o[3]), _mm_mul_ps(fHalf, e4)));
        }
    }

    void run(const GroupSpans& s, int at, int groups, const float* x, float* y)
    {
        for (int i = 0; i < groups; ++i, at += kGroup, x += kGroup, y += kGroup) {
            chainPart(s, at);
            outputPart<false>(s, at + kGroup, x, y, nullptr);
        }
    }
};

}  // namespace

void renderSse2(mydsp& reverb, int count, const float* input, float* output)
{
    renderVectorised<Sse2Block>(reverb, count, input, output);
}

}  // namespace reverb
