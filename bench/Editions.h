// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The benchmarks' one way to reach each edition of the reverb: its built
// library loaded with loader::SharedLibrary, entered only through the
// format's own exported entry point, and driven as a host of that format
// drives it. Every benchmark that compares editions or builds goes through
// this, so that all sides are opened, set and fed alike.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bench {

enum class Format { kVst2, kLv2, kVst3, kClap };
inline constexpr Format kFormats[] = {Format::kVst2, Format::kLv2, Format::kVst3, Format::kClap};

const char* formatName(Format format);
// A list such as "vst2,clap" (the names in lower case, VST 2.4 as vst2);
// exits the process on an unknown name.
std::vector<Format> parseFormats(const std::string& list);

// The values every benchmark sets, as host values in [0, 1]: "bypass" on,
// "res" 0.84, "wet" 0.3 (the reverb's three controls map 0 … 1 onto
// themselves, so plain and normalised values agree).
inline constexpr float kBenchValues[3] = {1.0f, 0.84f, 0.3f};

// One instance, open, prepared and processing with kBenchValues; the
// destructor stops and closes it as a host does.
class Instance {
public:
    virtual ~Instance() = default;
    // One block of mono audio; in and out may be the same buffer.
    virtual void process(float* in, float* out, int frames) = 0;
};

// One edition's library, loaded. Instances it opened must be destroyed
// before it is.
class Edition {
public:
    virtual ~Edition() = default;
    Format format() const { return fFormat; }
    const std::string& path() const { return fPath; }
    // Entry point to an instance that is active and processing at rate,
    // for blocks of up to maxFrames, with the values set.
    virtual std::unique_ptr<Instance> open(double rate, int maxFrames) = 0;

protected:
    Edition(Format format, std::string path) : fFormat(format), fPath(std::move(path)) {}

private:
    Format fFormat;
    std::string fPath;
};

// The host's audio buffers: an input and an output region of whole pages,
// mapped once, so that every side and build a benchmark compares renders
// from and into the same memory and only the page offset it asks for moves.
class HostBuffers {
public:
    static constexpr std::size_t kPage = 4096;
    explicit HostBuffers(int maxFrames);
    ~HostBuffers();
    HostBuffers(const HostBuffers&) = delete;
    HostBuffers& operator=(const HostBuffers&) = delete;

    // Buffers of maxFrames samples at the page offset given (mod kPage).
    float* input(std::size_t pageOffset) const;
    float* output(std::size_t pageOffset) const;
    // Quiet noise into the input at that offset.
    void fillInput(std::size_t pageOffset, int frames) const;

private:
    std::size_t fRegion;
    unsigned char* fBase;
};

// Renders blocks of frames from in into out, the same buffers every block as
// a host does, for about samples samples; the time per sample in ns. With
// clearFlushToZero the host clears the thread's flush-to-zero mode before
// every block, as one that keeps the processor's default mode does.
double nanosecondsPerSample(Instance& instance, float* in, float* out, int frames, int samples,
                            bool clearFlushToZero = false);

// The edition's library inside a build's library folder (build/lib); exits
// the process with a message when it cannot be loaded.
std::unique_ptr<Edition> loadEdition(Format format, const std::string& libraryFolder);

}  // namespace bench
