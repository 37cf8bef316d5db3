// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "AudioEffect.h"

#include "BoundedText.h"

namespace {

constexpr float kDefaultSampleRate = 44100.0f;
constexpr VstInt32 kDefaultBlockSize = 1024;
constexpr VstInt32 kDefaultUniqueID = 0x4E6F4566;  // 'NoEf'

// The host gate: what each request must carry before it reaches the effect,
// and what the host gets when it does not. Every check of the host's
// arguments happens here, once, so that the effect's operations work on
// valid requests only.

// Which number of a request must lie in which range.
enum class Domain {
    kNone,
    // index: a parameter, 0 <= index < parameter count
    kParameterIndex,
    // index, or value for effSetProgram: a program number below the program
    // count. Negative numbers pass; the effect answers them itself.
    kProgramIndex,
    kProgramValue,
    // index: a MIDI channel, 0 to 15
    kMidiChannel,
};

struct OpcodeContract {
    VstInt32 opcode;
    // ptr is a text or a record that the operation reads or fills.
    bool needsPointer;
    Domain domain;
    // The answer when ptr is missing, the number is out of its domain, or the
    // operation could not build its answer.
    VstIntPtr failure;
    // Written into the host's text buffer (bounded copy of kVstMaxParamStrLen)
    // when the number is out of its domain; none when null.
    const char* outOfDomainText;
};

// Editor and chunk opcodes are listed although they are not answered, so that
// an override of dispatcher that adds them is guarded too. Opcodes not listed
// carry no pointer and no checked number. Hosts send effProcessEvents on the
// audio thread and every other listed request on the configuration thread;
// the interface gives no way to check which thread calls.
constexpr OpcodeContract kContracts[] = {
    {effSetProgram, false, Domain::kProgramValue, 0, nullptr},
    {effSetProgramName, true, Domain::kNone, 0, nullptr},
    {effGetProgramName, true, Domain::kNone, 0, nullptr},
    {effGetParamLabel, true, Domain::kParameterIndex, 0, ""},
    {effGetParamDisplay, true, Domain::kParameterIndex, 0, "IndexOut"},
    {effGetParamName, true, Domain::kParameterIndex, 0, "IndexOut"},
    {effEditGetRect, true, Domain::kNone, 0, nullptr},
    {effGetChunk, true, Domain::kNone, 0, nullptr},
    {effSetChunk, true, Domain::kNone, 0, nullptr},
    {effProcessEvents, true, Domain::kNone, 0, nullptr},
    {effString2Parameter, true, Domain::kNone, 0, nullptr},
    {effGetProgramNameIndexed, true, Domain::kProgramIndex, 0, nullptr},
    {effGetInputProperties, true, Domain::kNone, 0, nullptr},
    {effGetOutputProperties, true, Domain::kNone, 0, nullptr},
    {effSetSpeakerArrangement, true, Domain::kNone, 0, nullptr},
    {effGetEffectName, true, Domain::kNone, 0, nullptr},
    {effGetVendorString, true, Domain::kNone, 0, nullptr},
    {effGetProductString, true, Domain::kNone, 0, nullptr},
    {effCanDo, true, Domain::kNone, 0, nullptr},
    {effGetParameterProperties, true, Domain::kParameterIndex, 0, nullptr},
    {effGetMidiProgramName, true, Domain::kNone, 0, nullptr},
    {effGetCurrentMidiProgram, true, Domain::kMidiChannel, -1, nullptr},
    {effGetMidiProgramCategory, true, Domain::kNone, 0, nullptr},
    {effGetMidiKeyName, true, Domain::kNone, 0, nullptr},
    {effGetSpeakerArrangement, true, Domain::kNone, 0, nullptr},
    {effShellGetNextPlugin, true, Domain::kNone, 0, nullptr},
};

constexpr VstInt32 kMidiChannelCount = 16;

const OpcodeContract* findContract(VstInt32 opcode)
{
    for (const OpcodeContract& contract : kContracts) {
        if (contract.opcode == opcode) return &contract;
    }
    return nullptr;
}

bool inDomain(const AudioEffect& object, Domain domain, VstIntPtr number)
{
    switch (domain) {
    case Domain::kNone: return true;
    case Domain::kParameterIndex: return number >= 0 && number < object.parameterCount();
    // A value that is no 32-bit number at all is refused rather than
    // truncated into some valid program.
    case Domain::kProgramIndex:
    case Domain::kProgramValue: return number < object.programCount() && static_cast<VstInt32>(number) == number;
    case Domain::kMidiChannel: return number >= 0 && number < kMidiChannelCount;
    }
    return false;
}

AudioEffect* objectOf(AEffect* effect)
{
    return effect != nullptr ? static_cast<AudioEffect*>(effect->object) : nullptr;
}

// The record's entry points apply the gate: a record without an object never
// reaches an effect, and neither does a request that breaks its contract.

// [thread per kContracts; effClose on the configuration thread]
VstIntPtr VST_CALLBACK dispatchEffect(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                      float opt)
{
    AudioEffect* object = objectOf(effect);
    if (object == nullptr) return 0;
    const OpcodeContract* contract = findContract(opcode);
    if (contract != nullptr) {
        if (contract->needsPointer && ptr == nullptr) return contract->failure;
        const VstIntPtr number = contract->domain == Domain::kProgramValue ? value : index;
        if (!inDomain(*object, contract->domain, number)) {
            if (contract->outOfDomainText != nullptr)
                boundedCopy(static_cast<char*>(ptr), contract->outOfDomainText, kVstMaxParamStrLen);
            return contract->failure;
        }
    }
    // No exception may unwind into the host: an answer that could not be
    // built (an allocation failed) is the operation's failure.
    VstIntPtr answer;
    try {
        answer = object->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        answer = contract != nullptr ? contract->failure : 0;
    }
    // The host is done with the effect: nothing touches it after this.
    if (opcode == effClose) delete object;
    return answer;
}

// [audio thread] The accumulating process of old hosts is not offered.
void VST_CALLBACK processDeprecated(AEffect*, float**, float**, VstInt32) {}

// [any thread, the audio thread included]
void VST_CALLBACK setParameterEffect(AEffect* effect, VstInt32 index, float value)
{
    AudioEffect* object = objectOf(effect);
    if (object != nullptr && inDomain(*object, Domain::kParameterIndex, index)) object->setParameter(index, value);
}

// [any thread, the audio thread included]
float VST_CALLBACK getParameterEffect(AEffect* effect, VstInt32 index)
{
    AudioEffect* object = objectOf(effect);
    return object != nullptr && inDomain(*object, Domain::kParameterIndex, index) ? object->getParameter(index) : 0.0f;
}

// A negative block length from the host is an empty block.
VstInt32 blockLength(VstInt32 sampleFrames) { return sampleFrames > 0 ? sampleFrames : 0; }

// [audio thread]
void VST_CALLBACK processReplacingEffect(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (AudioEffect* object = objectOf(effect)) object->processReplacing(inputs, outputs, blockLength(sampleFrames));
}

// [audio thread]
void VST_CALLBACK processDoubleReplacingEffect(AEffect* effect, double** inputs, double** outputs,
                                               VstInt32 sampleFrames)
{
    if (AudioEffect* object = objectOf(effect))
        object->processDoubleReplacing(inputs, outputs, blockLength(sampleFrames));
}

}  // namespace

AudioEffect::AudioEffect(audioMasterCallback hostCallback, VstInt32 programCount, VstInt32 parameterCount)
    : fHostCallback(hostCallback),
      fEffect{},
      fSampleRate(kDefaultSampleRate),
      fBlockSize(kDefaultBlockSize),
      fProgramCount(programCount),
      fParameterCount(parameterCount),
      fCurrentProgram(0)
{
    fEffect.magic = kEffectMagic;
    fEffect.dispatcher = dispatchEffect;
    fEffect.process = processDeprecated;
    fEffect.setParameter = setParameterEffect;
    fEffect.getParameter = getParameterEffect;
    fEffect.numPrograms = programCount;
    fEffect.numParams = parameterCount;
    fEffect.numInputs = 1;
    fEffect.numOutputs = 2;
    fEffect.flags = 0;
    fEffect.initialDelay = 0;
    fEffect.ioRatio = 1.0f;
    fEffect.object = this;
    fEffect.uniqueID = kDefaultUniqueID;
    fEffect.version = 1;
    fEffect.processReplacing = processReplacingEffect;
    fEffect.processDoubleReplacing = processDoubleReplacingEffect;
}

AudioEffect::~AudioEffect() = default;

void AudioEffect::setSampleRate(float sampleRate) { fSampleRate = sampleRate; }

void AudioEffect::processReplacing(float**, float**, VstInt32) {}

void AudioEffect::setParameter(VstInt32, float) {}

float AudioEffect::getParameter(VstInt32) { return 0.0f; }

void AudioEffect::setProgram(VstInt32 program) { fCurrentProgram = program; }

void AudioEffect::setProgramName(const char*) {}

void AudioEffect::getProgramName(char* name) { name[0] = '\0'; }

void AudioEffect::getParameterLabel(VstInt32, char* label) { label[0] = '\0'; }

void AudioEffect::getParameterDisplay(VstInt32, char* text) { text[0] = '\0'; }

void AudioEffect::getParameterName(VstInt32, char* text) { text[0] = '\0'; }

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 1;
    case effSetProgram: setProgram(static_cast<VstInt32>(value)); return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName: setProgramName(static_cast<const char*>(ptr)); return 0;
    case effGetProgramName: getProgramName(static_cast<char*>(ptr)); return 0;
    case effGetParamLabel: getParameterLabel(index, static_cast<char*>(ptr)); return 0;
    case effGetParamDisplay: getParameterDisplay(index, static_cast<char*>(ptr)); return 0;
    case effGetParamName: getParameterName(index, static_cast<char*>(ptr)); return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); return 0;
    case effMainsChanged:
        if (value == 0) {
            suspend();
        } else {
            resume();
        }
        return 0;
    default:
        // No editor, no chunks; everything else is unknown to this layer.
        return 0;
    }
}

void AudioEffect::open() {}

void AudioEffect::close() {}

void AudioEffect::suspend() {}

void AudioEffect::resume() {}

void AudioEffect::setBlockSize(VstInt32 blockSize) { fBlockSize = blockSize; }

VstInt32 AudioEffect::getProgram() { return fCurrentProgram; }

void AudioEffect::processDoubleReplacing(double**, double**, VstInt32) {}

AEffect* AudioEffect::getAeffect() { return &fEffect; }

audioMasterCallback AudioEffect::getHostCallback() const { return fHostCallback; }

float AudioEffect::getSampleRate() const { return fSampleRate; }

VstInt32 AudioEffect::getBlockSize() const { return fBlockSize; }

VstInt32 AudioEffect::programCount() const { return fProgramCount; }

VstInt32 AudioEffect::parameterCount() const { return fParameterCount; }

void AudioEffect::setNumInputs(VstInt32 inputCount) { fEffect.numInputs = inputCount; }

void AudioEffect::setNumOutputs(VstInt32 outputCount) { fEffect.numOutputs = outputCount; }

void AudioEffect::canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }

void AudioEffect::canDoubleReplacing(bool state) { setFlag(effFlagsCanDoubleReplacing, state); }

void AudioEffect::programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }

void AudioEffect::setUniqueID(VstInt32 identifier) { fEffect.uniqueID = identifier; }

void AudioEffect::setInitialDelay(VstInt32 delay) { fEffect.initialDelay = delay; }

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return fHostCallback != nullptr ? fHostCallback(&fEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state) {
        fEffect.flags |= flag;
    } else {
        fEffect.flags &= ~flag;
    }
}
