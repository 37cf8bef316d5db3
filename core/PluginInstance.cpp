// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "PluginInstance.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "FlushToZero.h"
#include "Preparation.h"
#include "RateGuard.h"
#include "StateFormat.h"
#include "mydsp.h"

namespace {

using Voices = VoicePool<VoiceBank>;

// The order of declaration fixes the parameter numbers, and the voices' tables are indexed with
// the same numbers.
std::unique_ptr<vstUI> declaredControls(dsp& source)
{
    auto collector = std::make_unique<vstUI>();
    source.declareControls(collector.get());
    return collector;
}

}  // namespace

PluginInstance::PluginInstance()
    : fOwnedDSP(new mydsp()),
      fUI(declaredControls(*fOwnedDSP)),
      fInputCount(std::max(fOwnedDSP->inputCount(), 0)),
      fOutputCount(std::max(fOwnedDSP->outputCount(), 0)),
      fRate(kDefaultRate),
      fExchange(static_cast<int>(fUI->fUITable.size())),
      fParameters(*fUI)
{
    fVoiceBank.fDSP = fOwnedDSP.get();
    try {
        // As in the VST edition: an effect's voices never render, so their
        // DSPs are left untouched until they would.
        Voices::build(fVoiceBank, fRate,
                      isEffectMode() ? Voice::Preparation::kOnFirstRender : Voice::Preparation::kImmediate);
        fSpanInputs.assign(fInputCount, nullptr);
        fSpanOutputs.assign(fOutputCount, nullptr);
    } catch (...) {
        Voices::release(fVoiceBank);
        throw;
    }
    // The one time the controls take their initial values: before any
    // thread but this one knows the instance. The DSP is zero-filled, so
    // clear already.
    prepareKnowingState(*fVoiceBank.fDSP, fRate, fDSPCleared);
    for (int i = 0; i < fParameters.count(); ++i) fExchange.publish(i, *fUI->fUITable[i]->zone());
}

PluginInstance::~PluginInstance() { Voices::release(fVoiceBank); }

const PluginInstance::Product& PluginInstance::describeProduct()
{
    // Read-only once built: the DSP's class answers the same every time.
    static const Product product = [] {
        std::unique_ptr<dsp> blank(new mydsp());
        return Product{readIdentity(*blank), blank->inputCount() <= 0, std::max(blank->inputCount(), 0),
                       std::max(blank->outputCount(), 0)};
    }();
    return product;
}

// ---------------------------------------------------------------- parameters

void PluginInstance::setValue(int index, float value)
{
    if (!fParameters.contains(index) || !std::isfinite(value)) return;
    fExchange.store(index, fParameters.clampValue(index, value));
}

void PluginInstance::setNormalized(int index, double normalized)
{
    if (!fParameters.contains(index) || !std::isfinite(normalized)) return;
    fExchange.store(index, fParameters.valueFromNormalized(index, normalized));
}

float PluginInstance::value(int index) const { return fParameters.contains(index) ? fExchange.load(index) : 0.0f; }

float PluginInstance::normalized(int index) const
{
    return fParameters.contains(index) ? fParameters.normalizedFromValue(index, fExchange.load(index)) : 0.0f;
}

// Every voice's table holds the same controls at the same positions as the
// main one, as in the VST edition.
void PluginInstance::writeZones(int index, float value)
{
    *fUI->fUITable[index]->zone() = value;
    for (Voice* voice : fVoiceBank.fVoices) *voice->fUITable[index]->zone() = value;
}

void PluginInstance::applyValue(int index, float value)
{
    writeZones(index, value);
    fExchange.publish(index, value);
}

void PluginInstance::takeStoredValues()
{
    fExchange.takeChanges([this](int index, float value) { writeZones(index, value); });
}

bool PluginInstance::formatCurrentValue(int index, char* text, std::size_t capacity) const
{
    return fParameters.formatValue(index, value(index), text, capacity);
}

// ---------------------------------------------------------------- preparation

void PluginInstance::prepare(double rate)
{
    fRate = truncateRate(rate);
    // The DSP's preparation less its resetControls: the controls keep what
    // the host gave them. As in the VST edition, a DSP that is clear is not
    // cleared again (hosts prepare a new instance two or three times before
    // its first block).
    dsp& main = *fVoiceBank.fDSP;
    main.computeRateConstants(fRate);
    if (!fDSPCleared) main.clearState();
    fDSPCleared = true;
    for (Voice* voice : fVoiceBank.fVoices) voice->prepareKeepingControls(fRate);
    Voices::endAllNotes(fVoiceBank);
    // A voice's note controls end their note here, as the host's values; a
    // value stored meanwhile is still taken at the next block.
    for (int i = 0; i < fParameters.count(); ++i) writeZones(i, fExchange.load(i));
}

// ---------------------------------------------------------------- audio path

bool PluginInstance::buffersPresent(float** inputs, float** outputs) const
{
    if (outputs == nullptr) return false;
    for (int c = 0; c < fOutputCount; ++c) {
        if (outputs[c] == nullptr) return false;
    }
    // Without inputs the host may pass a null input table.
    if (fInputCount == 0) return true;
    if (inputs == nullptr) return false;
    for (int c = 0; c < fInputCount; ++c) {
        if (inputs[c] == nullptr) return false;
    }
    return true;
}

void PluginInstance::process(float** inputs, float** outputs, int frames, const TimedEvent* events, int eventCount)
{
    const FlushToZeroScope flushToZero;
    if (fExchange.anyChanged()) takeStoredValues();
    // Most blocks: an effect's, on the host's buffers, without events.
    if (eventCount <= 0 && frames > 0 && fInputCount == 1 && fOutputCount == 1 && inputs != nullptr &&
        outputs != nullptr && inputs[0] != nullptr && outputs[0] != nullptr) {
        fDSPCleared = false;
        fVoiceBank.fDSP->render(frames, inputs, outputs);
        return;
    }
    processInParts(inputs, outputs, frames, events, eventCount);
}

void PluginInstance::processInParts(float** inputs, float** outputs, int frames, const TimedEvent* events,
                                    int eventCount)
{
    if (frames < 0) frames = 0;
    if (events == nullptr || eventCount < 0) eventCount = 0;
    if (!buffersPresent(inputs, outputs)) {
        if (outputs != nullptr) {
            for (int c = 0; c < fOutputCount; ++c) {
                if (outputs[c] != nullptr) std::fill(outputs[c], outputs[c] + frames, 0.0f);
            }
        }
        frames = 0;
    }
    if (frames > 0) fDSPCleared = false;

    // Notes wait in the voice pool's queue with their offsets from the start
    // of the span being built; anything else ends the span at its frame.
    int position = 0;
    for (int i = 0; i < eventCount; ++i) {
        const TimedEvent& event = events[i];
        const int frame = std::clamp(event.fFrame, position, frames);
        const bool isNote = event.fKind == TimedEvent::Kind::kNoteOn || event.fKind == TimedEvent::Kind::kNoteOff;
        if (!isNote) {
            renderSpan(inputs, outputs, position, frame);
            position = frame;
        }
        applyEvent(event, frame - position);
    }
    renderSpan(inputs, outputs, position, frames);
}

void PluginInstance::renderSpan(float** inputs, float** outputs, int begin, int end)
{
    // An empty span renders nothing: the voice pool would take a zero-length
    // render as silence and free voices still sounding.
    if (end <= begin) return;
    if (isEffectMode()) {
        // A block without events is one span: the host's own tables.
        if (begin == 0) {
            fVoiceBank.fDSP->render(end, inputs, outputs);
            return;
        }
        for (int c = 0; c < fInputCount; ++c) fSpanInputs[c] = inputs[c] + begin;
        for (int c = 0; c < fOutputCount; ++c) fSpanOutputs[c] = outputs[c] + begin;
        fVoiceBank.fDSP->render(end - begin, fSpanInputs.data(), fSpanOutputs.data());
        return;
    }
    // The voice pool's scratch buffers grow for a longer render; pieces of
    // at most their size keep the instrument from allocating too.
    for (int start = begin; start < end; start += fVoiceBank.fBufferSize) {
        const int length = std::min(fVoiceBank.fBufferSize, end - start);
        for (int c = 0; c < fOutputCount; ++c) fSpanOutputs[c] = outputs[c] + start;
        Voices::processSynth(fVoiceBank, inputs, fSpanOutputs.data(), length);
    }
}

void PluginInstance::applyEvent(const TimedEvent& event, int delta)
{
    switch (event.fKind) {
    case TimedEvent::Kind::kParameterValue:
        if (fParameters.contains(event.fIndex) && std::isfinite(event.fValue))
            applyValue(event.fIndex, fParameters.clampValue(event.fIndex, event.fValue));
        break;
    case TimedEvent::Kind::kParameterNormalized:
        if (fParameters.contains(event.fIndex) && std::isfinite(event.fValue))
            applyValue(event.fIndex, fParameters.valueFromNormalized(event.fIndex, event.fValue));
        break;
    case TimedEvent::Kind::kNoteOn:
    case TimedEvent::Kind::kNoteOff: {
        // The queue keeps its reserve: a host that floods it loses the notes
        // past it rather than making the audio thread allocate.
        if (isEffectMode() || event.fIndex < 0 || event.fIndex > 127) break;
        if (fVoiceBank.fPendingNotes.size() >= fVoiceBank.fPendingNotes.capacity()) break;
        int velocity = 0;
        if (event.fKind == TimedEvent::Kind::kNoteOn && std::isfinite(event.fValue))
            velocity = static_cast<int>(std::clamp(event.fValue, 0.0f, 127.0f));
        Voices::queueNoteOn(fVoiceBank, event.fIndex, velocity, delta);
        break;
    }
    case TimedEvent::Kind::kPitchBend:
        if (std::isfinite(event.fValue)) Voices::pitchBendAll(fVoiceBank, event.fValue);
        break;
    case TimedEvent::Kind::kAllNotesOff: Voices::allNotesOff(fVoiceBank); break;
    }
}

// ---------------------------------------------------------------- state

std::vector<unsigned char> PluginInstance::saveState() const
{
    std::vector<float> values(fParameters.count());
    for (int i = 0; i < fParameters.count(); ++i) values[i] = value(i);
    std::vector<unsigned char> bytes;
    state::encode(values.data(), values.size(), bytes);
    return bytes;
}

bool PluginInstance::loadState(const void* data, std::size_t size)
{
    std::vector<float> values(fParameters.count());
    if (!state::decode(data, size, values.data(), values.size())) return false;
    storeValues(values);
    return true;
}

bool PluginInstance::loadState(state::ReadFunction read, void* stream)
{
    std::vector<float> values(fParameters.count());
    if (!state::read(read, stream, values.data(), values.size())) return false;
    storeValues(values);
    return true;
}

void PluginInstance::storeValues(const std::vector<float>& values)
{
    for (int i = 0; i < fParameters.count(); ++i) setValue(i, values[i]);
}
