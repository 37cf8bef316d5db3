// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "Render.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AudioFiles.h"
#include "VstHost.h"

namespace render {

// Pulls audio from a source block by block, runs it through the plug-in and writes the result,
// with a progress line on the terminal. renderBlocks drives it all: it reads interleaved frames,
// adds silence for the tail, splits them into one buffer per channel for the effects, then joins
// the output in the interleaved buffer again. Sources signal their end by returning fewer frames
// than asked for.
int FileSource::channels() const { return fFile.channels(); }
sf_count_t FileSource::frames() const { return fFile.frames(); }
sf_count_t FileSource::read(float* interleaved, sf_count_t count) { return fFile.read(interleaved, count); }

sf_count_t BufferSource::read(float* interleaved, sf_count_t count)
{
    // One sample counts as one frame here. The position never passes the end, so a used-up buffer
    // returns 0.
    const std::size_t available = fSamples.size() - fPosition;
    const std::size_t taken = std::min<std::size_t>(available, static_cast<std::size_t>(count));
    std::copy_n(fSamples.data() + fPosition, taken, interleaved);
    fPosition += taken;
    return static_cast<sf_count_t>(taken);
}

Progress::Progress(bool enabled, std::string label, sf_count_t totalFrames, int sampleRate)
    : fEnabled(enabled && isatty(STDERR_FILENO) != 0),
      fLabel(std::move(label)),
      fTotal(totalFrames),
      fSampleRate(sampleRate),
      fStart(Clock::now()),
      fLastShown(fStart)
{
}

// Clears the line also when an exception leaves the render early; a second finish does nothing.
Progress::~Progress() { finish(); }

void Progress::look()
{
    fLastLook = fDone;
    const auto now = Clock::now();
    // Short renders finish before anything is shown; after that, five
    // updates a second are plenty.
    if (now - fStart < std::chrono::milliseconds(500) || now - fLastShown < std::chrono::milliseconds(200)) return;
    fLastShown = now;
    fShown = true;
    const double doneSeconds = static_cast<double>(fDone) / fSampleRate;
    if (fTotal > 0) {
        // The return goes back to the start of the line and the escape sequence erases what a
        // longer earlier text left behind.
        std::fprintf(stderr, "\r%s: %.1f s of %.1f s (%d%%)\033[K", fLabel.c_str(), doneSeconds,
                     static_cast<double>(fTotal) / fSampleRate, static_cast<int>(100 * fDone / fTotal));
    } else {
        std::fprintf(stderr, "\r%s: %.1f s\033[K", fLabel.c_str(), doneSeconds);
    }
}

void Progress::finish()
{
    if (fShown) std::fputs("\r\033[K", stderr);
    fShown = false;
    fEnabled = false;
}

RenderCount renderBlocks(SignalSource& source, sf_count_t tailFrames, const std::vector<int>& blocks,
                         const EffectLayout& layout, OutputFile& output, Progress& progress)
{
    const int channels = source.channels();
    // blocks must not be empty: the maximum is dereferenced here and its size is a divisor below.
    const std::size_t maxBlock = static_cast<std::size_t>(*std::max_element(blocks.begin(), blocks.end()));

    std::vector<float> interleaved(maxBlock * channels);
    std::vector<float> inputs(maxBlock * channels);
    std::vector<float> outputs(maxBlock * channels);
    std::vector<float*> inputPointers(channels), outputPointers(channels);
    for (int c = 0; c < channels; ++c) {
        inputPointers[c] = inputs.data() + c * maxBlock;
        outputPointers[c] = outputs.data() + c * maxBlock;
    }

    RenderCount count;
    sf_count_t tailLeft = tailFrames;
    bool sourceEnded = false;
    for (std::size_t block = 0;; ++block) {
        // The sizes repeat in turn: 512 and 64 give 512, 64, 512 and so on.
        const sf_count_t wanted = blocks[block % blocks.size()];
        const sf_count_t read = sourceEnded ? 0 : source.read(interleaved.data(), wanted);
        if (read < wanted) sourceEnded = true;
        // The tail begins in the same block in which the source ends. With 512 wanted, 400 read
        // and a tail of 300, this block gets 112 silent frames and the next one the remaining 188.
        const sf_count_t silent = std::min(wanted - read, tailLeft);
        tailLeft -= silent;
        const sf_count_t frames = read + silent;
        if (frames == 0) break;
        // The buffer still holds the previous block's output, so the silent part must be cleared.
        std::fill_n(interleaved.data() + read * channels, silent * channels, 0.0f);

        for (int c = 0; c < channels; ++c) {
            float* channel = inputPointers[c];
            for (sf_count_t i = 0; i < frames; ++i) channel[i] = interleaved[i * channels + c];
        }
        const auto blockFrames = static_cast<VstInt32>(frames);
        if (layout.fInstancePerChannel) {
            for (int c = 0; c < channels; ++c) {
                // Each instance sees a single channel, passed as an array of one pointer.
                layout.fEffects[c]->process(&inputPointers[c], &outputPointers[c], blockFrames);
            }
        } else {
            layout.fEffects[0]->process(inputPointers.data(), outputPointers.data(), blockFrames);
        }
        for (int c = 0; c < channels; ++c) {
            const float* channel = outputPointers[c];
            for (sf_count_t i = 0; i < frames; ++i) {
                interleaved[i * channels + c] = channel[i];
                // Infinite and NaN samples are counted but written unchanged.
                count.fNonFiniteSamples += std::isfinite(channel[i]) ? 0 : 1;
            }
        }

        output.write(interleaved.data(), frames);
        count.fFrames += frames;
        progress.advance(frames);
    }
    progress.finish();
    return count;
}

}  // namespace render
