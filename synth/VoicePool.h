// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The instrument's voice pool, note queue and polyphonic renderer.
//
// The state lives in the object that owns the voices (its fields are named
// below): the VST 2.4 edition's effect holds them among its own members,
// core's instance holds one VoiceBank. VoicePool<Owner> holds the algorithms
// that act on that state, building and releasing it included, so that they
// depend on its shape and on nothing else of the owner.
//
// Fields Owner provides:
//   dsp* fDSP                          main DSP: outputCount()
//   int fCurrentNote, fCurrentVelocity, fCurrentDelta
//   RingQueue<int> fPendingNotes, fPendingVelocities, fPendingDeltas
//   std::vector<Voice*> fVoices        exactly kVoiceCount voices
//   std::vector<ActiveNote*> fActiveNotes   oldest first; at most kVoiceCount
//   std::vector<int> fReleasedVoices
//   RingQueue<int> fFreeVoices
//   float** fOutputs; int fBufferSize  scratch buffers, one per DSP output
//   std::vector<ActiveNote*> fSpareNotes      records not in use
//   std::vector<float*> fSubBlockOutputs      one entry per DSP output
//   std::unique_ptr<void, VoiceStorageRelease> fVoiceStorage  the ten voices

#include <memory>
#include <new>
#include <vector>

#include "MidiMessage.h"
#include "RingQueue.h"
#include "Voice.h"

struct ActiveNote {
    int fNote;
    int fVoice;
};

inline constexpr int kVoiceCount = 10;
// Frames in each scratch buffer before a longer render grows them.
inline constexpr int kInitialBufferSize = 1024;
// Room reserved in each note queue.
inline constexpr int kPendingEventReserve = 1024;

// One allocation holds the ten voices (each the size of a whole DSP): one
// large block per instance costs a host far less to allocate and release
// than ten.
struct VoiceStorageRelease {
    void operator()(void* storage) const { ::operator delete(storage); }
};

// One semitone as a fraction of an octave: 1/12 in single precision.
inline constexpr float kSemitoneInOctaves = 0.083333336f;
// A note-on velocity (1 to 127) to the voice's gain: 1/127 in single
// precision, so that velocity 127 gives exactly 1.
inline constexpr float kGainPerVelocity = 0.007874016f;
// The fixed attenuation of the voice mix, 1/sqrt(10) in single precision
// (10 dB): ten voices at full level sum to about 3.16, not 10.
inline constexpr float kMixAttenuation = 0.31622776f;

// 440 * 2^((note - 69) / 12): difference and scaling in single precision, the
// power of two in double precision, the product with 440 in single precision.
float noteFrequency(int note);

// The voice state as one value, for an owner that keeps nothing else beside
// it (core's instance). fDSP is the owner's main DSP, which it keeps owning.
struct VoiceBank {
    dsp* fDSP = nullptr;
    int fCurrentNote = 0;
    int fCurrentVelocity = 0;
    int fCurrentDelta = 0;
    RingQueue<int> fPendingNotes;
    RingQueue<int> fPendingVelocities;
    RingQueue<int> fPendingDeltas;
    std::vector<Voice*> fVoices;
    std::vector<ActiveNote*> fActiveNotes;
    std::vector<int> fReleasedVoices;
    RingQueue<int> fFreeVoices;
    float** fOutputs = nullptr;
    int fBufferSize = kInitialBufferSize;
    std::vector<ActiveNote*> fSpareNotes;
    std::vector<float*> fSubBlockOutputs;
    std::unique_ptr<void, VoiceStorageRelease> fVoiceStorage;
};

template <class Owner>
struct VoicePool {
    // Builds the voice state around owner.fDSP: the queues' and lists'
    // reserves, kVoiceCount spare note records, the ten voices at rate (all
    // free), one scratch buffer of fBufferSize frames per DSP output and the
    // sub-block table; no note is current. When an allocation throws, what
    // was built stays for release() to free. fOutputs must be null before.
    static void build(Owner& owner, int rate, Voice::Preparation preparation);
    // Frees everything build() made, also after a build that threw; the
    // main DSP is left to the owner.
    static void release(Owner& owner);
    // Every voice free and no note waiting, as build() leaves the state; the
    // records go back to the spares, whose room holds all ten. Allocates
    // nothing.
    static void endAllNotes(Owner& owner);

    static void queueNoteOn(Owner& owner, int note, int velocity, int delta);
    static void queueNoteOff(Owner& owner, int note, int delta);
    static void pitchBendAll(Owner& owner, float bend);
    static void allNotesOff(Owner& owner);

    // Decodes one MIDI message (the first three bytes of an event) stamped
    // with its frame offset. Note events are queued only when queueNotes is
    // set; pitch bend and all-notes-off act at once.
    static void receiveMidi(Owner& owner, const unsigned char* data, int deltaFrames, bool queueNotes);

    // sampleFrames is 0 or more: the host gate passes a negative length as an
    // empty block, so that it cannot push queued events further away.
    static void processSynth(Owner& owner, float** inputs, float** outputs, int sampleFrames);
    static void renderVoices(Owner& owner, float** inputs, float** outputs, int count);

    // Gives fCurrentNote a free voice, or steals the oldest record's voice;
    // returns the voice's index.
    static int allocateVoice(Owner& owner);
    // Marks released every voice whose record holds fCurrentNote; stores
    // their indices in voices (room for kVoiceCount) and returns how many.
    static int releaseNote(Owner& owner, int* voices);
};

// ---------------------------------------------------------------- definitions

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

template <class Owner>
void VoicePool<Owner>::build(Owner& owner, int rate, Voice::Preparation preparation)
{
    owner.fPendingNotes.reserve(kPendingEventReserve);
    owner.fPendingVelocities.reserve(kPendingEventReserve);
    owner.fPendingDeltas.reserve(kPendingEventReserve);
    owner.fActiveNotes.reserve(kVoiceCount);
    owner.fReleasedVoices.reserve(kVoiceCount);
    owner.fFreeVoices.reserve(kVoiceCount);
    owner.fSpareNotes.reserve(kVoiceCount);
    for (int i = 0; i < kVoiceCount; ++i) owner.fSpareNotes.push_back(new ActiveNote{0, 0});

    owner.fVoiceStorage.reset(::operator new(sizeof(Voice) * kVoiceCount));
    Voice* slots = static_cast<Voice*>(owner.fVoiceStorage.get());
    owner.fVoices.assign(kVoiceCount, nullptr);
    for (int i = 0; i < kVoiceCount; ++i) {
        owner.fVoices[i] = new (&slots[i]) Voice(rate, preparation);
        owner.fFreeVoices.push_back(i);
    }

    const int outputCount = owner.fDSP->outputCount();
    const int bufferCount = outputCount > 0 ? outputCount : 0;
    owner.fOutputs = new float*[bufferCount]();
    for (int c = 0; c < bufferCount; ++c) owner.fOutputs[c] = new float[owner.fBufferSize];
    owner.fSubBlockOutputs.assign(bufferCount, nullptr);

    owner.fCurrentDelta = 0;
    owner.fCurrentNote = 0;
    owner.fCurrentVelocity = 0;
}

template <class Owner>
void VoicePool<Owner>::release(Owner& owner)
{
    if (owner.fOutputs != nullptr) {
        const int outputCount = owner.fDSP->outputCount();
        for (int c = 0; c < outputCount; ++c) {
            delete[] owner.fOutputs[c];
            owner.fOutputs[c] = nullptr;
        }
        delete[] owner.fOutputs;
        owner.fOutputs = nullptr;
    }
    for (Voice*& voice : owner.fVoices) {
        if (voice != nullptr) voice->~Voice();
        voice = nullptr;
    }
    owner.fVoiceStorage.reset();

    owner.fFreeVoices.clear();
    owner.fReleasedVoices.clear();
    for (ActiveNote* note : owner.fActiveNotes) delete note;
    owner.fActiveNotes.clear();
    for (ActiveNote* note : owner.fSpareNotes) delete note;
    owner.fSpareNotes.clear();
    owner.fVoices.clear();
    owner.fPendingDeltas.clear();
    owner.fPendingVelocities.clear();
    owner.fPendingNotes.clear();
}

template <class Owner>
void VoicePool<Owner>::endAllNotes(Owner& owner)
{
    for (ActiveNote* note : owner.fActiveNotes) owner.fSpareNotes.push_back(note);
    owner.fActiveNotes.clear();
    owner.fReleasedVoices.clear();
    owner.fFreeVoices.clear();
    for (int i = 0; i < kVoiceCount; ++i) owner.fFreeVoices.push_back(i);
    owner.fPendingNotes.clear();
    owner.fPendingVelocities.clear();
    owner.fPendingDeltas.clear();
    owner.fCurrentNote = 0;
    owner.fCurrentVelocity = 0;
    owner.fCurrentDelta = 0;
}

template <class Owner>
void VoicePool<Owner>::queueNoteOn(Owner& owner, int note, int velocity, int delta)
{
    owner.fPendingNotes.push_back(note);
    owner.fPendingVelocities.push_back(velocity);
    owner.fPendingDeltas.push_back(delta);
}

template <class Owner>
void VoicePool<Owner>::queueNoteOff(Owner& owner, int note, int delta)
{
    queueNoteOn(owner, note, 0, delta);
}

template <class Owner>
void VoicePool<Owner>::pitchBendAll(Owner& owner, float bend)
{
    for (Voice* voice : owner.fVoices) voice->setControl(voice->fPitchBendIndex, bend);
}

namespace voicepool_detail {

inline bool contains(const std::vector<int>& indices, int index)
{
    return std::find(indices.begin(), indices.end(), index) != indices.end();
}

inline void markReleased(std::vector<int>& released, int voice)
{
    if (!contains(released, voice)) released.push_back(voice);
}

// delta - frames, held at the lowest int instead of overflowing: any offset
// that far behind takes effect at the current position anyway.
inline int lowered(int delta, int frames)
{
    constexpr int kLowest = std::numeric_limits<int>::min();
    return delta < kLowest + frames ? kLowest : delta - frames;
}

}  // namespace voicepool_detail

template <class Owner>
void VoicePool<Owner>::allNotesOff(Owner& owner)
{
    for (Voice* voice : owner.fVoices) voice->setControl(voice->fGateIndex, 0.0f);
    for (ActiveNote* record : owner.fActiveNotes) voicepool_detail::markReleased(owner.fReleasedVoices, record->fVoice);
}

template <class Owner>
void VoicePool<Owner>::receiveMidi(Owner& owner, const unsigned char* data, int deltaFrames, bool queueNotes)
{
    const MidiMessage message = decodeMidi(data);
    switch (message.fKind) {
    case MidiMessage::Kind::kNoteOn:
        if (queueNotes) queueNoteOn(owner, message.fNote, message.fVelocity, deltaFrames);
        break;
    case MidiMessage::Kind::kNoteOff:
        if (queueNotes) queueNoteOff(owner, message.fNote, deltaFrames);
        break;
    case MidiMessage::Kind::kControlChange:
        // Writing on the audio thread (processEvents runs there) is deliberate:
        // these two notices belong to the plug-in's defined behaviour, byte
        // for byte, and must stay. Each is one unformatted write of a fixed
        // text to standard error, which is unbuffered.
        std::fputs("=== Zemno vsti: CONTROL CHANGE (status 0xB0)!\n", stderr);
        if (message.endsAllNotes()) {
            std::fputs("=== Zemno vsti: ALL NOTES OFF!\n", stderr);
            allNotesOff(owner);
        }
        break;
    case MidiMessage::Kind::kPitchBend: pitchBendAll(owner, message.fBend); break;
    case MidiMessage::Kind::kIgnored: break;
    }
}

template <class Owner>
int VoicePool<Owner>::allocateVoice(Owner& owner)
{
    const int note = owner.fCurrentNote;
    if (!owner.fFreeVoices.empty()) {
        const int index = owner.fFreeVoices.front();
        owner.fFreeVoices.pop_front();
        ActiveNote* record;
        if (owner.fSpareNotes.empty()) {
            record = new ActiveNote{note, index};
        } else {
            record = owner.fSpareNotes.back();
            owner.fSpareNotes.pop_back();
            *record = ActiveNote{note, index};
        }
        owner.fActiveNotes.push_back(record);
        return index;
    }
    ActiveNote* oldest = owner.fActiveNotes.front();
    Voice* voice = owner.fVoices[oldest->fVoice];
    voice->setControl(voice->fPrevFreqIndex, noteFrequency(oldest->fNote));
    oldest->fNote = note;
    owner.fActiveNotes.erase(owner.fActiveNotes.begin());
    owner.fActiveNotes.push_back(oldest);
    return oldest->fVoice;
}

template <class Owner>
int VoicePool<Owner>::releaseNote(Owner& owner, int* voices)
{
    int count = 0;
    for (ActiveNote* record : owner.fActiveNotes) {
        if (record->fNote != owner.fCurrentNote) continue;
        voicepool_detail::markReleased(owner.fReleasedVoices, record->fVoice);
        voices[count++] = record->fVoice;
    }
    return count;
}

template <class Owner>
void VoicePool<Owner>::renderVoices(Owner& owner, float** inputs, float** outputs, int count)
{
    const int channels = owner.fDSP->outputCount();
    if (count >= 1) {
        for (int c = 0; c < channels; ++c) std::fill(outputs[c], outputs[c] + count, 0.0f);
    }
    if (count > owner.fBufferSize) {
        // Scratch buffers only ever grow; a longer block is the one time this
        // path allocates.
        for (int c = 0; c < channels; ++c) {
            delete[] owner.fOutputs[c];
            owner.fOutputs[c] = nullptr;
            owner.fOutputs[c] = new float[count];
        }
        owner.fBufferSize = count;
    }

    // Records whose voices fall silent after release are freed after the walk,
    // in the order found; at most one per voice.
    ActiveNote* freed[kVoiceCount];
    int freedCount = 0;
    for (ActiveNote* record : owner.fActiveNotes) {
        Voice* voice = owner.fVoices[record->fVoice];
        if (count >= 1) voice->render(count, inputs, owner.fOutputs);
        bool silent = true;
        for (int c = 0; c < channels; ++c) {
            const float* rendered = owner.fOutputs[c];
            float* mix = outputs[c];
            for (int j = 0; j < count; ++j) {
                mix[j] += rendered[j];
                const double magnitude = std::fabs(static_cast<double>(rendered[j]));
                if (magnitude > 1e-6 || std::isnan(magnitude)) silent = false;
            }
        }
        auto released = std::find(owner.fReleasedVoices.begin(), owner.fReleasedVoices.end(), record->fVoice);
        if (silent && released != owner.fReleasedVoices.end()) {
            owner.fFreeVoices.push_back(record->fVoice);
            owner.fReleasedVoices.erase(released);
            freed[freedCount++] = record;
        }
    }
    for (int i = 0; i < freedCount; ++i) {
        ActiveNote* record = freed[i];
        Voice* voice = owner.fVoices[record->fVoice];
        voice->setControl(voice->fPrevFreqIndex, noteFrequency(record->fNote));
        owner.fActiveNotes.erase(std::find(owner.fActiveNotes.begin(), owner.fActiveNotes.end(), record));
        owner.fSpareNotes.push_back(record);
    }

    if (count >= 1) {
        for (int c = 0; c < channels; ++c) {
            float* mix = outputs[c];
            for (int j = 0; j < count; ++j) mix[j] *= kMixAttenuation;
        }
    }
}

template <class Owner>
void VoicePool<Owner>::processSynth(Owner& owner, float** inputs, float** outputs, int sampleFrames)
{
    const int channels = owner.fDSP->outputCount();
    float** subBlock = owner.fSubBlockOutputs.data();
    // Points the sub-block table at frame position of every output channel.
    auto subBlockFrom = [&](int position) {
        for (int c = 0; c < channels; ++c) subBlock[c] = outputs[c] + position;
    };
    auto deferQueue = [&]() {
        for (std::size_t i = 0; i < owner.fPendingDeltas.size(); ++i)
            owner.fPendingDeltas[i] = voicepool_detail::lowered(owner.fPendingDeltas[i], sampleFrames);
    };

    if (owner.fPendingNotes.empty()) {
        renderVoices(owner, inputs, outputs, sampleFrames);
        return;
    }
    owner.fCurrentDelta = owner.fPendingDeltas.front();
    if (owner.fCurrentDelta >= sampleFrames) {
        deferQueue();
        renderVoices(owner, inputs, outputs, sampleFrames);
        return;
    }

    int position = 0;
    for (;;) {
        owner.fCurrentDelta = owner.fPendingDeltas.front();
        owner.fCurrentNote = owner.fPendingNotes.front();
        owner.fCurrentVelocity = owner.fPendingVelocities.front();
        owner.fPendingDeltas.pop_front();
        owner.fPendingNotes.pop_front();
        owner.fPendingVelocities.pop_front();
        // An offset behind the current position (negative, or out of order)
        // takes effect at the current position: a sub-block never starts
        // before the block's first frame or runs backwards.
        if (owner.fCurrentDelta < position) owner.fCurrentDelta = position;
        subBlockFrom(position);

        if (owner.fCurrentVelocity >= 1) {
            Voice* voice = owner.fVoices[allocateVoice(owner)];
            renderVoices(owner, inputs, subBlock, owner.fCurrentDelta - position);
            voice->setControl(voice->fFreqIndex, noteFrequency(owner.fCurrentNote));
            voice->setControl(voice->fGainIndex, static_cast<float>(owner.fCurrentVelocity) * kGainPerVelocity);
            voice->setControl(voice->fGateIndex, 1.0f);
        } else {
            int releasedVoices[kVoiceCount];
            const int releasedCount = releaseNote(owner, releasedVoices);
            renderVoices(owner, inputs, subBlock, owner.fCurrentDelta - position);
            for (int i = 0; i < releasedCount; ++i) {
                Voice* voice = owner.fVoices[releasedVoices[i]];
                voice->setControl(voice->fGateIndex, 0.0f);
            }
        }
        position = owner.fCurrentDelta;

        if (owner.fPendingNotes.empty()) {
            subBlockFrom(position);
            renderVoices(owner, inputs, subBlock, sampleFrames - position);
            return;
        }
        owner.fCurrentDelta = owner.fPendingDeltas.front();
        if (owner.fCurrentDelta >= sampleFrames) {
            deferQueue();
            subBlockFrom(position);
            renderVoices(owner, inputs, subBlock, sampleFrames - position);
            return;
        }
    }
}
