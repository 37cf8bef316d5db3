// mossgarden-render: renders audio files through a VST 2.4 effect, loading
// it through its binary interface as a DAW does. See usageText() for the
// command line.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "AudioFiles.h"
#include "BuiltinSignals.h"
#include "CommandLine.h"
#include "PluginSetup.h"
#include "Render.h"
#include "RenderError.h"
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

int run(int argc, char** argv)
{
    const RenderOptions options = parseCommandLine(argc, argv);
    if (options.fHelp) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    removeTemporaryOutputOnSignals();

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

    const std::string pluginPath = options.fPluginPath.empty() ? findDefaultPlugin() : options.fPluginPath;
    const int maxBlock = *std::max_element(options.fBlocks.begin(), options.fBlocks.end());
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

    const int channels = source->channels();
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

    const int inputFormat = input ? input->format() : 0;
    const int format = options.fFormatName.empty()
                           ? defaultFormat(inputFormat, channels, sampleRate)
                           : resolveFormat(options.fFormatName, inputFormat, channels, sampleRate);
    OutputFile output(options.fOutputPath, format, channels, sampleRate);

    EffectLayout layout;
    for (auto& effect : effects) layout.fEffects.push_back(effect.get());
    layout.fInstancePerChannel = instances == channels && effects[0]->inputCount() == 1;

    const auto tailFrames = static_cast<sf_count_t>(std::llround(options.fTailSeconds * sampleRate));
    const sf_count_t sourceFrames = source->frames();
    Progress progress(!options.fQuiet, "mossgarden-render: " + options.fOutputPath,
                      sourceFrames >= 0 ? sourceFrames + tailFrames : -1, sampleRate);
    const sf_count_t written = renderBlocks(*source, tailFrames, options.fBlocks, layout, output, progress);
    for (auto& effect : effects) effect->suspend();
    output.commit();

    if (!options.fQuiet) {
        std::fprintf(stderr, "mossgarden-render: wrote %s (%.2f s, %s at %d Hz, %s; %s)\n",
                     options.fOutputPath.c_str(), static_cast<double>(written) / sampleRate,
                     plural(channels, "channel", "channels").c_str(), sampleRate, describeFormat(format).c_str(),
                     plural(instances, "plug-in instance", "plug-in instances").c_str());
    }
    return 0;
}

}  // namespace
}  // namespace render

int main(int argc, char** argv)
{
    try {
        return render::run(argc, argv);
    } catch (const render::RenderError& error) {
        std::fprintf(stderr, "mossgarden-render: %s\n", error.what());
        return error.status();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mossgarden-render: %s\n", error.what());
        return render::kExitFailure;
    }
}
