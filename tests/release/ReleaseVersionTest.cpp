// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Each edition's version answer against the version project() sets in
// CMakeLists.txt, which the build passes in as MOSSGARDEN_PROJECT_VERSION.

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ClapTestSupport.h"
#include "PluginHost.h"
#include "Vst3TestSupport.h"

namespace {

// Reads the version out of the built VST3 and CLAP modules and, where the build defines their
// macros, out of the LV2 data file and the renderer's printed output, and compares it with this
// one string. A test opens what it needs, asserts that this worked and only then compares. The two
// CLAP tests share onlyDescriptor; the LV2 test needs the string split into numbers.
constexpr char kProjectVersion[] = MOSSGARDEN_PROJECT_VERSION;

// Null stands for no factory as well as for a plug-in count other than one, so the callers' single
// ASSERT_NE covers both. They keep the module in scope while they read the descriptor's strings.
const clap_plugin_descriptor* onlyDescriptor(const ClapModule& module)
{
    const clap_plugin_factory* factory = module.factory();
    if (factory == nullptr || factory->get_plugin_count(factory) != 1) return nullptr;
    return factory->get_plugin_descriptor(factory, 0);
}

TEST(ReleaseVersion, Vst3ClassInfoStatesIt)
{
    vst3test::Module module(vst3test::bundleModulePath("Mossgarden.vst3"));
    ASSERT_NE(module.factory(), nullptr);
    void* second = nullptr;
    // The version string is a field of PClassInfo2, which only the second factory interface fills
    // in.
    ASSERT_EQ(module.factory()->queryInterface(vst3::kIPluginFactory2Id.bytes, &second), vst3::kResultOk);
    vst3::PClassInfo2 info{};
    ASSERT_EQ(static_cast<vst3::IPluginFactory2*>(second)->getClassInfo2(0, &info), vst3::kResultOk);
    EXPECT_STREQ(info.version, kProjectVersion);
}

TEST(ReleaseVersion, ClapDescriptorStatesIt)
{
    ClapModule module(libraryPath("Mossgarden.clap"));
    const clap_plugin_descriptor* descriptor = onlyDescriptor(module);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_STREQ(descriptor->version, kProjectVersion);
}

// A DSP's own "version" and "author" metadata: the version stays the
// release's, and a declared author is the vendor.
TEST(ReleaseVersion, ADspsOwnVersionTextDoesNotReplaceIt)
{
    ClapModule module(libraryPath("TestPlugin-rich.clap"));
    const clap_plugin_descriptor* descriptor = onlyDescriptor(module);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_STREQ(descriptor->version, kProjectVersion);  // the DSP declares "2.5.1"
    EXPECT_STREQ(descriptor->vendor, "Rich Test Works");
}

#ifdef MOSSGARDEN_LV2_DATA_FILE
struct VersionParts {
    int major;
    int minor;
    int patch;
};

// The regex must match the whole text: "1.4.2" gives {1, 4, 2}, while "1.4" or "1.4.2-rc1" records
// a failure. ADD_FAILURE is used because an ASSERT cannot return from a function that has a
// result.
VersionParts projectVersionParts()
{
    std::smatch match;
    const std::string text = kProjectVersion;
    if (!std::regex_match(text, match, std::regex(R"((\d+)\.(\d+)\.(\d+))"))) {
        ADD_FAILURE() << "project() version is not MAJOR.MINOR.PATCH: " << text;
        return {-1, -1, -1};
    }
    return {std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3])};
}

// LV2 has no major version (a host tells releases apart by minor and micro).
TEST(ReleaseVersion, Lv2DataStatesItsMinorAndMicroParts)
{
    std::ifstream file(MOSSGARDEN_LV2_DATA_FILE);
    ASSERT_TRUE(file) << MOSSGARDEN_LV2_DATA_FILE;
    std::stringstream text;
    text << file.rdbuf();
    const std::string data = text.str();
    const VersionParts parts = projectVersionParts();
    // The statement is a regular expression, so literal dots and brackets in it are escaped.
    auto count = [&](const std::string& statement) {
        const std::regex pattern(statement);
        return std::distance(std::sregex_iterator(data.begin(), data.end(), pattern), std::sregex_iterator());
    };
    // The closing " ;" ends the number: with minor 1, a line stating 12 does not match.
    EXPECT_EQ(count(R"(lv2:minorVersion )" + std::to_string(parts.minor) + " ;"), 1);
    EXPECT_EQ(count(R"(lv2:microVersion )" + std::to_string(parts.patch) + " ;"), 1);
    // Two in all, so no further statement with another number stands beside the right ones.
    EXPECT_EQ(count(R"(lv2:(minor|micro)Version )"), 2);
    EXPECT_EQ(count(R"(doap:license <https://spdx\.org/licenses/MIT> ;)"), 1);
    EXPECT_EQ(count(R"(doap:maintainer \[ foaf:name "Mossgarden" \] ;)"), 1);
}
#endif

#ifdef MOSSGARDEN_RENDERER
TEST(ReleaseVersion, RendererPrintsItOnItsOwnLine)
{
    // popen hands the text to a shell; the single quotes keep a path with spaces in one piece.
    std::FILE* pipe = popen("'" MOSSGARDEN_RENDERER "' --version", "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
    // Zero only if the renderer itself exited with status 0.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(output, std::string("mossgarden-render ") + kProjectVersion + "\n");
}
#endif

}  // namespace
