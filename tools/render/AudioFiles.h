// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// Audio files through libsndfile: the input, and an output that appears
// under its name only once it is complete.

#include <sndfile.h>

#include <string>
#include <vector>

namespace render {

// The libsndfile format (container and encoding bits) of the output, given
// the --format name (empty when none was given), the output's path, the
// input's format (0 when there is no input file) and the stream's shape.
// A container without an encoding (--format flac, or an OUTPUT named
// x.flac) keeps the input's encoding when it can hold it. Without --format
// the extension decides; without either, the input's own format, or 32-bit
// float WAV for a built-in signal. Throws RenderError: kExitUsage for an
// unknown name, an extension that names no format written here, or a
// --format that another container's extension contradicts; kExitFailure
// when the format cannot hold that many channels at that rate.
int chooseOutputFormat(const std::string& formatName, const std::string& outputPath, int inputFormat, int channels,
                       int sampleRate);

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

    // Integer encodings take each sample's nearest step (ties to even) and
    // clip beyond full scale, never wrap; NaN becomes the lowest step, an
    // infinity the end of its side. Float encodings keep every value.
    // Throws RenderError on a short write (a full disk, or an encoder that
    // refuses samples that are not finite).
    void write(const float* interleaved, sf_count_t count);
    // Closes the file and renames it over the final path.
    void commit();

    const std::string& path() const { return fPath; }
    int format() const { return fFormat; }
    int channels() const { return fChannels; }
    // True for the encodings that store integer steps (PCM, FLAC).
    bool isInteger() const { return fIntegerBits != 0; }

    struct Levels {
        float fPeak = 0.0f;              // largest magnitude of the finite samples written
        sf_count_t fClippedSamples = 0;  // finite samples an integer encoding held at full scale
    };
    const Levels& levels() const { return fLevels; }

private:
    static constexpr sf_count_t kConvertedFrames = 4096;

    int toInteger(float sample);
    void checkWritten(sf_count_t written, sf_count_t count, const float* interleaved);
    void discard();

    std::string fPath;
    int fFormat;
    int fChannels;
    int fIntegerBits;
    std::vector<int> fConverted;  // one chunk of integer samples on their way out
    Levels fLevels;
    std::string fTemporaryPath;
    SNDFILE* fFile = nullptr;
    int fDescriptor = -1;
    bool fCommitted = false;
};

}  // namespace render
