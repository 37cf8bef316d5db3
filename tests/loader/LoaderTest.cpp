// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The shared loader on the built reverb library: the shared-library wrapper's
// errors and its rule for bare file names, and the host callback reaching
// the right host.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SharedLibrary.h"
#include "VstPlugin.h"

namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr const char* kLibrarySuffix = ".dll";
// What the system says of a file that is not there: "The specified module
// could not be found." on Windows, "Module not found." under wine.
constexpr const char* kMissingFileReason = "found.";
// A library the system's search finds in every process, never in a folder
// of ours.
constexpr const char* kSystemLibrary = "kernel32.dll";
#else
constexpr const char* kLibrarySuffix = ".so";
constexpr const char* kMissingFileReason = "No such file";
constexpr const char* kSystemLibrary = "libm.so.6";
#endif

// Runs a test in another current folder and returns to the first one.
class CurrentFolder {
public:
    explicit CurrentFolder(const fs::path& folder) : fPrevious(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(fPrevious); }

private:
    fs::path fPrevious;
};

TEST(SharedLibrary, FindsExportedSymbolsAndNamesWhatIsMissing)
{
    loader::SharedLibrary library(MOSSGARDEN_PLUGIN);
    ASSERT_TRUE(library.isOpen()) << library.error();
    EXPECT_NE(library.symbol("VSTPluginMain"), nullptr);
    EXPECT_TRUE(library.error().empty());

    // Hidden inside the library, so not to be found from outside.
    EXPECT_EQ(library.symbol("createEffectInstance"), nullptr);
    EXPECT_EQ(library.error(), "it has no symbol createEffectInstance");
    EXPECT_NE(library.symbol("VSTPluginMain"), nullptr);
    EXPECT_TRUE(library.error().empty());

    library.close();
    EXPECT_FALSE(library.isOpen());
    EXPECT_EQ(library.symbol("VSTPluginMain"), nullptr);
}

TEST(SharedLibrary, AFailedOpenSaysWhyWithoutRepeatingThePath)
{
    const std::string missing =
        (fs::path(MOSSGARDEN_PLUGIN).parent_path() / (std::string("NoSuchPlugin") + kLibrarySuffix)).string();
    loader::SharedLibrary library(missing);
    EXPECT_FALSE(library.isOpen());
    EXPECT_NE(library.error().find(kMissingFileReason), std::string::npos) << library.error();
    EXPECT_EQ(library.error().find(missing), std::string::npos) << library.error();
}

TEST(SharedLibrary, ABareFileNameIsTheCurrentFolderNeverTheLibrarySearch)
{
    const fs::path plugin = MOSSGARDEN_PLUGIN;
    {
        CurrentFolder inLibraryFolder(plugin.parent_path());
        loader::SharedLibrary here(plugin.filename().string());
        EXPECT_TRUE(here.isOpen()) << here.error();
    }
    // The system's library is on every library search path, but not in
    // this folder.
    CurrentFolder elsewhere(fs::temp_directory_path());
    ASSERT_FALSE(fs::exists(kSystemLibrary));
    loader::SharedLibrary searched(kSystemLibrary);
    EXPECT_FALSE(searched.isOpen());
}

TEST(VstLibrary, RefusesALibraryWithoutTheEntryPointInWordsNamingIt)
{
    const std::string path = RENDER_TEST_NO_ENTRY;
    loader::VstLibrary library(path);
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(library.error(), path + " is not a VST 2.4 plug-in: it has no VSTPluginMain entry point");
    loader::VstHost host;
    EXPECT_FALSE(library.createEffect(host));
}

// Records the requests it answers, and answers the version.
class RecordingHost : public loader::VstHost {
public:
    VstIntPtr answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override
    {
        fRequests.push_back({effect, opcode});
        return VstHost::answer(effect, opcode, index, value, ptr, opt);
    }
    struct Request {
        AEffect* fEffect;
        VstInt32 fOpcode;
    };
    std::vector<Request> fRequests;
};

TEST(VstHost, EachEffectsRequestsReachTheHostThatCreatedIt)
{
    loader::VstLibrary library(MOSSGARDEN_PLUGIN);
    ASSERT_TRUE(library.isLoaded()) << library.error();
    RecordingHost first, second;
    loader::VstEffect one = library.createEffect(first);
    loader::VstEffect two = library.createEffect(second);
    ASSERT_TRUE(one && two);
    // Inside VSTPluginMain, before any record exists, each asked its own host.
    ASSERT_EQ(first.fRequests.size(), 1u);
    ASSERT_EQ(second.fRequests.size(), 1u);
    EXPECT_EQ(first.fRequests[0].fOpcode, audioMasterVersion);

    // Resuming asks for MIDI, through the record.
    two.resume();
    ASSERT_EQ(first.fRequests.size(), 1u);
    ASSERT_EQ(second.fRequests.size(), 2u);
    EXPECT_EQ(second.fRequests[1].fOpcode, audioMasterWantMidi);
    EXPECT_EQ(second.fRequests[1].fEffect, two.record());
    one.resume();
    ASSERT_EQ(first.fRequests.size(), 2u);
    EXPECT_EQ(first.fRequests[1].fEffect, one.record());
}

// Answers nothing: every request throws.
class ThrowingHost : public loader::VstHost {
public:
    VstIntPtr answer(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) override
    {
        throw std::runtime_error("no answer");
    }
};

TEST(VstHost, AnExceptionInAnAnswerStopsAtTheCallbackAsAZeroAnswer)
{
    loader::VstLibrary library(MOSSGARDEN_PLUGIN);
    ThrowingHost host;
    // A version answer of 0 makes the plug-in refuse to start.
    EXPECT_FALSE(library.createEffect(host));
    EXPECT_EQ(library.error(),
              std::string(MOSSGARDEN_PLUGIN) + ": VSTPluginMain returned no effect (the plug-in refused to start)");
}

}  // namespace
