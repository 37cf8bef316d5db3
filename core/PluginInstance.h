// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <vector>

#include "EventBuffer.h"
#include "Identity.h"
#include "ParameterExchange.h"
#include "ParameterTable.h"
#include "RingQueue.h"
#include "StateFormat.h"
#include "TimedEvent.h"
#include "Voice.h"
#include "VoicePool.h"
#include "dsp.h"
#include "vstUI.h"

// One plug-in instance as every format sees it, built as the VST factory
// builds its effect: a zero-filled DSP with its collector, and ten voices
// that play it as an instrument when it has no audio inputs. A format's layer
// only translates its ABI into these calls.
//
// Threads: construction, the state and the texts belong to the host's main
// (or setup) thread; process and prepare to its audio thread, or to any one
// thread while no block runs. The parameter values are the one thing the
// threads share, through a ParameterExchange: any thread reads and writes
// them, and only process and prepare write the DSPs' zones, at the start of a
// block or at an event's frame, so a render never sees a value change inside
// it and nothing but a host's own change ever replaces one.
class PluginInstance {
public:
    static constexpr int kDefaultRate = 44100;

    // [main thread] Prepared for kDefaultRate.
    PluginInstance();
    ~PluginInstance();

    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // What a format's factory publishes before any instance exists, read
    // once from a blank DSP and kept, unchanged, until the library unloads.
    // [any thread; the first call builds a DSP]
    struct Product {
        Identity fIdentity;
        bool fIsInstrument;
        // The DSP's channels, as inputCount() and outputCount() answer.
        int fInputCount;
        int fOutputCount;
    };
    static const Product& describeProduct();

    int inputCount() const { return fInputCount; }
    int outputCount() const { return fOutputCount; }
    bool isInstrument() const { return fInputCount == 0; }
    // [main thread] Read from the DSP's metadata when asked: opening an
    // instance does not need it, and reading it costs as much as a fifth of
    // an open.
    Identity identity() { return readIdentity(*fVoiceBank.fDSP); }
    const ParameterTable& parameters() const { return fParameters; }

    // [any thread] A new value for the main DSP and every voice, mapped as
    // the VST edition's setParameter maps it; the DSPs take it at the start
    // of the next block (or at the next prepare). An unknown index or a
    // non-finite value changes nothing.
    void setValue(int index, float value);
    void setNormalized(int index, double normalized);
    // [any thread] The value set, loaded or applied last; 0 for an unknown
    // index.
    float value(int index) const;
    float normalized(int index) const;
    // [main thread] The current value's display; false for an unknown index.
    bool formatCurrentValue(int index, char* text, std::size_t capacity) const;

    // [setup thread, or the audio thread between blocks] Gives every DSP the
    // rate constants for rate (truncated toward zero, guarded as in the VST
    // edition), clears their sound (delay lines, filter memories) and ends
    // every note. The parameter values are not touched: the DSPs' controls
    // are never reset, only given the values the host set, so another thread
    // saving meanwhile sees those. Allocates nothing.
    void prepare(double rate);
    int sampleRate() const { return fRate; }

    // [audio thread] Renders frames samples; each event is applied at its
    // frame by splitting the block there. Frames are clamped into the block,
    // and an event whose frame lies before the one taken before it applies
    // at that same frame: the list's order is kept. An event past the block
    // applies after its last sample. Notes play in instrument mode only.
    // Neither mode allocates, locks or prints here. The block runs with
    // flush-to-zero set, as the VST edition's does, and the calling thread
    // gets its own floating-point mode back on return.
    //
    // A negative frame count is 0; with 0 frames the events are only applied.
    // A missing buffer (null array or channel) renders nothing: the events
    // are applied and every output channel there is gets silence.
    void process(float** inputs, float** outputs, int frames, const TimedEvent* events, int eventCount);
    // The same with a wrapper's filled buffer, sorted here.
    void process(float** inputs, float** outputs, int frames, EventBuffer& events)
    {
        events.sortByFrame();
        process(inputs, outputs, frames, events.data(), events.size());
    }

    // [main thread] The control values in the state format of StateFormat.h.
    std::vector<unsigned char> saveState() const;
    // Applies a saved state as parameter changes, read from bytes in memory
    // or from a host's stream by StateFormat.h's rules; a short, corrupt or
    // unknown state is refused and changes nothing.
    bool loadState(const void* data, std::size_t size);
    bool loadState(state::ReadFunction read, void* stream);

    // For tests and tools, to read: a render through it would escape the
    // bookkeeping that lets prepare skip clearing a DSP that is clear.
    dsp& mainDSP() { return *fVoiceBank.fDSP; }
    const std::vector<Voice*>& voices() const { return fVoiceBank.fVoices; }

private:
    bool isEffectMode() const { return fInputCount > 0; }
    bool buffersPresent(float** inputs, float** outputs) const;
    // process for blocks with events, missing buffers or an instrument.
    [[gnu::noinline]] void processInParts(float** inputs, float** outputs, int frames, const TimedEvent* events,
                                          int eventCount);
    void renderSpan(float** inputs, float** outputs, int begin, int end);
    void applyEvent(const TimedEvent& event, int delta);
    // [audio thread] Writes value into the zone of parameter index in the
    // main DSP and every voice.
    void writeZones(int index, float value);
    // [audio thread] A host's value at its frame: into the zones and out to
    // the other threads.
    void applyValue(int index, float value);
    // [audio thread] The values stored since the last block, into the
    // zones; out of line, so that a block with none pays one test.
    [[gnu::noinline]] void takeStoredValues();
    // A loaded state's values, each as setValue takes it.
    void storeValues(const std::vector<float>& values);

    std::unique_ptr<dsp> fOwnedDSP;
    std::unique_ptr<vstUI> fUI;
    // The voices and their note queue around the main DSP (see VoicePool.h).
    VoiceBank fVoiceBank;
    int fInputCount;
    int fOutputCount;
    int fRate;
    // The main DSP holds a cleared state: zero-filled or prepared, and it
    // has rendered nothing since.
    bool fDSPCleared = true;
    // Next to what the fast block path reads: its flag is read every block.
    ParameterExchange fExchange;
    ParameterTable fParameters;
    // Channel tables pointing into the host's buffers at a sub-block's start.
    std::vector<float*> fSpanInputs;
    std::vector<float*> fSpanOutputs;
};
