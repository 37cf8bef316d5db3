// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// Finding the plug-in, matching --set to its parameters, and --list.

#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace loader {
class VstEffect;
}

namespace render {

using loader::VstEffect;

// The default plug-in: the first Mossgarden.so in <folder of this program>/../lib
// (the build tree), in ../lib/vst (an installed prefix), each folder of
// $VST_PATH, then ~/.vst. Throws
// RenderError, naming the places looked at, when there is none.
std::string findDefaultPlugin();

struct ResolvedSetting {
    int fIndex;
    float fValue;
};

// Matches each setting to a parameter of effect: an all-digit target is an
// index, anything else a name, compared exactly and then ignoring case. A
// display text becomes the value whose display shows it (ON, OFF), found by
// trying values on effect and setting the parameter back. Throws RenderError
// (kExitUsage) for an unknown name, an index out of range or a text the
// display never shows.
std::vector<ResolvedSetting> resolveSettings(const std::vector<ParameterSetting>& settings, VstEffect& effect);

// The identity, the pins and every parameter with its value, display text
// and unit.
void printListing(std::FILE* out, const std::string& path, VstEffect& effect);

}  // namespace render
