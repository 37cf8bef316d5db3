// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "Editions.h"

#include <sys/mman.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "ClapInterface.h"
#include "SharedLibrary.h"
#include "Vst3Interface.h"
#include "VstPlugin.h"

#if MOSSGARDEN_BENCH_LV2
#include <lv2/core/lv2.h>
#endif

namespace bench {
namespace {

// Ends the run with exit status 1. Being noreturn, it lets callers use a pointer or library
// straight after their check, with no error path of their own.
[[noreturn]] void cannotLoad(const std::string& path, const std::string& why)
{
    std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), why.c_str());
    std::exit(1);
}

// Opens the library or ends the run, so an edition that initialises its fLibrary with this can
// look up symbols in its constructor body without checking again.
loader::SharedLibrary openLibrary(const std::string& path)
{
    loader::SharedLibrary library(path);
    if (!library.isOpen()) cannotLoad(path, library.error());
    return library;
}

// ---------------------------------------------------------------- VST 2.4

class Vst2Instance : public Instance {
public:
    explicit Vst2Instance(loader::VstEffect effect) : fEffect(std::move(effect)) {}
    // Mono audio: the addresses of the two parameters serve as one-element channel arrays, valid
    // for the length of this call.
    void process(float* in, float* out, int frames) override { fEffect.process(&in, &out, frames); }

private:
    loader::VstEffect fEffect;
};

// Keeps the library and the host callback object together, as every effect is created from both.
// An instance must therefore go before its edition.
class Vst2Edition : public Edition {
public:
    explicit Vst2Edition(const std::string& path) : Edition(Format::kVst2, path), fLibrary(path)
    {
        if (!fLibrary.isLoaded()) cannotLoad(path, fLibrary.error());
    }

    std::unique_ptr<Instance> open(double rate, int maxFrames) override
    {
        loader::VstEffect effect = fLibrary.createEffect(fHost);
        if (!effect) cannotLoad(path(), fLibrary.error());
        effect.open();
        effect.prepare(static_cast<float>(rate), maxFrames);
        effect.resume();
        // Parameters are set last, on an effect that is already open, prepared and resumed.
        for (int i = 0; i < 3; ++i) effect.setParameter(i, kBenchValues[i]);
        return std::make_unique<Vst2Instance>(std::move(effect));
    }

private:
    loader::VstLibrary fLibrary;
    loader::VstHost fHost;
};

// ---------------------------------------------------------------- LV2

#if MOSSGARDEN_BENCH_LV2
// The reverb's ports: audio in, audio out, then the three controls.
constexpr uint32_t kLv2InputPort = 0, kLv2OutputPort = 1, kLv2FirstControlPort = 2;

// Drives one LV2 handle. The plug-in holds pointers into fControls, so the object has to stay at
// one address while the handle lives; open() builds it in place on the heap.
class Lv2Instance : public Instance {
public:
    Lv2Instance(const LV2_Descriptor* descriptor, LV2_Handle handle) : fDescriptor(descriptor), fHandle(handle)
    {
        // Connects control ports 2, 3 and 4 to fControls[0], [1] and [2]. LV2 passes control
        // values through memory, so the values are stored first and the plug-in reads them from
        // there when it runs.
        for (uint32_t i = 0; i < 3; ++i) {
            fControls[i] = kBenchValues[i];
            fDescriptor->connect_port(fHandle, kLv2FirstControlPort + i, &fControls[i]);
        }
        fDescriptor->activate(fHandle);
    }
    ~Lv2Instance() override
    {
        // The reverse of the start: a handle that was activated is deactivated before cleanup
        // frees it.
        fDescriptor->deactivate(fHandle);
        fDescriptor->cleanup(fHandle);
    }

    // Ports are connected again only when the buffers move, as hosts do.
    void process(float* in, float* out, int frames) override
    {
        // Both remembered pointers start as null, so the first block connects both ports. The
        // assignment inside the call records the new address, and later blocks with the same
        // buffers go straight to run().
        if (in != fInput) fDescriptor->connect_port(fHandle, kLv2InputPort, fInput = in);
        if (out != fOutput) fDescriptor->connect_port(fHandle, kLv2OutputPort, fOutput = out);
        fDescriptor->run(fHandle, static_cast<uint32_t>(frames));
    }

private:
    const LV2_Descriptor* fDescriptor;
    LV2_Handle fHandle;
    float fControls[3];
    float* fInput = nullptr;
    float* fOutput = nullptr;
};

// The block size limit passed to open() is ignored here: instantiate takes only the rate, and no
// option feature announces a maximum.
class Lv2Edition : public Edition {
public:
    // The bundle path gets a trailing slash because LV2 requires the path given to instantiate to
    // end with a separator.
    Lv2Edition(const std::string& bundle, const std::string& path)
        : Edition(Format::kLv2, path), fBundle(bundle + "/"), fLibrary(openLibrary(path))
    {
        auto entry = fLibrary.function<const LV2_Descriptor* (*)(uint32_t)>("lv2_descriptor");
        // Index 0 asks for the library's first plug-in. The descriptor belongs to the library, so
        // it is valid only while fLibrary stays open.
        if (entry == nullptr || (fDescriptor = entry(0)) == nullptr) cannotLoad(path, "no LV2 descriptor");
    }

    std::unique_ptr<Instance> open(double rate, int) override
    {
        // LV2 expects a null-terminated array of features, so a host that offers none passes an
        // array holding just the terminator, not a null pointer.
        const LV2_Feature* const features[] = {nullptr};
        LV2_Handle handle = fDescriptor->instantiate(fDescriptor, rate, fBundle.c_str(), features);
        if (handle == nullptr) cannotLoad(path(), "instantiate refused");
        return std::make_unique<Lv2Instance>(fDescriptor, handle);
    }

private:
    std::string fBundle;
    loader::SharedLibrary fLibrary;
    const LV2_Descriptor* fDescriptor = nullptr;
};
#endif

// ---------------------------------------------------------------- VST3

class Vst3Instance : public Instance {
public:
    // Takes over one reference to each of the three interfaces, which the destructor releases. The
    // parts of the process data that stay the same for every block are filled in here, leaving
    // process() to set just the buffers and the frame count.
    Vst3Instance(vst3::IComponent* component, vst3::IAudioProcessor* processor, vst3::IEditController* controller)
        : fComponent(component), fProcessor(processor), fController(controller)
    {
        fData.symbolicSampleSize = vst3::kSample32;
        fData.numInputs = 1;
        fData.numOutputs = 1;
        fData.inputs = &fInputBus;
        fData.outputs = &fOutputBus;
    }
    ~Vst3Instance() override
    {
        // Undoes open() in reverse: processing stops, the component is deactivated and terminated,
        // and only then are the references released. The component goes last, since the other two
        // interfaces were queried from it.
        fProcessor->setProcessing(0);
        fComponent->setActive(0);
        fComponent->terminate();
        fController->release();
        fProcessor->release();
        fComponent->release();
    }

    void process(float* in, float* out, int frames) override
    {
        fIn = in;
        fOut = out;
        fData.numSamples = frames;
        fProcessor->process(&fData);
    }

private:
    vst3::IComponent* fComponent;
    vst3::IAudioProcessor* fProcessor;
    vst3::IEditController* fController;
    float* fIn = nullptr;
    float* fOut = nullptr;
    // Each bus has one channel, and its channel array is the address of fIn or fOut. process() can
    // thus change buffers by storing a pointer, but a copied or moved instance would still point
    // at the old object's members.
    vst3::AudioBusBuffers fInputBus{1, 0, {&fIn}};
    vst3::AudioBusBuffers fOutputBus{1, 0, {&fOut}};
    vst3::ProcessData fData{};
};

class Vst3Edition : public Edition {
public:
    explicit Vst3Edition(const std::string& path) : Edition(Format::kVst3, path), fLibrary(openLibrary(path))
    {
        // The module entry must succeed before the factory is asked for. The || chain keeps that
        // order: entry is called only once both symbols are found, and a false result ends the
        // run.
        auto entry = fLibrary.function<bool (*)(void*)>("ModuleEntry");
        auto getFactory = fLibrary.function<vst3::IPluginFactory* (*)()>("GetPluginFactory");
        if (entry == nullptr || getFactory == nullptr || !entry(nullptr)) cannotLoad(path, "no VST3 module entry");
        fFactory = getFactory();
        // Stores the description of the factory's first class; open() creates every instance from
        // its cid.
        if (fFactory == nullptr || fFactory->getClassInfo(0, &fClass) != vst3::kResultOk)
            cannotLoad(path, "no VST3 class");
    }
    ~Vst3Edition() override
    {
        // Runs in the destructor body, while fLibrary is still a live member, so the exit
        // function's code is still loaded when it is called. A library without the symbol is
        // simply closed.
        if (auto exit = fLibrary.function<bool (*)()>("ModuleExit")) exit();
    }

    std::unique_ptr<Instance> open(double rate, int maxFrames) override
    {
        void* object = nullptr;
        if (fFactory->createInstance(fClass.cid, vst3::kIComponentId.bytes, &object) != vst3::kResultOk)
            cannotLoad(path(), "createInstance refused");
        auto* component = static_cast<vst3::IComponent*>(object);
        // object is reused for each query, so every result has to be cast and stored before the
        // next call overwrites it. Both the processor and the controller are queried from the
        // component, so no separate controller object is created.
        component->queryInterface(vst3::kIAudioProcessorId.bytes, &object);
        auto* processor = static_cast<vst3::IAudioProcessor*>(object);
        component->queryInterface(vst3::kIEditControllerId.bytes, &object);
        auto* controller = static_cast<vst3::IEditController*>(object);
        component->initialize(nullptr);
        vst3::SpeakerArrangement in = vst3::kArrangementMono, out = vst3::kArrangementMono;
        // VST3 expects the bus arrangement and the processing setup while the component is
        // inactive, so both come before setActive(1), and setProcessing(1) follows activation.
        processor->setBusArrangements(&in, 1, &out, 1);
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, maxFrames, rate};
        processor->setupProcessing(&setup);
        component->setActive(1);
        processor->setProcessing(1);
        for (int i = 0; i < 3; ++i)
            controller->setParamNormalized(static_cast<vst3::ParamID>(i), static_cast<double>(kBenchValues[i]));
        return std::make_unique<Vst3Instance>(component, processor, controller);
    }

private:
    loader::SharedLibrary fLibrary;
    vst3::IPluginFactory* fFactory = nullptr;
    vst3::PClassInfo fClass{};
};

// ---------------------------------------------------------------- CLAP

const void* CLAP_CALL noHostExtension(const clap_host*, const char*) { return nullptr; }
// Stands in for the restart, process and callback requests alike: the benchmark calls process() on
// its own schedule and acts on none of them.
void CLAP_CALL ignoreRequest(const clap_host*) {}

// One constant host serves every CLAP instance. It can be shared because its callbacks keep no
// state, which is also why its data pointer is null.
const clap_host kClapHost{kClapVersion,    nullptr,       "mossgarden bench", "",           "", "1",
                          noHostExtension, ignoreRequest, ignoreRequest,      ignoreRequest};

// An input event list of the three values, at frame 0, for the first block.
struct ClapValueList {
    // fList carries this as its context and get() finds the events through it, so a copied list
    // would still read the original's events. The count of 3 is repeated in size() and get() and
    // must match this array.
    clap_event_param_value fEvents[3];
    clap_input_events fList{this, size, get};

    ClapValueList()
    {
        for (int i = 0; i < 3; ++i) {
            fEvents[i] = clap_event_param_value{};
            fEvents[i].header = {sizeof(clap_event_param_value), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE,
                                 0};
            fEvents[i].param_id = static_cast<clap_id>(i);
            // In CLAP -1 is the wildcard for note, port, channel and key, so the value applies to
            // the parameter as a whole and not to a single voice.
            fEvents[i].note_id = fEvents[i].port_index = fEvents[i].channel = fEvents[i].key = -1;
            fEvents[i].value = kBenchValues[i];
        }
    }
    static std::uint32_t CLAP_CALL size(const clap_input_events*) { return 3; }
    static const clap_event_header* CLAP_CALL get(const clap_input_events* list, std::uint32_t index)
    {
        return index < 3 ? &static_cast<ClapValueList*>(list->ctx)->fEvents[index].header : nullptr;
    }
};

std::uint32_t CLAP_CALL noEvents(const clap_input_events*) { return 0; }
const clap_event_header* CLAP_CALL noEvent(const clap_input_events*, std::uint32_t) { return nullptr; }
const clap_input_events kNoEvents{nullptr, noEvents, noEvent};

// Parameter values reach the plug-in as events in the first process() call, so they take effect
// with the first rendered block and not when the instance is opened.
class ClapInstance : public Instance {
public:
    explicit ClapInstance(const clap_plugin* plugin) : fPlugin(plugin)
    {
        // A steady time of -1 tells a CLAP plug-in that the host has no running sample clock.
        fProcess.steady_time = -1;
        fProcess.audio_inputs = &fInputPort;
        fProcess.audio_outputs = &fOutputPort;
        fProcess.audio_inputs_count = 1;
        fProcess.audio_outputs_count = 1;
        fProcess.in_events = &fValues.fList;
    }
    ~ClapInstance() override
    {
        fPlugin->stop_processing(fPlugin);
        fPlugin->deactivate(fPlugin);
        fPlugin->destroy(fPlugin);
    }

    void process(float* in, float* out, int frames) override
    {
        fIn = in;
        fOut = out;
        fProcess.frames_count = static_cast<std::uint32_t>(frames);
        fPlugin->process(fPlugin, &fProcess);
        // The values are sent once. From the second block on the event list is empty, so timed
        // blocks after the first do not include parameter events.
        fProcess.in_events = &kNoEvents;
    }

private:
    const clap_plugin* fPlugin;
    float* fIn = nullptr;
    float* fOut = nullptr;
    clap_audio_buffer fInputPort{&fIn, nullptr, 1, 0, 0};
    clap_audio_buffer fOutputPort{&fOut, nullptr, 1, 0, 0};
    ClapValueList fValues;
    clap_process fProcess{};
};

class ClapEdition : public Edition {
public:
    explicit ClapEdition(const std::string& path) : Edition(Format::kClap, path), fLibrary(openLibrary(path))
    {
        // clap_entry is a data symbol, a struct of function pointers, so it is looked up as an
        // address and not as a function. Its init must succeed before get_factory may be called.
        fEntry = static_cast<const clap_plugin_entry*>(fLibrary.symbol("clap_entry"));
        if (fEntry == nullptr || !fEntry->init(path.c_str())) cannotLoad(path, "no CLAP entry");
        fFactory = static_cast<const clap_plugin_factory*>(fEntry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        const clap_plugin_descriptor* descriptor =
            fFactory != nullptr ? fFactory->get_plugin_descriptor(fFactory, 0) : nullptr;
        if (descriptor == nullptr) cannotLoad(path, "no CLAP plug-in");
        fId = descriptor->id;
    }
    // deinit lives in the library, so it is called here in the body, before the fLibrary member is
    // destroyed.
    ~ClapEdition() override { fEntry->deinit(); }

    std::unique_ptr<Instance> open(double rate, int maxFrames) override
    {
        const clap_plugin* plugin = fFactory->create_plugin(fFactory, &kClapHost, fId.c_str());
        // The || chain runs the steps in the order CLAP requires: create, init, activate for
        // blocks of 1 to maxFrames frames, start processing. Each step is tried only when the one
        // before succeeded.
        if (plugin == nullptr || !plugin->init(plugin) ||
            !plugin->activate(plugin, rate, 1, static_cast<std::uint32_t>(maxFrames)) ||
            !plugin->start_processing(plugin))
            cannotLoad(path(), "the plug-in did not start");
        return std::make_unique<ClapInstance>(plugin);
    }

private:
    loader::SharedLibrary fLibrary;
    const clap_plugin_entry* fEntry = nullptr;
    const clap_plugin_factory* fFactory = nullptr;
    std::string fId;
};

}  // namespace

// The division rounds down and the page offset can take up to another page, hence the two extra
// pages. For 4096 frames: 16384 / 4096 + 2 = 6 pages, 24576 bytes, and the highest offset, 4095,
// ends at 20479. For 1000 frames: 0 + 2 pages, 8192 bytes, against 4095 + 4000 = 8095.
HostBuffers::HostBuffers(int maxFrames)
    : fRegion((static_cast<std::size_t>(maxFrames) * sizeof(float) / kPage + 2) * kPage)
{
    // One mapping holds both regions, the output directly after the input. fRegion is a whole
    // number of pages, so equal page offsets give input and output the same position within a
    // page.
    void* memory = mmap(nullptr, 2 * fRegion, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        std::perror("mmap");
        std::exit(1);
    }
    fBase = static_cast<unsigned char*>(memory);
}

HostBuffers::~HostBuffers() { munmap(fBase, 2 * fRegion); }

// Offsets wrap at the page, so 0x1200 gives the same address as 0x200. An offset should be a
// multiple of sizeof(float) to keep the samples aligned.
float* HostBuffers::input(std::size_t pageOffset) const { return reinterpret_cast<float*>(fBase + pageOffset % kPage); }

float* HostBuffers::output(std::size_t pageOffset) const
{
    return reinterpret_cast<float*>(fBase + fRegion + pageOffset % kPage);
}

void HostBuffers::fillInput(std::size_t pageOffset, int frames) const
{
    // The seed restarts on every call, so each offset gets the same signal and a shorter block is
    // the start of a longer one. The scale of 2^-40 keeps samples within 2^-9, about 0.002; the
    // first is 1015568748 * 2^-40, about 0.0009.
    std::uint32_t seed = 1;
    float* in = input(pageOffset);
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        in[i] = static_cast<float>(static_cast<std::int32_t>(seed)) * 0x1p-40f;
    }
}

double nanosecondsPerSample(Instance& instance, float* in, float* out, int frames, int samples, bool clearFlushToZero)
{
    // Whole blocks only, and at least one: 100000 samples in blocks of 64 give 1562 blocks, or
    // 99968 samples. The result is therefore divided by blocks * frames and not by samples.
    const int blocks = std::max(1, samples / frames);
    const auto start = std::chrono::steady_clock::now();
    if (clearFlushToZero) {
        for (int i = 0; i < blocks; ++i) {
            // Bit 15 of MXCSR is flush-to-zero. It is cleared before each block because a plug-in
            // may leave it set, and the cost of clearing it is part of the measured time.
            _mm_setcsr(_mm_getcsr() & ~0x8000u);
            instance.process(in, out, frames);
        }
    } else {
        for (int i = 0; i < blocks; ++i) instance.process(in, out, frames);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds * 1e9 / (static_cast<double>(blocks) * frames);
}

const char* formatName(Format format)
{
    switch (format) {
    case Format::kVst2: return "VST2.4";
    case Format::kLv2: return "LV2";
    case Format::kVst3: return "VST3";
    case Format::kClap: return "CLAP";
    }
    return "?";
}

std::vector<Format> parseFormats(const std::string& list)
{
    static const std::pair<const char*, Format> kNames[] = {
        {"vst2", Format::kVst2}, {"lv2", Format::kLv2}, {"vst3", Format::kVst3}, {"clap", Format::kClap}};
    std::vector<Format> formats;
    std::size_t start = 0;
    // Takes one name per pass; for the last one find() returns npos, which min() turns into the
    // list's size. "vst2,clap" yields [0, 4) and [5, 9), then start is 10 and the loop ends. The
    // <= means that an empty list or a trailing comma produces an empty name, which is rejected as
    // unknown. Order and duplicates are kept.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, end - start);
        bool known = false;
        for (const auto& [text, format] : kNames)
            if (name == text) {
                formats.push_back(format);
                known = true;
            }
        if (!known) {
            std::fprintf(stderr, "unknown edition '%s' (vst2, lv2, vst3, clap)\n", name.c_str());
            // Status 2 marks a wrong argument, apart from the 1 used when a library fails to load.
            std::exit(2);
        }
        start = end + 1;
    }
    return formats;
}

std::unique_ptr<Edition> loadEdition(Format format, const std::string& libraryFolder)
{
    switch (format) {
    case Format::kVst2: return std::make_unique<Vst2Edition>(libraryFolder + "/Mossgarden.so");
    case Format::kLv2:
#if MOSSGARDEN_BENCH_LV2
        return std::make_unique<Lv2Edition>(libraryFolder + "/Mossgarden.lv2",
                                            libraryFolder + "/Mossgarden.lv2/Mossgarden.so");
#else
        // cannotLoad does not return, so this case cannot run on into the VST3 one.
        cannotLoad("the LV2 edition", "this build has no LV2");
#endif
    case Format::kVst3:
        return std::make_unique<Vst3Edition>(libraryFolder + "/Mossgarden.vst3/Contents/x86_64-linux/Mossgarden.so");
    case Format::kClap: return std::make_unique<ClapEdition>(libraryFolder + "/Mossgarden.clap");
    }
    // Reached only for a value that is none of the enumerators; a library that fails to load ends
    // the process instead of returning null.
    return nullptr;
}

}  // namespace bench
