// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Built against tests/testdsps/voicelabels: its mydsp declares the five voice
// controls as sliders, in the order freq, gain, gate, prevfreq, pitchbend.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <string>

#include "Voice.h"
#include "mydsp.h"

namespace {

// Checks one Voice at a time, or a few side by side, by reading the control fields of the DSP
// inside it. The tests build fresh voices, act on them through the constructor, setControl or the
// destructor, and compare what the fields hold afterwards. kInitial is the common baseline: a test
// that expects a change copies it and alters one entry, so a write that lands in the wrong control
// fails as well.
constexpr int kRate = 48000;

// The addresses are compared as integers because ordering pointers into unrelated objects is
// unspecified in C++. The whole float must fit: a zone starting sizeof(float) bytes before the end
// passes, one starting a byte later fails.
bool liesInside(const float* zone, const mydsp& instance)
{
    auto begin = reinterpret_cast<std::uintptr_t>(&instance);
    auto address = reinterpret_cast<std::uintptr_t>(zone);
    return address >= begin && address + sizeof(float) <= begin + sizeof(mydsp);
}

struct Zones {
    float freq, gain, gate, prevFreq, pitchBend;
};

// Compares exactly and with EXPECT, so one wrong control does not hide the state of the others.
void expectZones(const mydsp& d, const Zones& z)
{
    EXPECT_EQ(d.fFreq, z.freq) << "freq";
    EXPECT_EQ(d.fGain, z.gain) << "gain";
    EXPECT_EQ(d.fGate, z.gate) << "gate";
    EXPECT_EQ(d.fPrevFreq, z.prevFreq) << "prevfreq";
    EXPECT_EQ(d.fPitchBend, z.pitchBend) << "pitchbend";
}

// Filled by position, so the order must match the members of Zones; they are all floats, and a
// swap would still compile.
const Zones kInitial = {mydsp::kFreqInit, mydsp::kGainInit, mydsp::kGateInit, mydsp::kPrevFreqInit,
                        mydsp::kPitchBendInit};

TEST(Voice, RecordsThePositionsOfItsVoiceControls)
{
    auto voice = std::make_unique<Voice>(kRate);
    // ASSERT, because the checks below index the table up to 4 and must not run on a shorter one.
    ASSERT_EQ(voice->fUITable.size(), 5u);
    EXPECT_EQ(voice->fFreqIndex, 0);
    EXPECT_EQ(voice->fGainIndex, 1);
    EXPECT_EQ(voice->fGateIndex, 2);
    EXPECT_EQ(voice->fPrevFreqIndex, 3);
    EXPECT_EQ(voice->fPitchBendIndex, 4);

    const mydsp& d = voice->fVoiceDSP;
    // Addresses are compared, not values, so two controls with equal contents cannot be mistaken
    // for each other.
    EXPECT_EQ(voice->fUITable[0]->zone(), &d.fFreq);
    EXPECT_EQ(voice->fUITable[1]->zone(), &d.fGain);
    EXPECT_EQ(voice->fUITable[2]->zone(), &d.fGate);
    EXPECT_EQ(voice->fUITable[3]->zone(), &d.fPrevFreq);
    EXPECT_EQ(voice->fUITable[4]->zone(), &d.fPitchBend);
}

TEST(Voice, StartsZeroFilledAndPreparesBeforeDeclaring)
{
    // Build the voice over garbage, so that a DSP that is not value-initialised
    // shows up in the field that nothing writes.
    alignas(Voice) unsigned char storage[sizeof(Voice)];
    std::memset(storage, 0xA5, sizeof storage);
    // Keep the compiler from dropping the fill as dead before construction.
    asm volatile("" : : "r"(storage) : "memory");
    // Placement new takes no ownership of the storage, which is why the test ends with an explicit
    // destructor call instead of delete.
    Voice* voice = new (storage) Voice(kRate);
    const mydsp& d = voice->fVoiceDSP;

    EXPECT_EQ(d.fNeverWritten, 0);
    EXPECT_EQ(d.fPrepareCount, 1);
    EXPECT_EQ(d.fDeclareCount, 1);
    // Both counts are 1 after construction whichever call came first; only this snapshot, taken
    // during the declaration, shows the order.
    EXPECT_EQ(d.fPrepareCountAtDeclare, 1) << "declareControls ran before prepare";
    EXPECT_EQ(d.fRateAtDeclare, kRate);
    EXPECT_EQ(d.fRate, kRate);
    const float initial[] = {kInitial.freq, kInitial.gain, kInitial.gate, kInitial.prevFreq, kInitial.pitchBend};
    for (int i = 0; i < mydsp::kControlCount; ++i) EXPECT_EQ(d.fZonesAtDeclare[i], initial[i]) << "control " << i;
    expectZones(d, kInitial);

    voice->~Voice();
}

TEST(Voice, EachVoiceOwnsItsZones)
{
    constexpr int kVoices = 3;
    std::unique_ptr<Voice> voices[kVoices];
    for (auto& voice : voices) voice = std::make_unique<Voice>(kRate);

    // One set serves all voices, so a repeated insert exposes a zone shared between voices as well
    // as one used twice within a voice.
    std::set<const float*> seen;
    for (int v = 0; v < kVoices; ++v) {
        SCOPED_TRACE("voice " + std::to_string(v));
        for (vstUIObject* control : voices[v]->fUITable) {
            EXPECT_TRUE(liesInside(control->zone(), voices[v]->fVoiceDSP));
            EXPECT_TRUE(seen.insert(control->zone()).second) << "zone shared";
        }
    }
    // Three voices with five controls give 15 addresses. An empty table would pass the loop above
    // unnoticed and fail here.
    EXPECT_EQ(seen.size(), 5u * kVoices);

    // Writing one voice leaves the others alone.
    voices[1]->setControl(voices[1]->fGainIndex, 0.75f);
    EXPECT_EQ(voices[1]->fVoiceDSP.fGain, 0.75f);
    EXPECT_EQ(voices[0]->fVoiceDSP.fGain, mydsp::kGainInit);
    EXPECT_EQ(voices[2]->fVoiceDSP.fGain, mydsp::kGainInit);
}

TEST(Voice, SetControlStoresThePlainValueClampedToTheRange)
{
    // The values index both indices and slots below, so all three must keep the same order.
    enum Field { freq, gain, gate, prevFreq, pitchBend };
    struct Case {
        Field field;
        float value;
        float stored;
    };
    const Case cases[] = {
        {freq, 12543.9f, 2000.0f},  // note 127 on a 20-2000 Hz slider
        {freq, 8.1758f, 20.0f},     // note 0
        {freq, 440.0f, 440.0f},     // a plain value, not a normalised one
        {freq, 2000.0f, 2000.0f},  {gain, 100.0f / 127.0f, 100.0f / 127.0f},
        {gain, 2.0f, 1.0f},        {gate, 1.0f, 1.0f},
        {gate, 0.0f, 0.0f},        {prevFreq, 261.62558f, 261.62558f},
        {pitchBend, -1.0f, -1.0f}, {pitchBend, 8191.0f / 8192.0f, 8191.0f / 8192.0f},
        {pitchBend, -3.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("field " + std::to_string(c.field) + " value " + std::to_string(c.value));
        auto voice = std::make_unique<Voice>(kRate);
        const int indices[] = {voice->fFreqIndex, voice->fGainIndex, voice->fGateIndex, voice->fPrevFreqIndex,
                               voice->fPitchBendIndex};
        // For the case {gain, 2.0f, 1.0f}, slots[1] sets expected.gain to 1.0 and the other four
        // entries keep their initial values.
        Zones expected = kInitial;
        float* slots[] = {&expected.freq, &expected.gain, &expected.gate, &expected.prevFreq, &expected.pitchBend};
        *slots[c.field] = c.stored;

        voice->setControl(indices[c.field], c.value);
        expectZones(voice->fVoiceDSP, expected);
    }
}

TEST(Voice, SetControlOutsideTheTableDoesNothing)
{
    auto voice = std::make_unique<Voice>(kRate);
    const int size = static_cast<int>(voice->fUITable.size());
    // With five controls, 5 is the first position past the end; the integer limits also catch
    // index arithmetic that overflows.
    const int indices[] = {-1, -2, size, size + 1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    for (int index : indices) {
        SCOPED_TRACE("index " + std::to_string(index));
        voice->setControl(index, 1000.0f);
        expectZones(voice->fVoiceDSP, kInitial);
    }
    // The last valid position still works.
    voice->setControl(size - 1, 0.0f);
    // Position 4 is pitchbend, whose range contains 0, so the value is stored unclamped.
    EXPECT_EQ(voice->fVoiceDSP.fPitchBend, 0.0f);
}

// Under LeakSanitizer this shows that a voice deleted through its collector
// base releases its control objects and metadata maps.
TEST(Voice, DestructionThroughTheCollectorReleasesItsControls)
{
    // The base pointer type matters: delete then has to reach Voice's members through the base's
    // virtual destructor.
    vstUI* voice = new Voice(kRate);
    EXPECT_EQ(voice->fUITable.size(), 5u);
    // Shows that there are metadata maps to release; without them the leak check would prove
    // nothing about them.
    EXPECT_EQ(voice->fZoneMetadata.size(), 2u);
    delete voice;
}

}  // namespace
