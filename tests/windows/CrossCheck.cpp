// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// mossgarden-crosscheck: plays a fixed set of host sessions through a VST 2.4
// library and writes what came out, or compares it bit for bit with what
// another build wrote. The Linux build writes the reference with its .so;
// the Windows build, run under wine, compares its DLL with it.
//
//   mossgarden-crosscheck --library PATH [--entry NAME] --write FILE
//   mossgarden-crosscheck --library PATH [--entry NAME] --compare FILE
//
// Every session loads the library, calls the entry point (VSTPluginMain by
// default; main is the name older Windows hosts use), opens the effect at one
// sample rate, renders on a second thread as a host's audio thread does,
// closes the effect and unloads the library again. Input, block sizes and
// parameter changes come from integer arithmetic only, so that both builds
// feed the plug-in the same bits.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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
// decays into the range where flush-to-zero matters.
std::vector<float> inputOf(const Session& session)
{
    Numbers numbers(static_cast<std::uint64_t>(session.rate) * 31 + static_cast<std::uint64_t>(session.blockPattern));
    std::vector<float> input(session.frames, 0.0f);
    for (int i = 0; i < session.frames / 3; ++i)
        input[i] = static_cast<float>(static_cast<std::int32_t>(numbers.next() >> 8) - (1 << 22)) * 0x1p-24f;
    return input;
}

// The plug-in's parameters by index, normalized values.
constexpr int kBypass = 0, kRes = 1, kWet = 2;

// Renders the whole session, block by block, on the calling thread. The
// parameters change at block boundaries: the reverb switched on from the
// start, then longer and wetter from a third on, then off again (the dry
// signal only, while the tail rings) from two thirds on.
void render(loader::VstEffect& effect, const Session& session, const std::vector<float>& input,
            std::vector<float>& output)
{
    Numbers sizes(static_cast<std::uint64_t>(session.rate));
    std::vector<float> in(kMaxBlock), out(kMaxBlock);
    int stage = 0;
    for (int at = 0; at < session.frames;) {
        if (stage == 0) {
            effect.setParameter(kBypass, 1.0f);
            effect.setParameter(kWet, 0.35f);
            effect.setParameter(kRes, 0.8f);
            stage = 1;
        } else if (stage == 1 && at >= session.frames / 3) {
            effect.setParameter(kRes, 0.95f);
            effect.setParameter(kWet, 1.0f);
            stage = 2;
        } else if (stage == 2 && at >= 2 * session.frames / 3) {
            effect.setParameter(kBypass, 0.0f);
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
        float* inputs[] = {in.data()};
        float* outputs[] = {out.data()};
        effect.process(inputs, outputs, block);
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

// One session from loading the library to unloading it. Fails with a message
// when the library or its effect cannot be used.
bool play(const std::string& libraryPath, const char* entry, const Session& session, std::vector<float>& output)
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
    const std::vector<float> input = inputOf(session);
    output.assign(session.frames, 0.0f);
    std::thread audio([&] { render(effect, session, input, output); });
    audio.join();
    effect.close();
    library.unload();
    return true;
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
    std::fprintf(stderr,
                 "usage: mossgarden-crosscheck --library PATH [--entry NAME] --write FILE\n"
                 "       mossgarden-crosscheck --library PATH [--entry NAME] --compare FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string libraryPath, entry = "VSTPluginMain", writePath, comparePath;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--library") libraryPath = argv[i + 1];
        else if (option == "--entry") entry = argv[i + 1];
        else if (option == "--write") writePath = argv[i + 1];
        else if (option == "--compare") comparePath = argv[i + 1];
        else return usage();
    }
    if (argc % 2 == 0 || libraryPath.empty() || writePath.empty() == comparePath.empty()) return usage();

    const bool writing = !writePath.empty();
    std::FILE* file = std::fopen(writing ? writePath.c_str() : comparePath.c_str(), writing ? "wb" : "rb");
    if (file == nullptr) {
        std::perror(writing ? writePath.c_str() : comparePath.c_str());
        return 1;
    }
    std::printf("%s through %s; processor %s AVX\n", libraryPath.c_str(), entry.c_str(),
                __builtin_cpu_supports("avx") ? "with" : "without");

    int identical = 0, different = 0;
    std::vector<float> output, reference;
    for (const Session& session : sessions()) {
        if (!play(libraryPath, entry.c_str(), session, output)) return 1;
        // The input is silent from a third on; only the reverb's tail can
        // sound there. Without it two silent builds would compare equal.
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
