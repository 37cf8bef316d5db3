// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The state extension: whole states through streams of any chunk size, and
// refusal of anything that is not one of ours.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ClapTestSupport.h"
#include "PluginHost.h"

namespace {

// Checks that parameter values survive being written to a byte stream and read back, and that a
// stream which does not fit the format leaves the values alone. A source instance typically gets
// its values through setValues() and saves them to a byte vector, a new target instance loads that
// vector, and values() compares the two. Instances in a test share one module, which also plays
// the host: it records the rescan requests and extension queries that some tests count. Those
// records belong to the module and not to an instance, so what ran earlier on the same module
// matters to a count.
void setValues(ClapInstance& instance, double bypass, double res, double wet)
{
    ClapEventList events;
    events.addParameter(0, 0, bypass);
    events.addParameter(0, 1, res);
    events.addParameter(0, 2, wet);
    instance.flush(events);
}

std::vector<double> values(const ClapInstance& instance)
{
    return {instance.value(0), instance.value(1), instance.value(2)};
}

// Stores the bits of value low byte first in state[at] to state[at + 3], whatever the machine's
// own byte order: 1.0f is 0x3F800000 and becomes 00 00 80 3F. The vector is not grown, so at + 4
// must not exceed its size.
void putFloat(std::vector<std::uint8_t>& state, std::size_t at, float value)
{
    std::uint32_t bits;
    // Copying the bits keeps a NaN or an infinity intact, which a numeric conversion to an integer
    // could not do.
    std::memcpy(&bits, &value, sizeof(bits));
    for (int i = 0; i < 4; ++i) state[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

TEST(ClapState, TheFormatIsMagicVersionCountAndLittleEndianValues)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance instance(module);
    setValues(instance, 1.0, 0.75, 0.25);
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(instance.save(state, 4096));
    // Twelve header bytes and four per value make 24: magic at 0, version at 4, count at 8, values
    // at 12, 16 and 20. The values set above are exact in binary, so no rounding enters the bytes.
    const std::vector<std::uint8_t> expected = {'M',  'G',  'S',  'T',  1,    0,    0,    0,
                                                3,    0,    0,    0,    0x00, 0x00, 0x80, 0x3F,  // 1.0f
                                                0x00, 0x00, 0x40, 0x3F,                          // 0.75f
                                                0x00, 0x00, 0x80, 0x3E};                         // 0.25f
    EXPECT_EQ(state, expected);
}

TEST(ClapState, SavedAndLoadedInChunksOfAnySize)
{
    // The 24-byte state divides evenly by 1 and 3 but not by 5, which cuts across the four-byte
    // fields; 4096 holds it whole.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{5}, std::size_t{4096}}) {
        SCOPED_TRACE(testing::Message() << "chunk " << chunk);
        ClapModule module(libraryPath("Mossgarden.clap"));
        ClapInstance source(module);
        setValues(source, 1.0, 0.3, 0.65);
        std::vector<std::uint8_t> state, reference;
        ASSERT_TRUE(source.save(state, chunk));
        ASSERT_TRUE(source.save(reference, 4096));
        EXPECT_EQ(state, reference);

        ClapInstance target(module);
        ASSERT_TRUE(target.load(state, chunk));
        // Compared with the source's own readings and not with 0.3 and 0.65, since neither is
        // exact in the 32-bit floats of the state.
        EXPECT_EQ(values(target), values(source));
        // A loaded state is kept through activation like any host value.
        ASSERT_TRUE(target.activate(48000));
        EXPECT_EQ(values(target), values(source));

        // Bytes after a state in its stream are the host's: the state loads,
        // and the reader stops at its end (core/StateFormat.h, tested there).
        std::vector<std::uint8_t> followed = state;
        followed.insert(followed.end(), {0xFF, 'M', 'G', 'S', 'T'});
        ClapInstance again(module);
        ASSERT_TRUE(again.load(followed, chunk));
        EXPECT_EQ(values(again), values(source));
    }
}

// The loaded values sound as values set by the host would.
TEST(ClapState, ALoadedStateRendersAsTheVstLibraryWithTheSameValues)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance source(module);
    setValues(source, 1.0, 0.85, 0.5);
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(source.save(state, 1));
    ClapInstance target(module);
    ASSERT_TRUE(target.load(state, 1));
    // The VST library below is sent no sample rate, so 44100 has to be the rate it runs at once
    // opened.
    ASSERT_TRUE(target.activate(44100));

    PluginHost vst(libraryPath("Mossgarden.so"));
    ASSERT_NE(vst.open(), nullptr);
    vst.setParameter(0, 1.0f);
    vst.setParameter(1, 0.85f);
    vst.setParameter(2, 0.5f);
    std::vector<float> signal(3000, 0.0f), rendered(3000), expected(3000);
    signal[0] = 1.0f;
    target.process(signal.data(), rendered.data(), 3000, nullptr);
    float* in[1] = {signal.data()};
    float* out[1] = {expected.data()};
    vst.process(in, out, 3000);
    // Compares bits, which is stricter than comparing floats: a -0 against a +0 would fail here.
    EXPECT_EQ(std::memcmp(rendered.data(), expected.data(), sizeof(float) * 3000), 0);
}

// A host that caches values learns of a load that changed them, on the
// thread that loaded (the main thread), and only then.
TEST(ClapState, ALoadThatChangesValuesAsksTheHostToReadThemAgain)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance source(module);
    setValues(source, 1.0, 0.3, 0.65);
    std::vector<std::uint8_t> other, corrupt;
    ASSERT_TRUE(source.save(other, 4096));
    // Differs from other in the first byte alone. Its values would change the target, so a count
    // of 0 rescans for it comes from the refusal and not from equal values.
    corrupt = other;
    corrupt[0] = 'X';

    // When corrupt is set, the load below picks the corrupt bytes and otherValues has no effect.
    struct Case {
        const char* what;
        bool otherValues;  // else the target's own state, saved just before
        bool corrupt;
        bool loaded;
        std::size_t rescans;
    };
    for (const Case& c :
         {Case{"other values", true, false, true, 1}, Case{"the values it holds", false, false, true, 0},
          Case{"a state refused", true, true, false, 0}}) {
        SCOPED_TRACE(c.what);
        ClapInstance target(module);
        setValues(target, 0.0, 0.9, 0.1);
        std::vector<std::uint8_t> own;
        ASSERT_TRUE(target.save(own, 4096));
        // Cleared after the target is set up and right before the load, so that the count below
        // belongs to the load and not to setValues() or an earlier case.
        module.forgetRescans();
        EXPECT_EQ(target.load(c.corrupt ? corrupt : (c.otherValues ? other : own), 1), c.loaded);
        // Has to stop the test on a mismatch, because the lines below index the first entry.
        ASSERT_EQ(module.rescans().size(), c.rescans);
        if (c.rescans == 0) continue;
        EXPECT_EQ(module.rescans()[0].fFlags, CLAP_PARAM_RESCAN_VALUES);
        EXPECT_EQ(module.rescans()[0].fThread, std::this_thread::get_id());
        // What the host then reads is what was loaded.
        EXPECT_EQ(values(target), values(source));
    }
}

TEST(ClapState, TheHostsParamsExtensionIsAskedForAtInitAndMayBeMissing)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    const clap_plugin_factory* factory = module.factory();
    ASSERT_NE(factory, nullptr);
    // Created by hand, without ClapInstance, so that the query count can be read between
    // create_plugin() and init().
    const clap_plugin* plugin = factory->create_plugin(factory, module.host(), "org.mossgarden.reverb");
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(module.extensionQueries(), 0) << "no host extension may be asked for before init";
    ASSERT_TRUE(plugin->init(plugin));
    EXPECT_GT(module.extensionQueries(), 0);
    plugin->destroy(plugin);

    // A host without clap.params: the load works and nothing is announced.
    module.offerHostParams(false);
    // Both instances are made after the extension was withdrawn. As it is asked for at init, an
    // instance made earlier could already hold it.
    ClapInstance source(module);
    setValues(source, 1.0, 0.3, 0.65);
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(source.save(state, 4096));
    ClapInstance target(module);
    EXPECT_TRUE(target.load(state, 4096));
    EXPECT_EQ(values(target), values(source));
    EXPECT_TRUE(module.rescans().empty());
}

TEST(ClapState, ShortCorruptOrUnknownStatesAreRefusedAndChangeNothing)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    ClapInstance source(module);
    setValues(source, 1.0, 0.3, 0.65);
    std::vector<std::uint8_t> good;
    ASSERT_TRUE(source.save(good, 4096));

    struct Case {
        const char* what;
        std::vector<std::uint8_t> state;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // The cuts fall inside the magic, one byte before the header ends, right after the header with
    // no value following, and one byte before the end of the last value.
    for (std::size_t length : {std::size_t{1}, std::size_t{11}, std::size_t{12}, good.size() - 1})
        cases.push_back({"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + length)});
    std::vector<std::uint8_t> magic = good;
    magic[0] = 'X';
    cases.push_back({"another magic", magic});
    std::vector<std::uint8_t> version = good;
    version[4] = 2;
    cases.push_back({"another version", version});
    std::vector<std::uint8_t> count = good;
    // The header now announces four values while the bytes of three follow.
    count[8] = 4;
    cases.push_back({"another parameter count", count});
    for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        std::vector<std::uint8_t> value = good;
        // Offset 16 is the second value. The first one, 1.0, is still good, so a loader that
        // applied values as it read them would have moved parameter 0 from 0.0 to 1.0 before the
        // refusal, and the comparison with before would show it.
        putFloat(value, 16, bad);
        cases.push_back({"a value that is no number", value});
    }

    for (const Case& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{4096}}) {
            SCOPED_TRACE(testing::Message() << c.what << " (" << c.state.size() << " bytes), chunk " << chunk);
            ClapInstance target(module);
            // All three values differ from those in good, so that even a partly applied state is
            // noticed.
            setValues(target, 0.0, 0.9, 0.1);
            const std::vector<double> before = values(target);
            EXPECT_FALSE(target.load(c.state, chunk));
            EXPECT_EQ(values(target), before);
        }
    }
}

}  // namespace
