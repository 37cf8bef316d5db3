// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// What a non-finite input sample does to the reverb, through the built
// library: it enters the delay lines whatever the send gain (0 times NaN or
// infinity is NaN), stays there through later finite input, parameter
// changes and suspend/resume, and is cleared only by a sample-rate change.

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "PluginHost.h"

namespace {

constexpr int kBlock = 4096;
constexpr VstInt32 kBypass = 0, kRes = 1, kWet = 2;

struct NonFiniteCase {
    const char* fName;
    float fBypass;
    float fSample;
};

// GoogleTest prints the case by its name, not as raw bytes.
void PrintTo(const NonFiniteCase& test, std::ostream* out) { *out << test.fName; }

class NonFiniteInput : public ::testing::TestWithParam<NonFiniteCase> {
protected:
    void SetUp() override
    {
        ASSERT_NE(fHost.open(), nullptr);
        fHost.setParameter(kBypass, GetParam().fBypass);
        fHost.setParameter(kWet, 0.5f);
        for (int i = 0; i < kBlock; ++i) fSignal[i] = std::sin(0.05f * static_cast<float>(i)) * 0.5f;
    }

    // Processes one block of signal, optionally with one bad sample in it.
    void processBlock(int badAt = -1)
    {
        fInput = fSignal;
        if (badAt >= 0) fInput[badAt] = GetParam().fSample;
        float* in = fInput.data();
        float* out = fOutput.data();
        fHost.process(&in, &out, kBlock);
    }

    int finiteOutputs() const
    {
        int count = 0;
        for (float sample : fOutput) count += std::isfinite(sample) ? 1 : 0;
        return count;
    }

    PluginHost fHost{libraryPath("Mossgarden.so")};
    std::vector<float> fSignal = std::vector<float>(kBlock);
    std::vector<float> fInput = std::vector<float>(kBlock);
    std::vector<float> fOutput = std::vector<float>(kBlock);
};

}  // namespace

TEST_P(NonFiniteInput, StaysInTheTailUntilASampleRateChange)
{
    processBlock();
    ASSERT_EQ(finiteOutputs(), kBlock);

    processBlock(100);
    EXPECT_FALSE(std::isfinite(fOutput[100])) << "the dry path carries the sample itself";

    // Finite input from here on; the lines recirculate what they hold.
    for (int block = 0; block < 8; ++block) processBlock();
    EXPECT_EQ(finiteOutputs(), 0);

    // Neither suspend and resume nor new parameter values clear the state.
    fHost.dispatch(effMainsChanged, 0, 0);
    fHost.dispatch(effMainsChanged, 0, 1);
    fHost.setParameter(kBypass, 0.0f);
    fHost.setParameter(kRes, 0.0f);
    fHost.setParameter(kWet, 0.0f);
    processBlock();
    EXPECT_EQ(finiteOutputs(), 0);

    // A sample-rate change clears every line; with the initial parameter
    // values ("bypass" off) the output is the input again, exactly.
    fHost.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    processBlock();
    EXPECT_EQ(finiteOutputs(), kBlock);
    EXPECT_EQ(fOutput, fSignal);
}

INSTANTIATE_TEST_SUITE_P(
    BypassAndSample, NonFiniteInput,
    ::testing::Values(NonFiniteCase{"BypassOffNaN", 0.0f, std::numeric_limits<float>::quiet_NaN()},
                      NonFiniteCase{"BypassOffInfinity", 0.0f, std::numeric_limits<float>::infinity()},
                      NonFiniteCase{"BypassOnNaN", 1.0f, std::numeric_limits<float>::quiet_NaN()},
                      NonFiniteCase{"BypassOnNegativeInfinity", 1.0f, -std::numeric_limits<float>::infinity()}),
    [](const ::testing::TestParamInfo<NonFiniteCase>& info) { return info.param.fName; });
