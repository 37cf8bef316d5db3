// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include <sys/stat.h>

#include "AudioFiles.h"
#include "RenderError.h"

namespace render {

namespace {

// Bounds for values from the command line, both ends included: blocks up to 1048576 frames, times
// up to 86400 seconds, rates from 1000 to 768000 Hz. The error messages are built from these
// constants, so they follow a change here.
constexpr int kMaxBlock = 1 << 20;
constexpr double kMaxSeconds = 24.0 * 3600.0;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;

// Ends parsing with the usage exit status. Being marked noreturn, it can close a branch of a
// function that returns a value, and the checks below may rely on what it has ruled out.
[[noreturn]] void usageError(const std::string& message) { throw RenderError(kExitUsage, message); }

// A whole text as a finite number, or nothing.
std::optional<double> readNumber(const std::string& text)
{
    // strtod consumes nothing from an empty text and leaves end at the terminator, which the test
    // below would take for a valid 0.
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // Refuses trailing characters ("1.5x"), values outside the range of a double ("1e999") and the
    // spellings "inf" and "nan", which strtod itself accepts. errno is cleared beforehand because
    // strtod does not reset it on success.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Zero is accepted because --tail may be 0; the stricter rule for --length is applied at the end
// of parseCommandLine. The option's name is passed in for the message.
double readSeconds(const std::string& option, const std::string& text)
{
    const auto value = readNumber(text);
    if (!value || *value < 0.0 || *value > kMaxSeconds) {
        // The cast to int makes the limit print as 86400 and not as 86400.000000.
        usageError(option + " expects a number of seconds from 0 to " + std::to_string(int(kMaxSeconds)) + ", got '" +
                   text + "'");
    }
    return *value;
}

// Splits at commas and checks each piece: "64,1,511" gives three sizes in that order. The list
// returned is never empty, since even an empty text is read as one piece and refused.
std::vector<int> readBlocks(const std::string& text)
{
    std::vector<int> blocks;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto value = readNumber(item);
        // The digits test narrows what strtod allows: "1e3", "0x40", "+64" and "64.0" are numbers
        // too but are refused here. The range is checked first, so the cast to int below always
        // fits.
        if (!value || *value < 1 || *value > kMaxBlock || *value != std::floor(*value) ||
            item.find_first_not_of("0123456789") != std::string::npos) {
            usageError("--block expects block sizes from 1 to " + std::to_string(kMaxBlock) +
                       " frames separated by commas, got '" + text + "'");
        }
        blocks.push_back(static_cast<int>(*value));
        if (comma == std::string::npos) return blocks;
        // After a trailing comma, as in "64,", start equals the length of the text; substr then
        // yields an empty piece, which is refused in the next round.
        start = comma + 1;
    }
}

// Splits at the first '=', so the value may contain further ones but the name may not. The name
// stays as text, whether it is a parameter's name or an index such as the 2 in "2=0.35".
ParameterSetting readSetting(const std::string& text)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) usageError("--set expects NAME=VALUE, got '" + text + "'");
    const std::string target = text.substr(0, equals);
    const std::string valueText = text.substr(equals + 1);
    if (valueText.empty()) usageError("--set " + target + "= needs a value");
    // A value that reads as a number is always taken as a normalized one: "res=0.8" sets 0.8, and
    // "res=12" is refused instead of being tried as display text. "bypass=on" is no number and
    // keeps its text.
    const auto value = readNumber(valueText);
    // Anything else is a display text, matched once the plug-in is loaded.
    if (!value) return {target, 0.0f, valueText};
    if (*value < 0.0 || *value > 1.0) {
        usageError("value " + valueText + " for parameter " + target + " is outside [0, 1]");
    }
    return {target, static_cast<float>(*value), std::nullopt};
}

int readRate(const std::string& text)
{
    const auto value = readNumber(text);
    // The comparison with floor refuses fractions such as 44100.5. Other spellings of a whole
    // number pass, so "48e3" is 48000.
    if (!value || *value != std::floor(*value) || *value < kMinRate || *value > kMaxRate) {
        usageError("--rate expects a whole number of hertz from " + std::to_string(kMinRate) + " to " +
                   std::to_string(kMaxRate) + ", got '" + text + "'");
    }
    return static_cast<int>(*value);
}

}  // namespace

// Works in two stages: the loop reads the arguments one by one and checks single values, then the
// code after it checks how options and files go together. Mistakes leave as a RenderError with the
// usage status, so options that are returned have passed the checks that apply to their mode.
RenderOptions parseCommandLine(int argc, char** argv)
{
    RenderOptions options;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // A lone "-" and an empty argument are shorter than two characters and count as files.
        // After "--" everything does, which allows file names that begin with a dash.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Both "--option VALUE" and "--option=VALUE".
        std::optional<std::string> attached;
        // Cuts at the first '=' only, so "--set=res=0.8" becomes the option --set with the value
        // "res=0.8". Short options are not split: "-q=1" stays whole and is reported as unknown.
        if (const auto equals = argument.find('='); argument.starts_with("--") && equals != std::string::npos) {
            attached = argument.substr(equals + 1);
            argument.resize(equals);
        }
        // Fetches the option's value, from the attached text if there is one, else from the next
        // argument. Advancing i keeps the loop from reading that argument again, so this may be
        // called just once per option. The next argument is taken even if it begins with a dash:
        // "--tail -1" reaches readSeconds and is refused there.
        auto value = [&]() -> std::string {
            if (attached) return *attached;
            if (i + 1 >= argc) usageError(argument + " needs a value");
            return argv[++i];
        };
        // For plain switches: "--quiet=1" is an error instead of a silently dropped value.
        auto noValue = [&] {
            if (attached) usageError(argument + " takes no value");
        };

        // In the switch branches the comma operator runs noValue() first, so a bad argument throws
        // before the flag is set. When an option is repeated, the last value wins, except for
        // --set, whose settings are collected in the order given.
        if (argument == "--help" || argument == "-h")
            noValue(), options.fHelp = true;
        else if (argument == "--version")
            noValue(), options.fVersion = true;
        else if (argument == "--list")
            noValue(), options.fList = true;
        else if (argument == "--quiet" || argument == "-q")
            noValue(), options.fQuiet = true;
        else if (argument == "--demo")
            noValue(), options.fDemo = true;
        else if (argument == "--impulse")
            noValue(), options.fImpulse = true;
        else if (argument == "--plugin")
            options.fPluginPath = value();
        else if (argument == "--block")
            options.fBlocks = readBlocks(value());
        else if (argument == "--set")
            options.fSettings.push_back(readSetting(value()));
        else if (argument == "--tail")
            options.fTailSeconds = readSeconds(argument, value());
        else if (argument == "--length")
            options.fLengthSeconds = readSeconds(argument, value());
        else if (argument == "--rate")
            options.fSampleRate = readRate(value());
        else if (argument == "--format")
            options.fFormatName = value();
        else
            usageError("unknown option " + argument + " (see --help)");
    }
    // Help and version are returned before the files and combinations are checked, so they work
    // without an OUTPUT. They do not hide mistakes found in the loop: an unknown option beside
    // --help is still an error.
    if (options.fHelp || options.fVersion) return options;

    // Returns ahead of the checks on --rate further down, which is what lets --list be combined
    // with --rate although no built-in signal is chosen.
    if (options.fList) {
        if (!files.empty()) usageError("--list takes no INPUT or OUTPUT");
        return options;
    }
    const bool builtin = options.fDemo || options.fImpulse;
    if (options.fDemo && options.fImpulse) usageError("--demo and --impulse are two inputs; choose one");
    if (files.empty()) usageError("missing OUTPUT (see --help)");
    if (files.size() > 2) usageError("too many files: expected INPUT OUTPUT, got " + std::to_string(files.size()));
    // The count is 1 or 2 by now, so two files beside a built-in signal mean that an INPUT was
    // given as well.
    if (builtin && files.size() == 2) {
        usageError(std::string(options.fDemo ? "--demo" : "--impulse") +
                   " renders its own input and takes no INPUT file");
    }
    // A lone file is never taken as OUTPUT by default: it may be a recording
    // that the user meant to render, and the demo would replace it.
    if (!builtin && files.size() == 1) {
        // Both ways out of this block are errors; whether the file exists only decides which
        // message helps more.
        struct stat status {};
        if (stat(files[0].c_str(), &status) == 0) {
            usageError(files[0] +
                       " exists and was left alone: to render it, name an OUTPUT after it; "
                       "--demo OUTPUT renders the built-in demo");
        }
        usageError("missing INPUT: expected INPUT OUTPUT, or --demo OUTPUT for the built-in demo");
    }
    // What remains is one file for a built-in signal or two files for a render. The last one is
    // the output in both cases, and fInputPath is not set for a built-in signal.
    options.fOutputPath = files.back();
    if (files.size() == 2) options.fInputPath = files.front();
    // The output replaces a file only when the user named both and they
    // are two files: never the input itself (under any name), never by a
    // built-in signal.
    struct stat output {};
    // A directory is left out here because OutputFile refuses it with its own message. An output
    // that does not exist yet fails the stat call and needs no check.
    if (stat(options.fOutputPath.c_str(), &output) == 0 && !S_ISDIR(output.st_mode)) {
        struct stat input {};
        // Compares device and inode numbers instead of paths, so the input is recognised behind
        // another spelling such as "./a.wav", a symbolic link or a hard link.
        if (!options.fInputPath.empty() && stat(options.fInputPath.c_str(), &input) == 0 &&
            input.st_dev == output.st_dev && input.st_ino == output.st_ino) {
            usageError(options.fOutputPath + " is the INPUT file and was left alone: name another OUTPUT");
        }
        if (builtin) {
            usageError(options.fOutputPath + " exists and was left alone: " + (options.fDemo ? "--demo" : "--impulse") +
                       " writes only a new file; remove it first or "
                       "name another OUTPUT");
        }
    }

    if (options.fSampleRate && !builtin) usageError("--rate is for the built-in signals; a file plays at its own rate");
    // Also refuses --length with --demo, whose length is fixed.
    if (options.fLengthSeconds && !options.fImpulse) usageError("--length is for --impulse");
    // readSeconds lets 0 through for the sake of --tail, so an empty impulse has to be ruled out
    // here.
    if (options.fLengthSeconds && *options.fLengthSeconds <= 0.0) usageError("--length must be above 0 seconds");
    return options;
}

// Joins two literals around formatHelp(), so the format names are kept in one place beside the
// table they describe. The first literal is wrapped in std::string because two plain literals
// cannot be added with +. Defaults and limits quoted in the text are typed by hand, such as 48000
// Hz, 5 s or the range [0, 1], and must be changed along with the code.
std::string usageText()
{
    return std::string(
               "Usage: mossgarden-render [options] INPUT OUTPUT\n"
               "  or:  mossgarden-render --demo [options] OUTPUT\n"
               "  or:  mossgarden-render --impulse [options] OUTPUT\n"
               "  or:  mossgarden-render --list [--plugin PATH] [--rate HZ] [--set NAME=VALUE]\n"
               "\n"
               "Renders an audio file through a VST 2.4 effect and writes the result to\n"
               "OUTPUT. The plug-in is loaded as a DAW loads it: dlopen, VSTPluginMain, its\n"
               "dispatcher (effOpen, effSetSampleRate, effSetBlockSize, effMainsChanged) and\n"
               "processReplacing, at INPUT's sample rate. --demo renders the built-in demo\n"
               "instead of a file: a unit impulse at 0.1 s and a synthetic drum hit at\n"
               "1.5 s, 5 s in all, mono at 48000 Hz.\n"
               "\n"
               "Channels: a plug-in with 1 input and 1 output gets one instance per channel\n"
               "of the file, each fed only its own channel (a stereo file: two independent\n"
               "instances). A plug-in with as many inputs and outputs as the file has\n"
               "channels gets a single instance. Any other plug-in is refused.\n"
               "\n"
               "Options:\n"
               "  --plugin PATH     the VST 2.4 library (default: the first Mossgarden.so\n"
               "                    found in ../lib beside this program's folder, which is\n"
               "                    <build>/lib in the build tree; in ../lib/vst, where\n"
               "                    cmake --install puts it; then in each folder of\n"
               "                    $VST_PATH; then in ~/.vst)\n"
               "  --set NAME=VALUE  set a parameter, named as --list prints it (case aside)\n"
               "                    or by its index, to a normalized host value in [0, 1]\n"
               "                    or to a text its display shows: --set res=0.8,\n"
               "                    --set 2=0.35, --set bypass=on; repeatable; applied in\n"
               "                    order once the sample rate is set, since a rate change\n"
               "                    may reset a plug-in's parameters\n"
               "  --list            print the plug-in's identity (name, vendor, identifier,\n"
               "                    pins) and every parameter with its value and display\n"
               "                    text, after any --set, and exit\n"
               "  --block LIST      block sizes in frames, comma-separated (default 512); a\n"
               "                    list cycles: --block 64,1,511; the last block is cut short\n"
               "  --tail SECONDS    append this much silence to the input, so that the\n"
               "                    effect can ring out (default 0)\n"
               "  --format NAME     output format (default: the one OUTPUT's extension names,\n"
               "                    keeping the input's encoding where it fits; without an\n"
               "                    extension, the input's own, or 32-bit float WAV for\n"
               "                    --demo and --impulse); it must agree with the extension\n"
               "  --demo            render the built-in demo instead of an INPUT file\n"
               "  --impulse         render the impulse response: one sample of 1.0, then\n"
               "                    silence\n"
               "  --length SECONDS  length of the --impulse input (default 5); --tail adds\n"
               "  --rate HZ         sample rate of the demo and the impulse (default 48000)\n"
               "  --quiet, -q       print nothing on success (no progress, no summary)\n"
               "  --help, -h        print this text\n"
               "  --version         print the program's name and version\n"
               "\n"
               "Formats for --format:\n") +
           formatHelp() +
           "\n"
           "Output: written to a hidden temporary file beside OUTPUT and renamed to OUTPUT\n"
           "only once the render has succeeded; an existing OUTPUT is replaced then, when\n"
           "it is another file than INPUT. INPUT itself is never replaced, nor is any\n"
           "file by --demo or --impulse, and a lone file on the command line is refused,\n"
           "so that a recording is never replaced by the demo. If the plug-in crashes or\n"
           "ends the program, that is reported and the temporary file removed. Integer\n"
           "encodings store each sample's nearest step (ties to even) and clip beyond\n"
           "full scale; float encodings keep every value. Progress goes to standard\n"
           "error while it is a terminal; a one-line summary ends a successful render.\n"
           "Warnings (a truncated input, output samples that are not finite, samples\n"
           "clipped at full scale) begin \"mossgarden-render: warning:\".\n"
           "\n"
           "Examples (Mossgarden's reverb is heard with bypass on; its defaults are dry):\n"
           "  mossgarden-render --demo --set bypass=on --set res=0.8 --set wet=0.35 demo.wav\n"
           "  mossgarden-render --set bypass=on --set wet=0.3 --tail 3 dry.flac wet.flac\n"
           "  mossgarden-render --impulse --set bypass=on --set wet=1 --set res=0.95 ir.wav\n"
           "  mossgarden-render --list\n"
           "\n"
           "Exit status: 0 on success; 2 for a mistake on the command line (an unknown\n"
           "option, parameter or format name, a value out of range or not shown by the\n"
           "display, an OUTPUT that would replace INPUT or that --demo would replace);\n"
           "1 for any other failure (input, output, plug-in, also a plug-in that\n"
           "crashes or ends the program).\n";
}

}  // namespace render
