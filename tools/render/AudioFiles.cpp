// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "AudioFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "RenderError.h"
#include "Supervisor.h"

namespace render {

namespace {

// One spelling of a sample encoding as it follows a container's name in --format: in "wav16" the
// container is "wav" and fName here is "16". fSubtype is the libsndfile subtype that is combined
// with the container's major format.
struct Encoding {
    std::string_view fName;
    int fSubtype;
};

// One row of the table behind --format, the extension lookup and the extension list in error
// messages. An empty fEncodings means the name stands alone: "ogg16" matches no encoding and ends
// as an unknown name, and the input's encoding is not carried over, so fFallbackSubtype always
// applies.
struct Container {
    std::string_view fName;
    int fMajor;
    int fFallbackSubtype;  // without an encoding, when the input's does not fit
    std::vector<Encoding> fEncodings;
    // The file name extensions (lower case) that name this container; the
    // first container listing an extension is the one it chooses.
    std::vector<std::string_view> fExtensions;
};

// The two lists differ in what "8" means: unsigned bytes here, for WAV, W64 and RF64, and signed
// bytes in the list below, for AIFF, CAF and AU. The other names map to the same subtypes in both.
const std::vector<Encoding> kUnsignedByteEncodings = {{"8", SF_FORMAT_PCM_U8},    {"16", SF_FORMAT_PCM_16},
                                                      {"24", SF_FORMAT_PCM_24},   {"32", SF_FORMAT_PCM_32},
                                                      {"float", SF_FORMAT_FLOAT}, {"double", SF_FORMAT_DOUBLE}};
const std::vector<Encoding> kSignedByteEncodings = {{"8", SF_FORMAT_PCM_S8},    {"16", SF_FORMAT_PCM_16},
                                                    {"24", SF_FORMAT_PCM_24},   {"32", SF_FORMAT_PCM_32},
                                                    {"float", SF_FORMAT_FLOAT}, {"double", SF_FORMAT_DOUBLE}};

// Built on the first call and kept for the life of the process, so pointers to its rows stay valid
// after the lookups return them. Order matters: "ogg" and "oga" are listed under both ogg and
// opus, and the earlier row makes a bare .ogg mean Vorbis.
const std::vector<Container>& containers()
{
    static const std::vector<Container> kContainers = {
        {"wav", SF_FORMAT_WAV, SF_FORMAT_FLOAT, kUnsignedByteEncodings, {"wav", "wave"}},
        {"w64", SF_FORMAT_W64, SF_FORMAT_FLOAT, kUnsignedByteEncodings, {"w64"}},
        {"rf64", SF_FORMAT_RF64, SF_FORMAT_FLOAT, kUnsignedByteEncodings, {"rf64"}},
        {"aiff", SF_FORMAT_AIFF, SF_FORMAT_FLOAT, kSignedByteEncodings, {"aiff", "aif", "aifc"}},
        {"caf", SF_FORMAT_CAF, SF_FORMAT_FLOAT, kSignedByteEncodings, {"caf"}},
        {"au", SF_FORMAT_AU, SF_FORMAT_FLOAT, kSignedByteEncodings, {"au", "snd"}},
        {"flac",
         SF_FORMAT_FLAC,
         SF_FORMAT_PCM_24,
         {{"8", SF_FORMAT_PCM_S8}, {"16", SF_FORMAT_PCM_16}, {"24", SF_FORMAT_PCM_24}},
         {"flac"}},
        {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS, {}, {"ogg", "oga"}},
        // Opus streams live in Ogg files, which may be named either way.
        {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS, {}, {"opus", "ogg", "oga"}},
        {"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, {}, {"mp3"}},
    };
    return kContainers;
}

// The extension of the path's last component, in lower case; empty when it
// has none (a leading dot marks a hidden file, not an extension).
std::string extensionOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // "take.1/mix" gives no extension because the folder was cut off first, and ".wav" gives none
    // because its dot is at position 0. "mix." passes this test but yields an empty string too, so
    // callers treat it like a name without a dot.
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot + 1);
    // The detour through unsigned char is required: std::tolower has undefined behaviour for
    // negative values other than EOF, which a plain char can be for bytes above 127.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Expects lower case without the dot, as extensionOf returns it. Returns null when no container
// lists the extension.
const Container* containerForExtension(const std::string& extension)
{
    for (const Container& container : containers()) {
        for (std::string_view listed : container.fExtensions) {
            if (listed == extension) return &container;
        }
    }
    return nullptr;
}

// Builds ".wav, .wave, .w64, ..." in table order for the error message in chooseOutputFormat.
std::string knownExtensions()
{
    std::string text;
    for (const Container& container : containers()) {
        for (std::string_view extension : container.fExtensions) {
            const std::string item = "." + std::string(extension);
            // Skips extensions that two containers share, such as .ogg. An item counts as present
            // when a comma follows it or when it ends the text; a plain search would take ".aif"
            // for a duplicate because ".aiff" contains it.
            if (text.find(item + ",") == std::string::npos && !text.ends_with(item)) {
                text += (text.empty() ? "" : ", ") + item;
            }
        }
    }
    return text;
}

// Asks libsndfile whether it can write this container, encoding, channel count and rate together;
// no file is opened for it.
bool writable(int format, int channels, int sampleRate)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    return sf_format_check(&info) != 0;
}

// Words for error messages, such as "1 channel at 44100 Hz" or "2 channels at 48000 Hz".
std::string shape(int channels, int sampleRate)
{
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels") + " at " + std::to_string(sampleRate) +
           " Hz";
}

// Takes either a major format or a subtype, not the two combined, which is why describeFormat
// masks them apart. A part libsndfile has no name for becomes "?" so that an error message can
// still be built.
std::string formatPartName(int part)
{
    SF_FORMAT_INFO info{};
    info.format = part;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) != 0 || info.name == nullptr) return "?";
    return info.name;
}

// Bytes per sample of the encodings whose frames all have one size; 0 for
// the compressed ones.
int bytesPerSample(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
    }
}

// Bits per sample of the integer encodings; 0 for those that take floats
// (float, double and the lossy codecs).
int integerBits(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32: return 32;
    default: return 0;
    }
}

// When a header declares more data than the file holds, libsndfile lowers
// the frame count to what is there and says so only in its log, as
// "data : <declared bytes> (should be <bytes present>)". The declared frames
// from that line, or -1 when the log has none.
sf_count_t framesDeclaredInLog(SNDFILE* file, const SF_INFO& info)
{
    // Zero-filled, so the string searches below find a terminator even if the command writes
    // nothing.
    char log[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof(log));
    // The leading newline ties the match to the start of a log line. The searches after it begin
    // at line + 1 to step over that newline.
    const char* line = std::strstr(log, "\ndata : ");
    const int frameBytes = bytesPerSample(info.format) * info.channels;
    // Compressed encodings have no fixed frame size, so bytes cannot be turned into frames;
    // returning here also keeps the division below from dividing by zero.
    if (line == nullptr || frameBytes <= 0) return -1;
    const char* end = std::strchr(line + 1, '\n');
    const std::string text(line + 1, end != nullptr ? end : line + std::strlen(line));
    if (text.find("(should be") == std::string::npos) return -1;
    const long long declaredBytes = std::strtoll(text.c_str() + std::strlen("data : "), nullptr, 10);
    // For 16-bit stereo a frame is 4 bytes, so "data : 400000 (should be 100000)" gives 100000
    // declared frames where the file holds 25000.
    return declaredBytes > 0 ? declaredBytes / frameBytes : -1;
}

// count is in samples, not frames: the caller multiplies by the channel count.
bool holdsNonFinite(const float* samples, sf_count_t count)
{
    for (sf_count_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i])) return true;
    }
    return false;
}

// The folder the temporary file goes into: "out.wav" gives ".", "/out.wav" gives "/", and
// "a/b/out.wav" gives "a/b".
std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

namespace {

// The format a --format name gives, and the container it belongs to.
std::pair<int, const Container*> resolveFormatName(const std::string& name, int inputFormat, int channels,
                                                   int sampleRate)
{
    for (const Container& container : containers()) {
        // Matches the container as a prefix and takes the rest as the encoding: "aiff24" splits
        // into "aiff" and "24". An encoding the container does not list moves on to the next row,
        // so "flac32" runs through the table and ends in the usage error.
        if (name.compare(0, container.fName.size(), container.fName) != 0) continue;
        const std::string_view encodingName = std::string_view(name).substr(container.fName.size());
        int format = 0;
        if (encodingName.empty()) {
            // Only the encoding bits of the input are carried over, not its container or byte
            // order. A 16-bit WAV input with --format flac stays 16-bit; a double-precision one
            // cannot be kept in FLAC and falls back to 24-bit.
            const int kept = container.fMajor | (inputFormat & SF_FORMAT_SUBMASK);
            const bool keepInput =
                inputFormat != 0 && !container.fEncodings.empty() && writable(kept, channels, sampleRate);
            format = keepInput ? kept : container.fMajor | container.fFallbackSubtype;
        } else {
            for (const Encoding& encoding : container.fEncodings) {
                if (encoding.fName == encodingName) format = container.fMajor | encoding.fSubtype;
            }
            if (format == 0) continue;
        }
        // The name was understood but the stream does not fit it, hence the failure status and not
        // the usage one. Rates that Opus does not take end here, for example.
        if (!writable(format, channels, sampleRate)) {
            throw RenderError(kExitFailure, "format " + name + " cannot hold " + shape(channels, sampleRate) +
                                                " (or this libsndfile cannot write it)");
        }
        return {format, &container};
    }
    throw RenderError(kExitUsage, "unknown --format '" + name + "' (see --help for the names)");
}

}  // namespace

int chooseOutputFormat(const std::string& formatName, const std::string& outputPath, int inputFormat, int channels,
                       int sampleRate)
{
    const std::string extension = extensionOf(outputPath);
    // Null both when there is no extension and when the extension is unknown. With --format an
    // unknown extension is accepted as it is; without --format it is an error further down.
    const Container* named = extension.empty() ? nullptr : containerForExtension(extension);
    if (!formatName.empty()) {
        const auto [format, container] = resolveFormatName(formatName, inputFormat, channels, sampleRate);
        const auto& listed = container->fExtensions;
        // Compares with the extension list of the chosen container and not with named itself,
        // because .ogg looks up the Vorbis row although Opus may use it too: --format opus with
        // x.ogg passes, --format flac with x.wav does not.
        if (named != nullptr && std::find(listed.begin(), listed.end(), extension) == listed.end()) {
            throw RenderError(kExitUsage, "--format " + formatName + " is not what OUTPUT " + outputPath +
                                              " says it is (." + extension + ", " + std::string(named->fName) +
                                              "): change one of the two");
        }
        return format;
    }
    // Goes through the container's own name, so x.aif is resolved exactly as --format aiff would
    // be, including keeping the input's encoding where it fits.
    if (named != nullptr) return resolveFormatName(std::string(named->fName), inputFormat, channels, sampleRate).first;
    if (!extension.empty()) {
        throw RenderError(kExitUsage, "cannot tell the format of " + outputPath + " from ." + extension +
                                          ": name the output with one of " + knownExtensions() +
                                          ", or choose the format with --format");
    }
    // No extension: the input's own format, else 32-bit float WAV.
    if (inputFormat == 0) return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // Being able to read a format does not mean being able to write it, so the input's own format
    // is checked before it is reused.
    if (!writable(inputFormat, channels, sampleRate)) {
        throw RenderError(kExitFailure, "the input's format (" + describeFormat(inputFormat) +
                                            ") cannot be written; choose one with --format");
    }
    return inputFormat;
}

// The two masks separate container and encoding and drop the byte-order bits, which have no part
// in the text.
std::string describeFormat(int format)
{
    return formatPartName(format & SF_FORMAT_TYPEMASK) + ", " + formatPartName(format & SF_FORMAT_SUBMASK);
}

// Fixed text that is not derived from containers(), so a change to the names, extensions or
// fallbacks there has to be made here as well.
const char* formatHelp()
{
    return "  wav, w64, rf64, aiff, caf, au  followed by 8, 16, 24, 32 (integer), float\n"
           "                                or double: wav16, wavfloat, aiff24, cafdouble\n"
           "  flac                          followed by 8, 16 or 24: flac16, flac24\n"
           "  ogg, opus                     Ogg Vorbis and Ogg Opus (lossy; Opus only at\n"
           "                                8000, 12000, 16000, 24000 or 48000 Hz)\n"
           "  mp3                           MPEG Layer III (lossy)\n"
           "  A container alone (wav, aiff, flac, ...) keeps the input's sample encoding\n"
           "  when the container can hold it, else float (flac: 24-bit).\n"
           "  OUTPUT's extension names the container: .wav .w64 .rf64 .aiff .aif .caf .au\n"
           "  .flac .ogg .opus .mp3 (.ogg and .opus both take Ogg Opus).\n";
}

InputFile::InputFile(const std::string& path) : fPath(path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw RenderError(kExitFailure, "cannot read input " + path + ": " + std::strerror(errno));
    struct stat status {};
    // Opening a directory read-only succeeds on POSIX systems, so it has to be recognised by its
    // type to get a clear message.
    if (fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        throw RenderError(kExitFailure, "cannot read input " + path + ": it is a directory");
    }
    // The descriptor stays ours to close, whether libsndfile accepts it or not.
    fDescriptor = descriptor;
    fFile = sf_open_fd(descriptor, SFM_READ, &fInfo, SF_FALSE);
    // No destructor runs for an object whose constructor throws, so the descriptor is closed here
    // before the exception leaves.
    if (fFile == nullptr) {
        ::close(descriptor);
        fDescriptor = -1;
        throw RenderError(kExitFailure, "unsupported format: " + path + " is not an audio file libsndfile reads (" +
                                            sf_strerror(nullptr) + ")");
    }
    fDeclaredFrames = framesDeclaredInLog(fFile, fInfo);
    // Without a shortened data chunk in the log, the header and the file agree and the frame count
    // is the declared one. SF_COUNT_MAX is libsndfile's mark for an unknown length and leaves the
    // value at -1.
    if (fDeclaredFrames < 0 && fInfo.frames != SF_COUNT_MAX) fDeclaredFrames = fInfo.frames;
}

InputFile::~InputFile()
{
    // The libsndfile handle goes first because it still uses the descriptor. SF_FALSE at opening
    // means sf_close leaves the descriptor open, so it needs its own close.
    if (fFile != nullptr) sf_close(fFile);
    if (fDescriptor >= 0) ::close(fDescriptor);
}

sf_count_t InputFile::read(float* interleaved, sf_count_t count)
{
    const sf_count_t got = sf_readf_float(fFile, interleaved, count);
    // A short count alone may just be the end of the file; the error state of the handle tells the
    // two apart. The count is in frames, so the buffer needs room for count times channels()
    // floats.
    if (got < count && sf_error(fFile) != SF_ERR_NO_ERROR) {
        throw RenderError(kExitFailure, "cannot read input " + fPath + ": " + sf_strerror(fFile));
    }
    fFramesRead += got;
    return got;
}

OutputFile::OutputFile(const std::string& path, int format, int channels, int sampleRate)
    : fPath(path), fFormat(format), fChannels(channels), fIntegerBits(integerBits(format))
{
    if (fIntegerBits != 0) fConverted.resize(static_cast<std::size_t>(kConvertedFrames * channels));
    // Checked before any audio is written: otherwise a directory at the final path would come to
    // light only when commit() fails to rename over it, after the whole render.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        throw RenderError(kExitFailure, "cannot write output " + path + ": it is a directory");
    }
    const std::string folder = folderOf(path);
    // For "a/out.wav" this is "a/.out.wav.XXXXXX.part". mkstemps replaces the six X in place,
    // hence the writable, terminated copy, and its argument 5 is the length of ".part"; the two
    // must change together.
    std::string pattern = folder + "/." + baseNameOf(path) + ".XXXXXX.part";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = mkstemps(name.data(), 5);
    if (descriptor < 0) throw RenderError(kExitFailure, "cannot write output " + path + ": " + std::strerror(errno));
    fTemporaryPath = name.data();
    // Announced as soon as the file exists, before libsndfile opens it, so that the supervising
    // process knows the name if the render ends from here on.
    notePendingOutput(fTemporaryPath);
    // mkstemp makes the file private; the result gets the usual permissions.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so this second call puts the old one back. With a
    // mask of 022 the file gets 0666 & ~022, which is 0644.
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);

    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    fDescriptor = descriptor;
    fFile = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (fFile == nullptr) {
        const std::string reason = sf_strerror(nullptr);
        // The destructor will not run after a throw from the constructor, so the temporary file
        // and its descriptor are cleaned up explicitly.
        discard();
        throw RenderError(kExitFailure,
                          "cannot write output " + path + " as " + describeFormat(format) + ": " + reason);
    }
}

OutputFile::~OutputFile()
{
    // Covers a render abandoned before commit() as well as a commit() that threw halfway, since
    // fCommitted is set only after the rename.
    if (!fCommitted) discard();
}

// Copes with a half-opened or half-committed object: each handle is tested and then reset, so
// nothing is closed twice. The libsndfile handle must be closed while its descriptor is still
// open.
void OutputFile::discard()
{
    if (fFile != nullptr) sf_close(fFile);
    fFile = nullptr;
    if (fDescriptor >= 0) ::close(fDescriptor);
    fDescriptor = -1;
    if (!fTemporaryPath.empty()) unlink(fTemporaryPath.c_str());
    notePendingOutput("");
}

void OutputFile::write(const float* interleaved, sf_count_t count)
{
    const sf_count_t samples = count * fChannels;
    for (sf_count_t i = 0; i < samples; ++i) {
        // Measured on the floats before conversion, so the peak can exceed 1.0 and shows how far a
        // clipped render went over.
        if (std::isfinite(interleaved[i])) fLevels.fPeak = std::max(fLevels.fPeak, std::fabs(interleaved[i]));
    }
    if (fIntegerBits == 0) {
        checkWritten(sf_writef_float(fFile, interleaved, count), count, interleaved);
        return;
    }
    // In whole frames, as many as the buffer holds.
    const sf_count_t chunkFrames = static_cast<sf_count_t>(fConverted.size()) / fChannels;
    // With 10000 frames the chunks are 4096, 4096 and 1808. The multiplications by fChannels turn
    // frame counts into sample counts, and a channel group is never split between two writes.
    for (sf_count_t done = 0; done < count; done += chunkFrames) {
        const sf_count_t frames = std::min(chunkFrames, count - done);
        const float* from = interleaved + done * fChannels;
        for (sf_count_t i = 0; i < frames * fChannels; ++i) fConverted[i] = toInteger(from[i]);
        checkWritten(sf_writef_int(fFile, fConverted.data(), frames), frames, from);
    }
}

// The nearest step of the encoding (ties to even), clipped to its range,
// placed in the high bits of an int as libsndfile's integer writes take it.
// libsndfile's own clipping conversion rounds toward minus infinity.
int OutputFile::toInteger(float sample)
{
    // For 16 bits scale is 32768 and the steps run from -32768 to 32767. Doubles are needed
    // because at 32 bits the highest step, 2147483647, has no exact float.
    const double scale = std::ldexp(1.0, fIntegerBits - 1);
    const double highest = scale - 1.0, lowest = -scale;
    double step = 0.0;
    if (std::isnan(sample)) {
        step = lowest;
    } else if (std::isinf(sample)) {
        step = sample > 0 ? highest : lowest;
    } else {
        step = std::nearbyint(static_cast<double>(sample) * scale);
        // Tested after rounding: at 16 bits a sample of 1.0 becomes 32768, is counted as clipped
        // and stored as 32767, while -1.0 fits exactly. NaN and infinities take the branches above
        // and are not counted.
        if (step > highest || step < lowest) {
            ++fLevels.fClippedSamples;
            step = std::clamp(step, lowest, highest);
        }
    }
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(step));
    // At 16 bits a sample of 0.5 is step 16384 and leaves as 0x40000000. Shifting the unsigned
    // pattern keeps the sign bit of negative steps in place: -1 becomes 0xFFFF0000.
    return static_cast<int>(bits << (32 - fIntegerBits));
}

// Both counts are in frames. interleaved is the float source of the block just written, even on
// the integer path, so that the message can be based on what the plug-in delivered.
void OutputFile::checkWritten(sf_count_t written, sf_count_t count, const float* interleaved)
{
    if (written == count) return;
    // Some encoders (FLAC's) refuse a block holding NaN or infinity without
    // setting an error of their own.
    std::string reason = sf_strerror(fFile);
    if (sf_error(fFile) == SF_ERR_NO_ERROR) {
        reason = holdsNonFinite(interleaved, count * fChannels)
                     ? describeFormat(fFormat) +
                           " cannot store samples that are not finite (NaN or infinity), "
                           "and the plug-in's output holds some; a float encoding "
                           "(--format wavfloat, with a .wav OUTPUT) keeps them"
                     : "libsndfile took " + std::to_string(written) + " of " + std::to_string(count) +
                           " frames without naming an error";
    }
    throw RenderError(kExitFailure, "cannot write output " + fPath + ": " + reason);
}

void OutputFile::commit()
{
    // Closing completes the file and can fail itself. The handle is gone whatever the result, so
    // it is cleared before the throw, and the message comes from the returned code instead of the
    // handle.
    const int closed = sf_close(fFile);
    fFile = nullptr;
    if (closed != 0) {
        throw RenderError(kExitFailure, "cannot write output " + fPath + ": " + sf_error_number(closed));
    }
    // The data reaches the disk before the name does, so a crash of the
    // machine cannot leave a complete name over incomplete contents.
    const bool synced = fsync(fDescriptor) == 0;
    // Saved at once, because the close that follows may overwrite errno before the message is
    // built.
    const int syncError = errno;
    ::close(fDescriptor);
    fDescriptor = -1;
    if (!synced) throw RenderError(kExitFailure, "cannot write output " + fPath + ": " + std::strerror(syncError));
    // rename replaces an existing file in one step, so a reader sees either the old file or the
    // finished one. If it fails, fCommitted is still false and the destructor removes the
    // temporary file.
    if (rename(fTemporaryPath.c_str(), fPath.c_str()) != 0) {
        throw RenderError(kExitFailure, "cannot write output " + fPath + ": " + std::strerror(errno));
    }
    // From here the temporary name no longer exists, so the destructor must leave it alone and the
    // pending note is withdrawn.
    fCommitted = true;
    notePendingOutput("");
    noteOutputComplete();
}

}  // namespace render
