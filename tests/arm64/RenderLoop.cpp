// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// mossgarden-render-loop: renders noise through one variant of the reverb's
// render, for counting the instructions it executes per sample under an
// emulator (bench/arm64-instructions.sh), where a time means nothing.
//   mossgarden-render-loop none|reference|plain|vector FRAMES
// "reference" is the flow written out sample by sample (oracle/), "plain"
// the product's scalar render, "vector" the product's render (NEON on
// AArch64); "none" copies the input, for the loop's own share. Blocks of 512
// frames at 44100 Hz with the reverb on; prints a checksum of the output so
// that no render can be left out.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FlushToZero.h"
#include "ReferenceRender.h"
#include "ReverbKernel.h"
#include "mydsp.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mossgarden-render-loop none|reference|plain|vector FRAMES\n");
        return 2;
    }
    const std::string variant = argv[1];
    const int frames = std::stoi(argv[2]);
    if (variant != "none" && variant != "reference" && variant != "plain" && variant != "vector") return 2;

    auto reverb = std::make_unique<mydsp>();
    reverb->prepare(44100);
    reverb->fBypass = 1.0f;
    reverb->fWet = 0.5f;
    reverb->fRes = 0.8f;
    constexpr int kBlock = 512;
    std::vector<float> input(kBlock), output(kBlock);
    std::uint32_t state = 0x9E3779B9u, checksum = 0;
    enableFlushToZero();
    for (int done = 0; done < frames; done += kBlock) {
        const int count = frames - done < kBlock ? frames - done : kBlock;
        for (int i = 0; i < count; ++i) {
            state = state * 1664525u + 1013904223u;
            input[i] = static_cast<float>(static_cast<std::int32_t>(state)) * 0x1p-32f;
        }
        float* in = input.data();
        float* out = output.data();
        if (variant == "none")
            std::memcpy(out, in, sizeof(float) * count);
        else if (variant == "reference")
            renderReference(*reverb, count, &in, &out);
        else if (variant == "plain")
            reverb::renderPlain(*reverb, count, in, out);
        else
            reverb->render(count, &in, &out);
        for (int i = 0; i < count; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, &output[i], sizeof(bits));
            checksum = (checksum ^ bits) * 16777619u;
        }
    }
    std::printf("%s %d frames, checksum %08x\n", variant.c_str(), frames, checksum);
    return 0;
}
