// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// mossgarden-render: renders audio files through a VST 2.4 effect, loading
// it through its binary interface as a DAW does. See usageText() for the
// command line.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "AudioFiles.h"
#include "BuiltinSignals.h"
#include "CommandLine.h"
#include "PluginSetup.h"
#include "Render.h"
#include "RenderError.h"
#include "Supervisor.h"
#include "Version.h"
#include "VstHost.h"

namespace render {
namespace {

std::string plural(long count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Instances for a file of `channels` channels: one per channel for a mono
// plug-in, else one for all channels when the pins match, else none.
int instancesFor(int channels, const VstEffect& effect)
{
    if (effect.inputCount() == 1 && effect.outputCount() == 1) return channels;
    if (effect.inputCount() == channels && effect.outputCount() == channels) return 1;
    throw RenderError(kExitFailure, "the plug-in's pins do not fit the " + plural(channels, "channel", "channels") +
                                        " of the input: it has " + plural(effect.inputCount(), "input", "inputs") +
                                        " and " + plural(effect.outputCount(), "output", "outputs") +
                                        " (it needs 1 and 1, or as many as the file has channels)");
}

void warn(const std::string& message) { std::fprintf(stderr, "mossgarden-render: warning: %s\n", message.c_str()); }

// What an output format does with samples that are not finite.
const char* nonFiniteStorage(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: return "the float output keeps them as they are";
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32: return "the integer output holds them at full scale (NaN as -1.0)";
    default: return "the output's encoding cannot represent them";
    }
}

std::string decibels(float level)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%+.1f dBFS", 20.0 * std::log10(static_cast<double>(level)));
    return text;
}

// Damage that does not stop a render but must not pass unnoticed.
void warnAboutDamage(const InputFile* input, const RenderCount& count, const OutputFile& output)
{
    if (input != nullptr && input->declaredFrames() > input->framesRead()) {
        warn(input->path() + " is cut short: read " + plural(input->framesRead(), "frame", "frames") + " of the " +
             std::to_string(input->declaredFrames()) + " its header declares");
    }
    if (count.fNonFiniteSamples > 0) {
        warn(std::to_string(count.fNonFiniteSamples) + " of " + std::to_string(count.fFrames * output.channels()) +
             " output samples were not finite (NaN or infinity); " + nonFiniteStorage(output.format()));
    }
    if (output.isInteger() && output.levels().fClippedSamples > 0) {
        warn(std::to_string(output.levels().fClippedSamples) + " of " +
             std::to_string(count.fFrames * output.channels()) + " output samples were clipped at full scale (peak " +
             decibels(output.levels().fPeak) +
             "); a float encoding (--format wavfloat, with a .wav OUTPUT) keeps them");
    }
}

int renderWith(const RenderOptions& options)
{
    // The input first: a missing file is reported before the plug-in loads.
    std::unique_ptr<InputFile> input;
    std::unique_ptr<SignalSource> source;
    int sampleRate = options.fSampleRate.value_or(kBuiltinSampleRate);
    if (!options.fInputPath.empty()) {
        input = std::make_unique<InputFile>(options.fInputPath);
        sampleRate = input->sampleRate();
        source = std::make_unique<FileSource>(*input);
    } else if (!options.fList) {
        source = std::make_unique<BufferSource>(
            options.fImpulse ? makeImpulse(sampleRate, options.fLengthSeconds.value_or(kDefaultImpulseSeconds))
                             : makeDemo(sampleRate));
    }

    // The output's format next, so that a name that does not fit is
    // reported before the plug-in loads.
    const int channels = source ? source->channels() : 0;
    const int inputFormat = input ? input->format() : 0;
    const int format =
        options.fList ? 0
                      : chooseOutputFormat(options.fFormatName, options.fOutputPath, inputFormat, channels, sampleRate);

    const std::string pluginPath = options.fPluginPath.empty() ? findDefaultPlugin() : options.fPluginPath;
    const int maxBlock = *std::max_element(options.fBlocks.begin(), options.fBlocks.end());
    notePluginLoading(pluginPath);

    // Declared before the effects, so that it is unloaded after they close.
    VstLibrary library(pluginPath, {static_cast<float>(sampleRate), maxBlock});
    std::vector<std::unique_ptr<VstEffect>> effects;
    effects.push_back(library.createEffect());
    effects[0]->open();

    if (options.fList) {
        effects[0]->prepare(static_cast<float>(sampleRate), maxBlock);
        for (const ResolvedSetting& setting : resolveSettings(options.fSettings, *effects[0])) {
            effects[0]->setParameter(setting.fIndex, setting.fValue);
        }
        printListing(stdout, pluginPath, *effects[0]);
        return 0;
    }

    const int instances = instancesFor(channels, *effects[0]);
    while (static_cast<int>(effects.size()) < instances) {
        effects.push_back(library.createEffect());
        effects.back()->open();
    }
    for (auto& effect : effects) effect->prepare(static_cast<float>(sampleRate), maxBlock);
    // Names are matched once all is prepared and before any output exists;
    // the values go in after the rate change, which may reset them.
    const std::vector<ResolvedSetting> settings = resolveSettings(options.fSettings, *effects[0]);
    for (auto& effect : effects) {
        effect->resume();
        for (const ResolvedSetting& setting : settings) effect->setParameter(setting.fIndex, setting.fValue);
    }

    OutputFile output(options.fOutputPath, format, channels, sampleRate);

    EffectLayout layout;
    for (auto& effect : effects) layout.fEffects.push_back(effect.get());
    layout.fInstancePerChannel = instances == channels && effects[0]->inputCount() == 1;

    const auto tailFrames = static_cast<sf_count_t>(std::llround(options.fTailSeconds * sampleRate));
    const sf_count_t sourceFrames = source->frames();
    Progress progress(!options.fQuiet, "mossgarden-render: " + options.fOutputPath,
                      sourceFrames >= 0 ? sourceFrames + tailFrames : -1, sampleRate);
    const RenderCount count = renderBlocks(*source, tailFrames, options.fBlocks, layout, output, progress);
    for (auto& effect : effects) effect->suspend();
    output.commit();

    warnAboutDamage(input.get(), count, output);
    if (!options.fQuiet) {
        std::fprintf(stderr, "mossgarden-render: wrote %s (%.2f s, %s at %d Hz, %s; %s)\n", options.fOutputPath.c_str(),
                     static_cast<double>(count.fFrames) / sampleRate, plural(channels, "channel", "channels").c_str(),
                     sampleRate, describeFormat(format).c_str(),
                     plural(instances, "plug-in instance", "plug-in instances").c_str());
    }
    return 0;
}

// Runs body, turning a failure into its one line on standard error and its
// exit status.
int reportingFailures(const std::function<int()>& body)
{
    try {
        return body();
    } catch (const RenderError& error) {
        std::fprintf(stderr, "mossgarden-render: %s\n", error.what());
        return error.status();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mossgarden-render: %s\n", error.what());
        return kExitFailure;
    }
}

}  // namespace
}  // namespace render

int main(int argc, char** argv)
{
    using namespace render;
    return reportingFailures([&] {
        const RenderOptions options = parseCommandLine(argc, argv);
        if (options.fHelp) {
            std::fputs(usageText().c_str(), stdout);
            return 0;
        }
        if (options.fVersion) {
            std::printf("mossgarden-render %s\n", release::kVersion);
            return 0;
        }
        // The plug-in runs in a child process, so that whatever it does to
        // that process is reported here and leaves no temporary file behind.
        return runSupervised(options.fOutputPath,
                             [&] { return reportingFailures([&] { return renderWith(options); }); });
    });
}
