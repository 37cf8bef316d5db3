// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "Vst3Host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vst3host {

using namespace vst3;

// Takes a VST3 plug-in from bundle path to audio block: it works out the module's path, loads and
// enters the module, has the factory make an object, then sets that object up, runs it and
// releases it. The factory and interface pointers lead into the loaded library, so an Instance has
// to be closed before its Module is destroyed. The order on an Instance is constructor, start(),
// process() per block, stop(), close(). The calls between constructor and close() use the
// interface pointers unchecked, so the caller makes sure first that they are there.
std::string bundleModulePath(const std::string& bundle)
{
    // Without a separator find_last_of gives npos, and adding 1 wraps it to 0, so the name starts
    // at the front. For out/Foo.vst3 nameStart is 4 and .vst3 sits at 7, which makes the stem Foo.
    const std::size_t nameStart = bundle.find_last_of("/\\") + 1;
    const std::string stem = bundle.substr(nameStart, bundle.rfind(".vst3") - nameStart);
#if defined(_WIN32)
    const char* suffix = ".vst3";
#else
    const char* suffix = ".so";
#endif
    // The folder of this platform's binaries (the build's, loader/CMakeLists.txt).
    return bundle + "/Contents/" MOSSGARDEN_VST3_PLATFORM_FOLDER "/" + stem + suffix;
}

// ---------------------------------------------------------------- module

Module::Module(const std::string& path) : fLibrary(path)
{
    if (!fLibrary.isOpen()) {
        fError = "cannot load " + path + ": " + fLibrary.error();
        return;
    }
    auto getFactory = fLibrary.function<IPluginFactory* (*)()>("GetPluginFactory");
#if defined(_WIN32)
    // Windows modules name their entry InitDll and take no argument.
    auto entry = fLibrary.function<bool (*)()>("InitDll");
    const bool ready = entry != nullptr && entry();
#else
    auto entry = fLibrary.function<bool (*)(void*)>("ModuleEntry");
    // The module keeps nothing of the handle it is given.
    const bool ready = entry != nullptr && entry(nullptr);
#endif
    // Tested before ready, because a missing entry leaves ready false too and would be reported as
    // a refusal.
    if (entry == nullptr || getFactory == nullptr) {
        fError = path + " lacks its module entry or GetPluginFactory";
        return;
    }
    if (!ready) {
        fError = "the module entry refused";
        return;
    }
    fFactory = getFactory();
    if (fFactory == nullptr) fError = "GetPluginFactory answered null";
}

// The body runs before the member fLibrary is destroyed, so the exit function is still mapped when
// it is called.
Module::~Module()
{
    if (!fLibrary.isOpen()) return;
#if defined(_WIN32)
    if (auto exit = fLibrary.function<bool (*)()>("ExitDll")) exit();
#else
    if (auto exit = fLibrary.function<bool (*)()>("ModuleExit")) exit();
#endif
}

// ---------------------------------------------------------------- instance

namespace {
// On success the caller owns one reference, which close() gives back. The cast from void* holds
// only if Interface is the type that id names.
template <class Interface>
Interface* query(FUnknown* object, const Uid& id)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface(id.bytes, &result) != kResultOk) return nullptr;
    return static_cast<Interface*>(result);
}
}  // namespace

Instance::Instance(IPluginFactory* factory, const Uid& classId)
{
    if (factory == nullptr) return;
    void* object = nullptr;
    // Asking for kIComponentId is what makes the cast to IComponent below valid.
    if (factory->createInstance(classId.bytes, kIComponentId.bytes, &object) != kResultOk || object == nullptr) {
        fError = "createInstance failed";
        return;
    }
    fComponent = static_cast<IComponent*>(object);
    fProcessor = query<IAudioProcessor>(fComponent, kIAudioProcessorId);
    fController = query<IEditController>(fComponent, kIEditControllerId);
    fMidiMapping = query<IMidiMapping>(fComponent, kIMidiMappingId);
    if (fComponent->initialize(nullptr) != kResultOk) fError = "initialize refused";
    // A host initializes the controller too; with one object it sees both.
    if (fController != nullptr && fController->initialize(nullptr) != kResultOk)
        fError = "controller initialize refused";
    fInitialized = true;
}

uint32 Instance::close()
{
    if (fComponent == nullptr) return 0;
    if (fInitialized) fComponent->terminate();
    if (fMidiMapping != nullptr) fMidiMapping->release();
    if (fController != nullptr) fController->release();
    if (fProcessor != nullptr) fProcessor->release();
    // Released last, so that its answer tells what is left. With one count shared by all
    // interfaces and all three queries answered, the host holds 4 references and the releases
    // answer 3, 2, 1 and 0.
    const uint32 left = fComponent->release();
    fComponent = nullptr;
    fProcessor = nullptr;
    fController = nullptr;
    fMidiMapping = nullptr;
    return left;
}

bool Instance::start(double sampleRate, int maxBlock)
{
    ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
    if (fProcessor->setupProcessing(&setup) != kResultOk) return false;
    const int32 inputBuses = fComponent->getBusCount(kAudio, kInput);
    const int32 outputBuses = fComponent->getBusCount(kAudio, kOutput);
    for (int32 i = 0; i < inputBuses; ++i) fComponent->activateBus(kAudio, kInput, i, 1);
    for (int32 i = 0; i < outputBuses; ++i) fComponent->activateBus(kAudio, kOutput, i, 1);
    // The extra element keeps data() pointing at real storage when a direction has no buses: 0
    // inputs and 1 output give sizes 1 and 2, while the counts passed on stay 0 and 1.
    std::vector<SpeakerArrangement> ins(inputBuses + 1), outs(outputBuses + 1);
    for (int32 i = 0; i < inputBuses; ++i) fProcessor->getBusArrangement(kInput, i, &ins[i]);
    for (int32 i = 0; i < outputBuses; ++i) fProcessor->getBusArrangement(kOutput, i, &outs[i]);
    // Offers the plug-in the arrangements it has just reported, not a layout of the host's own.
    if (fProcessor->setBusArrangements(ins.data(), inputBuses, outs.data(), outputBuses) != kResultTrue) return false;
    if (fComponent->setActive(1) != kResultOk) return false;
    return fProcessor->setProcessing(1) == kResultOk;
}

void Instance::stop()
{
    // Undoes the last two steps of start() in reverse: processing ends before the component goes
    // inactive.
    fProcessor->setProcessing(0);
    fComponent->setActive(0);
}

tresult Instance::process(float* const* inputs, int inputCount, float* const* outputs, int outputCount, int frames,
                          ParameterChanges* changes, EventList* events)
{
    // The bus records and data live on this stack frame, so they are valid only during the call.
    AudioBusBuffers inputBus{};
    inputBus.numChannels = inputCount;
    inputBus.channelBuffers32 = const_cast<float**>(inputs);
    AudioBusBuffers outputBus{};
    outputBus.numChannels = outputCount;
    outputBus.channelBuffers32 = const_cast<float**>(outputs);
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    // A count of 0 means no input bus at all, with a null pointer, rather than a bus without
    // channels.
    data.numInputs = inputCount > 0 ? 1 : 0;
    data.numOutputs = 1;
    data.inputs = inputCount > 0 ? &inputBus : nullptr;
    data.outputs = &outputBus;
    data.inputParameterChanges = changes;
    data.inputEvents = events;
    return fProcessor->process(&data);
}

std::string Instance::parameterText(ParamID id, double value)
{
    // Zero-filled, so a plug-in that accepts but writes nothing yields an empty string.
    String128 text{};
    if (fController->getParamStringByValue(id, value, text) != kResultOk) return "<refused>";
    return toUtf8(text);
}

}  // namespace vst3host
