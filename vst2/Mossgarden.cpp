// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The unit "Mossgarden": entry point, factory and the effect's host answers.

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "BoundedText.h"
#include "Export.h"
#include "FlushToZero.h"
#include "Identity.h"
#include "MetadataKeys.h"
#include "Preparation.h"
#include "RateGuard.h"
#include "Zemno.h"
#include "mydsp.h"

#if defined(__GLIBC__)
// The C runtime's assertion report; declared here because <assert.h> hides it
// when NDEBUG is set.
extern "C" void __assert_fail(const char* condition, const char* file, unsigned int line, const char* function) noexcept
    __attribute__((noreturn));
// Reports through the C runtime's assertion facility under the unit's name,
// whatever NDEBUG says: construction guarantees the condition, so a failure
// means corrupted state.
#define ZEMNO_CHECK(condition, text) \
    ((condition) ? void(0) : __assert_fail(text, "Mossgarden", __LINE__, __PRETTY_FUNCTION__))
#else
#define ZEMNO_CHECK(condition, text) ((condition) ? void(0) : std::abort())
#endif

#define ZEMNO_CHECK_INDEX(table) \
    ZEMNO_CHECK(index < static_cast<VstInt32>((table).size()), "index < (VstInt32)fUITable.size()")

namespace {

constexpr int kProgramNameLength = 24;
constexpr std::size_t kParameterTextCapacity = kVstMaxParamStrLen + 1;
constexpr VstInt32 kIdentifierBase = ('Z' << 24) | ('E' << 16) | ('M' << 8) | 'N';
// The label checksum moves the identifier by its remainder modulo this, so
// the identifier stays within 127 of the base, on the side of the sum's sign.
constexpr std::int32_t kChecksumModulus = 128;

// snprintf into a fixed field; a text longer than the field is cut.
template <std::size_t kCapacity>
void formatInto(char (&field)[kCapacity], const char* format, int number)
{
    if (std::snprintf(field, kCapacity, format, number) < 0) field[0] = '\0';
}

VstInt32 uniqueIdentifier(const vstUI& collector)
{
    // Wrapping 32-bit sum of the label checksums.
    std::uint32_t sum = 0;
    for (vstUIObject* control : collector.fUITable) sum += static_cast<std::uint32_t>(control->labelChecksum());
    const std::int32_t signedSum = static_cast<std::int32_t>(sum);
    return kIdentifierBase + signedSum % kChecksumModulus;
}

}  // namespace

Zemno::Zemno(audioMasterCallback hostCallback, dsp* mainDSP, vstUI* collector)
    : AudioEffectX(hostCallback, 1, static_cast<VstInt32>(collector->fUITable.size())),
      fDSP(mainDSP),
      fUI(collector),
      fCurrentNote(0),
      fCurrentVelocity(0),
      fCurrentDelta(0),
      fProgramName("Default"),
      fVoices(),
      fOutputs(nullptr),
      fBufferSize(kInitialBufferSize),
      fMainDSPCleared(true),
      fHostValues(collector->fUITable.size())
{
    setProgram(0);
    if (hostCallback != nullptr) {
        setNumInputs(fDSP->inputCount());
        setNumOutputs(fDSP->outputCount());
        canProcessReplacing(true);
        if (fDSP->inputCount() == 0) {
            isSynth(true);
            if (fDSP->outputCount() <= 0) {
                std::fputs("*** zemno: vsti: No signal inputs or outputs, and Zemno has no MIDI outputs!\n", stderr);
            }
        }
        setUniqueID(uniqueIdentifier(*fUI));
    }
    try {
        // Voices render only in synth mode; in effect mode their DSPs wait,
        // so that the memory of ten delay-line sets is never touched.
        const int rate = integerSampleRate();
        VoicePool<Zemno>::build(*this, rate,
                                isEffectMode() ? Voice::Preparation::kOnFirstRender : Voice::Preparation::kImmediate);
        prepareMainDSP(rate);
        for (Voice* voice : fVoices) voice->prepareInstance(rate);
    } catch (...) {
        // The caller still owns the DSP and the collector until construction
        // succeeds; release only what was built here.
        VoicePool<Zemno>::release(*this);
        throw;
    }
}

// A DSP cleared and not rendered since holds a cleared state already, so the
// clearing step of its preparation (a pass over every delay line) is skipped.
void Zemno::prepareMainDSP(int rate) { prepareKnowingState(*fDSP, rate, fMainDSPCleared); }

Zemno::~Zemno()
{
    VoicePool<Zemno>::release(*this);
    delete fUI;
    fUI = nullptr;
    delete fDSP;
    fDSP = nullptr;
}

int Zemno::integerSampleRate() const { return truncateRate(getSampleRate()); }

// ---------------------------------------------------------------- audio path

void Zemno::setSampleRate(float sampleRate)
{
    AudioEffectX::setSampleRate(sampleRate);
    prepareMainDSP(integerSampleRate());
    for (Voice* voice : fVoices) voice->prepareInstance(integerSampleRate());
    restoreHostValues();
}

// Preparing returns every control to its initial value, but the host still
// shows the values it set (Audacity sets them, then the rate it already had,
// then processes): each one goes back through setParameter, to the main DSP
// and every voice, so that the host's view and the render agree. Controls
// the host never set keep their initial values.
void Zemno::restoreHostValues()
{
    for (std::size_t i = 0; i < fHostValues.size(); ++i) {
        const std::uint64_t kept = fHostValues[i].load(std::memory_order_relaxed);
        if ((kept & kHostValueSet) != 0)
            setParameter(static_cast<VstInt32>(i), std::bit_cast<float>(static_cast<std::uint32_t>(kept)));
    }
}

void Zemno::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    enableFlushToZero();
    if (isEffectMode()) {
        if (sampleFrames > 0) fMainDSPCleared = false;
        fDSP->render(sampleFrames, inputs, outputs);
    } else {
        processSynth(inputs, outputs, sampleFrames);
    }
}

// ---------------------------------------------------------------- parameters
//
// The host gate (vst/AudioEffect.cpp) answers out-of-range indices; these
// operations see indices below the parameter count only.

void Zemno::setParameter(VstInt32 index, float value)
{
    ZEMNO_CHECK_INDEX(fUI->fUITable);
    fHostValues[index].store(kHostValueSet | std::bit_cast<std::uint32_t>(value), std::memory_order_relaxed);
    fUI->fUITable[index]->setNormalized(value);
    for (Voice* voice : fVoices) {
        ZEMNO_CHECK_INDEX(voice->fUITable);
        voice->fUITable[index]->setNormalized(value);
    }
}

float Zemno::getParameter(VstInt32 index)
{
    ZEMNO_CHECK_INDEX(fUI->fUITable);
    return fUI->fUITable[index]->getNormalized();
}

void Zemno::getParameterName(VstInt32 index, char* text)
{
    ZEMNO_CHECK_INDEX(fUI->fUITable);
    fUI->fUITable[index]->copyLabel(text, kParameterTextCapacity);
}

void Zemno::getParameterDisplay(VstInt32 index, char* text)
{
    ZEMNO_CHECK_INDEX(fUI->fUITable);
    fUI->fUITable[index]->formatValue(text, kParameterTextCapacity);
}

void Zemno::getParameterLabel(VstInt32 index, char* label)
{
    const char* unit = fUI->findMetadata(fUI->fUITable[index]->zone(), metadata::kUnit);
    boundedCopy(label, unit != nullptr ? unit : "", kVstMaxParamStrLen);
}

bool Zemno::getParameterProperties(VstInt32 index, VstParameterProperties* properties)
{
    // The whole word: a host need not clear the record, and a stray bit
    // would claim the integer range or other fields this answer leaves alone.
    properties->flags = index == fUI->fGateIndex ? kVstParameterIsSwitch : 0;
    fUI->fUITable[index]->copyLabel(properties->label, sizeof(properties->label));
    if (auto* slider = dynamic_cast<vstSlider*>(fUI->fUITable[index])) {
        properties->minInteger = saturatingTruncate(slider->min());
        properties->maxInteger = saturatingTruncate(slider->max());
        properties->stepInteger = saturatingTruncate(slider->step());
    }
    return true;
}

// ---------------------------------------------------------------- programs

// The gate passes only numbers below the program count (one program), so a
// number that is not 0 is negative here.
void Zemno::setProgram(VstInt32 program)
{
    if (program >= 0) {
        AudioEffectX::setProgram(program);
        return;
    }
    std::fprintf(stderr, "*** Zemno vsti: setting program to %d is OUT OF RANGE\n", static_cast<int>(program));
}

void Zemno::setProgramName(const char* name) { boundedCopy(fProgramName, name, kProgramNameLength); }

void Zemno::getProgramName(char* name) { boundedCopy(name, fProgramName, kProgramNameLength); }

// The gate passes only indices below the program count: 0, or negative.
bool Zemno::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* text)
{
    boundedCopy(text, fProgramName, kProgramNameLength);
    return true;
}

void Zemno::fillProgramName(MidiProgramName* record)
{
    boundedCopy(record->name, fProgramName, kProgramNameLength);
    record->midiProgram = 0;
    record->midiBankMsb = -1;
    record->midiBankLsb = -1;
    record->reserved = 0;
    record->parentCategoryIndex = -1;
    record->flags = 0;
}

VstInt32 Zemno::getMidiProgramName(VstInt32 /*channel*/, MidiProgramName* record)
{
    if (record->thisProgramIndex != 0) return 0;
    fillProgramName(record);
    return 1;
}

// The gate passes channels 0 to 15 only.
VstInt32 Zemno::getCurrentMidiProgram(VstInt32 /*channel*/, MidiProgramName* record)
{
    record->thisProgramIndex = 0;
    fillProgramName(record);
    return 0;
}

VstInt32 Zemno::getMidiProgramCategory(VstInt32 /*channel*/, MidiProgramCategory* record)
{
    boundedCopy(record->name, "Zemno Patch", kProgramNameLength);
    record->parentCategoryIndex = -1;
    record->flags = 0;
    return 1;
}

// ---------------------------------------------------------------- pins

bool Zemno::fillPin(VstInt32 index, VstPinProperties* properties, int pinCount, const char* labelFormat,
                    const char* shortLabelFormat)
{
    if (index < 0 || index >= pinCount) return false;
    formatInto(properties->label, labelFormat, static_cast<int>(index));
    formatInto(properties->shortLabel, shortLabelFormat, static_cast<int>(index));
    properties->flags = kVstPinIsActive;
    if (pinCount == 2) properties->flags |= kVstPinIsStereo;
    return true;
}

bool Zemno::getInputProperties(VstInt32 index, VstPinProperties* properties)
{
    return fillPin(index, properties, fDSP->inputCount(), "Plevo Zemno DSP input: %d", "In %d");
}

bool Zemno::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    return fillPin(index, properties, fDSP->outputCount(), "Plevo Zemno DSP output: %d", "Out %d");
}

VstInt32 Zemno::getNumMidiInputChannels() { return 1; }

VstInt32 Zemno::getNumMidiOutputChannels() { return 0; }

// ---------------------------------------------------------------- identity

// The identity a fresh instance of the DSP's class reports, with core's keys
// and fallbacks; the running DSP is not consulted.
Identity Zemno::lookupIdentity()
{
    std::unique_ptr<dsp> blank(fDSP->createBlank());
    return readIdentity(*blank);
}

bool Zemno::getEffectName(char* name)
{
    boundedCopy(name, lookupIdentity().fName.c_str(), kVstMaxEffectNameLen);
    return true;
}

bool Zemno::getVendorString(char* text)
{
    boundedCopy(text, lookupIdentity().fVendor.c_str(), kVstMaxVendorStrLen);
    return true;
}

bool Zemno::getProductString(char* text)
{
    boundedCopy(text, lookupIdentity().fProduct.c_str(), kVstMaxProductStrLen);
    return true;
}

VstInt32 Zemno::getVendorVersion() { return lookupIdentity().fVersion; }

VstInt32 Zemno::canDo(const char* text)
{
    for (const char* capability : {"receiveVstEvents", "receiveVstMidiEvent", "midiProgramNames"}) {
        if (std::strcmp(text, capability) == 0) return 1;
    }
    return -1;
}

// ---------------------------------------------------------------- MIDI and synth

VstInt32 Zemno::processEvents(VstEvents* events)
{
    // Nothing takes note events off the queue in effect mode, so they are not
    // queued there; pitch bend and all-notes-off still reach the voices.
    const bool queueNotes = !isEffectMode();
    // The record declares two slots while the host's list holds numEvents;
    // subscripting the declared array past its second slot is undefined, so
    // the slots are read through a pointer to the first.
    VstEvent* const* slots = events->events;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = slots[i];
        if (event == nullptr || event->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        unsigned char data[3];
        std::memcpy(data, midi->midiData, sizeof(data));
        VoicePool<Zemno>::receiveMidi(*this, data, midi->deltaFrames, queueNotes);
    }
    return 1;
}

void Zemno::queueNoteOn(int note, int velocity, int delta)
{
    VoicePool<Zemno>::queueNoteOn(*this, note, velocity, delta);
}

void Zemno::queueNoteOff(int note, int delta) { VoicePool<Zemno>::queueNoteOff(*this, note, delta); }

void Zemno::pitchBendAll(float bend) { VoicePool<Zemno>::pitchBendAll(*this, bend); }

void Zemno::allNotesOff() { VoicePool<Zemno>::allNotesOff(*this); }

void Zemno::processSynth(float** inputs, float** outputs, int sampleFrames)
{
    VoicePool<Zemno>::processSynth(*this, inputs, outputs, sampleFrames);
}

void Zemno::renderVoices(float** inputs, float** outputs, int count)
{
    VoicePool<Zemno>::renderVoices(*this, inputs, outputs, count);
}

// ---------------------------------------------------------------- entry

AudioEffect* createEffectInstance(audioMasterCallback hostCallback)
{
    std::unique_ptr<dsp> mainDSP(new mydsp());
    std::unique_ptr<vstUI> collector(new vstUI());
    mainDSP->declareControls(collector.get());
    // The effect owns both once it is built.
    auto* effect = new Zemno(hostCallback, mainDSP.get(), collector.get());
    mainDSP.release();
    collector.release();
    return effect;
}

extern "C" MOSSGARDEN_EXPORT AEffect* VSTPluginMain(audioMasterCallback hostCallback)
{
    // Without a callback the version question cannot be asked: treat it as a
    // zero answer.
    if (hostCallback == nullptr) return nullptr;
    if (hostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    try {
        AudioEffect* effect = createEffectInstance(hostCallback);
        return effect != nullptr ? effect->getAeffect() : nullptr;
    } catch (...) {
        // Nothing may escape into the host; an effect that cannot be built is
        // no effect.
        return nullptr;
    }
}
