// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The reverb's effect object built in process, for state the binary
// interface does not show: the voices behind every parameter and rate.

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "VstPlugin.h"
#include "Zemno.h"
#include "mydsp.h"

namespace {

// Passing nullptr builds the effect with no host to call back; the default callback stands in for
// a host in the other tests.
std::unique_ptr<Zemno> makeReverb(audioMasterCallback host = loader::answerVersionOnly)
{
    // The factory's pointer is cast down unchecked, so it must really point to a Zemno. The
    // unique_ptr then owns the effect and deletes it when the test ends.
    return std::unique_ptr<Zemno>(static_cast<Zemno*>(createEffectInstance(host)));
}

// Exposes the fields the dsp interface hides. The cast is unchecked and the reference owns
// nothing, so it is valid only while the effect lives.
mydsp& reverbOf(dsp* instance) { return *static_cast<mydsp*>(instance); }

}  // namespace

TEST(EffectObject, BuildsTenPreparedVoicesWhoseTablesMirrorTheMainOne)
{
    auto effect = makeReverb();
    ASSERT_EQ(effect->voices().size(), 10u);
    EXPECT_EQ(effect->mainDSP()->currentSampleRate(), 44100);
    for (Voice* voice : effect->voices()) {
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->preparedDSP().currentSampleRate(), 44100);
        EXPECT_EQ(voice->preparedDSP().fCombDelay1, 1116);
        // Equal sizes let one parameter index pick the matching control in the main table and in
        // each voice's.
        ASSERT_EQ(voice->fUITable.size(), effect->collector()->fUITable.size());
        for (vstUIObject* control : voice->fUITable) {
            const auto* zone = reinterpret_cast<const char*>(control->zone());
            const auto* begin = reinterpret_cast<const char*>(&voice->fVoiceDSP);
            // Each control must write inside its own voice's DSP. A zone left pointing at the main
            // DSP or at another voice falls outside this half-open byte range.
            EXPECT_TRUE(zone >= begin && zone < begin + sizeof(mydsp));
        }
    }
}

TEST(EffectObject, ParameterWritesReachTheMainDspAndAllTenVoices)
{
    auto effect = makeReverb();
    // Three different values, written out of index order, so that a mixed-up index shows.
    // Parameter 0 is a switch: 0.75 is above 0.5 and is stored as 1.0, while the two knobs keep
    // their values unchanged.
    effect->setParameter(1, 0.3f);
    effect->setParameter(0, 0.75f);
    effect->setParameter(2, 0.25f);
    for (mydsp* instance : {&reverbOf(effect->mainDSP())}) {
        EXPECT_EQ(instance->fRes, 0.3f);
        EXPECT_EQ(instance->fBypass, 1.0f);
        EXPECT_EQ(instance->fWet, 0.25f);
    }
    for (Voice* voice : effect->voices()) {
        EXPECT_EQ(voice->fVoiceDSP.fRes, 0.3f);
        EXPECT_EQ(voice->fVoiceDSP.fBypass, 1.0f);
        EXPECT_EQ(voice->fVoiceDSP.fWet, 0.25f);
    }
}

// The rate reaches every DSP, and the values the host set come back into
// each one as setParameter puts them there; a value the host never set
// stays initial.
TEST(EffectObject, SampleRateChangeReachesEveryDspAndKeepsTheHostValues)
{
    auto effect = makeReverb();
    effect->setParameter(0, 0.75f);
    effect->setParameter(1, 0.9f);
    // The fraction tells truncation from rounding: the effect reports 48000.7 back, but the DSPs
    // run at 48000, not 48001.
    effect->setSampleRate(48000.7f);
    EXPECT_EQ(effect->getSampleRate(), 48000.7f);
    EXPECT_EQ(effect->mainDSP()->currentSampleRate(), 48000);
    EXPECT_EQ(reverbOf(effect->mainDSP()).fCombDelay8, 1759);
    std::vector<mydsp*> everyDsp = {&reverbOf(effect->mainDSP())};
    for (Voice* voice : effect->voices()) {
        EXPECT_EQ(voice->preparedDSP().currentSampleRate(), 48000);
        everyDsp.push_back(&voice->fVoiceDSP);
    }
    for (mydsp* instance : everyDsp) {
        EXPECT_EQ(instance->fBypass, 1.0f);
        EXPECT_EQ(instance->fRes, 0.9f);
        EXPECT_EQ(instance->fWet, 0.0f);
    }
    EXPECT_EQ(effect->getParameter(1), 0.9f);
}

TEST(EffectObject, WithoutAHostCallbackTheRecordKeepsItsDefaults)
{
    auto effect = makeReverb(nullptr);
    const AEffect* record = effect->getAeffect();
    EXPECT_EQ(record->numInputs, 1);
    EXPECT_EQ(record->numOutputs, 2);
    EXPECT_EQ(record->flags, 0);
    EXPECT_EQ(record->uniqueID, 0x4E6F4566);
    EXPECT_EQ(record->numParams, 3);
    // Voices and sample rate do not depend on a host being there.
    EXPECT_EQ(effect->voices().size(), 10u);
    EXPECT_EQ(effect->mainDSP()->currentSampleRate(), 44100);
}

TEST(EffectObject, AVoicePreparedOnFirstRenderMatchesOnePreparedAtOnce)
{
    auto immediate = std::make_unique<Voice>(44100, Voice::Preparation::kImmediate);
    // Garbage under the deferred voice shows that nothing of its DSP but the
    // controls is read before the first render rebuilds it.
    void* memory = ::operator new(sizeof(Voice));
    std::memset(memory, 0xA5, sizeof(Voice));
    // Placement new runs the constructor in the filled memory without taking ownership of it.
    Voice* deferred = new (memory) Voice(44100, Voice::Preparation::kOnFirstRender);

    for (Voice* voice : {immediate.get(), deferred}) {
        // Both voices move off their construction rate before any control is set. The deferred
        // one's values are therefore written before its first render and must survive the rebuild
        // there.
        voice->prepareInstance(48000);
        voice->fUITable[0]->setNormalized(1.0);
        voice->fUITable[1]->setNormalized(0.8);
        voice->fUITable[2]->setNormalized(0.6);
    }
    EXPECT_EQ(deferred->fVoiceDSP.fRes, 0.8f);
    EXPECT_EQ(deferred->fVoiceDSP.fWet, 0.6f);

    std::vector<float> impulse(3000, 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> first(impulse.size()), second(impulse.size());
    float* in = impulse.data();
    float* outFirst = first.data();
    float* outSecond = second.data();
    immediate->render(static_cast<int>(impulse.size()), &in, &outFirst);
    deferred->render(static_cast<int>(impulse.size()), &in, &outSecond);
    // A comparison of bits, stricter than float equality: 0.0 and -0.0 would differ.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    // Keeps two silent outputs from passing as a match. The impulse sits at sample 0, so the
    // echo's index is the delay itself: 1116 * 48000 / 44100 is about 1214.7, cut to 1214.
    EXPECT_NE(first[1214], 0.0f);  // the first echo at 48000 Hz
    // Compares the whole object, padding included, so leftover 0xA5 bytes or state not yet audible
    // in the output also fail.
    EXPECT_EQ(std::memcmp(&immediate->fVoiceDSP, &deferred->fVoiceDSP, sizeof(mydsp)), 0);

    // The destructor must run before the raw memory is released, as no smart pointer holds this
    // voice.
    deferred->~Voice();
    ::operator delete(memory);
}
