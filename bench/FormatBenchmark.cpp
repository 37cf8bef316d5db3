// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The LV2, VST3 and CLAP editions against the VST 2.4 edition, each through
// its built library and its own entry point (Editions.h), the same reverb
// settings, signal and host buffers for all, at block sizes from 32 to 4096
// frames. Where the buffers lie moves the render's speed by itself
// (mossgarden_placement_bench), so every size is timed with the buffers at
// several page offsets; each offset is timed in rounds that run every
// edition in turn, the order alternating, each keeping its fastest round.
// It prints, per size, each edition's fastest time over the offsets, the
// spread of its times over them, and its time over the VST 2.4 edition's at
// the same offset: at the fastest offsets and the range over all.
//
//   mossgarden_format_bench [--rounds N] [--host-clears-ftz] [LIBRARY_FOLDER]
//
// --host-clears-ftz: the host clears flush-to-zero before every block, so
// that each edition's switching of the mode (and, but for VST 2.4, giving
// the host's mode back) is timed too.
//
// Pin it to one core: taskset -c 14 mossgarden_format_bench

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Editions.h"

namespace {

constexpr int kBlockSizes[] = {32, 64, 256, 1024, 4096};
constexpr int kMaxFrames = 4096;
// Input and output at the same page offset, eight offsets over the page.
constexpr std::size_t kOffsets[] = {0x000, 0x200, 0x400, 0x600, 0x800, 0xa00, 0xc00, 0xe00};
constexpr int kSamplesPerRun = 1 << 17;

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 15;
    bool clearFlushToZero = false;
    std::string folder = MOSSGARDEN_LIBRARY_FOLDER;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--host-clears-ftz")
            clearFlushToZero = true;
        else
            folder = argument;
    }

    std::vector<std::unique_ptr<bench::Edition>> editions;
    std::vector<std::unique_ptr<bench::Instance>> instances;
    for (bench::Format format : bench::kFormats) {
        editions.push_back(bench::loadEdition(format, folder));
        instances.push_back(editions.back()->open(48000.0, kMaxFrames));
    }
    const std::size_t sides = instances.size();
    const std::size_t offsets = std::size(kOffsets);
    const bench::HostBuffers buffers(kMaxFrames);
    for (int pass = 0; pass < 20; ++pass)
        for (auto& instance : instances)
            bench::nanosecondsPerSample(*instance, buffers.input(0), buffers.output(0), 256, kSamplesPerRun / 2);

    std::printf("%s, fastest of %d rounds at each of %zu page offsets of the buffers%s\n", folder.c_str(), rounds,
                offsets, clearFlushToZero ? ", the host clearing flush-to-zero before every block" : "");
    std::printf("%-6s %-7s %9s %9s %8s %13s %15s\n", "frames", "edition", "best ns", "worst ns", "spread",
                "ratio at best", "ratio range");
    for (int frames : kBlockSizes) {
        // best[offset][side]
        std::vector<double> best(offsets * sides, 1e300);
        for (std::size_t o = 0; o < offsets; ++o) {
            float* in = buffers.input(kOffsets[o]);
            float* out = buffers.output(kOffsets[o]);
            for (int round = 0; round < rounds; ++round)
                for (std::size_t k = 0; k < sides; ++k) {
                    const std::size_t s = round % 2 == 0 ? k : sides - 1 - k;
                    buffers.fillInput(kOffsets[o], frames);
                    double& slot = best[o * sides + s];
                    slot = std::min(slot, bench::nanosecondsPerSample(*instances[s], in, out, frames, kSamplesPerRun,
                                                                      clearFlushToZero));
                }
        }
        auto fastestOf = [&](std::size_t s) {
            double fastest = 1e300;
            for (std::size_t o = 0; o < offsets; ++o) fastest = std::min(fastest, best[o * sides + s]);
            return fastest;
        };
        for (std::size_t s = 0; s < sides; ++s) {
            double slowest = 0.0, lowRatio = 1e300, highRatio = 0.0;
            for (std::size_t o = 0; o < offsets; ++o) {
                slowest = std::max(slowest, best[o * sides + s]);
                const double ratio = best[o * sides + s] / best[o * sides];
                lowRatio = std::min(lowRatio, ratio);
                highRatio = std::max(highRatio, ratio);
            }
            const double fastest = fastestOf(s);
            std::printf("%-6d %-7s %9.3f %9.3f %8.3f %13.3f %7.3f - %5.3f\n", frames,
                        bench::formatName(editions[s]->format()), fastest, slowest, slowest / fastest,
                        fastest / fastestOf(0), lowRatio, highRatio);
        }
    }
    return 0;
}
