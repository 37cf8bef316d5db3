// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The LV2 bundles loaded the way Linux hosts load them, with lilv: the world
// reads the bundle's data, the plug-in is instantiated from its binary, its
// ports are connected and run. The reverb's output is compared bit for bit
// with the DSP rendered directly; the probe instrument's with the rules of
// its envelope.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include "FloatingPointMode.h"
#include "FlushToZero.h"
#include "mydsp.h"

namespace {

// A minimal URID map: URIs are numbered in the order first asked for.
struct UridMap {
    // An id is a URI's position here plus one, so the first URI asked for gets 1 and 0 is never
    // handed out; LV2 reserves 0 for "no id". Entries are never removed, so an id stays valid for
    // the life of the map.
    std::vector<std::string> fUris;
    // The handle is this object's own address, and the feature below points at this member, so a
    // UridMap must stay where it was built while a plug-in may still call it. The lambda captures
    // nothing, which lets it convert to the plain C function pointer LV2 expects.
    LV2_URID_Map fMap{this, [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID {
                          auto& uris = static_cast<UridMap*>(handle)->fUris;
                          for (std::size_t i = 0; i < uris.size(); ++i)
                              if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
                          uris.emplace_back(uri);
                          return static_cast<LV2_URID>(uris.size());
                      }};
    LV2_Feature fFeature{LV2_URID__map, &fMap};
    LV2_URID map(const char* uri) { return fMap.map(fMap.handle, uri); }
};

// Owns a lilv world holding one loaded bundle. The plug-in pointer and the port pointers got
// through it belong to that world and die with it, so tests declare the Bundle before any
// Instance: destruction runs in reverse and the instance goes first.
class Bundle {
public:
    Bundle(const char* directory, const char* uri) : fWorld(lilv_world_new())
    {
        // lilv wants a bundle's URI to end in a slash; without it the relative names in the
        // bundle's data would resolve against the parent folder.
        const std::string folder = std::string(directory) + "/";
        LilvNode* bundle = lilv_new_file_uri(fWorld, nullptr, folder.c_str());
        // Loads this one directory instead of searching the system's LV2 path, so an installed
        // copy of the same plug-in cannot be the one tested.
        lilv_world_load_bundle(fWorld, bundle);
        lilv_node_free(bundle);
        LilvNode* plugin = lilv_new_uri(fWorld, uri);
        // Null when the bundle does not describe the URI, which is why tests assert on plugin()
        // before using it. The node was just the search key and can be freed; the result is owned
        // by the world.
        fPlugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(fWorld), plugin);
        lilv_node_free(plugin);
    }
    ~Bundle() { lilv_world_free(fWorld); }
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    const LilvPlugin* plugin() const { return fPlugin; }
    LilvWorld* world() const { return fWorld; }

    // Port index by symbol, or -1.
    int portIndex(const char* symbol) const
    {
        // A port symbol is looked up as a plain string node, not a URI node. The node is ours and
        // is freed before the result is examined, since the port does not depend on it.
        LilvNode* node = lilv_new_string(fWorld, symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(fPlugin, node);
        lilv_node_free(node);
        return port != nullptr ? static_cast<int>(lilv_port_get_index(fPlugin, port)) : -1;
    }

private:
    LilvWorld* fWorld;
    const LilvPlugin* fPlugin;
};

// Lets unique_ptr release an instance through lilv. unique_ptr skips the deleter for null, so a
// failed instantiation can be held and compared with nullptr like any other.
struct InstanceDeleter {
    void operator()(LilvInstance* instance) const { lilv_instance_free(instance); }
};
using Instance = std::unique_ptr<LilvInstance, InstanceDeleter>;

Instance instantiate(const Bundle& bundle, double rate, const LV2_Feature* const* features = nullptr)
{
    // LV2 passes features as an array ended by a null pointer, so "no features" is an array
    // holding just that terminator rather than a null array.
    static const LV2_Feature* const kNone[] = {nullptr};
    return Instance(lilv_plugin_instantiate(bundle.plugin(), rate, features != nullptr ? features : kNone));
}

// A xorshift generator, repeatable for a given seed. The seed must not be 0: shifts and
// exclusive-ors of 0 give 0 again, and the whole signal would be silence.
std::vector<float> noise(std::size_t length, std::uint32_t seed)
{
    std::vector<float> samples(length);
    for (float& sample : samples) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // Reads the state as a signed number and divides by 2^31, so samples lie between -1 and 1:
        // state 0x40000000 gives 0.5 and 0xC0000000 gives -0.5.
        sample = static_cast<float>(static_cast<std::int32_t>(seed)) * 0x1p-31f;
    }
    return samples;
}

// Compares representations, not values: 0.0 and -0.0 differ here, and a NaN equals another with
// the same bits. count is in samples, not bytes.
bool sameBits(const float* a, const float* b, std::size_t count)
{
    return std::memcmp(a, b, count * sizeof(float)) == 0;
}

std::string portSymbol(const Bundle& bundle, unsigned index)
{
    // index must be one of the plug-in's ports. The symbol node belongs to the port and is not
    // freed here; the returned string is a copy.
    const LilvPort* port = lilv_plugin_get_port_by_index(bundle.plugin(), index);
    return lilv_node_as_string(lilv_port_get_symbol(bundle.plugin(), port));
}

}  // namespace

// Checks just what the bundle's data declares; nothing is instantiated. Ports are later connected
// by number in the other tests, so the order asserted here (in, out, then the three controls) is
// what those numbers rest on.
TEST(Lv2Reverb, TheBundleDeclaresOneAudioInAndOutAndThreeControls)
{
    Bundle bundle(MOSSGARDEN_LV2_BUNDLE, MOSSGARDEN_LV2_URI);
    ASSERT_NE(bundle.plugin(), nullptr);
    // Unlike a port's symbol, the name comes back as a new node that the caller frees.
    LilvNode* name = lilv_plugin_get_name(bundle.plugin());
    EXPECT_STREQ(lilv_node_as_string(name), "Mossgarden");
    lilv_node_free(name);
    ASSERT_EQ(lilv_plugin_get_num_ports(bundle.plugin()), 5u);
    EXPECT_EQ(portSymbol(bundle, 0), "in");
    EXPECT_EQ(portSymbol(bundle, 1), "out");

    LilvWorld* world = bundle.world();
    LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* control = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
    LilvNode* input = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* toggled = lilv_new_uri(world, LV2_CORE__toggled);
    LilvNode* hardRT = lilv_new_uri(world, LV2_CORE__hardRTCapable);
    LilvNode* inPlaceBroken = lilv_new_uri(world, LV2_CORE__inPlaceBroken);
    // The class list ends with null, and a port counts when it belongs to all the classes listed.
    // One audio input among two audio ports leaves one audio output.
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(bundle.plugin(), audio, input, nullptr), 1u);
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(bundle.plugin(), audio, nullptr), 2u);
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(bundle.plugin(), control, input, nullptr), 3u);
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(bundle.plugin(), atom, nullptr), 0u);
    EXPECT_TRUE(lilv_plugin_has_feature(bundle.plugin(), hardRT));
    EXPECT_FALSE(lilv_plugin_has_feature(bundle.plugin(), inPlaceBroken));
    LilvNodes* required = lilv_plugin_get_required_features(bundle.plugin());
    EXPECT_EQ(lilv_nodes_size(required), 0u);
    lilv_nodes_free(required);

    // In port order: entry i describes port 2 + i, after the two audio ports.
    const struct {
        const char* symbol;
        float minimum, maximum, fallback;
        bool toggle;
    } controls[] = {
        {"bypass", 0.0f, 1.0f, 0.0f, true}, {"res", 0.0f, 1.0f, 0.5f, false}, {"wet", 0.0f, 1.0f, 0.0f, false}};
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(controls[i].symbol);
        const LilvPort* port = lilv_plugin_get_port_by_index(bundle.plugin(), 2 + i);
        EXPECT_EQ(portSymbol(bundle, 2 + i), controls[i].symbol);
        LilvNode *fallback, *minimum, *maximum;
        // lilv fills these in the order default, minimum, maximum, and hands over new nodes each
        // time, hence the three frees in every pass.
        lilv_port_get_range(bundle.plugin(), port, &fallback, &minimum, &maximum);
        EXPECT_EQ(lilv_node_as_float(minimum), controls[i].minimum);
        EXPECT_EQ(lilv_node_as_float(maximum), controls[i].maximum);
        EXPECT_EQ(lilv_node_as_float(fallback), controls[i].fallback);
        EXPECT_EQ(lilv_port_has_property(bundle.plugin(), port, toggled), controls[i].toggle);
        lilv_node_free(fallback);
        lilv_node_free(minimum);
        lilv_node_free(maximum);
    }
    for (LilvNode* node : {audio, control, input, atom, toggled, hardRT, inPlaceBroken}) lilv_node_free(node);
}

// The regression fixture's rates and a cycle of odd block lengths, with the
// controls changed between runs: through the LV2 entry, in place and not,
// against the DSP driven directly with the same flush-to-zero mode.
TEST(Lv2Reverb, RunsRenderTheDspBitForBitAtEveryRateInPlaceOrNot)
{
    Bundle bundle(MOSSGARDEN_LV2_BUNDLE, MOSSGARDEN_LV2_URI);
    ASSERT_NE(bundle.plugin(), nullptr);
    // The lengths add up to 2931, so 6000 samples take two full cycles (5862) and then 1, 64 and a
    // last block cut from 511 to 73: 17 rounds. The 0 leaves the position where it was, but the
    // round still advances, so the loop goes on.
    const int blocks[] = {1, 64, 511, 0, 2048, 7, 300};
    for (double rate : {1.0, 1000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(testing::Message() << rate << (inPlace ? " in place" : " apart"));
            Instance instance = instantiate(bundle, rate);
            ASSERT_NE(instance, nullptr);
            auto reference = std::make_unique<mydsp>();
            // All the rates in the list are whole numbers, so the conversion to int loses nothing
            // and both sides run at the same rate.
            reference->prepare(static_cast<int>(rate));

            const std::vector<float> input = noise(6000, 0x2545F491u + static_cast<std::uint32_t>(rate));
            // Doubles as the LV2 input and, in place, its output. The separate buffer starts at -1
            // so that samples a run fails to write do not pass as silence.
            std::vector<float> viaLv2 = input;
            std::vector<float> separate(input.size(), -1.0f);
            std::vector<float> expected = input;
            float controls[3] = {1.0f, 0.5f, 0.0f};
            // A port holds an address, not a value. The controls are connected once, and the
            // writes to the array in each round below reach the next run without connecting again.
            for (unsigned i = 0; i < 3; ++i) lilv_instance_connect_port(instance.get(), 2 + i, &controls[i]);
            lilv_instance_activate(instance.get());

            std::size_t position = 0;
            for (int round = 0; position < input.size(); ++round) {
                const int length = std::min<int>(blocks[round % 7], static_cast<int>(input.size() - position));
                // The three controls change with different periods, 10, 20 and 5 rounds, so blocks
                // meet varied combinations. Bypass is 0 in rounds 4, 9 and 14, whose blocks are
                // 2048, 511 and 1 samples long.
                controls[1] = 0.1f * static_cast<float>(round % 10);
                controls[2] = 0.05f * static_cast<float>(round % 20);
                controls[0] = round % 5 == 4 ? 0.0f : 1.0f;
                float* in = viaLv2.data() + position;
                float* out = inPlace ? in : separate.data() + position;
                // The audio ports are connected anew each round because the block's start moves
                // through the buffers.
                lilv_instance_connect_port(instance.get(), 0, in);
                lilv_instance_connect_port(instance.get(), 1, out);
                lilv_instance_run(instance.get(), static_cast<uint32_t>(length));

                reference->fBypass = controls[0];
                reference->fRes = controls[1];
                reference->fWet = controls[2];
                float* channel = expected.data() + position;
                // Set before each reference render, after the LV2 run, so the reference does not
                // depend on the mode that run left on the thread.
                enableFlushToZero();
                // The reference renders in place in both variants, over its own copy of the input,
                // so one expected result serves for the separate buffers too.
                reference->render(length, &channel, &channel);
                position += static_cast<std::size_t>(length);
            }
            const float* rendered = inPlace ? viaLv2.data() : separate.data();
            EXPECT_TRUE(sameBits(rendered, expected.data(), input.size()));
            lilv_instance_deactivate(instance.get());
        }
    }
}

// LV2's rule for a toggled port: above 0 is on, 0 or below is off. Each
// value is a fresh instance's first run, against the DSP with bypass set to
// what the rule says.
TEST(Lv2Reverb, TheToggledPortIsOnAboveZeroAndOffAtOrBelowIt)
{
    Bundle bundle(MOSSGARDEN_LV2_BUNDLE, MOSSGARDEN_LV2_URI);
    ASSERT_NE(bundle.plugin(), nullptr);
    const struct {
        // The values around 0.5 tell the rule apart from rounding to the nearest of 0 and 1: 0.25
        // must already be on. -0.0 compares equal to 0 and is off, and 7.0 lies outside the
        // declared range but is still plainly on.
        float port;
        float bypass;
    } cases[] = {{-1.0f, 0.0f}, {-1e-6f, 0.0f}, {-0.0f, 0.0f},      {0.0f, 0.0f}, {1e-6f, 1.0f},
                 {0.25f, 1.0f}, {0.5f, 1.0f},   {0.5000001f, 1.0f}, {1.0f, 1.0f}, {7.0f, 1.0f}};
    const std::vector<float> input = noise(3000, 77);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        Instance instance = instantiate(bundle, 44100.0);
        ASSERT_NE(instance, nullptr);
        float controls[3] = {c.port, 0.8f, 0.6f};
        for (unsigned i = 0; i < 3; ++i) lilv_instance_connect_port(instance.get(), 2 + i, &controls[i]);
        std::vector<float> rendered(input.size());
        // Connecting takes a non-const pointer for inputs and outputs alike, hence the cast. The
        // same input serves every case, so the output goes to a buffer of its own.
        lilv_instance_connect_port(instance.get(), 0, const_cast<float*>(input.data()));
        lilv_instance_connect_port(instance.get(), 1, rendered.data());
        lilv_instance_activate(instance.get());
        lilv_instance_run(instance.get(), static_cast<uint32_t>(input.size()));

        auto reference = std::make_unique<mydsp>();
        reference->prepare(44100);
        reference->fBypass = c.bypass;
        reference->fRes = 0.8f;
        reference->fWet = 0.6f;
        std::vector<float> expected = input;
        float* channel = expected.data();
        // Adds flush-to-zero to whatever mode the thread has, and only after the LV2 run, which
        // must manage its own mode. The object ends with the loop body, so the next case's LV2 run
        // starts in the original mode again.
        const ScopedHostMode flushing(floatcontrol::read() | floatcontrol::kFlushToZero);
        reference->render(static_cast<int>(input.size()), &channel, &channel);
        EXPECT_TRUE(sameBits(rendered.data(), expected.data(), input.size()));
    }
}

// run flushes subnormals as the VST edition does, then gives the host's
// thread its own mode back for the plug-ins the host runs after this one.
TEST(Lv2Reverb, TheHostsFloatingPointModeIsTheSameAfterARun)
{
    Bundle bundle(MOSSGARDEN_LV2_BUNDLE, MOSSGARDEN_LV2_URI);
    Instance instance = instantiate(bundle, 48000.0);
    ASSERT_NE(instance, nullptr);
    float controls[3] = {1.0f, 0.9f, 0.7f};
    for (unsigned i = 0; i < 3; ++i) lilv_instance_connect_port(instance.get(), 2 + i, &controls[i]);
    // Connected as both input and output, so each run's output is the next mode's input and the
    // reverb keeps its state across the modes.
    std::vector<float> block = noise(512, 5);
    lilv_instance_connect_port(instance.get(), 0, block.data());
    lilv_instance_connect_port(instance.get(), 1, block.data());
    lilv_instance_activate(instance.get());
    for (const HostMode& mode : kHostModes) {
        SCOPED_TRACE(mode.fName);
        const ScopedHostMode host(mode.fMode);
        lilv_instance_run(instance.get(), 512);
        // Read while the scoped mode is still in force. Sticky flags must be left out of the
        // comparison: on x86 an inexact result turns 0x1F80 into 0x1FA0, and masking the low six
        // bits gives 0x1F80 back.
        EXPECT_EQ(floatingPointMode(), mode.fMode);
    }
}

TEST(Lv2Reverb, ActivatingAgainClearsTheTailAndKeepsTheControls)
{
    Bundle bundle(MOSSGARDEN_LV2_BUNDLE, MOSSGARDEN_LV2_URI);
    Instance instance = instantiate(bundle, 44100.0);
    ASSERT_NE(instance, nullptr);
    float controls[3] = {1.0f, 0.9f, 0.7f};
    for (unsigned i = 0; i < 3; ++i) lilv_instance_connect_port(instance.get(), 2 + i, &controls[i]);
    std::vector<float> first = noise(2000, 9);
    // Taken before the run, which overwrites first with its output; the second pass needs the same
    // input.
    const std::vector<float> input = first;
    lilv_instance_connect_port(instance.get(), 0, first.data());
    lilv_instance_connect_port(instance.get(), 1, first.data());
    lilv_instance_activate(instance.get());
    lilv_instance_run(instance.get(), 2000);
    lilv_instance_deactivate(instance.get());

    std::vector<float> second = input;
    // Just the audio ports move to the new buffer. The control ports are deliberately not
    // connected again: their connections have to survive the deactivation.
    lilv_instance_connect_port(instance.get(), 0, second.data());
    lilv_instance_connect_port(instance.get(), 1, second.data());
    lilv_instance_activate(instance.get());
    lilv_instance_run(instance.get(), 2000);
    // Leftover reverb from the first pass or a control back at its default would change the second
    // output, so equality covers both halves of the claim.
    EXPECT_TRUE(sameBits(first.data(), second.data(), input.size()));
}

TEST(Lv2Reverb, BadCallsFromAHostGetADefinedResult)
{
    Bundle bundle(MOSSGARDEN_LV2_BUNDLE, MOSSGARDEN_LV2_URI);
    // Zero, negative, not-a-number, infinite and huge rates. 4e9 is finite but above 2147483647,
    // the largest 32-bit int, so it does not fit the int that the DSP's prepare is given elsewhere
    // in these tests. An instance is still expected for each.
    for (double rate : {0.0, -44100.0, std::nan(""), double(INFINITY), -double(INFINITY), 1e300, 4e9}) {
        SCOPED_TRACE(rate);
        Instance instance = instantiate(bundle, rate);
        ASSERT_NE(instance, nullptr);
        // Nothing connected at all: runs of any length do nothing.
        lilv_instance_activate(instance.get());
        lilv_instance_run(instance.get(), 64);
        lilv_instance_run(instance.get(), 0);

        // Filled with -1 so that the silence expected below has to be written by the run.
        std::vector<float> output(256, -1.0f);
        float unused = 0.0f;
        lilv_instance_connect_port(instance.get(), 1, output.data());
        // The ports are 0 to 4, so 5 is the first number past the end, and 0xFFFFFFFF would turn
        // into -1 if it were narrowed to a signed int. Connecting any of them must leave the real
        // ports alone.
        for (unsigned port : {5u, 6u, 1000u, 0xFFFFFFFFu}) lilv_instance_connect_port(instance.get(), port, &unused);
        // An output but no input: silence.
        lilv_instance_run(instance.get(), 256);
        EXPECT_EQ(output, std::vector<float>(256, 0.0f));

        std::vector<float> input = noise(256, 3);
        float controls[3] = {1.0f, 0.9f, 0.6f};
        for (unsigned i = 0; i < 3; ++i) lilv_instance_connect_port(instance.get(), 2 + i, &controls[i]);
        lilv_instance_connect_port(instance.get(), 0, input.data());
        lilv_instance_run(instance.get(), 256);
        for (float sample : output) EXPECT_TRUE(std::isfinite(sample));
        // Not-a-number on a control port is not taken.
        controls[1] = std::nanf("");
        // The not-a-number is offered to an empty run first and then to a full one, so neither
        // kind of run may let it through to the sound.
        lilv_instance_run(instance.get(), 0);
        lilv_instance_run(instance.get(), 256);
        for (float sample : output) EXPECT_TRUE(std::isfinite(sample));
        lilv_instance_deactivate(instance.get());
    }
}

// ---------------------------------------------------------------- instrument

namespace {

// An atom sequence in a host's port buffer, with room for a few events.
struct MidiBuffer {
    // Atoms are read through structs with 64-bit fields, hence the alignment. The sequence header
    // takes 16 bytes and a three-byte MIDI event 24, so 42 such events fit; callers keep within
    // that.
    alignas(8) unsigned char fBytes[1024];
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(fBytes); }

    void clear(LV2_URID sequenceType)
    {
        // Also zeroes the sequence's time unit, which for events given to run means audio frames.
        std::memset(fBytes, 0, sizeof(fBytes));
        sequence()->atom.type = sequenceType;
        // An atom's size leaves out its own 8-byte header but counts the body's, so an empty
        // sequence has size 8, not 0. append relies on this to place the first event right after
        // the body header.
        sequence()->atom.size = sizeof(LV2_Atom_Sequence_Body);
    }
    void append(LV2_URID midiType, std::int64_t frame, std::initializer_list<unsigned char> message)
    {
        LV2_Atom_Sequence* seq = sequence();
        // The events end where the sequence's size says its body does.
        auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<unsigned char*>(&seq->body) + seq->atom.size);
        // Counted from the start of the run the buffer is given to. Events lie in the order
        // appended, so callers append them in time order.
        event->time.frames = frame;
        event->body.type = midiType;
        // The event keeps the message's true length; the padding to 8 bytes is counted only in the
        // sequence's size. A three-byte message takes 16 + 3 = 19 bytes, padded to 24, so the
        // sequence's size goes from 8 to 32 and then to 56.
        event->body.size = static_cast<uint32_t>(message.size());
        std::memcpy(LV2_ATOM_BODY(&event->body), message.begin(), message.size());
        seq->atom.size += static_cast<uint32_t>(lv2_atom_pad_size(sizeof(LV2_Atom_Event) + message.size()));
    }
};

// The last factor in both expected outputs. They are compared exactly, so its single-precision
// type and its place in the product both matter.
constexpr float kMixScale = 0.31622776f;

}  // namespace

TEST(Lv2Instrument, TheProbeBundleIsAnInstrumentWithAMidiInputNeedingUridMap)
{
    Bundle bundle(MOSSGARDEN_LV2_PROBE_BUNDLE, MOSSGARDEN_LV2_PROBE_URI);
    ASSERT_NE(bundle.plugin(), nullptr);
    LilvNode* type = lilv_new_uri(bundle.world(), "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    LilvNode* instrument = lilv_new_uri(bundle.world(), LV2_CORE__InstrumentPlugin);
    // A plug-in may have several types, so the test looks for the instrument class among them
    // rather than expecting it alone.
    LilvNodes* types = lilv_plugin_get_value(bundle.plugin(), type);
    EXPECT_TRUE(lilv_nodes_contains(types, instrument));
    lilv_nodes_free(types);
    lilv_node_free(type);
    lilv_node_free(instrument);
    LilvNode* atom = lilv_new_uri(bundle.world(), LV2_ATOM__AtomPort);
    LilvNode* midi = lilv_new_uri(bundle.world(), LV2_MIDI__MidiEvent);
    LilvNode* map = lilv_new_uri(bundle.world(), LV2_URID__map);
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(bundle.plugin(), atom, nullptr), 1u);
    const int midiPort = bundle.portIndex("midi_in");
    // Stops the test here, because -1 passed on as a port index would become a huge unsigned
    // number.
    ASSERT_GE(midiPort, 0);
    EXPECT_TRUE(
        lilv_port_supports_event(bundle.plugin(), lilv_plugin_get_port_by_index(bundle.plugin(), midiPort), midi));
    LilvNodes* required = lilv_plugin_get_required_features(bundle.plugin());
    EXPECT_TRUE(lilv_nodes_contains(required, map));
    lilv_nodes_free(required);
    for (LilvNode* node : {atom, midi, map}) lilv_node_free(node);

    // Without the map there is no instance.
    EXPECT_EQ(instantiate(bundle, 48000.0), nullptr);
}

TEST(Lv2Instrument, ANotePlaysFromItsExactFrame)
{
    Bundle bundle(MOSSGARDEN_LV2_PROBE_BUNDLE, MOSSGARDEN_LV2_PROBE_URI);
    // Declared before the instance so that it outlives it: the plug-in is handed pointers into
    // this object.
    UridMap urids;
    const LV2_Feature* features[] = {&urids.fFeature, nullptr};
    Instance instance = instantiate(bundle, 48000.0, features);
    ASSERT_NE(instance, nullptr);
    // The ids must come from the same map the plug-in was given, since ids mean nothing outside
    // the map that issued them.
    const LV2_URID midiType = urids.map(LV2_MIDI__MidiEvent);
    const LV2_URID sequenceType = urids.map(LV2_ATOM__Sequence);

    const unsigned portCount = lilv_plugin_get_num_ports(bundle.plugin());
    // One float for each port, whatever its kind, so that no port is left unconnected; the audio
    // and MIDI ports are then connected again to their real buffers. The vector must not be
    // resized afterwards, as the ports hold addresses into it.
    std::vector<float> controls(portCount, 0.0f);
    std::vector<std::vector<float>> outputs(3, std::vector<float>(128, -1.0f));
    MidiBuffer midi;
    for (unsigned port = 0; port < portCount; ++port) lilv_instance_connect_port(instance.get(), port, &controls[port]);
    for (int c = 0; c < 3; ++c)
        lilv_instance_connect_port(instance.get(), bundle.portIndex(("out_" + std::to_string(c)).c_str()),
                                   outputs[c].data());
    lilv_instance_connect_port(instance.get(), bundle.portIndex("midi_in"), midi.fBytes);
    // The host writes the declared defaults into the control ports.
    for (unsigned port = 0; port < portCount; ++port) {
        LilvNode* fallback = nullptr;
        lilv_port_get_range(bundle.plugin(), lilv_plugin_get_port_by_index(bundle.plugin(), port), &fallback, nullptr,
                            nullptr);
        // A port without a declared default keeps 0. Writing after connecting is enough, because
        // the ports already point at these floats.
        if (fallback != nullptr) controls[port] = lilv_node_as_float(fallback);
        lilv_node_free(fallback);
    }
    lilv_instance_activate(instance.get());

    midi.clear(sequenceType);
    // Note-on and note-off for key 69 fall inside a single 128-frame run, so the instrument has to
    // act on each in mid-block instead of at the block's edge.
    midi.append(midiType, 37, {0x90, 69, 127});
    midi.append(midiType, 90, {0x80, 69, 0});
    lilv_instance_run(instance.get(), 128);

    // Velocity 127 times a rounded 1/127. It is left as a product in single precision because the
    // checks below are exact, and a plain 1.0f might differ in the last bit.
    const float gain = 127.0f * 0.007874016f;
    const float frequencyScale = 440.0f * (1.0f / 16384.0f);
    float envelope = 0.0f;
    for (int frame = 0; frame < 128; ++frame) {
        SCOPED_TRACE(frame);
        // Silent for frames 0 to 36, then at full gain for 37 to 89. The release already halves at
        // the note-off's own frame: gain * 0.5 at 90, gain * 0.25 at 91.
        if (frame >= 37) envelope = frame < 90 ? gain : envelope * 0.5f;
        EXPECT_EQ(outputs[0][frame], envelope * kMixScale);
        // The parentheses fix the order of the multiplications; single-precision products grouped
        // another way can round differently and fail the exact comparison.
        EXPECT_EQ(outputs[1][frame], (envelope * frequencyScale) * kMixScale);
    }
}
