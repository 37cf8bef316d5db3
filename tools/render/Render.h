// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The block loop: samples from a source, through the effect instances, into
// the output file.

#include <sndfile.h>

#include <chrono>
#include <string>
#include <vector>

namespace loader {
class VstEffect;
}

namespace render {

class InputFile;
class OutputFile;
using loader::VstEffect;

// Where the samples come from: an input file or a built-in signal.
class SignalSource {
public:
    virtual ~SignalSource() = default;
    virtual int channels() const = 0;
    // The length in frames, or a negative number when unknown.
    virtual sf_count_t frames() const = 0;
    // Fills up to count interleaved frames and returns how many; fewer only
    // at the end. Must not allocate: it runs inside the block loop.
    virtual sf_count_t read(float* interleaved, sf_count_t count) = 0;
};

class FileSource : public SignalSource {
public:
    explicit FileSource(InputFile& file) : fFile(file) {}
    int channels() const override;
    sf_count_t frames() const override;
    sf_count_t read(float* interleaved, sf_count_t count) override;

private:
    InputFile& fFile;
};

// A mono signal held in memory.
class BufferSource : public SignalSource {
public:
    explicit BufferSource(std::vector<float> samples) : fSamples(std::move(samples)) {}
    int channels() const override { return 1; }
    sf_count_t frames() const override { return static_cast<sf_count_t>(fSamples.size()); }
    sf_count_t read(float* interleaved, sf_count_t count) override;

private:
    std::vector<float> fSamples;
    std::size_t fPosition = 0;
};

// Progress on standard error, only when it is a terminal, and only once a
// render has run long enough for anyone to wonder.
class Progress {
public:
    Progress(bool enabled, std::string label, sf_count_t totalFrames, int sampleRate);
    ~Progress();

    // Called once per block; looks at the clock only every few thousand frames.
    void advance(sf_count_t frames)
    {
        fDone += frames;
        if (fEnabled && fDone - fLastLook >= kLookEvery) look();
    }
    // Clears the progress line, if one was shown.
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    static constexpr sf_count_t kLookEvery = 8192;

    void look();

    bool fEnabled;
    bool fShown = false;
    std::string fLabel;
    sf_count_t fTotal;
    int fSampleRate;
    sf_count_t fDone = 0;
    sf_count_t fLastLook = 0;
    Clock::time_point fStart;
    Clock::time_point fLastShown;
};

// How the file's channels meet the effects: either one mono instance per
// channel, or one instance taking all channels at once.
struct EffectLayout {
    std::vector<VstEffect*> fEffects;
    bool fInstancePerChannel = true;
};

struct RenderCount {
    sf_count_t fFrames = 0;            // frames written
    sf_count_t fNonFiniteSamples = 0;  // output samples that were NaN or infinite
};

// Renders the whole source and then tailFrames of silence, in blocks whose
// sizes cycle through blocks (the last block is cut to what remains), and
// writes every block to output. Everything the loop needs is allocated
// before it starts.
RenderCount renderBlocks(SignalSource& source, sf_count_t tailFrames, const std::vector<int>& blocks,
                         const EffectLayout& layout, OutputFile& output, Progress& progress);

}  // namespace render
