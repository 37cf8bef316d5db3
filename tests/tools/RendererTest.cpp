// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// mossgarden-render run as a program, its output files compared with the
// plug-in library driven directly through the test host.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BuiltinSignals.h"
#include "PluginHost.h"
#include "Samples.h"

// The tests run the renderer as a child process on files in a temporary folder and judge it by its
// exit status, its captured output streams and the files it leaves behind. Where sound is compared
// with the plug-in, the expected samples come from processDirectly, which drives the library in
// this process with the same signal, rate, block pattern and settings. writeAudio and readAudio
// move signals to and from files through libsndfile, and throughSteps models what an integer
// encoding does to them. The fixture keeps start and finish apart so that a test can act on a
// running child; render joins the two.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// fFormat is libsndfile's combined value, container and encoding in one, such as SF_FORMAT_WAV |
// SF_FORMAT_FLOAT. The number of frames is not stored: it is fSamples.size() / fChannels, so
// fChannels must be above 0 before an object goes to writeAudio.
struct Audio {
    int fRate = 0;
    int fChannels = 0;
    int fFormat = 0;
    std::vector<float> fSamples;  // interleaved

    // Starts at sample c and steps by the channel count: in a stereo file channel(1) takes samples
    // 1, 3, 5 and so on. c counts from 0 and must be below fChannels.
    std::vector<float> channel(int c) const
    {
        std::vector<float> samples;
        for (std::size_t i = c; i < fSamples.size(); i += fChannels) samples.push_back(fSamples[i]);
        return samples;
    }
};

// ASSERT_NE leaves only this function, which is why it returns void. The test that called it goes
// on with the failure recorded and without the file.
void writeAudio(const fs::path& path, const Audio& audio)
{
    SF_INFO info{};
    info.samplerate = audio.fRate;
    info.channels = audio.fChannels;
    info.format = audio.fFormat;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Without this, libsndfile may wrap a float beyond full scale to the other sign when it stores
    // integers. With it, such a sample is held at the limit.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // sf_writef_float counts frames, not samples: 43200 samples in nine channels are 4800 frames.
    sf_writef_float(file, audio.fSamples.data(), static_cast<sf_count_t>(audio.fSamples.size() / audio.fChannels));
    sf_close(file);
}

// A file that cannot be opened is recorded as a failure, and the caller gets an Audio without
// samples. A caller that indexes the samples therefore checks their number first.
Audio readAudio(const fs::path& path)
{
    Audio audio;
    // libsndfile expects the format field to be 0 when it opens a file that is not raw; it then
    // fills the record from the file's header.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (file == nullptr) return audio;
    audio.fRate = info.samplerate;
    audio.fChannels = info.channels;
    audio.fFormat = info.format;
    audio.fSamples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, audio.fSamples.data(), info.frames);
    sf_close(file);
    return audio;
}

// What an integer encoding of this many bits gives back for a sample: the
// nearest step, ties to even, clipped to the encoding's range.
float throughSteps(float sample, int bits)
{
    // At 16 bits the scale is 32768. The float is widened to double first, so multiplying by a
    // power of two adds no rounding and a tie such as 100.5 steps is still a tie when nearbyint
    // sees it. Rounding comes before clipping: 32767.5 goes to the even 32768 and is then held at
    // 32767. nearbyint follows the current rounding mode, which is ties to even by default.
    const double scale = std::ldexp(1.0, bits - 1);
    // An integer has no negative zero: + 0.0 turns -0 into 0.
    const double step = std::clamp(std::nearbyint(double(sample) * scale), -scale, scale - 1.0) + 0.0;
    // A step of up to 24 bits fits a float's significand, so the cast back loses nothing at the 16
    // and 24 bits used here.
    return static_cast<float>(step / scale);
}

// A bit count of 0 stands for a float encoding and passes the samples on untouched, those beyond
// full scale included.
std::vector<float> throughSteps(const std::vector<float>& samples, int bits)
{
    std::vector<float> result;
    for (float sample : samples) result.push_back(bits == 0 ? sample : throughSteps(sample, bits));
    return result;
}

// A noisy signal with loud clicks and a full-scale burst, so that a reverb
// with a long decay pushes its output past full scale (Samples.h's
// testSignal stays well inside it).
std::vector<float> overloadingSignal(std::size_t length, std::uint32_t seed)
{
    // For a length of 30000 the clicks fall on samples 0, 3001, 6002 and so on, and the burst
    // covers 15000 to 16999, changing sign every 20 samples. The burst is tested second, so it
    // replaces the click at 15005. The same length and seed must give the same signal again, since
    // tests call this a second time to get the expected samples.
    std::vector<float> signal = xorshiftNoise(length, seed, 0x1p-33f);
    for (std::size_t i = 0; i < length; ++i) {
        if (i % 3001 == 0) signal[i] = 0.9f;
        if (i >= length / 2 && i < length / 2 + 2000) signal[i] = (i / 20) % 2 == 0 ? 0.99f : -0.99f;
    }
    return signal;
}

// The index is the plug-in's own parameter number, and the value goes to setParameter unchanged,
// so it is in the 0 to 1 range of a VST parameter.
struct Setting {
    int fIndex;
    float fValue;
};

// Mossgarden driven as the renderer promises to drive it, through the test
// host: open, rate, largest block, resume, parameters, then the blocks,
// each into a separate output buffer.
std::vector<float> processDirectly(const std::vector<float>& signal, int rate, const std::vector<int>& blocks,
                                   const std::vector<Setting>& settings)
{
    PluginHost host(MOSSGARDEN_PLUGIN);
    if (host.open() == nullptr) {
        // ASSERT macros need a function that returns void, so the failure is added by hand. The
        // empty result then differs from a rendered file that holds samples.
        ADD_FAILURE() << "the plug-in did not open";
        return {};
    }
    // The largest block is announced before processing is switched on. For {64, 1, 511} that is
    // 511, even where the signal is too short to reach a block of that size.
    int largest = 0;
    for (int block : blocks) largest = std::max(largest, block);
    host.dispatch(effOpen);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    host.dispatch(effSetBlockSize, 0, largest);
    host.dispatch(effMainsChanged, 0, 1);
    // The parameters follow the switch-on and precede the first block. The renderer has to keep
    // the same order, because a reverb that starts from other settings would give other samples.
    for (const Setting& setting : settings) host.setParameter(setting.fIndex, setting.fValue);

    // The host takes pointers to writable samples, so the constant signal is copied.
    std::vector<float> input = signal, output(signal.size());
    std::size_t position = 0;
    // The pattern repeats until the signal is used up, and the last block is cut to what remains:
    // 1000 frames with {64, 1, 511} go as 64, 1, 511, 64, 1 and 359. The pattern must not be empty
    // and its sizes must be at least 1, or the loop could not advance.
    for (std::size_t block = 0; position < signal.size(); ++block) {
        const int frames =
            static_cast<int>(std::min<std::size_t>(blocks[block % blocks.size()], signal.size() - position));
        float* in = input.data() + position;
        float* out = output.data() + position;
        host.process(&in, &out, frames);
        position += frames;
    }
    host.dispatch(effMainsChanged, 0, 0);
    return output;
}

// The counterpart of the renderer's --tail: 0.25 seconds at 44100 Hz are 11025 frames of zeros
// after the signal. The signal is taken by value, so the caller's copy keeps its length.
std::vector<float> withSilence(std::vector<float> signal, std::size_t frames)
{
    signal.resize(signal.size() + frames, 0.0f);
    return signal;
}

// The -1 lies outside the range of real exit statuses and signals, so an Outcome that was not
// filled in cannot pass for a finished run.
struct Outcome {
    int fStatus = -1;  // exit status, or 128 + signal
    std::string fOut;
    std::string fErr;
};

// A file that is missing or empty gives an empty string, with no failure recorded here.
std::string slurp(const fs::path& path)
{
    std::ifstream stream(path);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The newline is dropped and a final one adds no empty line, so "a\nb\n" and "a\nb" both give two
// lines. A test that cares about the last newline has to look at the text itself.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
}

// Runs of spaces count as one gap, so a comparison of words does not depend on how the program
// pads its columns. A blank line gives an empty list.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> result;
    std::istringstream stream(line);
    for (std::string word; stream >> word;) result.push_back(word);
    return result;
}

// The lines are kept whole, prefix included, and in their order. Comparing the list with a single
// expected line therefore also rules out a second warning.
std::vector<std::string> warnings(const std::string& errors)
{
    std::vector<std::string> found;
    for (const std::string& line : lines(errors)) {
        if (line.starts_with("mossgarden-render: warning: ")) found.push_back(line);
    }
    return found;
}

// GoogleTest makes a new fixture object for each test, so no files are shared between tests. The
// captured streams lie beside work/, not in it, which keeps them out of workFiles. Each start
// truncates them, so a child has to be finished before the next one starts.
class Renderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be an array of its
        // own and not a pointer to a literal.
        char pattern[] = "/tmp/mossgarden-render-test-XXXXXX";
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test runs without
        // its folder.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fFolder = pattern;
        fs::create_directory(fFolder / "work");
    }
    void TearDown() override { fs::remove_all(fFolder); }

    // Files the renderer reads and writes live in work/, so that anything it
    // leaves behind shows up there.
    fs::path work(const std::string& name) const { return fFolder / "work" / name; }

    // Directory iteration has no fixed order, hence the sort; without it two equal listings could
    // compare as different. Subfolders are listed by name but not entered.
    std::vector<std::string> workFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fFolder / "work")) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Starts the renderer with these arguments and extra environment
    // variables; returns its process id.
    pid_t start(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment = {},
                const std::string& program = MOSSGARDEN_RENDER)
    {
        std::vector<std::string> environmentText;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            // A variable named in the map replaces the inherited one. The old entry is left out,
            // not merely followed by the new one, because with two entries of the same name it is
            // unclear which the child would see.
            if (!environment.contains(text.substr(0, text.find('=')))) environmentText.push_back(text);
        }
        for (const auto& [name, value] : environment) environmentText.push_back(name + "=" + value);

        // The first argument is by convention the program itself. No shell is involved, so spaces
        // and quotes in the arguments reach the program as they are.
        std::vector<std::string> argumentText{program};
        argumentText.insert(argumentText.end(), arguments.begin(), arguments.end());
        // posix_spawn wants arrays of char pointers that end in a null pointer. The pointers lead
        // into the strings themselves, so the two text vectors must stay alive and unchanged until
        // the spawn has returned.
        auto pointers = [](std::vector<std::string>& texts) {
            std::vector<char*> result;
            for (std::string& text : texts) result.push_back(text.data());
            result.push_back(nullptr);
            return result;
        };
        std::vector<char*> argv = pointers(argumentText), envp = pointers(environmentText);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // A child that reads its standard input gets end of file at once instead of waiting for a
        // terminal.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // O_TRUNC clears what an earlier run in the same test left, so a capture holds the output
        // of one run.
        posix_spawn_file_actions_addopen(&actions, 1, (fFolder / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (fFolder / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t process = -1;
        // posix_spawn takes the program as a path and does not search PATH. It returns an error
        // number instead of setting errno, so 0 is success.
        EXPECT_EQ(posix_spawn(&process, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return process;
    }

    // Waits for the child before reading the captures, so they hold what it wrote up to its end.
    // There is no time limit: a child that hangs holds up the test.
    Outcome finish(pid_t process)
    {
        Outcome run;
        int status = 0;
        waitpid(process, &status, 0);
        // An exit(2) gives 2, and death by SIGTERM, signal 15, gives 143. A program that itself
        // exits with 143 looks the same.
        run.fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.fOut = slurp(fFolder / "stdout");
        run.fErr = slurp(fFolder / "stderr");
        return run;
    }

    // Returns once the child has ended, so its files can be read at once. The exit status is left
    // for the caller to check.
    Outcome render(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment = {})
    {
        return finish(start(arguments, environment));
    }

    fs::path fFolder;
};

// Mossgarden's parameters: 0 bypass, 1 res, 2 wet.
const std::vector<Setting> kReverbOn = {{0, 1.0f}, {1, 0.8f}, {2, 0.35f}};
// The same three settings as kReverbOn, by name and as text. The two have to change together, and
// each number must read back as the same float as its literal, or the bitwise comparisons fail.
const std::vector<std::string> kReverbOnArguments = {"--set", "bypass=1", "--set", "res=0.8", "--set", "wet=0.35"};

// The first list is taken by value and extended, so the constants passed in stay as they are.
// Options may end up before or after the file names; the tests use both orders.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Renderer, OutputEqualsTheLibraryDrivenDirectlyBitForBit)
{
    const int rate = 44100;
    const std::vector<float> signal = overloadingSignal(30000, 7);
    writeAudio(work("in.wav"), {rate, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, signal});
    const std::size_t tailFrames = 11025;  // --tail 0.25

    // One size, a cycle with a block of a single frame, and a large block followed by a tiny one.
    // The 30000 + 11025 = 41025 frames fit none of them evenly: the last blocks are cut to 65, 64
    // and 35 frames.
    const std::vector<std::vector<int>> patterns = {{512}, {64, 1, 511}, {4096, 3}};
    for (const auto& pattern : patterns) {
        // Builds the option's text from the pattern, so {64, 1, 511} becomes "64,1,511" and the
        // renderer and processDirectly get the same sizes.
        std::string list;
        for (int block : pattern) {
            if (!list.empty()) list += ',';
            list += std::to_string(block);
        }
        SCOPED_TRACE("--block " + list);

        const Outcome run = render(joined({"--quiet", "--plugin", MOSSGARDEN_PLUGIN, "--block", list, "--tail", "0.25",
                                           work("in.wav"), work("out.wav")},
                                          kReverbOnArguments));
        ASSERT_EQ(run.fStatus, 0) << run.fErr;
        // The output is float, so samples beyond full scale bring no warning.
        EXPECT_EQ(run.fErr, "");

        const Audio output = readAudio(work("out.wav"));
        EXPECT_EQ(output.fRate, rate);
        EXPECT_EQ(output.fChannels, 1);
        EXPECT_EQ(output.fFormat, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // The expected samples are computed anew for each pattern, with the silence already
        // appended, so the blocks run on from the signal into the tail as one stream.
        const std::vector<float> expected = processDirectly(withSilence(signal, tailFrames), rate, pattern, kReverbOn);
        EXPECT_TRUE(sameBits(output.fSamples, expected));
    }
}

TEST_F(Renderer, KeepsTheInputFormatRoundingToTheNearestStepAndClipping)
{
    const int rate = 48000;
    const std::vector<float> signal = overloadingSignal(24000, 11);
    const std::vector<Setting> loud = {{0, 1.0f}, {1, 0.95f}, {2, 1.0f}};
    struct Case {
        int fFormat;
        int fBits;  // of the integer steps; 0 for a float encoding
    };
    // An encoding of 16 or 24 integer bits sends the expected samples through the steps; the
    // double encoding holds every float exactly, so its 0 compares them unchanged.
    const std::vector<Case> cases = {{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16},
                                     {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24},
                                     {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16},
                                     {SF_FORMAT_CAF | SF_FORMAT_DOUBLE, 0}};
    for (const Case& test : cases) {
        SCOPED_TRACE("format 0x" + std::to_string(test.fFormat));
        // Neither name has an extension and no --format is given, so the output has to take both
        // container and encoding from the input. Both files are reused: from the second case on,
        // the renderer replaces an output that already exists.
        writeAudio(work("in"), {rate, 1, test.fFormat, signal});
        const Outcome run = render({"--quiet", "--plugin", MOSSGARDEN_PLUGIN, "--set", "bypass=1", "--set", "res=0.95",
                                    "--set", "wet=1", work("in"), work("out")});
        ASSERT_EQ(run.fStatus, 0) << run.fErr;

        const Audio output = readAudio(work("out"));
        EXPECT_EQ(output.fFormat, test.fFormat);
        EXPECT_EQ(output.fRate, rate);
        // What the renderer read is what libsndfile gives back for the input.
        const std::vector<float> processed = processDirectly(readAudio(work("in")).fSamples, rate, {512}, loud);
        // A guard on the test itself: if the processed signal stayed within full scale, the
        // clipping would not be exercised and the comparison would pass without saying anything
        // about it.
        float peak = 0.0f;
        for (float sample : processed) peak = std::max(peak, std::fabs(sample));
        ASSERT_GT(peak, 1.0f) << "the signal should drive the output past full scale";
        EXPECT_TRUE(sameBits(output.fSamples, throughSteps(processed, test.fBits)));
        // Clipping is reported for the integer encodings only.
        EXPECT_EQ(run.fErr.find("clipped") != std::string::npos, test.fBits != 0) << run.fErr;
    }
}

TEST_F(Renderer, IntegerOutputTakesTheNearestStepTiesToEvenAndReportsWhatItClipped)
{
    // With bypass OFF and a fresh reverb the output is the input exactly, so
    // these values reach the encoder as they are.
    struct Value {
        double fSteps;     // the input, in steps of the encoding
        double fExpected;  // the step stored
    };
    // Ties go to the even neighbour on both sides of zero: 0.5 to 0, 1.5 to 2, 100.5 to 100 and
    // -101.5 to -102. The values at .4 and .6 around them would expose an encoder that truncates.
    const std::vector<Value> small = {{0.4, 0},     {0.5, 0},     {0.6, 1},       {-0.4, 0},      {-0.5, 0},
                                      {-0.6, -1},   {1.5, 2},     {-1.5, -2},     {100.4, 100},   {100.5, 100},
                                      {100.6, 101}, {101.5, 102}, {-100.5, -100}, {-101.5, -102}, {-100.6, -101}};
    struct Case {
        std::string fFormat;
        int fBits;
    };
    for (const Case& test : {Case{"wav16", 16}, Case{"wav24", 24}, Case{"flac16", 16}}) {
        SCOPED_TRACE(test.fFormat);
        // The number of steps from zero to full scale: 32768 at 16 bits, 8388608 at 24.
        const double full = std::ldexp(1.0, test.fBits - 1);
        std::vector<Value> values = small;
        // Full scale: the highest and the lowest step stay; half a step
        // below full scale is a tie that rounds to the even step past the
        // highest, and so is clipped like the values beyond either end.
        values.insert(values.end(), {{full - 1, full - 1},
                                     {full - 0.5, full - 1},
                                     {full * 1.25, full - 1},
                                     {-full, -full},
                                     {-full - 1, -full},
                                     {-full * 1.25, -full}});
        // These are the tie at full - 0.5, the two values 1.25 times full scale and the one at
        // -full - 1. The values at full - 1 and -full are stored as they are and do not count.
        const int clipped = 4;
        std::vector<float> input;
        // Dividing by a power of two is exact, so the ties and the values next to full scale reach
        // the file as written here, even at 24 bits. The .4 and .6 values are rounded to a float
        // but stay on their side of the tie.
        for (const Value& value : values) input.push_back(static_cast<float>(value.fSteps / full));
        writeAudio(work("in.wav"), {48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, input});
        const std::string extension = test.fFormat.starts_with("flac") ? ".flac" : ".wav";

        const Outcome run = render({"--quiet", "--plugin", MOSSGARDEN_PLUGIN, "--format", test.fFormat, work("in.wav"),
                                    work("out" + extension)});
        ASSERT_EQ(run.fStatus, 0) << run.fErr;
        const std::vector<float> stored = readAudio(work("out" + extension)).fSamples;
        // The loop below indexes both lists, so a wrong length has to end the test first. Fifteen
        // small values and six around full scale make 21, so the warning expected below says 4 of
        // 21.
        ASSERT_EQ(stored.size(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Multiplying by full turns the sample back into its step without rounding. A stored
            // zero equals the expected one whatever its sign.
            EXPECT_EQ(stored[i] * full, values[i].fExpected) << values[i].fSteps << " steps";
        }
        // The peak is 1.25 of full scale: +1.9 dBFS.
        EXPECT_EQ(warnings(run.fErr),
                  std::vector<std::string>{"mossgarden-render: warning: " + std::to_string(clipped) + " of " +
                                           std::to_string(values.size()) +
                                           " output samples were clipped at full scale (peak +1.9 dBFS); a float "
                                           "encoding (--format wavfloat, with a .wav OUTPUT) keeps them"});
        fs::remove(work("out" + extension));
    }
    // A float encoding keeps every value and says nothing.
    const Outcome kept = render({"--quiet", "--plugin", MOSSGARDEN_PLUGIN, work("in.wav"), work("float.wav")});
    // in.wav still holds the float input of the last case, with its values at 1.25 times full
    // scale, so this run shows that they come through unclipped.
    ASSERT_EQ(kept.fStatus, 0) << kept.fErr;
    EXPECT_EQ(kept.fErr, "");
    EXPECT_TRUE(sameBits(readAudio(work("float.wav")).fSamples, readAudio(work("in.wav")).fSamples));
}

TEST_F(Renderer, StereoFileGetsTwoIndependentInstances)
{
    const int rate = 48000;
    // Different seeds give the channels different noise, so swapped channels, or one channel
    // rendered twice, would fail.
    const std::vector<float> left = overloadingSignal(20000, 3), right = overloadingSignal(20000, 99);
    Audio stereo{rate, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {}};
    for (std::size_t i = 0; i < left.size(); ++i) stereo.fSamples.insert(stereo.fSamples.end(), {left[i], right[i]});
    writeAudio(work("stereo.wav"), stereo);

    // A tail of 0.5 seconds at 48000 Hz is the 24000 frames appended to the expected channels
    // below.
    const Outcome run = render(joined({"--quiet", "--plugin", MOSSGARDEN_PLUGIN, "--block", "100,33", "--tail", "0.5",
                                       work("stereo.wav"), work("out.wav")},
                                      kReverbOnArguments));
    ASSERT_EQ(run.fStatus, 0) << run.fErr;
    const Audio output = readAudio(work("out.wav"));
    ASSERT_EQ(output.fChannels, 2);
    // Each channel is compared with a mono run on a host of its own. If the two shared one reverb,
    // the sound of one channel would show up in the other.
    EXPECT_TRUE(sameBits(output.channel(0), processDirectly(withSilence(left, 24000), rate, {100, 33}, kReverbOn)));
    EXPECT_TRUE(sameBits(output.channel(1), processDirectly(withSilence(right, 24000), rate, {100, 33}, kReverbOn)));
}

TEST_F(Renderer, APluginWithTheFilesChannelCountGetsOneInstanceDrivenAsADawDoes)
{
    Audio stereo{44100, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {}};
    // The left channel climbs from 0 to 0.999 and the right one stays at -0.5, so an output sample
    // shows which channel it came from.
    for (int i = 0; i < 1000; ++i) stereo.fSamples.insert(stereo.fSamples.end(), {0.001f * i, -0.5f});
    writeAudio(work("stereo.wav"), stereo);
    // The log lies outside work/, and its path reaches the test plug-in through the environment of
    // the child.
    const fs::path log = fFolder / "swap.log";

    const Outcome run = render({"--quiet", "--plugin", RENDER_TEST_SWAP, "--block", "64,1,511", "--set", "gain=0.5",
                                work("stereo.wav"), work("out.wav")},
                               {{"MOSSGARDEN_SWAP_LOG", log}});
    ASSERT_EQ(run.fStatus, 0) << run.fErr;

    // The channels arrive swapped and scaled: one instance saw both.
    const Audio output = readAudio(work("out.wav"));
    // The loop reads two samples at a time from both lists, so their lengths must agree first.
    ASSERT_EQ(output.fSamples.size(), stereo.fSamples.size());
    for (std::size_t i = 0; i < output.fSamples.size(); i += 2) {
        // Halving a float of this size is exact, so the samples can be compared without a
        // tolerance.
        ASSERT_EQ(output.fSamples[i], stereo.fSamples[i + 1] * 0.5f) << "frame " << i / 2;
        ASSERT_EQ(output.fSamples[i + 1], stereo.fSamples[i] * 0.5f) << "frame " << i / 2;
    }
    // The log fixes the order of the calls as well as their values: the largest block, 511, is
    // announced before processing starts, and the parameter follows it. The 1000 frames end in a
    // block of 359, and the single "open" shows that one instance was made.
    const std::vector<std::string> expected = {"open",        "rate 44100", "block 511",   "mains 1",    "param 0 0.5",
                                               "process 64",  "process 1",  "process 511", "process 64", "process 1",
                                               "process 359", "mains 0",    "close"};
    EXPECT_EQ(lines(slurp(log)), expected);
}

TEST_F(Renderer, BuiltInDemoAndImpulseAreRenderedThroughThePlugin)
{
    struct Case {
        std::vector<std::string> fArguments;
        std::vector<float> fSignal;
    };
    // The rows also fix the defaults: 48000 Hz without --rate and 5 seconds of impulse without
    // --length. In the last row 1.5 seconds and a tail of 0.5 seconds are 72000 + 24000 frames.
    const std::vector<Case> cases = {
        {{"--demo"}, render::makeDemo(48000)},
        {{"--demo", "--rate", "44100"}, render::makeDemo(44100)},
        {{"--impulse"}, render::makeImpulse(48000, 5.0)},
        {{"--impulse", "--length", "1.5", "--tail", "0.5"}, withSilence(render::makeImpulse(48000, 1.5), 24000)},
    };
    for (const Case& test : cases) {
        std::string text;
        for (const std::string& argument : test.fArguments) text += argument + " ";
        SCOPED_TRACE(text);
        const Outcome run = render(joined(joined({"--quiet", "--plugin", MOSSGARDEN_PLUGIN}, test.fArguments),
                                          joined(kReverbOnArguments, {work("out.wav")})));
        ASSERT_EQ(run.fStatus, 0) << run.fErr;
        const Audio output = readAudio(work("out.wav"));
        // A case does not store its rate, so it is recovered by looking for 44100 among the
        // arguments. A row with a third rate would need more than this.
        const bool at44100 =
            std::find(test.fArguments.begin(), test.fArguments.end(), "44100") != test.fArguments.end();
        const int rate = at44100 ? 44100 : 48000;
        EXPECT_EQ(output.fRate, rate);
        EXPECT_EQ(output.fChannels, 1);
        EXPECT_EQ(output.fFormat, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // No --block is given, so the comparison holds the renderer to 512 frames as its default.
        EXPECT_TRUE(sameBits(output.fSamples, processDirectly(test.fSignal, rate, {512}, kReverbOn)));
        // The built-in signals write only to a new file, so the next case would be refused if this
        // one's output stayed.
        fs::remove(work("out.wav"));
    }
    // The demo is what it claims to be: an impulse at 0.1 s, a hit at 1.5 s.
    const std::vector<float> demo = render::makeDemo(48000);
    // 240000 frames are 5 seconds at 48000 Hz. Frame 4800 is 0.1 seconds and frame 72000 is 1.5
    // seconds.
    ASSERT_EQ(demo.size(), 240000u);
    EXPECT_EQ(demo[4800], 1.0f);
    float early = 0.0f, hit = 0.0f;
    // Adds up the magnitudes of the samples before 1.5 seconds, leaving out the impulse.
    // Magnitudes cannot cancel, so a sum of 0 means that each of them is 0.
    for (std::size_t i = 0; i < 72000; ++i) early += i == 4800 ? 0.0f : std::fabs(demo[i]);
    // The loudest sample in the first 0.1 seconds of the hit; it has to be clearly audible without
    // passing full scale.
    for (std::size_t i = 72000; i < 72000 + 4800; ++i) hit = std::max(hit, std::fabs(demo[i]));
    EXPECT_EQ(early, 0.0f);
    EXPECT_GT(hit, 0.3f);
    EXPECT_LE(hit, 1.0f);
}

TEST_F(Renderer, FormatComesFromTheFormatOptionOrTheOutputsExtension)
{
    writeAudio(work("in16.wav"), {48000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, overloadingSignal(4800, 5)});
    writeAudio(work("infloat.wav"), {48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, overloadingSignal(4800, 5)});
    struct Case {
        std::string fInput;  // empty: the built-in demo
        std::string fFormat;
        std::string fOutput;
        int fExpected;
    };
    // An input's encoding is kept where the container can hold it: 16-bit input stays 16-bit in
    // FLAC, while float input becomes 24-bit there because FLAC stores integers. The .AIF row
    // shows that the extension's case does not matter, and the .take row that an unknown extension
    // is accepted once --format is given.
    const std::vector<Case> cases = {
        // Without an extension: --format, else the input's own format.
        {"", "", "out", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"", "wav16", "out", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"", "flac", "out", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"", "aiff", "out", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"in16.wav", "", "out", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"in16.wav", "aiff", "out", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"in16.wav", "flac", "out", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"in16.wav", "wavfloat", "out", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"infloat.wav", "flac", "out", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"infloat.wav", "cafdouble", "out", SF_FORMAT_CAF | SF_FORMAT_DOUBLE},
        {"infloat.wav", "w6424", "out", SF_FORMAT_W64 | SF_FORMAT_PCM_24},
        // The extension names the container; the input's encoding stays
        // where the container holds it.
        {"in16.wav", "", "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"infloat.wav", "", "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"in16.wav", "", "out.AIF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"in16.wav", "", "out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"", "", "out.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
        {"", "", "out.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
        // --format agrees with the extension, and decides the encoding.
        {"in16.wav", "flac24", "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"", "opus", "out.ogg", SF_FORMAT_OGG | SF_FORMAT_OPUS},
        {"", "wav24", "out.take", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.fInput + " --format " + test.fFormat + " " + test.fOutput);
        std::vector<std::string> arguments = {"--quiet", "--plugin", MOSSGARDEN_PLUGIN};
        // An empty fFormat leaves the option out altogether, which is not the same as passing it
        // with an empty value.
        if (!test.fFormat.empty()) arguments.insert(arguments.end(), {"--format", test.fFormat});
        // --demo takes the place of the input file, so the output is the last argument in either
        // case.
        arguments.push_back(test.fInput.empty() ? "--demo" : work(test.fInput));
        arguments.push_back(work(test.fOutput));
        const Outcome run = render(arguments);
        ASSERT_EQ(run.fStatus, 0) << run.fErr;
        // libsndfile reports the format from the file's contents, so a file that merely has the
        // right name would not pass.
        EXPECT_EQ(readAudio(work(test.fOutput)).fFormat, test.fExpected);
        // Many rows share the name "out", and the rows with --demo need it to be free.
        fs::remove(work(test.fOutput));
    }
}

TEST_F(Renderer, AnOutputTheUserNamedIsReplacedWhenItIsAnotherFile)
{
    writeAudio(work("take.wav"), {48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, testSignal(4800, 5)});
    // The old file is plain text, so reading it back as audio below works only if the render has
    // really replaced it.
    std::ofstream(work("old.wav")) << "an older render\n";
    const Outcome run = render(joined({"--quiet", "--plugin", MOSSGARDEN_PLUGIN},
                                      joined(kReverbOnArguments, {work("take.wav"), work("old.wav")})));
    ASSERT_EQ(run.fStatus, 0) << run.fErr;
    EXPECT_TRUE(
        sameBits(readAudio(work("old.wav")).fSamples, processDirectly(testSignal(4800, 5), 48000, {512}, kReverbOn)));
    // The input has to keep its samples, also when the output next to it is replaced.
    EXPECT_TRUE(sameBits(readAudio(work("take.wav")).fSamples, testSignal(4800, 5)));
}

TEST_F(Renderer, AVst2LibraryThatExportsOnlyMainIsLoadedThroughIt)
{
    writeAudio(work("take.wav"), {48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, testSignal(4800, 5)});
    // The library offers its entry point under the name main and has no VSTPluginMain, so a loader
    // that tried the newer name alone would stop here with status 1.
    const Outcome run = render({"--quiet", "--plugin", RENDER_TEST_MAIN_ONLY, work("take.wav"), work("out.wav")});
    ASSERT_EQ(run.fStatus, 0) << run.fErr;
    // The test library passes its input through.
    EXPECT_TRUE(sameBits(readAudio(work("out.wav")).fSamples, testSignal(4800, 5)));
}

TEST_F(Renderer, ListShowsMossgardensIdentityAndParameters)
{
    const Outcome run = render({"--list", "--plugin", MOSSGARDEN_PLUGIN});
    ASSERT_EQ(run.fStatus, 0) << run.fErr;
    // The first word of a line is the key and the other words are the row, so "inputs 1" becomes
    // rows["inputs"] = {"1"}. Parameter lines begin with their index and are found under "0", "1"
    // and "2". If two lines begin with the same word, the later one is kept.
    std::map<std::string, std::vector<std::string>> rows;  // first word: the rest
    for (const std::string& line : lines(run.fOut)) {
        std::vector<std::string> row = words(line);
        // A blank line has no first word to use as a key.
        if (row.empty()) continue;
        const std::string key = row[0];
        row.erase(row.begin());
        rows[key] = row;
    }
    // Looking up a key that was not printed creates an empty row, so a missing line shows as a
    // failed comparison and not as a crash.
    EXPECT_EQ(rows["name"], std::vector<std::string>{"Mossgarden"});
    EXPECT_EQ(rows["product"], std::vector<std::string>{"Mossgarden"});
    EXPECT_EQ(rows["inputs"], std::vector<std::string>{"1"});
    EXPECT_EQ(rows["outputs"], std::vector<std::string>{"1"});
    EXPECT_EQ(rows["parameters"], std::vector<std::string>{"3"});
    // index: name, value, display (no unit)
    EXPECT_EQ(rows["0"], (std::vector<std::string>{"bypass", "0.000000", "OFF"}));
    EXPECT_EQ(rows["1"], (std::vector<std::string>{"res", "0.500000", "0.500000"}));
    EXPECT_EQ(rows["2"], (std::vector<std::string>{"wet", "0.000000", "0.000000"}));
    EXPECT_NE(run.fOut.find("\"Plevo Zemno DSP input: 0\" (\"In 0\"), active"), std::string::npos) << run.fOut;

    // After --set, by name (in any case) and by index.
    const Outcome set = render({"--list", "--plugin", MOSSGARDEN_PLUGIN, "--set", "RES=0.3", "--set", "0=1"});
    ASSERT_EQ(set.fStatus, 0) << set.fErr;
    const std::vector<std::string> listed = lines(set.fOut);
    // The whole line is compared as words, so index, name, value and display must all fit while
    // the padding between them may change.
    EXPECT_NE(std::find_if(listed.begin(), listed.end(),
                           [](const std::string& line) {
                               return words(line) == std::vector<std::string>{"1", "res", "0.300000", "0.300000"};
                           }),
              listed.end())
        << set.fOut;
    EXPECT_NE(std::find_if(listed.begin(), listed.end(),
                           [](const std::string& line) {
                               return words(line) == std::vector<std::string>{"0", "bypass", "1.000000", "ON"};
                           }),
              listed.end())
        << set.fOut;

    // The toggle's display texts, in any case, as values.
    for (const auto& [text, value] : std::vector<std::pair<std::string, std::string>>{
             {"on", "1.000000"}, {"ON", "1.000000"}, {" Off ", "0.000000"}}) {
        SCOPED_TRACE(text);
        // bypass is set twice and the later setting has to win. Starting from 1 means that " Off "
        // must bring it back to 0; its spaces and mixed case must not keep it from matching.
        const Outcome toggled =
            render({"--list", "--plugin", MOSSGARDEN_PLUGIN, "--set", "bypass=1", "--set", "bypass=" + text});
        ASSERT_EQ(toggled.fStatus, 0) << toggled.fErr;
        const std::vector<std::string> rows = lines(toggled.fOut);
        EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                               [&](const std::string& line) {
                                   const std::vector<std::string> row = words(line);
                                   // The row must have four words before its columns are read,
                                   // because other lines of the listing can be shorter.
                                   return row.size() == 4 && row[1] == "bypass" && row[2] == value;
                               }),
                  rows.end())
            << toggled.fOut;
    }
}

TEST_F(Renderer, EachBadInputNamesItsProblemAndLeavesNoOutputBehind)
{
    writeAudio(work("mono.wav"), {48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, overloadingSignal(4800, 1)});
    // The samples are interleaved, so nine times 4800 of them give nine channels of 4800 frames.
    writeAudio(work("nine.wav"), {48000, 9, SF_FORMAT_WAV | SF_FORMAT_FLOAT, overloadingSignal(4800 * 9, 1)});
    std::ofstream(work("text.wav")) << "this is not audio\n";
    fs::create_directory(work("folder"));
    // Taken after the inputs are in place. Each case compares the folder with this list, so a
    // partial output or a temporary file left by a failed run shows at once.
    const std::vector<std::string> before = workFiles();

    // In the table, status 1 goes with files, formats and plug-ins that turn out to be unusable,
    // and status 2 with a command line that is refused. A new row has to fit this split.
    struct Case {
        std::vector<std::string> fArguments;  // before INPUT OUTPUT
        std::string fInput;                   // in work/, or empty
        std::string fOutput;                  // in work/
        std::string fMessage;
        int fStatus;
    };
    const std::string plugin = MOSSGARDEN_PLUGIN;
    // The messages are parts of the expected line, not the whole of it. Paths in them are built
    // with work() because the folder has a new name in every run.
    const std::vector<Case> cases = {
        {{}, "missing.wav", "out.wav", "cannot read input " + work("missing.wav").string() + ": No such file", 1},
        {{}, "folder", "out.wav", "cannot read input " + work("folder").string() + ": it is a directory", 1},
        {{}, "text.wav", "out.wav", "unsupported format: " + work("text.wav").string() + " is not an audio file", 1},
        {{"--format", "mp9"}, "mono.wav", "out.wav", "unknown --format 'mp9'", 2},
        {{"--format", "flac"}, "nine.wav", "out.flac", "format flac cannot hold 9 channels at 48000 Hz", 1},
        {{"--plugin", RENDER_TEST_NO_ENTRY}, "mono.wav", "out.wav", "it has no VSTPluginMain or main entry point", 1},
        {{"--plugin", RENDER_TEST_WRONG_MAGIC}, "mono.wav", "out.wav", "record's magic is 0x12345678, not 'VstP'", 1},
        {{"--plugin", RENDER_TEST_NULL_EFFECT}, "mono.wav", "out.wav", "VSTPluginMain returned no effect", 1},
        {{"--plugin", RENDER_TEST_NO_REPLACING}, "mono.wav", "out.wav", "its effect has no processReplacing", 1},
        {{"--plugin", work("text.wav")}, "mono.wav", "out.wav", "cannot load plug-in " + work("text.wav").string(), 1},
        {{"--plugin", work("none.so")}, "mono.wav", "out.wav", "plug-in " + work("none.so").string() + ": No such", 1},
        {{"--plugin", RENDER_TEST_SWAP},
         "mono.wav",
         "out.wav",
         "the plug-in's pins do not fit the 1 channel of the input: it has 2 inputs and 2 outputs",
         1},
        {{"--plugin", RENDER_TEST_SWAP, "--demo"}, "", "out.wav", "pins do not fit the 1 channel", 1},
        {{"--demo"}, "mono.wav", "out.wav", "--demo renders its own input and takes no INPUT file", 2},
        {{"--demo", "--impulse"}, "", "out.wav", "--demo and --impulse are two inputs", 2},
        // A lone file is not taken as OUTPUT: it may be the user's recording.
        {{}, "", "mono.wav", work("mono.wav").string() + " exists and was left alone: to render it, name an OUTPUT", 2},
        {{}, "", "new.wav", "missing INPUT: expected INPUT OUTPUT, or --demo OUTPUT", 2},
        // Nor is a recording replaced by its own render, or by a built-in signal.
        {{}, "mono.wav", "mono.wav", work("mono.wav").string() + " is the INPUT file and was left alone", 2},
        {{}, "mono.wav", "./mono.wav", work("./mono.wav").string() + " is the INPUT file and was left alone", 2},
        {{"--demo"},
         "",
         "mono.wav",
         work("mono.wav").string() + " exists and was left alone: --demo writes only a new",
         2},
        {{"--impulse"}, "", "mono.wav", "exists and was left alone: --impulse writes only a new file", 2},
        // The output's name says its format.
        {{}, "mono.wav", "out.xyz", "cannot tell the format of " + work("out.xyz").string() + " from .xyz", 2},
        {{"--format", "wav16"},
         "mono.wav",
         "out.flac",
         "--format wav16 is not what OUTPUT " + work("out.flac").string() + " says it is (.flac, flac)",
         2},
        {{"--demo", "--format", "ogg"}, "", "out.opus", "--format ogg is not what OUTPUT", 2},
        {{"--set", "room=0.5"},
         "mono.wav",
         "out.wav",
         "unknown parameter \"room\" (the plug-in has bypass, res, wet)",
         2},
        {{"--set", "3=0.5"},
         "mono.wav",
         "out.wav",
         "parameter index 3 is out of range: the plug-in has 3 parameters",
         2},
        {{"--set", "res=1.5"}, "mono.wav", "out.wav", "value 1.5 for parameter res is outside [0, 1]", 2},
        {{"--set", "wet=-0.1"}, "mono.wav", "out.wav", "value -0.1 for parameter wet is outside [0, 1]", 2},
        {{"--set", "res=loud"},
         "mono.wav",
         "out.wav",
         "value 'loud' for parameter res is neither a number in [0, 1] nor a text its display shows\n",
         2},
        {{"--set", "res=nan"}, "mono.wav", "out.wav", "value 'nan' for parameter res is neither a number", 2},
        {{"--set", "bypass=yes"},
         "mono.wav",
         "out.wav",
         "value 'yes' for parameter bypass is neither a number in [0, 1] nor a text its display shows (OFF, ON)",
         2},
        {{"--set", "res"}, "mono.wav", "out.wav", "--set expects NAME=VALUE, got 'res'", 2},
        {{"--block", "64,0"}, "mono.wav", "out.wav", "--block expects block sizes from 1", 2},
        {{"--tail", "-1"}, "mono.wav", "out.wav", "--tail expects a number of seconds", 2},
        {{"--rate", "44100"}, "mono.wav", "out.wav", "--rate is for the built-in signals", 2},
        {{"--colour"}, "mono.wav", "out.wav", "unknown option --colour", 2},
        {{},
         "mono.wav",
         "no-such-folder/out.wav",
         "cannot write output " + work("no-such-folder/out.wav").string() + ": No such file or directory",
         1},
        {{}, "mono.wav", "folder", "cannot write output " + work("folder").string() + ": it is a directory", 1},
    };
    for (const Case& test : cases) {
        // The usable plug-in is named first. A row that brings its own --plugin repeats the option
        // later, and the later one counts. --quiet is not passed, so the single line of error text
        // has to hold without it.
        std::vector<std::string> arguments = {"--plugin", plugin};
        arguments.insert(arguments.end(), test.fArguments.begin(), test.fArguments.end());
        if (!test.fInput.empty()) arguments.push_back(work(test.fInput));
        arguments.push_back(work(test.fOutput));
        std::string text;
        for (const std::string& argument : arguments) text += argument + " ";
        SCOPED_TRACE(text);

        const Outcome run = render(arguments);
        // These checks do not end the test, so one failing row does not hide the rows after it.
        EXPECT_EQ(run.fStatus, test.fStatus);
        EXPECT_TRUE(run.fErr.starts_with("mossgarden-render: ")) << run.fErr;
        EXPECT_NE(run.fErr.find(test.fMessage), std::string::npos) << run.fErr;
        // One newline in the text, and that one at its end, means that the user sees a single
        // complete line.
        EXPECT_EQ(std::count(run.fErr.begin(), run.fErr.end(), '\n'), 1) << run.fErr;
        EXPECT_EQ(run.fErr.back(), '\n');
        EXPECT_EQ(workFiles(), before);
    }
    // Nothing was written over the file that stood alone on the command line.
    EXPECT_TRUE(sameBits(readAudio(work("mono.wav")).fSamples, overloadingSignal(4800, 1)));
}

TEST_F(Renderer, AnInterruptedRenderLeavesNoOutputBehind)
{
    // An hour of tail takes far longer than the test waits.
    const pid_t process =
        start({"--quiet", "--plugin", MOSSGARDEN_PLUGIN, "--impulse", "--tail", "3600", work("out.wav")});
    // Waits up to 500 times 10 milliseconds, about 5 seconds, for the temporary .part file. A
    // signal sent before it exists would show nothing about the cleanup.
    bool writing = false;
    for (int attempt = 0; attempt < 500 && !writing; ++attempt) {
        for (const std::string& name : workFiles()) writing = writing || name.ends_with(".part");
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // This does not stop the test: the child still has to be ended and waited for below, or it
    // would go on rendering its hour of tail.
    EXPECT_TRUE(writing) << "no temporary output appeared";
    kill(process, SIGTERM);
    const Outcome run = finish(process);
    // The status must be the one SIGTERM gives, 143, so the program may not clean up and then
    // report an ordinary exit.
    EXPECT_EQ(run.fStatus, 128 + SIGTERM);
    // The folder started empty, so neither out.wav nor the .part file may be there.
    EXPECT_EQ(workFiles(), std::vector<std::string>{});
}

TEST_F(Renderer, DefaultPluginIsLookedForInTheBuildTreeThenVstPathThenHome)
{
    // A copy of the program outside the build tree, and stand-ins named
    // Mossgarden.so that tell the places apart by their effect names.
    const fs::path tree = fFolder / "tree";
    fs::create_directories(tree / "tools");
    fs::create_directories(tree / "lib");
    // This folder stays empty, so the search has to go on to the second entry of VST_PATH.
    fs::create_directories(fFolder / "vst-a");
    fs::create_directories(fFolder / "vst-b");
    fs::create_directories(fFolder / "home/.vst");
    const fs::path program = tree / "tools/mossgarden-render";
    // copy_file carries over the permission bits, so the copy can be run. Its new place matters
    // because the first folder searched, tree/lib, is found relative to the program.
    fs::copy_file(MOSSGARDEN_RENDER, program);
    fs::copy_file(MOSSGARDEN_PLUGIN, tree / "lib/Mossgarden.so");
    fs::copy_file(RENDER_TEST_SWAP, fFolder / "vst-b/Mossgarden.so");
    fs::copy_file(RENDER_TEST_SWAP, fFolder / "home/.vst/Mossgarden.so");

    // HOME is replaced too, so a Mossgarden.so that the person running the tests has installed at
    // home cannot be found.
    const std::map<std::string, std::string> environment = {
        {"VST_PATH", (fFolder / "vst-a").string() + ":" + (fFolder / "vst-b").string()},
        {"HOME", (fFolder / "home").string()}};
    // Returns the last word of the line that begins with "plug-in", which is the path of the
    // library, or an empty string if there is no such line. The path may not contain spaces.
    auto listedPlugin = [&]() {
        const Outcome run = finish(start({"--list"}, environment, program));
        EXPECT_EQ(run.fStatus, 0) << run.fErr;
        for (const std::string& line : lines(run.fOut)) {
            if (line.starts_with("plug-in")) return words(line).back();
        }
        return std::string();
    };
    EXPECT_EQ(listedPlugin(), (tree / "lib/Mossgarden.so").string());
    // The libraries are in place from the start and are removed in the order of the search, so
    // each step shows that the next place comes second to the one just emptied.
    fs::remove(tree / "lib/Mossgarden.so");
    EXPECT_EQ(listedPlugin(), (fFolder / "vst-b/Mossgarden.so").string());
    fs::remove(fFolder / "vst-b/Mossgarden.so");
    EXPECT_EQ(listedPlugin(), (fFolder / "home/.vst/Mossgarden.so").string());
    fs::remove(fFolder / "home/.vst/Mossgarden.so");

    // With all three gone the program has to fail, and its message names the places it tried,
    // beginning with the build tree.
    const Outcome none = finish(start({"--demo", work("out.wav")}, environment, program));
    EXPECT_EQ(none.fStatus, 1);
    EXPECT_NE(none.fErr.find("no Mossgarden.so found (looked for " + (tree / "lib/Mossgarden.so").string()),
              std::string::npos)
        << none.fErr;
}

// A 16-bit mono WAV whose header declares more frames than follow it.
void writeTruncatedWav(const fs::path& path, std::uint32_t declaredFrames, const std::vector<std::int16_t>& samples)
{
    // Writes the lowest byte first, as WAV requires, whatever the byte order of the machine: 48000
    // is 0xBB80 and goes out as 80 BB 00 00.
    auto little = [](std::ofstream& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    std::ofstream out(path, std::ios::binary);
    out << "RIFF";
    // The size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and 8 for
    // the data chunk's header make 36, and each declared frame adds 2.
    little(out, 36 + 2 * declaredFrames, 4);
    out << "WAVEfmt ";
    little(out, 16, 4);
    little(out, 1, 2);      // PCM
    little(out, 1, 2);      // one channel
    little(out, 48000, 4);  // frames per second
    little(out, 96000, 4);  // bytes per second
    little(out, 2, 2);      // bytes per frame
    little(out, 16, 2);     // bits per sample
    out << "data";
    // The data chunk, too, claims the declared length. With 10000 frames declared and 3000 given
    // it says 20000 bytes while 6000 follow.
    little(out, 2 * declaredFrames, 4);
    // Going through an unsigned 16-bit value keeps the bits of a negative sample: -1 becomes
    // 0xFFFF and is written as two FF bytes.
    for (std::int16_t sample : samples) little(out, static_cast<std::uint16_t>(sample), 2);
}

TEST_F(Renderer, ATruncatedInputIsRenderedAsFarAsItGoesWithAWarning)
{
    writeTruncatedWav(work("cut.wav"), 10000, std::vector<std::int16_t>(3000, 1000));
    const Outcome run = render({"--quiet", "--plugin", MOSSGARDEN_PLUGIN, work("cut.wav"), work("out.wav")});
    ASSERT_EQ(run.fStatus, 0) << run.fErr;
    EXPECT_EQ(warnings(run.fErr), std::vector<std::string>{"mossgarden-render: warning: " + work("cut.wav").string() +
                                                           " is cut short: read 3000 frames of the 10000 its header "
                                                           "declares"});
    // The output ends where the data ends: the 7000 absent frames are not filled with silence.
    EXPECT_EQ(readAudio(work("out.wav")).fSamples.size(), 3000u);
}

TEST_F(Renderer, NonFiniteOutputIsCountedInAWarningAndStoredAsTheFormatAllows)
{
    // One NaN in the input: the dry path carries it at once, the lines
    // later, so the count is the library's own.
    std::vector<float> signal = overloadingSignal(9600, 4);
    // Sample 100 is neither a click nor part of the burst, so one noise sample is lost to the NaN
    // and the rest of the signal stays as it was.
    signal[100] = std::numeric_limits<float>::quiet_NaN();
    writeAudio(work("nan.wav"), {48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, signal});
    // No settings are passed, as the command lines below have no --set, so both sides run on the
    // plug-in's defaults.
    const std::vector<float> direct = processDirectly(signal, 48000, {512}, {});
    const auto nonFinite = std::count_if(direct.begin(), direct.end(), [](float x) { return !std::isfinite(x); });
    // More than one means that the NaN has spread beyond the sample it came in with, so the count
    // in the warning is put to a real test.
    ASSERT_GT(nonFinite, 1);

    struct Case {
        std::string fFormat;
        std::string fOutput;
        std::string fStored;
    };
    for (const Case& test : {Case{"wavfloat", "out.wav", "the float output keeps them as they are"},
                             Case{"wav16", "out.wav", "the integer output holds them at full scale (NaN as -1.0)"},
                             Case{"flac", "out.flac", "the integer output holds them at full scale (NaN as -1.0)"}}) {
        SCOPED_TRACE(test.fFormat);
        const Outcome run = render(
            {"--quiet", "--plugin", MOSSGARDEN_PLUGIN, "--format", test.fFormat, work("nan.wav"), work(test.fOutput)});
        ASSERT_EQ(run.fStatus, 0) << run.fErr;
        // The full list of warnings is compared, so a warning about clipping next to this one
        // would fail the test as well.
        EXPECT_EQ(
            warnings(run.fErr),
            std::vector<std::string>{"mossgarden-render: warning: " + std::to_string(nonFinite) +
                                     " of 9600 output samples were not finite (NaN or infinity); " + test.fStored});
        const std::vector<float> stored = readAudio(work(test.fOutput)).fSamples;
        ASSERT_EQ(stored.size(), direct.size());
        const bool integer = test.fFormat != "wavfloat";
        // Only the positions where the direct run gives a NaN are looked at. A NaN is unequal to
        // itself, so the float output is tested with isnan, while an integer output must hold the
        // lowest step, which reads back as exactly -1.0.
        for (std::size_t i = 0; i < direct.size(); ++i) {
            if (std::isnan(direct[i])) {
                ASSERT_TRUE(integer ? stored[i] == -1.0f : std::isnan(stored[i])) << i;
            }
        }
        fs::remove(work(test.fOutput));
    }
}

TEST_F(Renderer, APluginThatEndsTheProcessIsReportedAndLeavesNoTemporaryFile)
{
    // No core files from the crashes; the sanitizers, when built in, leave
    // the signals and the exit status to the plug-in.
    const rlimit noCore{0, 0};
    // Child processes inherit this limit. The hard limit goes to 0 along with the soft one, so it
    // stays in force for the rest of this test program.
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    const std::map<std::string, std::string> environment = {
        {"ASAN_OPTIONS", "detect_leaks=0:handle_segv=0:handle_abort=0"}};

    struct Case {
        std::string fPlugin;
        std::string fEnding;
        std::vector<std::string> fLeft;
    };
    // Number and name are those Linux gives SIGSEGV.
    const std::string crashed = "the render crashed with Segmentation fault (signal 11) while running the plug-in ";
    // The demo has 240000 frames, so with blocks of 512 the third processReplacing is reached long
    // before the end. _exit runs no atexit handlers, so that ending has to be noticed in some
    // other way than exit is. The crash on closing comes after the render is complete, so the
    // finished file stays and the message says so.
    const std::vector<Case> cases = {
        {RENDER_TEST_CRASH_IN_PROCESS, crashed + RENDER_TEST_CRASH_IN_PROCESS + "; no output was written", {}},
        {RENDER_TEST_EXIT_IN_PROCESS,
         std::string("the plug-in ") + RENDER_TEST_EXIT_IN_PROCESS +
             " ended the program with exit status 3 before the render had finished; no output was written",
         {}},
        {RENDER_TEST_QUICK_EXIT_IN_PROCESS,
         std::string("the plug-in ") + RENDER_TEST_QUICK_EXIT_IN_PROCESS +
             " ended the program with exit status 4 before the render had finished; no output was written",
         {}},
        {RENDER_TEST_CRASH_ON_CLOSE,
         crashed + RENDER_TEST_CRASH_ON_CLOSE + "; " + work("out.wav").string() + " had been written completely before",
         {"out.wav"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.fPlugin);
        const Outcome run = render({"--quiet", "--plugin", test.fPlugin, "--demo", work("out.wav")}, environment);
        // The renderer exits with 1 in each case, also where the plug-in asked for 3 or 4.
        EXPECT_EQ(run.fStatus, 1);
        // The whole error output is compared, so it must be this one line.
        EXPECT_EQ(lines(run.fErr), std::vector<std::string>{"mossgarden-render: " + test.fEnding});
        EXPECT_EQ(workFiles(), test.fLeft);
        // In three of the cases there is nothing to remove, which is no error. After the last one
        // this clears the finished file, since --demo would refuse to write over it.
        fs::remove(work("out.wav"));
    }
}

}  // namespace
