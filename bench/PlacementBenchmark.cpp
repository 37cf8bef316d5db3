// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// How the render's speed depends on where the host's buffers lie: every
// edition, through its own entry point, renders blocks from and into buffers
// at each page offset (address mod 4096) in steps of 64 bytes: separate input
// and output buffers at the same offset ("same"), the output half a page
// after the input ("half"), and one buffer in place ("in-place").
// It prints ns per sample for each offset and, per block size, the slowest
// offset's time over the fastest's.
//
//   mossgarden_placement_bench [--rounds N] [--frames A,B,...] [--step BYTES]
//                              [--editions vst2,lv2,vst3,clap] [LIBRARY_FOLDER ...]
//
// Each LIBRARY_FOLDER is a build's lib/ folder (default: this build's); with
// several, the builds are compared: every point is timed in rounds that run
// each build's editions in turn (the order alternating), each keeping its
// fastest round. Pin it to one core: taskset -c 14 mossgarden_placement_bench

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Editions.h"

namespace {

constexpr std::size_t kPage = bench::HostBuffers::kPage;
constexpr int kMaxFrames = 4096;
// Samples per timed run: long enough for the clock, short enough that a
// round sees one state of the shared machine.
constexpr int kSamplesPerRun = 1 << 16;

// How the swept offset places the buffers: both at it, the input at it and
// the output half a page on, or one buffer at it for both.
enum class Layout { kSameOffset, kHalfPageApart, kInPlace };
constexpr Layout kLayouts[] = {Layout::kSameOffset, Layout::kHalfPageApart, Layout::kInPlace};
const char* layoutName(Layout layout)
{
    switch (layout) {
    case Layout::kSameOffset: return "same";
    case Layout::kHalfPageApart: return "half";
    case Layout::kInPlace: return "in-place";
    }
    return "?";
}

struct Side {
    std::string fFolder;
    std::unique_ptr<bench::Edition> fEdition;
    std::unique_ptr<bench::Instance> fInstance;
};

std::vector<int> parseFrames(const char* list)
{
    std::vector<int> frames;
    for (const char* at = list; *at != '\0';) {
        char* end = nullptr;
        const long value = std::strtol(at, &end, 10);
        if (end == at || value < 1 || value > kMaxFrames) {
            std::fprintf(stderr, "block sizes are 1 to %d\n", kMaxFrames);
            std::exit(2);
        }
        frames.push_back(static_cast<int>(value));
        at = *end == ',' ? end + 1 : end;
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    std::size_t offsetStep = 64;
    std::vector<int> blockSizes = {256, 1024, 4096};
    std::vector<std::string> folders;
    std::vector<bench::Format> formats(std::begin(bench::kFormats), std::end(bench::kFormats));
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--frames" && i + 1 < argc)
            blockSizes = parseFrames(argv[++i]);
        else if (argument == "--step" && i + 1 < argc)
            offsetStep = std::clamp<std::size_t>(std::strtoul(argv[++i], nullptr, 10) / 4 * 4, 4, kPage);
        else if (argument == "--editions" && i + 1 < argc)
            formats = bench::parseFormats(argv[++i]);
        else
            folders.push_back(argument);
    }
    if (folders.empty()) folders.push_back(MOSSGARDEN_LIBRARY_FOLDER);

    std::vector<Side> sides;
    for (const std::string& folder : folders)
        for (bench::Format format : formats) {
            Side side{folder, bench::loadEdition(format, folder), nullptr};
            side.fInstance = side.fEdition->open(44100.0, kMaxFrames);
            sides.push_back(std::move(side));
        }
    for (std::size_t b = 0; b < folders.size(); ++b) std::printf("build %c: %s\n", 'A' + int(b), folders[b].c_str());

    const std::size_t kOffsets = kPage / offsetStep;
    const bench::HostBuffers buffers(kMaxFrames);
    // best[layout][frames][offset][side]
    const std::size_t layouts = std::size(kLayouts);
    std::vector<double> best(layouts * blockSizes.size() * kOffsets * sides.size(), 1e300);
    auto at = [&](std::size_t l, std::size_t f, std::size_t o, std::size_t s) -> double& {
        return best[((l * blockSizes.size() + f) * kOffsets + o) * sides.size() + s];
    };

    // A first pass that counts for nothing: page faults, clock ramps.
    for (int pass = 0; pass < 20; ++pass)
        for (Side& side : sides)
            bench::nanosecondsPerSample(*side.fInstance, buffers.input(0), buffers.output(0), 256, kSamplesPerRun);

    for (std::size_t l = 0; l < layouts; ++l)
        for (std::size_t f = 0; f < blockSizes.size(); ++f)
            for (std::size_t o = 0; o < kOffsets; ++o) {
                const std::size_t offset = o * offsetStep;
                float* in = buffers.input(offset);
                float* out = kLayouts[l] == Layout::kInPlace         ? in
                             : kLayouts[l] == Layout::kHalfPageApart ? buffers.output((offset + kPage / 2) % kPage)
                                                                     : buffers.output(offset);
                for (int round = 0; round < rounds; ++round)
                    for (std::size_t k = 0; k < sides.size(); ++k) {
                        const std::size_t s = round % 2 == 0 ? k : sides.size() - 1 - k;
                        buffers.fillInput(offset, blockSizes[f]);
                        double& slot = at(l, f, o, s);
                        slot = std::min(slot, bench::nanosecondsPerSample(*sides[s].fInstance, in, out, blockSizes[f],
                                                                          kSamplesPerRun));
                    }
            }

    for (std::size_t l = 0; l < layouts; ++l)
        for (std::size_t f = 0; f < blockSizes.size(); ++f) {
            std::printf("\n%d frames, buffers %s: ns per sample by page offset (fastest of %d rounds)\n", blockSizes[f],
                        layoutName(kLayouts[l]), rounds);
            std::printf("offset");
            for (const Side& side : sides)
                std::printf(" %5c:%-6s", folders.size() > 1 ? 'A' + int((&side - sides.data()) / formats.size()) : ' ',
                            bench::formatName(side.fEdition->format()));
            std::printf("\n");
            for (std::size_t o = 0; o < kOffsets; ++o) {
                std::printf("0x%03zx ", o * offsetStep);
                for (std::size_t s = 0; s < sides.size(); ++s) std::printf(" %12.3f", at(l, f, o, s));
                std::printf("\n");
            }
        }

    std::printf("\nworst/best over the page offsets\n");
    std::printf("%-5s %-7s %-9s %6s %9s %9s %10s %9s\n", "build", "edition", "layout", "frames", "best ns", "worst ns",
                "worst/best", "worst at");
    for (std::size_t s = 0; s < sides.size(); ++s)
        for (std::size_t l = 0; l < layouts; ++l)
            for (std::size_t f = 0; f < blockSizes.size(); ++f) {
                std::size_t fastest = 0, slowest = 0;
                for (std::size_t o = 1; o < kOffsets; ++o) {
                    if (at(l, f, o, s) < at(l, f, fastest, s)) fastest = o;
                    if (at(l, f, o, s) > at(l, f, slowest, s)) slowest = o;
                }
                std::printf("%-5c %-7s %-9s %6d %9.3f %9.3f %10.3f %#9zx\n", 'A' + int(s / formats.size()),
                            bench::formatName(sides[s].fEdition->format()), layoutName(kLayouts[l]), blockSizes[f],
                            at(l, f, fastest, s), at(l, f, slowest, s), at(l, f, slowest, s) / at(l, f, fastest, s),
                            slowest * offsetStep);
            }
    return 0;
}
