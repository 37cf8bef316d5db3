// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The command line of mossgarden-render, checked as far as it can be
// without the plug-in: parameter names are matched later, against the
// plug-in's own.

#include <optional>
#include <string>
#include <vector>

namespace render {

struct ParameterSetting {
    std::string fTarget;  // a name, or an index when all digits
    float fValue;         // normalized host value, already checked to be in [0, 1]
    // Instead of a number, a text that the parameter's display shows (ON,
    // OFF); fValue is then found against the plug-in.
    std::optional<std::string> fDisplayText;
};

struct RenderOptions {
    bool fHelp = false;
    bool fVersion = false;
    bool fList = false;
    bool fQuiet = false;
    bool fDemo = false;
    bool fImpulse = false;
    std::string fPluginPath;  // empty: the default search
    std::vector<int> fBlocks{512};
    std::vector<ParameterSetting> fSettings;
    double fTailSeconds = 0.0;
    std::optional<double> fLengthSeconds;
    std::optional<int> fSampleRate;
    std::string fFormatName;  // empty: the default format
    std::string fInputPath;   // empty: a built-in signal (--demo or --impulse)
    std::string fOutputPath;
};

// Throws RenderError with kExitUsage, naming the problem.
RenderOptions parseCommandLine(int argc, char** argv);

// The --help text.
std::string usageText();

}  // namespace render
