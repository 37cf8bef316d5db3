// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// Audio files through libsndfile: the input, and an output that appears
// under its name only once it is complete.

#include <sndfile.h>

#include <string>

namespace render {

// The libsndfile format (container and encoding bits) for a --format name,
// given the input's format (0 when there is no input file) and the stream's
// shape. Throws RenderError for an unknown name, or when the chosen format
// cannot hold that many channels at that rate.
int resolveFormat(const std::string& name, int inputFormat, int channels, int sampleRate);

// The format the output gets without --format: the input's own, or 32-bit
// float WAV when there is no input file. Throws RenderError when libsndfile
// cannot write it.
int defaultFormat(int inputFormat, int channels, int sampleRate);

// "WAV (Microsoft), 32 bit float", as libsndfile names the parts.
std::string describeFormat(int format);

// The text that --help shows for --format.
const char* formatHelp();

class InputFile {
public:
    // Throws RenderError when the file is missing, unreadable, a directory,
    // or not in a format libsndfile reads.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int channels() const { return fInfo.channels; }
    int sampleRate() const { return fInfo.samplerate; }
    sf_count_t frames() const { return fInfo.frames; }
    int format() const { return fInfo.format; }
    const std::string& path() const { return fPath; }
    // What the header declares, which is more than frames() when the file
    // was cut short; -1 when unknown.
    sf_count_t declaredFrames() const { return fDeclaredFrames; }
    sf_count_t framesRead() const { return fFramesRead; }

    // Reads up to count frames, interleaved; fewer only at the end. Integer
    // encodings arrive scaled to [-1, 1). Throws RenderError on a read error.
    sf_count_t read(float* interleaved, sf_count_t count);

private:
    std::string fPath;
    SF_INFO fInfo{};
    sf_count_t fDeclaredFrames = -1;
    sf_count_t fFramesRead = 0;
    SNDFILE* fFile = nullptr;
    int fDescriptor = -1;
};

// Writes into a temporary file beside the final path (same folder, so the
// rename cannot cross file systems); commit() renames it into place. Until
// then nothing exists under the final name, and the temporary file is
// removed on a return or an exception here, and by the supervising process
// (Supervisor.h) whatever else ends the render.
class OutputFile {
public:
    // Throws RenderError when the folder cannot take a new file.
    OutputFile(const std::string& path, int format, int channels, int sampleRate);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Samples beyond [-1, 1] are clipped by integer encodings, never wrapped.
    // Throws RenderError on a short write (a full disk, or an encoder that
    // refuses samples that are not finite).
    void write(const float* interleaved, sf_count_t count);
    // Closes the file and renames it over the final path.
    void commit();

    const std::string& path() const { return fPath; }
    int format() const { return fFormat; }
    int channels() const { return fChannels; }

private:
    void discard();

    std::string fPath;
    int fFormat;
    int fChannels;
    std::string fTemporaryPath;
    SNDFILE* fFile = nullptr;
    int fDescriptor = -1;
    bool fCommitted = false;
};

}  // namespace render
