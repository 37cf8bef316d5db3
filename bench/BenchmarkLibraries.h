// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// What the benchmarks that time a built library share: the end of a run
// that cannot load one, the input block, and the VST 2.4 effect opened as a
// host opens it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "VstPlugin.h"

[[noreturn]] inline void cannotLoad(const std::string& error)
{
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
}

// Full-band noise from a linear congruential generator, the same block for
// every library timed on it.
inline std::vector<float> noise(int frames)
{
    std::vector<float> block(frames);
    std::uint32_t seed = 1;
    for (float& sample : block) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(static_cast<std::int32_t>(seed)) * 0x1p-32f;
    }
    return block;
}

// The library's effect, created with host's callback; the run ends when
// either fails.
inline loader::VstEffect createEffectOrExit(loader::VstLibrary& library, loader::VstHost& host)
{
    if (!library.isLoaded()) cannotLoad(library.error());
    loader::VstEffect effect = library.createEffect(host);
    if (!effect) cannotLoad(library.error());
    return effect;
}

// Started as a DAW starts it (open, 44100 Hz and blocks of up to 1024
// frames, resume), with the reverb's three parameters set to values.
inline void startReverb(loader::VstEffect& effect, const float (&values)[3])
{
    effect.open();
    effect.prepare(44100.0f, 1024);
    effect.resume();
    for (int i = 0; i < 3; ++i) effect.setParameter(i, values[i]);
}
