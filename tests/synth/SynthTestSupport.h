// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// Shared helpers of the synth-mode tests: MIDI event lists in the host's
// binary form, guarded output buffers, and the rules from which the expected
// values are worked out (note frequency, mix scale, the probe's envelope).

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

#include "VstInterface.h"

namespace synthtest {

// ---------------------------------------------------------------- rules

// 1/12 in single precision: a semitone as a fraction of an octave.
constexpr float kOneTwelfth = 0.083333336f;
// 1/127 in single precision: the gain per unit of note-on velocity.
constexpr float kOneOver127 = 0.007874016f;

// 440 * 2^((n - 69) / 12): the difference and its product with 1/12 in single
// precision, the power of two in double precision from that exponent, the
// product with 440 in single precision.
inline float ruleFrequency(int note)
{
    const float difference = static_cast<float>(note) - 69.0f;
    const float exponent = difference * kOneTwelfth;
    const double power = std::pow(2.0, static_cast<double>(exponent));
    const float single = static_cast<float>(power);
    return 440.0f * single;
}

// velocity * 1/127, both single precision.
inline float ruleGain(int velocity) { return static_cast<float>(velocity) * kOneOver127; }

// The fixed attenuation of the mix, 1/sqrt(10) in single precision.
constexpr float kMixScale = 0.31622776f;

// The probe multiplies its envelope by freq / 16384 on output 1.
constexpr float kProbeFrequencyScale = 1.0f / 16384.0f;
constexpr int kProbeOutputs = 3;

// The audio thread runs with flush-to-zero: a result below the smallest
// normal float comes out as zero.
inline float flushed(float value) { return std::fabs(value) < std::numeric_limits<float>::min() ? 0.0f : value; }

// ---------------------------------------------------------------- envelopes

// A voice's envelope frame by frame, as the probe makes it: 0 before its
// gate ever opened, the gain while the gate is open, halving every frame
// after the gate closed.
using Envelope = std::vector<float>;

inline Envelope silent(int frames) { return Envelope(static_cast<std::size_t>(frames), 0.0f); }
inline Envelope held(int frames, float gain = ruleGain(127))
{
    return Envelope(static_cast<std::size_t>(frames), gain);
}
// gain/2, gain/4, ... : the frames from the gate's closing on.
inline Envelope decay(int frames, float gain = ruleGain(127))
{
    Envelope result;
    float level = gain;
    for (int i = 0; i < frames; ++i) {
        level = flushed(level * 0.5f);
        result.push_back(level);
    }
    return result;
}
inline Envelope join(std::initializer_list<Envelope> parts)
{
    Envelope result;
    for (const Envelope& part : parts) result.insert(result.end(), part.begin(), part.end());
    return result;
}

// ---------------------------------------------------------------- MIDI

// One event as the test wants to send it: three MIDI bytes at a frame offset,
// or (for type kVstSysExType or any other type) a non-MIDI event.
struct Midi {
    VstInt32 type;
    unsigned char bytes[3];
    VstInt32 delta;
};

inline Midi noteOn(int note, int velocity, int delta, int channel = 0)
{
    return {kVstMidiType,
            {static_cast<unsigned char>(0x90 | channel), static_cast<unsigned char>(note),
             static_cast<unsigned char>(velocity)},
            delta};
}
inline Midi noteOff(int note, int delta, int channel = 0, int releaseVelocity = 64)
{
    return {kVstMidiType,
            {static_cast<unsigned char>(0x80 | channel), static_cast<unsigned char>(note),
             static_cast<unsigned char>(releaseVelocity)},
            delta};
}
inline Midi controlChange(int controller, int value = 0, int channel = 0)
{
    return {kVstMidiType,
            {static_cast<unsigned char>(0xB0 | channel), static_cast<unsigned char>(controller),
             static_cast<unsigned char>(value)},
            0};
}
inline Midi pitchBend(int lsb, int msb, int channel = 0)
{
    return {
        kVstMidiType,
        {static_cast<unsigned char>(0xE0 | channel), static_cast<unsigned char>(lsb), static_cast<unsigned char>(msb)},
        0};
}
inline Midi rawMidi(unsigned char status, unsigned char data1, unsigned char data2, int delta = 0)
{
    return {kVstMidiType, {status, data1, data2}, delta};
}
inline Midi otherEvent(VstInt32 type, int delta = 0) { return {type, {0, 0, 0}, delta}; }

// A VstEvents record with its events, laid out as a host lays them out: the
// pointer array really holds as many entries as there are events.
class EventList {
public:
    EventList(std::initializer_list<Midi> events) : EventList(std::vector<Midi>(events)) {}
    explicit EventList(const std::vector<Midi>& events) : fEvents(events.size()), fSysex(events.size())
    {
        static const char kDump[] = {'\xF0', '\x7E', '\x7F', '\x09', '\x01', '\xF7'};
        const std::size_t head = offsetof(VstEvents, events);
        const std::size_t bytes = head + sizeof(VstEvent*) * (events.size() < 2 ? 2 : events.size());
        fStorage.assign((bytes + sizeof(VstIntPtr) - 1) / sizeof(VstIntPtr), 0);
        fRecord = reinterpret_cast<VstEvents*>(fStorage.data());
        fRecord->numEvents = static_cast<VstInt32>(events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            const Midi& m = events[i];
            VstEvent* pointer;
            if (m.type == kVstMidiType) {
                VstMidiEvent& e = fEvents[i];
                e = VstMidiEvent{};
                e.type = kVstMidiType;
                e.byteSize = sizeof(VstMidiEvent);
                e.deltaFrames = m.delta;
                for (int b = 0; b < 3; ++b) e.midiData[b] = static_cast<char>(m.bytes[b]);
                pointer = reinterpret_cast<VstEvent*>(&e);
            } else {
                // Filled as a system exclusive event whatever the type, so
                // that a decoder reading it as MIDI would see a note-on.
                VstMidiSysexEvent& e = fSysex[i];
                e = VstMidiSysexEvent{};
                e.type = m.type;
                e.byteSize = sizeof(VstMidiSysexEvent);
                e.deltaFrames = m.delta;
                e.dumpBytes = sizeof(kDump);
                e.sysexDump = const_cast<char*>(kDump);
                e.resvd1 = 0x7F7F90;  // where a MIDI event keeps its bytes
                pointer = reinterpret_cast<VstEvent*>(&e);
            }
            pointerArray()[i] = pointer;
        }
    }

    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    VstEvents* get() { return fRecord; }

private:
    VstEvent** pointerArray()
    {
        return reinterpret_cast<VstEvent**>(reinterpret_cast<char*>(fRecord) + offsetof(VstEvents, events));
    }

    std::vector<VstIntPtr> fStorage;
    VstEvents* fRecord = nullptr;
    std::vector<VstMidiEvent> fEvents;
    std::vector<VstMidiSysexEvent> fSysex;
};

// ---------------------------------------------------------------- buffers

// Output channels with guard frames before and after, so that a sub-block
// that starts before the block or runs past it shows up in any build.
class GuardedOutputs {
public:
    static constexpr int kGuard = 64;

    GuardedOutputs(int channels, int frames) : fFrames(frames), fStorage(static_cast<std::size_t>(channels))
    {
        for (auto& channel : fStorage) channel.assign(static_cast<std::size_t>(frames + 2 * kGuard), kSentinel);
        for (auto& channel : fStorage) fPointers.push_back(channel.data() + kGuard);
    }

    float** channels() { return fPointers.data(); }
    int frames() const { return fFrames; }
    float at(int channel, int frame) const { return fPointers[channel][frame]; }

    bool guardsIntact() const
    {
        for (const auto& channel : fStorage) {
            for (int i = 0; i < kGuard; ++i) {
                if (!isSentinel(channel[i]) || !isSentinel(channel[channel.size() - 1 - i])) return false;
            }
        }
        return true;
    }

private:
    static constexpr float kSentinel = 12345.0f;
    static bool isSentinel(float value) { return value == kSentinel; }

    int fFrames;
    std::vector<std::vector<float>> fStorage;
    std::vector<float*> fPointers;
};

}  // namespace synthtest
