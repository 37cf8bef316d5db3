// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The bundle's module through our VST3 host: factory and class, buses,
// parameters against the VST 2.4 library's answers, and the saved state.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Vst3TestSupport.h"

namespace {

using vst3test::Vst3Fixture;
using namespace vst3host;
using vst3test::Instance;

using ModuleFactory = Vst3Fixture;
using ModuleBuses = Vst3Fixture;
using ModuleParameters = Vst3Fixture;
using ModuleState = Vst3Fixture;

// Reads exactly sixteen bytes and needs no terminator, since a class id may hold a zero byte
// anywhere. Each byte becomes two upper-case digits, high half first, so the result has 32
// characters and a failed comparison prints readably.
std::string hex(const char* bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // Without the cast a byte above 0x7F is negative where char is signed: 0xC4 would be -60,
        // and shifting it right by four would index before the table. As unsigned it gives 12 and
        // 4, so "C4".
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

TEST_F(ModuleFactory, OneReverbClassWithTheReleasesIdentity)
{
    vst3::IPluginFactory* factory = fModule.factory();
    // An ASSERT rather than an EXPECT, because the pointer is used right below and a null one has
    // to end the test here.
    ASSERT_NE(factory, nullptr);
    vst3::PFactoryInfo factoryInfo{};
    ASSERT_EQ(factory->getFactoryInfo(&factoryInfo), vst3::kResultOk);
    // The release's vendor, not the VST edition's placeholder text.
    EXPECT_STREQ(factoryInfo.vendor, "Mossgarden");
    EXPECT_EQ(factoryInfo.flags, 0);
    ASSERT_EQ(factory->countClasses(), 1);

    void* second = nullptr;
    ASSERT_EQ(factory->queryInterface(vst3::kIPluginFactory2Id.bytes, &second), vst3::kResultOk);
    auto* factory2 = static_cast<vst3::IPluginFactory2*>(second);
    vst3::PClassInfo2 info{};
    ASSERT_EQ(factory2->getClassInfo2(0, &info), vst3::kResultOk);
    // The class id is kept forever: sessions find the plug-in by it. Windows
    // lays out its first eight bytes in GUID order.
#if defined(_WIN32)
    EXPECT_EQ(hex(info.cid), "B7C2F7C426DB9C94000FD849F7F86097");
#else
    // The same id as in the Windows branch, in plain byte order. GUID order reverses the first
    // four bytes and swaps each of the next two pairs: C4F7C2B7 becomes B7C2F7C4, DB26 becomes
    // 26DB and 949C becomes 9C94. The last eight bytes are equal in both, so a change of id has to
    // be made in both strings.
    EXPECT_EQ(hex(info.cid), "C4F7C2B7DB26949C000FD849F7F86097");
#endif
    EXPECT_EQ(info.cardinality, vst3::kManyInstances);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.name, "Mossgarden");
    EXPECT_STREQ(info.subCategories, "Fx|Reverb");
    EXPECT_STREQ(info.vendor, "Mossgarden");
    // info.version is checked with every edition's in tests/release.
    EXPECT_EQ(info.classFlags, 0u);

    vst3::PClassInfo plain{};
    ASSERT_EQ(factory->getClassInfo(0, &plain), vst3::kResultOk);
    // A host may read either the older or the newer class record, so both have to carry the same
    // sixteen bytes. memcmp is used because the id is raw bytes and not a string.
    EXPECT_EQ(std::memcmp(plain.cid, info.cid, 16), 0);
    EXPECT_STREQ(plain.name, "Mossgarden");
    // With one class, index 1 is the first one out of range.
    EXPECT_EQ(factory->getClassInfo(1, &plain), vst3::kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo(0, nullptr), vst3::kInvalidArgument);
}

TEST_F(ModuleFactory, UnknownClassesAndInterfacesAreRefusedWithANullObject)
{
    vst3::IPluginFactory* factory = fModule.factory();
    ASSERT_NE(factory, nullptr);
    // Taking the id from the factory keeps this test free of the platform's byte order, which the
    // identity test above pins down.
    const vst3::Uid classId = vst3test::firstClassId(factory);
    vst3::Uid otherClass = classId;
    // Flips the lowest bit of the last byte, so 0x97 becomes 0x96. An id comparison that stopped
    // before the sixteenth byte would take this for the real class.
    otherClass.bytes[15] ^= 1;

    // A marker that is not null and is not dereferenced. Had the pointer started as null, the
    // check below could not tell whether the factory wrote to it. It is set again before the
    // second call because the first one leaves null behind.
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->createInstance(otherClass.bytes, vst3::kIComponentId.bytes, &object), vst3::kNoInterface);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(0x1);
    // The class id is the right one here, so the refusal comes from the interface id alone.
    EXPECT_EQ(factory->createInstance(classId.bytes, vst3::kIConnectionPointId.bytes, &object), vst3::kNoInterface);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->createInstance(nullptr, vst3::kIComponentId.bytes, &object), vst3::kInvalidArgument);
    EXPECT_EQ(factory->createInstance(classId.bytes, vst3::kIComponentId.bytes, nullptr), vst3::kInvalidArgument);

    // The processor's interface works as the first one too.
    ASSERT_EQ(factory->createInstance(classId.bytes, vst3::kIAudioProcessorId.bytes, &object), vst3::kResultOk);
    auto* processor = static_cast<vst3::IAudioProcessor*>(object);
    EXPECT_EQ(processor->canProcessSampleSize(vst3::kSample32), vst3::kResultTrue);
    // Creation hands over one reference, so this release brings the count to zero and the
    // processor must not be used after it.
    EXPECT_EQ(processor->release(), 0u);
}

TEST_F(ModuleFactory, OneObjectAnswersEveryInterfaceItImplementsAndCountsReferences)
{
    auto instance = makeInstance();
    vst3::IComponent* component = instance->component();
    ASSERT_NE(component, nullptr);
    ASSERT_NE(instance->processor(), nullptr);
    ASSERT_NE(instance->controller(), nullptr);
    ASSERT_NE(instance->midiMapping(), nullptr);

    struct Case {
        const char* name;
        vst3::Uid id;
        bool implemented;
    };
    // The table mixes interfaces the object has with two it lacks. An interface added to the
    // plug-in later, such as IUnitInfo, needs its flag changed here.
    for (const Case& c :
         {Case{"FUnknown", vst3::kFUnknownId, true}, Case{"IPluginBase", vst3::kIPluginBaseId, true},
          Case{"IComponent", vst3::kIComponentId, true}, Case{"IEditController", vst3::kIEditControllerId, true},
          Case{"IConnectionPoint", vst3::kIConnectionPointId, false}, Case{"IUnitInfo", vst3::kIUnitInfoId, false},
          Case{"IProcessContextRequirements", vst3::kIProcessContextRequirementsId, true}}) {
        SCOPED_TRACE(c.name);
        void* object = reinterpret_cast<void*>(0x1);
        const vst3::tresult result = component->queryInterface(c.id.bytes, &object);
        if (c.implemented) {
            EXPECT_EQ(result, vst3::kResultOk);
            ASSERT_NE(object, nullptr);
            // A successful query adds a reference. Giving it back in each round keeps the count at
            // the four that the checks after the loop start from.
            static_cast<vst3::FUnknown*>(object)->release();
        } else {
            EXPECT_EQ(result, vst3::kNoInterface);
            EXPECT_EQ(object, nullptr);
        }
    }
    EXPECT_EQ(component->queryInterface(nullptr, nullptr), vst3::kInvalidArgument);
    // A host asks once, before activation; the reverb needs no context field.
    void* requirements = nullptr;
    ASSERT_EQ(component->queryInterface(vst3::kIProcessContextRequirementsId.bytes, &requirements), vst3::kResultOk);
    auto* context = static_cast<vst3::IProcessContextRequirements*>(requirements);
    EXPECT_EQ(context->getProcessContextRequirements(), 0u);
    // The query above raised the count from four to five, and release returns what is left.
    EXPECT_EQ(context->release(), 4u);
    // Four references: the host's component, processor, controller and
    // mapping; one more and back.
    EXPECT_EQ(component->addRef(), 5u);
    // The reference added through the component is given back through the controller. That yields
    // four only because both pointers lead to one shared count; separate counts for each interface
    // would fail here.
    EXPECT_EQ(instance->controller()->release(), 4u);
}

TEST_F(ModuleBuses, OneMonoMainBusEachWayAndNoEvents)
{
    auto instance = makeInstance();
    vst3::IComponent* component = instance->component();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->getBusCount(vst3::kAudio, vst3::kInput), 1);
    EXPECT_EQ(component->getBusCount(vst3::kAudio, vst3::kOutput), 1);
    EXPECT_EQ(component->getBusCount(vst3::kEvent, vst3::kInput), 0);
    EXPECT_EQ(component->getBusCount(vst3::kEvent, vst3::kOutput), 0);
    // 7 is neither the audio nor the event media type. A count has no error code, so an unknown
    // type is answered with zero buses.
    EXPECT_EQ(component->getBusCount(7, vst3::kInput), 0);

    for (vst3::BusDirection direction : {vst3::kInput, vst3::kOutput}) {
        vst3::BusInfo bus{};
        ASSERT_EQ(component->getBusInfo(vst3::kAudio, direction, 0, &bus), vst3::kResultOk);
        EXPECT_EQ(bus.mediaType, vst3::kAudio);
        EXPECT_EQ(bus.direction, direction);
        EXPECT_EQ(bus.channelCount, 1);
        EXPECT_EQ(bus.busType, vst3::kMain);
        EXPECT_EQ(bus.flags, vst3::kDefaultActive);
        EXPECT_EQ(toUtf8(bus.name), direction == vst3::kInput ? "Input" : "Output");
        // Index 0 is the one valid bus, so 1 and -1 test both edges of the range. A check for too
        // large an index alone would let -1 through.
        EXPECT_EQ(component->getBusInfo(vst3::kAudio, direction, 1, &bus), vst3::kInvalidArgument);
        EXPECT_EQ(component->getBusInfo(vst3::kAudio, direction, -1, &bus), vst3::kInvalidArgument);
        EXPECT_EQ(component->getBusInfo(vst3::kAudio, direction, 0, nullptr), vst3::kInvalidArgument);
        EXPECT_EQ(component->activateBus(vst3::kAudio, direction, 0, 1), vst3::kResultOk);
        EXPECT_EQ(component->activateBus(vst3::kAudio, direction, 1, 1), vst3::kInvalidArgument);
    }
    vst3::BusInfo eventBus{};
    // There is no event bus, so even index 0 is out of range here.
    EXPECT_EQ(component->getBusInfo(vst3::kEvent, vst3::kInput, 0, &eventBus), vst3::kInvalidArgument);
    vst3::RoutingInfo in{}, out{};
    EXPECT_EQ(component->getRoutingInfo(&in, &out), vst3::kNotImplemented);
}

TEST_F(ModuleBuses, OnlyMonoInMonoOutIsAccepted)
{
    auto instance = makeInstance();
    vst3::IAudioProcessor* processor = instance->processor();
    ASSERT_NE(processor, nullptr);
    using vst3::SpeakerArrangement;
    const SpeakerArrangement mono = vst3::kArrangementMono, stereo = vst3::kArrangementStereo;
    struct Case {
        const char* name;
        std::vector<SpeakerArrangement> ins, outs;
        vst3::tresult expected;
    };
    // One accepted pair, then refusals that each break the rule in another way: a wrong
    // arrangement on either or both sides, a missing bus, a bus too many, and a bus with no
    // speakers.
    for (const Case& c :
         {Case{"mono/mono", {mono}, {mono}, vst3::kResultTrue},
          Case{"stereo/stereo", {stereo}, {stereo}, vst3::kResultFalse},
          Case{"mono/stereo", {mono}, {stereo}, vst3::kResultFalse},
          Case{"stereo/mono", {stereo}, {mono}, vst3::kResultFalse}, Case{"none/mono", {}, {mono}, vst3::kResultFalse},
          Case{"mono/none", {mono}, {}, vst3::kResultFalse},
          Case{"two mono inputs", {mono, mono}, {mono}, vst3::kResultFalse},
          Case{"empty/empty", {vst3::kArrangementEmpty}, {vst3::kArrangementEmpty}, vst3::kResultFalse}}) {
        SCOPED_TRACE(c.name);
        // The table entry is const, so data() on its vectors would point to const values. The
        // copies provide the writable arrays that the call takes.
        std::vector<SpeakerArrangement> ins = c.ins, outs = c.outs;
        EXPECT_EQ(
            processor->setBusArrangements(ins.empty() ? nullptr : ins.data(), static_cast<vst3::int32>(ins.size()),
                                          outs.empty() ? nullptr : outs.data(), static_cast<vst3::int32>(outs.size())),
            c.expected);
    }
    // The counts are the accepted ones, one bus each way, but there are no arrays behind them. The
    // processor has to check the pointers before it reads an arrangement.
    EXPECT_EQ(processor->setBusArrangements(nullptr, 1, nullptr, 1), vst3::kResultFalse);
    // Read after the refused requests above, so this also shows that a refusal leaves both buses
    // mono. The variable is set to mono by the first query and must hold it again after the
    // second.
    SpeakerArrangement arrangement = 0;
    EXPECT_EQ(processor->getBusArrangement(vst3::kInput, 0, &arrangement), vst3::kResultOk);
    EXPECT_EQ(arrangement, mono);
    EXPECT_EQ(processor->getBusArrangement(vst3::kOutput, 0, &arrangement), vst3::kResultOk);
    EXPECT_EQ(arrangement, mono);
    EXPECT_EQ(processor->getBusArrangement(vst3::kOutput, 1, &arrangement), vst3::kInvalidArgument);
    EXPECT_EQ(processor->getBusArrangement(vst3::kOutput, 0, nullptr), vst3::kInvalidArgument);

    EXPECT_EQ(processor->canProcessSampleSize(vst3::kSample32), vst3::kResultTrue);
    EXPECT_EQ(processor->canProcessSampleSize(vst3::kSample64), vst3::kResultFalse);
    EXPECT_EQ(processor->getLatencySamples(), 0u);
    // An infinite tail tells the host to keep calling process after its input has ended, so that a
    // long decay is not cut off.
    EXPECT_EQ(processor->getTailSamples(), vst3::kInfiniteTail);
    // The sample size is the unusual field in this set-up; mode, block length and rate are
    // ordinary. The refusal has to agree with canProcessSampleSize, which answers false for 64-bit
    // samples above.
    vst3::ProcessSetup doubles{vst3::kRealtime, vst3::kSample64, 512, 48000.0};
    EXPECT_EQ(processor->setupProcessing(&doubles), vst3::kResultFalse);
    EXPECT_EQ(processor->setupProcessing(nullptr), vst3::kResultFalse);
    EXPECT_EQ(instance->controller()->createView("editor"), nullptr);
}

TEST_F(ModuleParameters, ThreeAutomatableParametersNoneFlaggedAsTheHostsBypass)
{
    auto instance = makeInstance();
    vst3::IEditController* controller = instance->controller();
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->getParameterCount(), 3);
    struct Expected {
        const char* title;
        vst3::int32 stepCount;
        double defaultValue;
    };
    // The position in this table is both the parameter's index and its id, so the order matters. A
    // step count of 1 means a switch with two states, and 0 means a continuous control.
    const Expected expected[] = {{"bypass", 1, 0.0}, {"res", 0, 0.5}, {"wet", 0, 0.0}};
    for (vst3::int32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        vst3::ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, &info), vst3::kResultOk);
        EXPECT_EQ(info.id, static_cast<vst3::ParamID>(i));
        EXPECT_EQ(toUtf8(info.title), expected[i].title);
        EXPECT_EQ(toUtf8(info.shortTitle), expected[i].title);
        EXPECT_EQ(toUtf8(info.units), "");
        EXPECT_EQ(info.stepCount, expected[i].stepCount);
        EXPECT_EQ(info.defaultNormalizedValue, expected[i].defaultValue);
        // Compares the whole flag word instead of testing one bit, so any additional flag, the
        // host's bypass among them, fails here.
        EXPECT_EQ(info.flags, vst3::kCanAutomate);
        EXPECT_EQ(info.unitId, vst3::kRootUnitId);
        EXPECT_EQ(controller->getParamNormalized(i), expected[i].defaultValue);
    }
    vst3::ParameterInfo info{};
    EXPECT_EQ(controller->getParameterInfo(3, &info), vst3::kInvalidArgument);
    EXPECT_EQ(controller->getParameterInfo(-1, &info), vst3::kInvalidArgument);
    EXPECT_EQ(controller->getParameterInfo(0, nullptr), vst3::kInvalidArgument);
    // An effect maps no MIDI controller.
    vst3::ParamID mapped = 77;
    EXPECT_EQ(instance->midiMapping()->getMidiControllerAssignment(0, 0, vst3::kPitchBend, &mapped),
              vst3::kResultFalse);
}

TEST_F(ModuleParameters, DisplaysAreTheVstEditionsTextsForTheSameValue)
{
    auto instance = makeInstance();
    PluginHost vst(libraryPath("Mossgarden.so"));
    ASSERT_NE(vst.open(), nullptr);
    for (int parameter = 0; parameter < 3; ++parameter) {
        // 0.50000006f is the next float above 0.5. The pair shows on which side of the middle a
        // switch changes its text, where a comparison with "at least" instead of "above" would
        // differ.
        for (float value : {0.0f, 0.25f, 0.3f, 0.5f, 0.50000006f, 0.75f, 0.999f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "parameter " << parameter << " value " << value);
            vst.setParameter(parameter, value);
            // The two sides work differently: the library has to be set to the value before it is
            // asked for its text, while the VST3 controller formats a value it is handed. Widening
            // the float to double is exact, so both start from the same number.
            EXPECT_EQ(instance->parameterText(static_cast<vst3::ParamID>(parameter), value),
                      vst.text(effGetParamDisplay, parameter));
        }
    }
    // The display of a value does not change the parameter.
    EXPECT_EQ(instance->controller()->getParamNormalized(1), 0.5);
    // Three parameters have the ids 0 to 2, so 3 is the first unknown one.
    EXPECT_EQ(instance->parameterText(3, 0.5), "<refused>");
    EXPECT_EQ(instance->controller()->getParamStringByValue(0, 0.0, nullptr), vst3::kInvalidArgument);
}

TEST_F(ModuleParameters, TextInputRoundTripsAndRefusesGarbage)
{
    auto instance = makeInstance();
    vst3::IEditController* controller = instance->controller();
    auto parse = [&](vst3::ParamID id, const std::string& text, double* value) {
        std::vector<vst3::char16> utf16 = toUtf16(text);
        return controller->getParamValueByString(id, utf16.data(), value);
    };
    struct Case {
        vst3::ParamID id;
        double value;
    };
    for (Case c : {Case{0, 0.0}, Case{0, 1.0}, Case{1, 0.25}, Case{1, 0.84}, Case{2, 0.0}, Case{2, 1.0}}) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.value);
        const std::string text = instance->parameterText(c.id, c.value);
        // Starts outside the range of 0 to 1, so a call that reports success without writing a
        // value fails the comparison below.
        double parsed = -1.0;
        ASSERT_EQ(parse(c.id, text, &parsed), vst3::kResultOk) << text;
        // The text is the exact part of the round trip, as formatting may round. The number itself
        // is therefore compared with a small tolerance.
        EXPECT_EQ(instance->parameterText(c.id, parsed), text);
        EXPECT_NEAR(parsed, c.value, 1e-6);
    }
    double untouched = 0.125;
    // These cover empty text, words, a number with something after it and a doubled sign. "nan"
    // matters because the C library's number parser accepts it, so a successful parse alone is not
    // enough.
    for (const char* garbage : {"", "abc", "0.5x", "ONE", "nan", "--1"}) {
        SCOPED_TRACE(garbage);
        EXPECT_EQ(parse(1, garbage, &untouched), vst3::kResultFalse);
        EXPECT_EQ(untouched, 0.125);
    }
    // An unknown id or a null pointer is an invalid argument, while text that cannot be read gives
    // kResultFalse as above. The two answers must stay apart.
    EXPECT_EQ(parse(3, "0.5", &untouched), vst3::kInvalidArgument);
    EXPECT_EQ(parse(1, "0.5", nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(controller->getParamValueByString(1, nullptr, &untouched), vst3::kInvalidArgument);
    // Begins with a valid number, so a conversion that stopped at the accented letter or dropped
    // it would wrongly accept 0.5.
    const std::u16string nonAscii = u"0.5\u00e9";
    std::vector<vst3::char16> text(nonAscii.begin(), nonAscii.end());
    // The iterators leave out the string's terminator. The call gets a pointer without a length,
    // so the zero has to be added by hand.
    text.push_back(0);
    EXPECT_EQ(controller->getParamValueByString(1, text.data(), &untouched), vst3::kResultFalse);
}

TEST_F(ModuleParameters, PlainValuesFollowTheControlRangesAndOddIdsGetFixedAnswers)
{
    auto instance = makeInstance();
    vst3::IEditController* controller = instance->controller();
    EXPECT_EQ(controller->normalizedParamToPlain(1, 0.25), 0.25);
    EXPECT_EQ(controller->plainParamToNormalized(1, 0.25), 0.25);
    EXPECT_EQ(controller->normalizedParamToPlain(0, 1.0), 1.0);
    // These queries return a plain double and have no room for an error code, so an unknown id
    // reads as 0.0. The setter below does return a code and refuses the id.
    EXPECT_EQ(controller->normalizedParamToPlain(3, 0.5), 0.0);
    EXPECT_EQ(controller->getParamNormalized(3), 0.0);
    EXPECT_EQ(controller->getParamNormalized(vst3::kNoParamId), 0.0);
    EXPECT_EQ(controller->setParamNormalized(3, 0.5), vst3::kInvalidArgument);

    // The VST mapping: the toggle switches above 0.5 and a knob clamps; a
    // value that is not a finite number changes nothing.
    struct Case {
        vst3::ParamID id;
        double sent, read;
    };
    // The cases run in order on one instance. The not-a-number case expects 0.3f because the case
    // before it stored that value, and the infinite one expects the default of parameter 2. 0.3
    // reads back as about 0.30000001 because the value passes through a float.
    for (Case c : {Case{0, 0.5, 0.0}, Case{0, 0.5000001, 1.0}, Case{1, 1.5, 1.0}, Case{1, -0.5, 0.0},
                   Case{1, 0.3, static_cast<double>(0.3f)}, Case{1, std::nan(""), static_cast<double>(0.3f)},
                   Case{2, HUGE_VAL, 0.0}}) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.sent);
        // The answer is success for the values that change nothing too, so the result code does
        // not tell whether a value was taken.
        EXPECT_EQ(controller->setParamNormalized(c.id, c.sent), vst3::kResultOk);
        EXPECT_EQ(controller->getParamNormalized(c.id), c.read);
    }
}

// ---------------------------------------------------------------- state

std::vector<unsigned char> savedState(Instance& instance)
{
    MemoryStream stream;
    // This has to be an EXPECT: an ASSERT returns without a value and does not compile in a
    // function that returns one. After a failure the caller still gets whatever bytes the stream
    // holds.
    EXPECT_EQ(instance.component()->getState(&stream), vst3::kResultOk);
    return stream.bytes();
}

TEST_F(ModuleState, StateMovesEveryValueIntoASecondInstance)
{
    auto first = makeInstance();
    vst3::IEditController* controller = first->controller();
    controller->setParamNormalized(0, 1.0);
    controller->setParamNormalized(1, 0.84);
    controller->setParamNormalized(2, 0.3);
    const std::vector<unsigned char> bytes = savedState(*first);

    auto second = makeInstance();
    // Each reader gets its own stream over the saved bytes, so neither begins where another
    // stopped.
    MemoryStream stream(bytes);
    ASSERT_EQ(second->component()->setState(&stream), vst3::kResultOk);
    for (vst3::ParamID id = 0; id < 3; ++id)
        EXPECT_EQ(second->controller()->getParamNormalized(id), controller->getParamNormalized(id)) << id;
    // The controller takes the component's state the same way.
    auto third = makeInstance();
    MemoryStream again(bytes);
    ASSERT_EQ(third->controller()->setComponentState(&again), vst3::kResultOk);
    EXPECT_EQ(third->controller()->getParamNormalized(1), controller->getParamNormalized(1));
    // The state went in through the controller and comes out through the component, so equal bytes
    // show that both work on the same values.
    EXPECT_EQ(savedState(*third), bytes);
    EXPECT_EQ(first->component()->getState(nullptr), vst3::kInvalidArgument);
}

// A host's stream may move fewer bytes than asked, both ways; one that moves
// none ends the call instead of holding it.
TEST_F(ModuleState, StatesCrossStreamsThatMoveFewBytesPerCall)
{
    auto source = makeInstance();
    source->controller()->setParamNormalized(0, 1.0);
    source->controller()->setParamNormalized(1, 0.84);
    source->controller()->setParamNormalized(2, 0.3);
    const std::vector<unsigned char> whole = savedState(*source);
    // The saved state has 24 bytes in four-byte fields. Limits of 5 and 7 end calls in the middle
    // of a field, and a limit of 1 splits every field. Code that takes one short call for the
    // whole transfer, or restarts at a field's beginning, fails here.
    for (std::size_t limit : {std::size_t{1}, std::size_t{5}, std::size_t{7}}) {
        SCOPED_TRACE(testing::Message() << limit << " bytes per call");
        MemoryStream out;
        out.limitEachCallTo(limit);
        ASSERT_EQ(source->component()->getState(&out), vst3::kResultOk);
        EXPECT_EQ(out.bytes(), whole);

        auto target = makeInstance();
        MemoryStream in(whole);
        in.limitEachCallTo(limit);
        ASSERT_EQ(target->component()->setState(&in), vst3::kResultOk);
        EXPECT_EQ(savedState(*target), whole);
    }
    MemoryStream full;
    full.limitEachCallTo(0);
    EXPECT_EQ(source->component()->getState(&full), vst3::kResultFalse);
    // This stream does hold a complete state, so the refusal comes from the calls that move
    // nothing and not from missing data.
    MemoryStream empty(whole);
    empty.limitEachCallTo(0);
    auto target = makeInstance();
    EXPECT_EQ(target->component()->setState(&empty), vst3::kResultFalse);
}

TEST_F(ModuleState, ShortCorruptOrUnknownStatesAreRefusedAndChangeNothing)
{
    auto source = makeInstance();
    // Differs from the default of 0.5 that the targets below keep for this parameter, so a refused
    // state that was partly applied would show.
    source->controller()->setParamNormalized(1, 0.9);
    const std::vector<unsigned char> good = savedState(*source);
    // Twelve bytes of header and three four-byte values make 24. The cases below cut and patch at
    // fixed offsets, so another size has to end the test here.
    ASSERT_EQ(good.size(), 12u + 3 * 4);

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"one byte", {good[0]}});
    cases.push_back({"one byte short", std::vector<unsigned char>(good.begin(), good.end() - 1)});
    // The header is intact and announces three values, but none follow.
    cases.push_back({"header only", std::vector<unsigned char>(good.begin(), good.begin() + 12)});
    // Changes the first and then the last byte of the magic, so a comparison that covers just part
    // of it is caught.
    for (std::size_t at : {std::size_t{0}, std::size_t{3}}) {
        Case wrongMagic{"wrong magic", good};
        wrongMagic.bytes[at] ^= 0x20;
        cases.push_back(wrongMagic);
    }
    // The layout: a four-byte magic, a version and a count as little-endian
    // 32-bit numbers, then the values.
    Case futureVersion{"unknown version", good};
    futureVersion.bytes[4] += 1;
    cases.push_back(futureVersion);
    Case wrongCount{"another parameter count", good};
    // Byte 8 is the lowest byte of the count, so 3 becomes 4 while the length still fits three
    // values.
    wrongCount.bytes[8] += 1;
    cases.push_back(wrongCount);
    Case notANumber{"a value that is not a number", good};
    const float nan = std::nanf("");
    // Overwrites the last four bytes, at offset 20, which hold the third value. The two before it
    // are valid, so a reader that applied values as it went would already have changed them when
    // it met this one. Everything has to be checked before anything is stored.
    std::memcpy(notANumber.bytes.data() + good.size() - 4, &nan, 4);
    cases.push_back(notANumber);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new target for each case, so that one failure cannot spoil the next.
        auto target = makeInstance();
        // Moves one value away from its default, so that a refusal that reset the parameters would
        // be noticed as well.
        target->controller()->setParamNormalized(2, 0.4);
        const std::vector<unsigned char> before = savedState(*target);
        MemoryStream stream(c.bytes);
        EXPECT_EQ(target->component()->setState(&stream), vst3::kResultFalse);
        EXPECT_EQ(savedState(*target), before);
        EXPECT_EQ(target->controller()->getParamNormalized(2), static_cast<double>(0.4f));
    }
    auto target = makeInstance();
    EXPECT_EQ(target->component()->setState(nullptr), vst3::kInvalidArgument);
}

}  // namespace
