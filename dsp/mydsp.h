#pragma once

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
