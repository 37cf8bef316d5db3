// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <vector>

#include "Identity.h"
#include "ParameterTable.h"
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
// Threads: construction, prepare, the state and the texts belong to the
// host's main (or setup) thread; process to its audio thread. Parameter
// values are single floats, so setValue may race process as in the VST
// edition: a block sees a value whole, before or after.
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

    // [any thread] Writes the main table and every voice's table, as the VST
    // edition's setParameter; an unknown index or a non-finite value changes
    // nothing.
    void setValue(int index, float value);
    void setNormalized(int index, double normalized);
    // [any thread] 0 for an unknown index.
    float value(int index) const;
    float normalized(int index) const;
    // [main thread] The current value's display; false for an unknown index.
    bool formatCurrentValue(int index, char* text, std::size_t capacity) const;

    // [setup thread, or the audio thread between blocks] Prepares every DSP
    // for rate (truncated toward zero, guarded as in the VST edition), clears
    // their state and ends every note, and keeps the parameter values the
    // host set. Allocates nothing.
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

    // [main thread] The control values in the state format of StateFormat.h.
    std::vector<unsigned char> saveState() const;
    // Applies a saved state as parameter changes; a short, corrupt or
    // unknown state is refused and changes nothing.
    bool loadState(const void* data, std::size_t size);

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
    void prepareMainDSP();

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
    ParameterTable fParameters;
    // Channel tables pointing into the host's buffers at a sub-block's start.
    std::vector<float*> fSpanInputs;
    std::vector<float*> fSpanOutputs;
    // Room for the values prepare keeps across the DSP's reset.
    std::vector<float> fKeptValues;
};
