// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// mossgarden-crosscheck: plays a fixed set of host sessions through a plug-in
// library and writes what came out, or compares it bit for bit with what
// another build wrote. The x86-64 Linux build writes the references with its
// libraries; the Windows build, run under wine, and the AArch64 build, run
// under qemu, compare theirs with them.
//
//   mossgarden-crosscheck [--format vst2|vst3|clap] --library PATH [--entry NAME] --write FILE
//   mossgarden-crosscheck [--format vst2|vst3|clap] --library PATH [--entry NAME] --compare FILE
//
// The format is VST 2.4 unless --format says otherwise; for VST3, PATH is the
// module inside the bundle. Every session loads the library, calls its entry
// point (for VST 2.4 VSTPluginMain by default; main is the name older Windows
// hosts use), opens the effect at one sample rate, renders on a second thread
// as a host's audio thread does, closes the effect and unloads the library
// again. Input, block sizes and parameter changes come from integer
// arithmetic only, so that every build feeds the plug-in the same bits, and
// every format is sent the same values at the same block boundaries.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ClapHost.h"
#include "Vst3Host.h"
#include "VstPlugin.h"

namespace {

constexpr int kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
constexpr int kMaxBlock = 4096;

// How a session cuts its frames into blocks: a fixed size, or sizes drawn
// anew for every block (kVaried), from 1 to kMaxBlock.
constexpr int kVaried = 0;
constexpr int kBlockPatterns[] = {1, 64, kMaxBlock, kVaried};

struct Session {
    int rate;
    int blockPattern;
    int frames;
};

std::vector<Session> sessions()
{
    std::vector<Session> all;
    // Half a second, and at least four of the largest blocks.
    for (int rate : kRates)
        for (int pattern : kBlockPatterns) all.push_back({rate, pattern, std::max(rate / 2, 4 * kMaxBlock)});
    return all;
}

// A 64-bit linear congruential generator (Knuth's MMIX constants): the same
// numbers from every compiler and library.
class Numbers {
public:
    explicit Numbers(std::uint64_t seed) : fState(seed) {}
    std::uint32_t next()
    {
        fState = fState * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(fState >> 33);
    }

private:
    std::uint64_t fState;
};

// Noise for the first third, then silence while the tail rings out and
// decays into the range where flush-to-zero matters. The silence is a floor
// of subnormal samples of both signs, as some converters and hosts leave:
// x86-64's flush-to-zero and AArch64's, which also reads subnormal input as
// zero, must treat it alike.
std::vector<float> inputOf(const Session& session)
{
    Numbers numbers(static_cast<std::uint64_t>(session.rate) * 31 + static_cast<std::uint64_t>(session.blockPattern));
    std::vector<float> input(session.frames, 0.0f);
    for (int i = 0; i < session.frames / 3; ++i)
        input[i] = static_cast<float>(static_cast<std::int32_t>(numbers.next() >> 8) - (1 << 22)) * 0x1p-24f;
    for (int i = session.frames / 3; i < session.frames; i += 3) {
        const std::uint32_t draw = numbers.next();
        const std::uint32_t bits = ((draw & 1u) << 31) | ((draw >> 1) & 0x007FFFFFu);
        std::memcpy(&input[i], &bits, sizeof(bits));
    }
    return input;
}

// The plug-in's parameters by index, normalized values (the same numbers
// as every format's own values: each control's range is 0 to 1).
constexpr int kBypass = 0, kRes = 1, kWet = 2;

// One open plug-in instance of some format, as a session drives it. A value
// set takes effect from the next block on.
class Player {
public:
    virtual ~Player() = default;
    virtual void setParameter(int index, float value) = 0;
    virtual void process(float* input, float* output, int frames) = 0;
};

class Vst2Player final : public Player {
public:
    explicit Vst2Player(loader::VstEffect& effect) : fEffect(effect) {}
    void setParameter(int index, float value) override { fEffect.setParameter(index, value); }
    void process(float* input, float* output, int frames) override
    {
        float* inputs[] = {input};
        float* outputs[] = {output};
        fEffect.process(inputs, outputs, frames);
    }

private:
    loader::VstEffect& fEffect;
};

// VST3 and CLAP carry the values as events at offset 0 of the next block.
class Vst3Player final : public Player {
public:
    explicit Vst3Player(vst3host::Instance& instance) : fInstance(instance) {}
    void setParameter(int index, float value) override { fChanges.add(static_cast<vst3::ParamID>(index), 0, value); }
    void process(float* input, float* output, int frames) override
    {
        fInstance.process(input, output, frames, &fChanges);
        fChanges.clear();
    }

private:
    vst3host::Instance& fInstance;
    vst3host::ParameterChanges fChanges;
};

class ClapPlayer final : public Player {
public:
    explicit ClapPlayer(loader::ClapInstance& instance) : fInstance(instance) {}
    void setParameter(int index, float value) override { fEvents.addParameter(0, static_cast<clap_id>(index), value); }
    void process(float* input, float* output, int frames) override
    {
        fInstance.process(input, output, static_cast<std::uint32_t>(frames), &fEvents);
        fEvents.clear();
    }

private:
    loader::ClapInstance& fInstance;
    loader::ClapEventList fEvents;
};

// Renders the whole session, block by block, on the calling thread. The
// parameters change at block boundaries: the reverb switched on from the
// start, then longer and wetter from a third on, then off again (the dry
// signal only, while the tail rings) from two thirds on.
void render(Player& player, const Session& session, const std::vector<float>& input, std::vector<float>& output)
{
    Numbers sizes(static_cast<std::uint64_t>(session.rate));
    std::vector<float> in(kMaxBlock), out(kMaxBlock);
    int stage = 0;
    for (int at = 0; at < session.frames;) {
        if (stage == 0) {
            player.setParameter(kBypass, 1.0f);
            player.setParameter(kWet, 0.35f);
            player.setParameter(kRes, 0.8f);
            stage = 1;
        } else if (stage == 1 && at >= session.frames / 3) {
            player.setParameter(kRes, 0.95f);
            player.setParameter(kWet, 1.0f);
            stage = 2;
        } else if (stage == 2 && at >= 2 * session.frames / 3) {
            player.setParameter(kBypass, 0.0f);
            stage = 3;
        }
        int block = session.blockPattern;
        if (block == kVaried) {
            // Mostly small blocks, some large ones, now and then the largest.
            const std::uint32_t draw = sizes.next();
            const int ranges[] = {64, 1024, kMaxBlock};
            block = 1 + static_cast<int>((draw >> 2) % static_cast<std::uint32_t>(ranges[draw % 3]));
        }
        if (block > session.frames - at) block = session.frames - at;
        std::memcpy(in.data(), input.data() + at, sizeof(float) * block);
        player.process(in.data(), out.data(), block);
        std::memcpy(output.data() + at, out.data(), sizeof(float) * block);
        at += block;
    }
}

std::string describe(const Session& session)
{
    char text[64];
    if (session.blockPattern == kVaried)
        std::snprintf(text, sizeof(text), "%6d Hz, blocks of 1 to %d", session.rate, kMaxBlock);
    else
        std::snprintf(text, sizeof(text), "%6d Hz, blocks of %d", session.rate, session.blockPattern);
    return text;
}

// Renders a session on a thread of its own, as a host's audio thread does.
void renderOnAudioThread(Player& player, const Session& session, std::vector<float>& output)
{
    const std::vector<float> input = inputOf(session);
    output.assign(session.frames, 0.0f);
    std::thread audio([&] { render(player, session, input, output); });
    audio.join();
}

enum class Format { kVst2, kVst3, kClap };

// One session from loading the library to unloading it. Fails with a message
// when the library or its effect cannot be used.
bool playVst2(const std::string& libraryPath, const char* entry, const Session& session, std::vector<float>& output)
{
    loader::VstLibrary library(libraryPath, entry);
    if (!library.isLoaded()) {
        std::fprintf(stderr, "%s\n", library.error().c_str());
        return false;
    }
    loader::VstHost host;
    loader::VstEffect effect = library.createEffect(host);
    if (!effect) {
        std::fprintf(stderr, "%s\n", library.error().c_str());
        return false;
    }
    if (effect.inputCount() != 1 || effect.outputCount() != 1 || effect.parameterCount() != 3) {
        std::fprintf(stderr, "%s: not the mono reverb with three parameters\n", libraryPath.c_str());
        return false;
    }
    effect.open();
    effect.prepare(static_cast<float>(session.rate), kMaxBlock);
    effect.resume();
    Vst2Player player(effect);
    renderOnAudioThread(player, session, output);
    effect.close();
    library.unload();
    return true;
}

bool playVst3(const std::string& modulePath, const Session& session, std::vector<float>& output)
{
    vst3host::Module module(modulePath);
    vst3::PClassInfo info{};
    if (module.factory() == nullptr || module.factory()->getClassInfo(0, &info) != vst3::kResultOk) {
        std::fprintf(stderr, "%s: no module factory with a class %s\n", modulePath.c_str(), module.error().c_str());
        return false;
    }
    vst3::Uid classId{};
    std::memcpy(classId.bytes, info.cid, sizeof(classId.bytes));
    vst3host::Instance instance(module.factory(), classId);
    if (instance.processor() == nullptr || !instance.start(session.rate, kMaxBlock)) {
        std::fprintf(stderr, "%s: the instance does not start at %d Hz\n", modulePath.c_str(), session.rate);
        return false;
    }
    Vst3Player player(instance);
    renderOnAudioThread(player, session, output);
    instance.stop();
    return true;
}

bool playClap(const std::string& modulePath, const Session& session, std::vector<float>& output)
{
    loader::ClapModule module(modulePath);
    if (module.entry() == nullptr) {
        std::fprintf(stderr, "%s\n", module.error().c_str());
        return false;
    }
    loader::ClapInstance instance(module);
    if (instance.plugin() == nullptr || !instance.activate(session.rate, kMaxBlock)) {
        std::fprintf(stderr, "%s: the plug-in does not activate at %d Hz\n", modulePath.c_str(), session.rate);
        return false;
    }
    ClapPlayer player(instance);
    renderOnAudioThread(player, session, output);
    instance.deactivate();
    return true;
}

bool play(Format format, const std::string& libraryPath, const char* entry, const Session& session,
          std::vector<float>& output)
{
    switch (format) {
    case Format::kVst2: return playVst2(libraryPath, entry, session, output);
    case Format::kVst3: return playVst3(libraryPath, session, output);
    case Format::kClap: return playClap(libraryPath, session, output);
    }
    return false;
}

const char* processorName()
{
#if defined(__aarch64__)
    return "AArch64 (NEON)";
#else
    return __builtin_cpu_supports("avx") ? "x86-64 with AVX" : "x86-64 without AVX";
#endif
}

// The file: per session its rate, block pattern and frame count as three
// 32-bit integers, then its output samples, all in the byte order of x86-64.
struct Header {
    std::int32_t rate, blockPattern, frames;
};

bool sameSession(const Header& header, const Session& session)
{
    return header.rate == session.rate && header.blockPattern == session.blockPattern &&
           header.frames == session.frames;
}

std::uint32_t bitsOf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

int usage()
{
    std::fprintf(
        stderr,
        "usage: mossgarden-crosscheck [--format vst2|vst3|clap] --library PATH [--entry NAME] --write FILE\n"
        "       mossgarden-crosscheck [--format vst2|vst3|clap] --library PATH [--entry NAME] --compare FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string libraryPath, entry = "VSTPluginMain", writePath, comparePath, formatName = "vst2";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--format")
            formatName = argv[i + 1];
        else if (option == "--library")
            libraryPath = argv[i + 1];
        else if (option == "--entry")
            entry = argv[i + 1];
        else if (option == "--write")
            writePath = argv[i + 1];
        else if (option == "--compare")
            comparePath = argv[i + 1];
        else
            return usage();
    }
    if (argc % 2 == 0 || libraryPath.empty() || writePath.empty() == comparePath.empty()) return usage();
    Format format;
    if (formatName == "vst2")
        format = Format::kVst2;
    else if (formatName == "vst3")
        format = Format::kVst3;
    else if (formatName == "clap")
        format = Format::kClap;
    else
        return usage();

    const bool writing = !writePath.empty();
    std::FILE* file = std::fopen(writing ? writePath.c_str() : comparePath.c_str(), writing ? "wb" : "rb");
    if (file == nullptr) {
        std::perror(writing ? writePath.c_str() : comparePath.c_str());
        return 1;
    }
    if (format == Format::kVst2)
        std::printf("%s through %s; processor %s\n", libraryPath.c_str(), entry.c_str(), processorName());
    else
        std::printf("%s (%s); processor %s\n", libraryPath.c_str(), formatName.c_str(), processorName());

    int identical = 0, different = 0;
    std::vector<float> output, reference;
    for (const Session& session : sessions()) {
        if (!play(format, libraryPath, entry.c_str(), session, output)) return 1;
        // The input is silent from a third on (subnormal samples only, which
        // flush-to-zero reads as zeros); only the reverb's tail can sound
        // there. Without it two silent builds would compare equal.
        bool rang = false;
        for (int i = session.frames / 3; i < 2 * session.frames / 3 && !rang; ++i) rang = output[i] != 0.0f;
        if (!rang) {
            std::fprintf(stderr, "%s: %s: no reverb tail after the input stopped\n", libraryPath.c_str(),
                         describe(session).c_str());
            return 1;
        }
        if (writing) {
            const Header header{session.rate, session.blockPattern, session.frames};
            if (std::fwrite(&header, sizeof(header), 1, file) != 1 ||
                std::fwrite(output.data(), sizeof(float), output.size(), file) != output.size()) {
                std::perror(writePath.c_str());
                return 1;
            }
            continue;
        }
        Header header{};
        reference.assign(session.frames, 0.0f);
        if (std::fread(&header, sizeof(header), 1, file) != 1 || !sameSession(header, session) ||
            std::fread(reference.data(), sizeof(float), reference.size(), file) != reference.size()) {
            std::fprintf(stderr, "%s does not hold the sessions this program plays\n", comparePath.c_str());
            return 1;
        }
        int first = 0;
        while (first < session.frames && bitsOf(output[first]) == bitsOf(reference[first])) ++first;
        if (first == session.frames) {
            std::printf("  %s: %d frames identical\n", describe(session).c_str(), session.frames);
            ++identical;
        } else {
            std::printf("  %s: differs from frame %d on (%a here, %a in the reference)\n", describe(session).c_str(),
                        first, output[first], reference[first]);
            ++different;
        }
    }
    std::fclose(file);
    if (writing) {
        std::printf("wrote %zu sessions to %s\n", sessions().size(), writePath.c_str());
        return 0;
    }
    std::printf("%d sessions identical, %d different\n", identical, different);
    return different == 0 ? 0 : 1;
}
