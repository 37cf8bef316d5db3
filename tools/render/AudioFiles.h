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

    // Reads up to count frames, interleaved; fewer only at the end. Integer
    // encodings arrive scaled to [-1, 1). Throws RenderError on a read error.
    sf_count_t read(float* interleaved, sf_count_t count);

private:
    std::string fPath;
    SF_INFO fInfo{};
    SNDFILE* fFile = nullptr;
    int fDescriptor = -1;
};

// Writes into a temporary file beside the final path (same folder, so the
// rename cannot cross file systems); commit() renames it into place. Until
// then, and whatever ends the program (a return, an exception, a fatal
// signal), nothing exists under the final name and the temporary file is
// removed.
class OutputFile {
public:
    // Throws RenderError when the folder cannot take a new file.
    OutputFile(const std::string& path, int format, int channels, int sampleRate);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Samples beyond [-1, 1] are clipped by integer encodings, never wrapped.
    // Throws RenderError on a short write (a full disk).
    void write(const float* interleaved, sf_count_t count);
    // Closes the file and renames it over the final path.
    void commit();

    const std::string& path() const { return fPath; }

private:
    void discard();

    std::string fPath;
    std::string fTemporaryPath;
    SNDFILE* fFile = nullptr;
    int fDescriptor = -1;
    bool fCommitted = false;
};

// Removes a pending temporary output when the program is killed by a signal
// (an interrupt, or a crash inside the plug-in), then dies of that signal.
void removeTemporaryOutputOnSignals();

}  // namespace render
