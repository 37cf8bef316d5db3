// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The operations the vectorised render is written in (ReverbBlock.h), once
// per instruction set: SSE2 and AVX on x86-64, NEON on AArch64, where it is
// always present. A register holds kLanes floats as one or two 128-bit
// quads; every shuffle but transposeQuads stays inside its quad, which is
// what all three instruction sets do alike. Only plain adds, subtracts and
// multiplies: with -ffp-contract=off none of them fuses into a multiply-add
// on either processor, so every struct gives the same bits. Include it only
// from ReverbKernel*.cpp and the kernel's tests.

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace reverb {
namespace {

#if defined(__x86_64__)

struct Sse2Ops {
    using Vector = __m128;
    static constexpr int kLanes = 4;
    // Groups by which a group's comb writes trail its recursion (ReverbBlock.h).
    static constexpr int kCombWriteLag = 0;

    [[gnu::always_inline]] static Vector load(const float* p) { return _mm_loadu_ps(p); }
    [[gnu::always_inline]] static void store(float* p, Vector v) { _mm_storeu_ps(p, v); }
    [[gnu::always_inline]] static Vector broadcast(float value) { return _mm_set1_ps(value); }
    [[gnu::always_inline]] static Vector zero() { return _mm_setzero_ps(); }
    [[gnu::always_inline]] static Vector add(Vector a, Vector b) { return _mm_add_ps(a, b); }
    [[gnu::always_inline]] static Vector sub(Vector a, Vector b) { return _mm_sub_ps(a, b); }
    [[gnu::always_inline]] static Vector mul(Vector a, Vector b) { return _mm_mul_ps(a, b); }

    // Per quad: a0 b0 a1 b1, a2 b2 a3 b3, a0 a1 b0 b1, a2 a3 b2 b3.
    [[gnu::always_inline]] static Vector interleaveLow(Vector a, Vector b) { return _mm_unpacklo_ps(a, b); }
    [[gnu::always_inline]] static Vector interleaveHigh(Vector a, Vector b) { return _mm_unpackhi_ps(a, b); }
    [[gnu::always_inline]] static Vector lowPairs(Vector a, Vector b) { return _mm_movelh_ps(a, b); }
    [[gnu::always_inline]] static Vector highPairs(Vector a, Vector b) { return _mm_movehl_ps(b, a); }

    // Quad q from lines[4 * q] + offset.
    [[gnu::always_inline]] static Vector loadQuads(const float* const* lines, int offset)
    {
        return _mm_loadu_ps(lines[0] + offset);
    }
    // v[i]'s quad q becomes v[q]'s quad i: nothing to do with one quad.
    [[gnu::always_inline]] static void transposeQuads(Vector (&)[1]) {}
    // v with its first lane replaced by *value.
    [[gnu::always_inline]] static Vector withFirstLane(Vector v, const float* value)
    {
        return _mm_move_ss(v, _mm_load_ss(value));
    }
};

// The target attribute lets these compile in any source; only code compiled
// for AVX itself may call them (ReverbKernelAvx.cpp).
struct AvxOps {
    using Vector = __m256;
    static constexpr int kLanes = 8;
    static constexpr int kCombWriteLag = 1;

#define MOSSGARDEN_AVX_OP [[gnu::always_inline, gnu::target("avx")]] static
    MOSSGARDEN_AVX_OP Vector load(const float* p) { return _mm256_loadu_ps(p); }
    MOSSGARDEN_AVX_OP void store(float* p, Vector v) { _mm256_storeu_ps(p, v); }
    MOSSGARDEN_AVX_OP Vector broadcast(float value) { return _mm256_set1_ps(value); }
    MOSSGARDEN_AVX_OP Vector zero() { return _mm256_setzero_ps(); }
    MOSSGARDEN_AVX_OP Vector add(Vector a, Vector b) { return _mm256_add_ps(a, b); }
    MOSSGARDEN_AVX_OP Vector sub(Vector a, Vector b) { return _mm256_sub_ps(a, b); }
    MOSSGARDEN_AVX_OP Vector mul(Vector a, Vector b) { return _mm256_mul_ps(a, b); }

    MOSSGARDEN_AVX_OP Vector interleaveLow(Vector a, Vector b) { return _mm256_unpacklo_ps(a, b); }
    MOSSGARDEN_AVX_OP Vector interleaveHigh(Vector a, Vector b) { return _mm256_unpackhi_ps(a, b); }
    MOSSGARDEN_AVX_OP Vector lowPairs(Vector a, Vector b) { return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0)); }
    MOSSGARDEN_AVX_OP Vector highPairs(Vector a, Vector b) { return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2)); }

    MOSSGARDEN_AVX_OP Vector loadQuads(const float* const* lines, int offset)
    {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lines[0] + offset)),
                                    _mm_loadu_ps(lines[4] + offset), 1);
    }
    MOSSGARDEN_AVX_OP void transposeQuads(Vector (&v)[2])
    {
        const Vector low = _mm256_permute2f128_ps(v[0], v[1], 0x20);
        v[1] = _mm256_permute2f128_ps(v[0], v[1], 0x31);
        v[0] = low;
    }
    MOSSGARDEN_AVX_OP Vector withFirstLane(Vector v, const float* value)
    {
        return _mm256_blend_ps(v, _mm256_broadcast_ss(value), 1);
    }
#undef MOSSGARDEN_AVX_OP
};

#elif defined(__aarch64__)

struct NeonOps {
    using Vector = float32x4_t;
    static constexpr int kLanes = 4;
    // As with SSE2: one quad per register, the transposes are cheap.
    static constexpr int kCombWriteLag = 0;

    [[gnu::always_inline]] static Vector load(const float* p) { return vld1q_f32(p); }
    [[gnu::always_inline]] static void store(float* p, Vector v) { vst1q_f32(p, v); }
    [[gnu::always_inline]] static Vector broadcast(float value) { return vdupq_n_f32(value); }
    [[gnu::always_inline]] static Vector zero() { return vdupq_n_f32(0.0f); }
    [[gnu::always_inline]] static Vector add(Vector a, Vector b) { return vaddq_f32(a, b); }
    [[gnu::always_inline]] static Vector sub(Vector a, Vector b) { return vsubq_f32(a, b); }
    [[gnu::always_inline]] static Vector mul(Vector a, Vector b) { return vmulq_f32(a, b); }

    // a0 b0 a1 b1, a2 b2 a3 b3, a0 a1 b0 b1, a2 a3 b2 b3: the pairs are
    // 64-bit lanes, interleaved as such.
    [[gnu::always_inline]] static Vector interleaveLow(Vector a, Vector b) { return vzip1q_f32(a, b); }
    [[gnu::always_inline]] static Vector interleaveHigh(Vector a, Vector b) { return vzip2q_f32(a, b); }
    [[gnu::always_inline]] static Vector lowPairs(Vector a, Vector b)
    {
        return vreinterpretq_f32_f64(vzip1q_f64(vreinterpretq_f64_f32(a), vreinterpretq_f64_f32(b)));
    }
    [[gnu::always_inline]] static Vector highPairs(Vector a, Vector b)
    {
        return vreinterpretq_f32_f64(vzip2q_f64(vreinterpretq_f64_f32(a), vreinterpretq_f64_f32(b)));
    }

    [[gnu::always_inline]] static Vector loadQuads(const float* const* lines, int offset)
    {
        return vld1q_f32(lines[0] + offset);
    }
    [[gnu::always_inline]] static void transposeQuads(Vector (&)[1]) {}
    [[gnu::always_inline]] static Vector withFirstLane(Vector v, const float* value)
    {
        return vld1q_lane_f32(value, v, 0);
    }
};

#else
#error "The vectorised render is written for x86-64 (SSE2, AVX) and AArch64 (NEON)."
#endif

}  // namespace
}  // namespace reverb
