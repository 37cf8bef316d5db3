// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <iterator>

#include "dsp.h"

// Mono reverberator: eight damped feedback combs in parallel, then four
// allpass sections in series, tuned at 44.1 kHz and scaled to the sample rate.
//
// An instance starts zero-filled (value-initialise it: new mydsp(), or a
// member initialised with {}), holds every delay line inside itself and owns
// no other memory. It is about 290 KB: keep instances on the heap. It must not
// move after declareControls, because collectors keep its zone addresses.
class mydsp : public dsp {
public:
    int inputCount() override;
    int outputCount() override;
    void declareControls(UI* collector) override;
    int currentSampleRate() override;
    void prepare(int sampleRate) override;
    void prepareInstance(int sampleRate) override;
    void computeRateConstants(int sampleRate) override;
    void resetControls() override;
    void clearState() override;
    dsp* createBlank() override;
    void reportMetadata(MetadataSink* sink) override;
    void render(int count, float** inputs, float** outputs) override;
    void renderAt(double timestamp, int count, float** inputs, float** outputs) override;
    int inputChannelRate(int channel) override;
    int outputChannelRate(int channel) override;

    // Instances made with new lie so that the first line starts half-way
    // between two multiples of 1 KiB of a page. The render's writes keep
    // that page offset modulo 1 KiB in blocks of 256 frames and up, and a
    // host buffer near it slows the render (see nearWrites in
    // ReverbVector.h); page-aligned and malloc'd-by-mmap buffers, the
    // common ones, then never are. The placement form is the usual one, for
    // an instance built inside another object.
    static constexpr std::size_t kFirstLinePageOffset = 512;
    static void* operator new(std::size_t size);
    static void operator delete(void* instance) noexcept;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    static constexpr int kCombLineLength = 8192;
    static constexpr int kAllpassLineLength = 2048;
    static constexpr int kLastAllpassLineLength = 1024;

    // Members stay public so that tests and tools can read the exact state.
    float fRes;
    float fDamp1[2];
    float fBypass;
    float fWet;
    int fWriteIndex;
    float fCombLine1[kCombLineLength];
    int fRate;
    float fRateClamped;
    int fCombDelay1;
    float fCombOut1[2];
    float fDamp2[2];
    float fCombLine2[kCombLineLength];
    int fCombDelay2;
    float fCombOut2[2];
    float fDamp3[2];
    float fCombLine3[kCombLineLength];
    int fCombDelay3;
    float fCombOut3[2];
    float fDamp4[2];
    float fCombLine4[kCombLineLength];
    int fCombDelay4;
    float fCombOut4[2];
    float fDamp5[2];
    float fCombLine5[kCombLineLength];
    int fCombDelay5;
    float fCombOut5[2];
    float fDamp6[2];
    float fCombLine6[kCombLineLength];
    int fCombDelay6;
    float fCombOut6[2];
    float fDamp7[2];
    float fCombLine7[kCombLineLength];
    int fCombDelay7;
    float fCombOut7[2];
    float fDamp8[2];
    float fCombLine8[kCombLineLength];
    int fCombDelay8;
    float fCombOut8[2];
    float fAllpassLine1[kAllpassLineLength];
    int fAllpassDelay1;
    float fAllpassOut1[2];
    float fAllpassLine2[kAllpassLineLength];
    int fAllpassDelay2;
    float fAllpassOut2[2];
    float fAllpassLine3[kAllpassLineLength];
    int fAllpassDelay3;
    float fAllpassOut3[2];
    float fAllpassLine4[kLastAllpassLineLength];
    int fAllpassDelay4;
    float fAllpassOut4[2];
};

// The members are the data model in its order, one after the other without
// padding, so that the delay lines keep the spacing the render is tuned for
// (see the driver in ReverbVector.h). mydsp has a virtual table, so offsetof
// is only conditionally supported; g++ and clang both support it for a class
// with single, non-virtual inheritance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
namespace mydsp_layout {

struct Member {
    std::size_t offset;
    std::size_t size;
};

// The members in declaration order, a comb or an allpass a row.
// clang-format off
#define MYDSP_MEMBER(name) Member{offsetof(mydsp, name), sizeof(mydsp::name)}
inline constexpr Member kDataModel[] = {
    MYDSP_MEMBER(fRes), MYDSP_MEMBER(fDamp1), MYDSP_MEMBER(fBypass), MYDSP_MEMBER(fWet), MYDSP_MEMBER(fWriteIndex),
    MYDSP_MEMBER(fCombLine1), MYDSP_MEMBER(fRate), MYDSP_MEMBER(fRateClamped), MYDSP_MEMBER(fCombDelay1), MYDSP_MEMBER(fCombOut1),
    MYDSP_MEMBER(fDamp2), MYDSP_MEMBER(fCombLine2), MYDSP_MEMBER(fCombDelay2), MYDSP_MEMBER(fCombOut2),
    MYDSP_MEMBER(fDamp3), MYDSP_MEMBER(fCombLine3), MYDSP_MEMBER(fCombDelay3), MYDSP_MEMBER(fCombOut3),
    MYDSP_MEMBER(fDamp4), MYDSP_MEMBER(fCombLine4), MYDSP_MEMBER(fCombDelay4), MYDSP_MEMBER(fCombOut4),
    MYDSP_MEMBER(fDamp5), MYDSP_MEMBER(fCombLine5), MYDSP_MEMBER(fCombDelay5), MYDSP_MEMBER(fCombOut5),
    MYDSP_MEMBER(fDamp6), MYDSP_MEMBER(fCombLine6), MYDSP_MEMBER(fCombDelay6), MYDSP_MEMBER(fCombOut6),
    MYDSP_MEMBER(fDamp7), MYDSP_MEMBER(fCombLine7), MYDSP_MEMBER(fCombDelay7), MYDSP_MEMBER(fCombOut7),
    MYDSP_MEMBER(fDamp8), MYDSP_MEMBER(fCombLine8), MYDSP_MEMBER(fCombDelay8), MYDSP_MEMBER(fCombOut8),
    MYDSP_MEMBER(fAllpassLine1), MYDSP_MEMBER(fAllpassDelay1), MYDSP_MEMBER(fAllpassOut1),
    MYDSP_MEMBER(fAllpassLine2), MYDSP_MEMBER(fAllpassDelay2), MYDSP_MEMBER(fAllpassOut2),
    MYDSP_MEMBER(fAllpassLine3), MYDSP_MEMBER(fAllpassDelay3), MYDSP_MEMBER(fAllpassOut3),
    MYDSP_MEMBER(fAllpassLine4), MYDSP_MEMBER(fAllpassDelay4), MYDSP_MEMBER(fAllpassOut4)
};
// clang-format on
#undef MYDSP_MEMBER

constexpr bool eachFollowsTheOneBefore()
{
    for (std::size_t i = 1; i < std::size(kDataModel); ++i)
        if (kDataModel[i].offset != kDataModel[i - 1].offset + kDataModel[i - 1].size) return false;
    return true;
}
static_assert(eachFollowsTheOneBefore(), "mydsp's members must follow the data model's order without padding");

}  // namespace mydsp_layout
#pragma GCC diagnostic pop
