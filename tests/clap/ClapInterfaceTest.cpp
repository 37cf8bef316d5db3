// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The CLAP library's entry, descriptor, ports and parameters, through our own
// host, with the VST library as the reference for every parameter text.

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ClapTestSupport.h"
#include "PluginHost.h"

namespace {

// Loads the built libraries and checks what a host can read from the CLAP edition apart from its
// sound: factory, descriptor, ports, tail and parameters. Each test opens its own module, so no
// state passes from one to the next. Where texts are compared, the value is first set in the VST
// library and its display read back, while the CLAP side is handed the value directly with the
// request for its text. The features helper copies a null-ended list into a vector, so that its
// content, length and order can be compared at once.
std::vector<std::string> features(const clap_plugin_descriptor* descriptor)
{
    std::vector<std::string> list;
    // The null entry is the only end mark, so the descriptor and its list must both exist; the
    // caller asserts the descriptor first.
    for (const char* const* feature = descriptor->features; *feature != nullptr; ++feature) list.push_back(*feature);
    return list;
}

TEST(ClapEntry, OffersOneFactoryWithTheReverbsDescriptor)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    ASSERT_NE(module.entry(), nullptr);
    EXPECT_EQ(module.entry()->clap_version.major, 1u);
    // An id the entry does not know gives null, and so does a null id.
    EXPECT_EQ(module.entry()->get_factory("clap.other-factory"), nullptr);
    EXPECT_EQ(module.entry()->get_factory(nullptr), nullptr);

    const clap_plugin_factory* factory = module.factory();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    // Index 1 is the first past the single plug-in.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    const clap_plugin_descriptor* descriptor = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_STREQ(descriptor->id, "org.mossgarden.reverb");
    EXPECT_STREQ(descriptor->name, "Mossgarden");
    // Compares order as well as content: a swapped or additional feature fails.
    EXPECT_EQ(features(descriptor), (std::vector<std::string>{"audio-effect", "reverb", "mono"}));

    // The release's vendor, not the VST edition's placeholder text (the
    // version is checked with every edition's in tests/release).
    EXPECT_STREQ(descriptor->vendor, "Mossgarden");
    for (const char* text : {descriptor->url, descriptor->manual_url, descriptor->support_url, descriptor->description})
        EXPECT_STREQ(text, "");
}

TEST(ClapEntry, RefusesAnUnknownIdOrAMissingHost)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    const clap_plugin_factory* factory = module.factory();
    ASSERT_NE(factory, nullptr);
    // Each call here spoils one argument and keeps the others valid, so a refusal can be traced to
    // that argument.
    EXPECT_EQ(factory->create_plugin(factory, module.host(), "org.mossgarden.other"), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, module.host(), nullptr), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, nullptr, "org.mossgarden.reverb"), nullptr);
    // Works on a copy, so the module's own host keeps its version.
    clap_host ancient = *module.host();
    // CLAP's stable interface starts at major version 1, so a host that reports 0.9.0 counts as
    // incompatible.
    ancient.clap_version = {0, 9, 0};
    EXPECT_EQ(factory->create_plugin(factory, &ancient, "org.mossgarden.reverb"), nullptr);
}

TEST(ClapEntry, ARepeatedInitAndDeinitKeepsTheModuleUsable)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    ASSERT_NE(module.entry(), nullptr);
    // The path is not where the library was loaded from; init must succeed all the same.
    EXPECT_TRUE(module.entry()->init("/elsewhere/Mossgarden.clap"));
    module.entry()->deinit();
    // Created after the deinit, so getting a plug-in shows that the extra pair did not tear the
    // module down.
    ClapInstance instance(module);
    EXPECT_NE(instance.plugin(), nullptr);
}

TEST(ClapPorts, OneMonoMainPortEachWayPairedInPlace)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance instance(module);
    const clap_plugin* plugin = instance.plugin();
    ASSERT_NE(plugin, nullptr);
    const clap_plugin_audio_ports* ports = instance.audioPorts();
    ASSERT_NE(ports, nullptr);
    for (bool isInput : {true, false}) {
        SCOPED_TRACE(isInput ? "input" : "output");
        ASSERT_EQ(ports->count(plugin, isInput), 1u);
        clap_audio_port_info info;
        // Filled with a pattern because several expected values are 0: a field that get forgets to
        // write then holds 0x5A bytes and fails, where zeroed memory would hide it.
        std::memset(&info, 0x5A, sizeof(info));
        ASSERT_TRUE(ports->get(plugin, 0, isInput, &info));
        EXPECT_EQ(info.id, 0u);
        EXPECT_STREQ(info.name, isInput ? "Input" : "Output");
        EXPECT_EQ(info.flags, CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_EQ(info.channel_count, 1u);
        EXPECT_STREQ(info.port_type, "mono");
        // Holds the id of the port on the other side that may share its buffer. Both ports have id
        // 0, so each one names the other.
        EXPECT_EQ(info.in_place_pair, 0u);
        // The struct is valid here, so it is the index that gets refused; the next call has a
        // valid index and a null struct.
        EXPECT_FALSE(ports->get(plugin, 1, isInput, &info));
        EXPECT_FALSE(ports->get(plugin, 0, isInput, nullptr));
    }
    // The effect takes no notes; extensions it lacks are null.
    for (const char* id : {"clap.note-ports", "clap.gui", "clap.latency", "clap.note-name", ""})
        EXPECT_EQ(plugin->get_extension(plugin, id), nullptr) << id;
    EXPECT_EQ(plugin->get_extension(plugin, nullptr), nullptr);
}

// The combs feed back, so the output decays without ever ending: the same
// answer as the VST3 edition's kInfiniteTail, on either thread, in any state.
TEST(ClapTail, TheReverbsTailIsInfiniteBeforeAndWhileProcessing)
{
    // Asks for the tail twice: on a fresh instance before activation, then from another thread
    // after a block has been processed.
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance instance(module);
    const clap_plugin* plugin = instance.plugin();
    ASSERT_NE(plugin, nullptr);
    const auto* tail = static_cast<const clap_plugin_tail*>(plugin->get_extension(plugin, "clap.tail"));
    ASSERT_NE(tail, nullptr);
    ASSERT_NE(tail->get, nullptr);
    // 2^31 - 1 and above mean infinite; a host that reads the answer as a
    // signed 32-bit number must not see a negative one.
    EXPECT_EQ(tail->get(plugin), 0x7FFFFFFFu);
    ASSERT_TRUE(instance.activate(48000));
    // Input and output are the same address, so this one-frame block is processed in place.
    float sample = 1.0f;
    instance.process(&sample, &sample, 1, nullptr);
    std::uint32_t onTheAudioThread = 0;
    std::thread audio([&] { onTheAudioThread = tail->get(plugin); });
    // The join comes before the result is read, which is why a plain variable is enough to carry
    // it between the threads.
    audio.join();
    EXPECT_EQ(onTheAudioThread, 0x7FFFFFFFu);
}

TEST(ClapParams, ThreeParametersInTheVstHostValueRange)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance instance(module);
    const clap_plugin_params* params = instance.params();
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->count(instance.plugin()), 3u);
    // One row per parameter. The row number serves as the index for get_info and as the expected
    // id.
    struct Expected {
        const char* name;
        std::uint32_t flags;
        double defaultValue;
    };
    const Expected expected[] = {
        {"bypass", CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED, 0.0},
        {"res", CLAP_PARAM_IS_AUTOMATABLE, 0.5},
        {"wet", CLAP_PARAM_IS_AUTOMATABLE, 0.0},
    };
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        clap_param_info info;
        std::memset(&info, 0x5A, sizeof(info));
        ASSERT_TRUE(params->get_info(instance.plugin(), i, &info));
        // Ids equal indexes, which the value lookup at the end of the loop relies on.
        EXPECT_EQ(info.id, i);
        EXPECT_EQ(info.flags, expected[i].flags);
        // Despite its name this is no host bypass: the render tests set it to 1 to open the reverb
        // up, so a host that took it for its own bypass switch would have it backwards.
        EXPECT_EQ(info.flags & CLAP_PARAM_IS_BYPASS, 0u);
        EXPECT_EQ(info.cookie, nullptr);
        EXPECT_STREQ(info.name, expected[i].name);
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.min_value, 0.0);
        EXPECT_EQ(info.max_value, 1.0);
        EXPECT_EQ(info.default_value, expected[i].defaultValue);
        // Read from an instance that was never activated or sent an event, so the starting value
        // must already be the advertised default.
        EXPECT_EQ(instance.value(i), expected[i].defaultValue);
    }
    clap_param_info info;
    EXPECT_FALSE(params->get_info(instance.plugin(), 3, &info));
    double value = 0.0;
    // get_info goes by index and get_value by id; 3 is the first invalid number for both.
    EXPECT_FALSE(params->get_value(instance.plugin(), 3, &value));
    EXPECT_FALSE(params->get_value(instance.plugin(), CLAP_INVALID_ID, &value));
}

// value_to_text against the VST library's display of the same host value.
TEST(ClapParams, TextsAreTheVstDisplaysByteForByte)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance instance(module);
    PluginHost vst(libraryPath("Mossgarden.so"));
    ASSERT_NE(vst.open(), nullptr);
    // Besides plain values, the list has some that test rounding in the last shown digits, and
    // three outside 0 to 1 (-0.5, 1.5 and 7), whose text must match what the VST library shows
    // after being set to them.
    const float values[] = {0.0f,      1.0f,  0.5f,      0.49999f, 0.500001f, 0.3f,
                            0.123456f, 1e-7f, 0.999999f, -0.5f,    1.5f,      7.0f};
    for (int id = 0; id < 3; ++id) {
        for (float value : values) {
            SCOPED_TRACE(testing::Message() << "parameter " << id << " value " << value);
            // The VST display has no value argument, so the parameter must be set before its text
            // is read.
            vst.setParameter(id, value);
            EXPECT_EQ(instance.text(id, value), vst.text(effGetParamDisplay, id));
        }
    }
    // A short buffer gets the text cut and terminated; none at all, nothing.
    char cut[4] = {'x', 'x', 'x', 'x'};
    // The full text is 0.300000. Four bytes hold three characters and the terminator, which leaves
    // 0.3, and the call still reports success.
    EXPECT_TRUE(instance.params()->value_to_text(instance.plugin(), 1, 0.3, cut, sizeof(cut)));
    EXPECT_STREQ(cut, "0.3");
    // With size 0 there is no room even for the terminator, so the call must fail.
    EXPECT_FALSE(instance.params()->value_to_text(instance.plugin(), 1, 0.3, cut, 0));
    EXPECT_FALSE(instance.params()->value_to_text(instance.plugin(), 3, 0.3, cut, sizeof(cut)));
    // The text of NaN is what the VST edition shows after a NaN host value.
    vst.setParameter(2, std::nanf(""));
    // NaN equals nothing, itself included, so the two editions are compared by text and not by
    // value.
    EXPECT_EQ(instance.text(2, std::nan("")), vst.text(effGetParamDisplay, 2));
}

TEST(ClapParams, TextsReadBackAndGarbageIsRefused)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance instance(module);
    const clap_plugin_params* params = instance.params();
    const clap_plugin* plugin = instance.plugin();
    // One text to parse, whether it must be accepted, and the host value it must then give.
    struct Case {
        clap_id id;
        const char* text;
        bool accepted;
        // Compared after rounding to float, so 0.3 stands for about 0.300000012. In refused rows
        // it is not looked at.
        double value;
    };
    // The toggle takes ON and OFF in either case, or a whole 0 or 1, but not 0.7. Sliders clamp
    // numbers outside the range, so 2.5 reads as 1 and -3 as 0, yet they refuse nan, inf and
    // trailing text. Leading spaces are skipped.
    const Case cases[] = {
        {0, "ON", true, 1.0},       {0, "OFF", true, 0.0},
        {0, " ON ", true, 1.0},     {0, "on", true, 1.0},
        {0, "0", true, 0.0},        {0, "", false, 0.0},
        {0, "0.7", false, 0.0},     {0, "O N", false, 0.0},
        {1, "0.300000", true, 0.3}, {1, "0.75", true, 0.75},
        {1, "1", true, 1.0},        {1, "2.5", true, 1.0},
        {1, "-3", true, 0.0},       {1, " 0.25", true, 0.25},
        {2, "0.5x", false, 0.0},    {2, "abc", false, 0.0},
        {2, "", false, 0.0},        {2, "nan", false, 0.0},
        {2, "inf", false, 0.0},     {2, "0.5 0.6", false, 0.0},
        {3, "0.5", false, 0.0},     {CLAP_INVALID_ID, "0.5", false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "parameter " << c.id << " text '" << c.text << "'");
        // Accepted values lie between 0 and 1, so -42 can only survive if a refused text left the
        // output alone.
        double value = -42.0;
        EXPECT_EQ(params->text_to_value(plugin, c.id, c.text, &value), c.accepted);
        // A number reads as the host value the VST edition reports for it: a
        // float.
        EXPECT_EQ(value, c.accepted ? static_cast<double>(static_cast<float>(c.value)) : -42.0);
    }
    double value = 0.0;
    EXPECT_FALSE(params->text_to_value(plugin, 1, nullptr, &value));
    EXPECT_FALSE(params->text_to_value(plugin, 1, "0.5", nullptr));

    // Every display reads back to a value whose display it is.
    for (clap_id id = 0; id < 3; ++id) {
        // Texts are compared and not values, since one text can stand for many values: ON reads
        // back as 1 whatever value was shown.
        for (double shown : {0.0, 0.25, 0.5, 0.61, 1.0}) {
            const std::string text = instance.text(id, shown);
            // Must stop on failure, because value is reused and would still hold the previous
            // round's result.
            ASSERT_TRUE(params->text_to_value(plugin, id, text.c_str(), &value)) << text;
            EXPECT_EQ(instance.text(id, value), text);
        }
    }
}

// The rich test DSP: a slider from 0 to 2 with a unit, a toggle and an
// integer slider from 1 to 16, all mapped as VST host values.
TEST(ClapParams, OtherRangesMapAsVstHostValues)
{
    ClapModule module(libraryPath("TestPlugin-rich.clap"));
    ClapInstance instance(module);
    PluginHost vst(libraryPath("TestPlugin-rich.so"));
    ASSERT_NE(vst.open(), nullptr);
    const clap_plugin_params* params = instance.params();
    ASSERT_NE(params, nullptr);
    const auto count = static_cast<int>(params->count(instance.plugin()));
    // With equal counts, one id can address the same parameter in both libraries throughout the
    // loop.
    ASSERT_EQ(count, vst.effect()->numParams);
    for (int id = 0; id < count; ++id) {
        SCOPED_TRACE(testing::Message() << "parameter " << id);
        clap_param_info info;
        ASSERT_TRUE(params->get_info(instance.plugin(), id, &info));
        // The whole label, where the VST edition's answer is cut to 8.
        const std::string vstName = vst.text(effGetParamName, id);
        // Compares only as many characters as the VST edition returned; the next check makes sure
        // the CLAP name is not the shorter one.
        EXPECT_EQ(std::string(info.name).substr(0, vstName.size()), vstName);
        EXPECT_GE(std::strlen(info.name), vstName.size());
        // Relies on running before the inner loop, while the VST parameter still has its initial
        // value.
        EXPECT_EQ(static_cast<float>(info.default_value), vst.getParameter(id));
        // These are host values from 0 to 1, not slider positions, which reach 2 or 16 here.
        for (float value : {0.0f, 0.2f, 0.5f, 0.8f, 1.0f}) {
            vst.setParameter(id, value);
            const std::string text = instance.text(id, value);
            EXPECT_EQ(text, vst.text(effGetParamDisplay, id)) << value;
            double parsed = -1.0;
            ASSERT_TRUE(params->text_to_value(instance.plugin(), id, text.c_str(), &parsed)) << text;
            // Halfway from 1 to 16 is 8.5, which an integer slider cannot take, so the parsed host
            // value may differ from the one shown; the text must not.
            EXPECT_EQ(instance.text(id, parsed), text);
        }
    }
}

}  // namespace
