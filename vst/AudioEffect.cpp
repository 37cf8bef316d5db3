#include "AudioEffect.h"

namespace {

constexpr float kDefaultSampleRate = 44100.0f;
constexpr VstInt32 kDefaultBlockSize = 1024;
constexpr VstInt32 kDefaultUniqueID = 0x4E6F4566;  // 'NoEf'

// Opcodes whose ptr is a text or a record that the operation reads or fills,
// with the answer the operation gives when it has nothing to work on. Editor
// and chunk opcodes are listed although they are not answered, so that an
// override of dispatcher that adds them is guarded too.
struct PointerOpcode {
    VstInt32 opcode;
    VstIntPtr failure;
};

constexpr PointerOpcode kPointerOpcodes[] = {
    {effSetProgramName, 0},
    {effGetProgramName, 0},
    {effGetParamLabel, 0},
    {effGetParamDisplay, 0},
    {effGetParamName, 0},
    {effEditGetRect, 0},
    {effGetChunk, 0},
    {effSetChunk, 0},
    {effProcessEvents, 0},
    {effString2Parameter, 0},
    {effGetProgramNameIndexed, 0},
    {effGetInputProperties, 0},
    {effGetOutputProperties, 0},
    {effSetSpeakerArrangement, 0},
    {effGetEffectName, 0},
    {effGetVendorString, 0},
    {effGetProductString, 0},
    {effCanDo, 0},
    {effGetParameterProperties, 0},
    {effGetMidiProgramName, 0},
    {effGetCurrentMidiProgram, -1},
    {effGetMidiProgramCategory, 0},
    {effGetMidiKeyName, 0},
    {effGetSpeakerArrangement, 0},
    {effShellGetNextPlugin, 0},
};

const PointerOpcode* findPointerOpcode(VstInt32 opcode)
{
    for (const PointerOpcode& entry : kPointerOpcodes) {
        if (entry.opcode == opcode) return &entry;
    }
    return nullptr;
}

AudioEffect* objectOf(AEffect* effect)
{
    return effect != nullptr ? static_cast<AudioEffect*>(effect->object) : nullptr;
}

// The record's entry points. This is where the host's misbehaviour is
// stopped: a record without an object, or a null ptr where the opcode needs
// a text or a record, never reaches the effect.

// [any thread; effClose deletes the object and nothing touches it after]
VstIntPtr VST_CALLBACK dispatchEffect(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                      float opt)
{
    AudioEffect* object = objectOf(effect);
    if (object == nullptr) return 0;
    const PointerOpcode* entry = findPointerOpcode(opcode);
    if (ptr == nullptr && entry != nullptr) return entry->failure;
    // No exception may unwind into the host: an answer that could not be
    // built (an allocation failed) is the operation's failure.
    try {
        return object->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        return entry != nullptr ? entry->failure : 0;
    }
}

// [audio thread] The accumulating process of old hosts is not offered.
void VST_CALLBACK processDeprecated(AEffect*, float**, float**, VstInt32) {}

// [any thread, the audio thread included]
void VST_CALLBACK setParameterEffect(AEffect* effect, VstInt32 index, float value)
{
    if (AudioEffect* object = objectOf(effect)) object->setParameter(index, value);
}

// [any thread, the audio thread included]
float VST_CALLBACK getParameterEffect(AEffect* effect, VstInt32 index)
{
    AudioEffect* object = objectOf(effect);
    return object != nullptr ? object->getParameter(index) : 0.0f;
}

// [audio thread]
void VST_CALLBACK processReplacingEffect(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (AudioEffect* object = objectOf(effect)) object->processReplacing(inputs, outputs, sampleFrames);
}

// [audio thread]
void VST_CALLBACK processDoubleReplacingEffect(AEffect* effect, double** inputs, double** outputs,
                                               VstInt32 sampleFrames)
{
    if (AudioEffect* object = objectOf(effect)) object->processDoubleReplacing(inputs, outputs, sampleFrames);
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
    case effClose:
        close();
        delete this;
        return 1;
    case effSetProgram:
        // Only numbers below the count pass; negative ones are the effect's
        // to report. A value that is no 32-bit number at all is dropped
        // rather than truncated into some valid program.
        if (value < fProgramCount && static_cast<VstInt32>(value) == value) {
            setProgram(static_cast<VstInt32>(value));
        }
        return 0;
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
