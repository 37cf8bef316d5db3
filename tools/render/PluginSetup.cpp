// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "PluginSetup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "RenderError.h"
#include "VstHost.h"

namespace render {

namespace {

// Finds the plug-in on disk, turns the requested settings into index and value pairs, and prints a
// description of a loaded effect. Only the search works without an effect; the other two entry
// points question a live one for its names, display texts and values. Resolving a display text
// moves the real parameter through trial values and then writes the earlier value back, so the
// pairs are returned without being applied. A missing plug-in ends in a RenderError with
// kExitFailure, a setting that cannot be matched in one with kExitUsage.
constexpr const char* kDefaultPluginName = "Mossgarden.so";

// stat follows symbolic links, so a link to a regular file counts, while a folder of that name or
// any failing stat does not.
bool isFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The folder holding this executable, without a trailing slash.
std::string programFolder()
{
    char buffer[PATH_MAX];
    // readlink does not terminate what it writes, so the string below is built from the returned
    // length. On failure the folder comes back empty and findDefaultPlugin skips the places next
    // to the program.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) return {};
    std::string path(buffer, static_cast<std::size_t>(length));
    return path.substr(0, path.find_last_of('/'));
}

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts matter too: std::tolower is undefined for a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    // Text of nothing but blanks has to leave here, since substr would throw when started at npos.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Probing steps through [0, 1] in thousandths, fine enough for any stepped
// parameter a host shows as a list.
constexpr int kProbeSteps = 1000;
// displayTexts gives up at the ninth different text, which keeps error messages short for
// continuous parameters.
constexpr std::size_t kMostTextsNamed = 8;

// The value whose display reads text (case and blanks around it aside): 0 or
// 1 when either shows it, else the middle of the first run of probed values
// that shows it. The parameter is set back as it was.
std::optional<float> valueShowing(VstEffect& effect, int index, const std::string& text)
{
    const float before = effect.getParameter(index);
    const std::string wanted = trimmed(text);
    // Each call leaves the parameter at the probed value, which is why the old value is kept above
    // and written back at the end.
    auto shows = [&](float value) {
        effect.setParameter(index, value);
        return sameIgnoringCase(trimmed(effect.parameterDisplay(index)), wanted);
    };
    std::optional<float> found;
    // The ends are tried first so that a two-state parameter gets exactly 0 or 1 and not a value
    // somewhere inside its range. When both ends show the text, 0 wins.
    if (shows(0.0f)) {
        found = 0.0f;
    } else if (shows(1.0f)) {
        found = 1.0f;
    } else {
        int first = -1, last = -1;
        // Steps 1 to 999 are enough here, as both ends have already failed to match.
        for (int step = 1; step < kProbeSteps; ++step) {
            if (shows(static_cast<float>(step) / kProbeSteps)) {
                if (first < 0) first = step;
                last = step;
            } else if (first >= 0) {
                // The first run has ended; a later run showing the same text is ignored.
                break;
            }
        }
        // The middle keeps the value away from the edges where the display changes. A text shown
        // from step 334 to 666 gives step 500, so 0.5; the integer division rounds an odd sum
        // down.
        if (first >= 0) found = static_cast<float>((first + last) / 2) / kProbeSteps;
    }
    // This runs whether or not a match was found, so a failed search leaves the parameter at its
    // old value as well.
    effect.setParameter(index, before);
    return found;
}

// The texts a parameter's display shows across its range, when they are
// few enough to name; empty otherwise.
std::vector<std::string> displayTexts(VstEffect& effect, int index)
{
    const float before = effect.getParameter(index);
    std::vector<std::string> texts;
    // Both ends are included, so up to 1001 values are tried, but the loop stops as soon as there
    // are more texts than may be named.
    for (int step = 0; step <= kProbeSteps && texts.size() <= kMostTextsNamed; ++step) {
        effect.setParameter(index, static_cast<float>(step) / kProbeSteps);
        const std::string text = trimmed(effect.parameterDisplay(index));
        // A linear search keeps the texts in the order in which they appear from 0 to 1, and the
        // list never grows beyond nine.
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    }
    effect.setParameter(index, before);
    // A partial list would mislead, so too many texts count as none and resolveSettings leaves the
    // list out of its message.
    if (texts.size() > kMostTextsNamed) texts.clear();
    return texts;
}

const char* categoryName(VstIntPtr category)
{
    // The position in this table is the category number, so the order must not change.
    static const char* const kNames[] = {"unknown",     "effect",          "synth",       "analysis",
                                         "mastering",   "spatializer",     "room effect", "surround effect",
                                         "restoration", "offline process", "shell",       "generator"};
    // The size is cast to the signed type so that a negative category is compared correctly. 2
    // gives "synth"; -1 and 12 both give "unknown".
    return category >= 0 && category < VstIntPtr(std::size(kNames)) ? kNames[category] : "unknown";
}

// 'ZEMN' when the identifier's four bytes are printable characters.
std::string fourCharacters(VstInt32 identifier)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // The highest byte comes first: 0x5A454D4E reads as ZEMN. Shifting the unsigned form
        // avoids sign extension for identifiers with the top bit set.
        const auto byte = static_cast<unsigned char>((static_cast<std::uint32_t>(identifier) >> shift) & 0xff);
        if (!std::isprint(byte)) return {};
        text += static_cast<char>(byte);
    }
    // The leading blank belongs to the result, so printListing can append it directly to the
    // hexadecimal number, or append nothing when a byte is not printable.
    return " '" + text + "'";
}

void printPins(std::FILE* out, const char* kind, int count, VstEffect& effect, bool inputs)
{
    std::fprintf(out, "%-15s %d\n", kind, count);
    for (int i = 0; i < count; ++i) {
        const PinInfo pin = inputs ? effect.inputPin(i) : effect.outputPin(i);
        // A pin the plug-in does not describe has no labels or flags to show, so its row holds
        // only the index.
        if (!pin.fDescribed) {
            std::fprintf(out, "  %d\n", i);
            continue;
        }
        std::fprintf(out, "  %d  %s (%s)%s%s\n", i, quoted(pin.fLabel).c_str(), quoted(pin.fShortLabel).c_str(),
                     (pin.fFlags & kVstPinIsActive) != 0 ? ", active" : "",
                     (pin.fFlags & kVstPinIsStereo) != 0 ? ", stereo" : "");
    }
}

}  // namespace

std::string findDefaultPlugin()
{
    std::vector<std::string> candidates;
    if (const std::string folder = programFolder(); !folder.empty()) {
        // The parent is found by cutting the text, not by appending "..", so the paths in the
        // error message stay readable: /opt/x/bin gives /opt/x.
        const std::string parent = folder.substr(0, folder.find_last_of('/'));
        candidates.push_back(parent + "/lib/" + kDefaultPluginName);      // the build tree
        candidates.push_back(parent + "/lib/vst/" + kDefaultPluginName);  // an installed prefix
    }
    if (const char* vstPath = std::getenv("VST_PATH"); vstPath != nullptr) {
        std::string list = vstPath;
        std::size_t start = 0;
        // The last folder has no colon after it, so its end is clamped to the size, and start then
        // passes the size and ends the loop. "/a::/b" gives /a and /b; the empty entry between the
        // colons is skipped.
        while (start <= list.size()) {
            const std::size_t colon = std::min(list.find(':', start), list.size());
            if (colon > start) candidates.push_back(list.substr(start, colon - start) + "/" + kDefaultPluginName);
            start = colon + 1;
        }
    }
    if (const char* home = std::getenv("HOME"); home != nullptr) {
        candidates.push_back(std::string(home) + "/.vst/" + kDefaultPluginName);
    }
    std::string looked;
    // The order of the candidates is the order of preference. Being a regular file is enough to be
    // chosen; whether it loads is not tried here.
    for (const std::string& candidate : candidates) {
        if (isFile(candidate)) return candidate;
        looked += (looked.empty() ? "" : ", ") + candidate;
    }
    throw RenderError(kExitFailure, std::string("no ") + kDefaultPluginName + " found (looked for " + looked +
                                        "); name the plug-in with --plugin PATH");
}

std::vector<ResolvedSetting> resolveSettings(const std::vector<ParameterSetting>& settings, VstEffect& effect)
{
    const int count = effect.parameterCount();
    std::vector<std::string> names;
    // Names are stored in index order, so a position in this list is also the parameter index.
    for (int i = 0; i < count; ++i) names.push_back(effect.parameterName(i));

    std::vector<ResolvedSetting> resolved;
    for (const ParameterSetting& setting : settings) {
        const std::string& target = setting.fTarget;
        int index = -1;
        // Digits are always read as an index, so a parameter whose name is all digits can be
        // reached only by its index.
        if (target.find_first_not_of("0123456789") == std::string::npos) {
            // Nine digits fit in an int; anything longer becomes LONG_MAX and fails the range
            // check below instead of overflowing.
            const long number = target.size() > 9 ? LONG_MAX : std::strtol(target.c_str(), nullptr, 10);
            if (number >= count) {
                throw RenderError(kExitUsage, "parameter index " + target + " is out of range: the plug-in has " +
                                                  std::to_string(count) + " parameters" +
                                                  (count > 0 ? " (0 to " + std::to_string(count - 1) + ")" : ""));
            }
            index = static_cast<int>(number);
        } else {
            const auto exact = std::find(names.begin(), names.end(), target);
            const auto loose = std::find_if(names.begin(), names.end(),
                                            [&](const std::string& name) { return sameIgnoringCase(name, target); });
            // An exact match wins even when an earlier name differs only in case: with MIX at 0
            // and Mix at 1, the target Mix gives 1. Among equal names the lowest index is taken.
            const auto found = exact != names.end() ? exact : loose;
            if (found == names.end()) {
                std::string known;
                for (const std::string& name : names) known += (known.empty() ? "" : ", ") + name;
                throw RenderError(kExitUsage, "unknown parameter " + quoted(target) + " (the plug-in has " +
                                                  (known.empty() ? "none" : known) + ")");
            }
            index = static_cast<int>(found - names.begin());
        }
        float value = setting.fValue;
        if (setting.fDisplayText) {
            const std::optional<float> shown = valueShowing(effect, index, *setting.fDisplayText);
            if (!shown) {
                std::string known;
                // Only a failed match pays for this second pass over the parameter's range.
                for (const std::string& text : displayTexts(effect, index)) known += (known.empty() ? "" : ", ") + text;
                throw RenderError(kExitUsage, "value '" + *setting.fDisplayText + "' for parameter " + target +
                                                  " is neither a number in [0, 1] nor a text its display shows" +
                                                  (known.empty() ? "" : " (" + known + ")"));
            }
            value = *shown;
        }
        // Pairs keep the order of the settings, and a parameter set twice appears twice.
        resolved.push_back({index, value});
    }
    return resolved;
}

void printListing(std::FILE* out, const std::string& path, VstEffect& effect)
{
    std::fprintf(out, "%-15s %s\n", "plug-in", path.c_str());
    std::fprintf(out, "%-15s %s\n", "name", effect.effectName().c_str());
    std::fprintf(out, "%-15s %s\n", "vendor", effect.vendorString().c_str());
    std::fprintf(out, "%-15s %s\n", "product", effect.productString().c_str());
    std::fprintf(out, "%-15s %ld\n", "vendor version", static_cast<long>(effect.vendorVersion()));
    std::fprintf(out, "%-15s 0x%08x%s\n", "identifier", static_cast<unsigned>(effect.uniqueId()),
                 fourCharacters(effect.uniqueId()).c_str());
    std::fprintf(out, "%-15s %ld\n", "VST version", static_cast<long>(effect.vstVersion()));
    const VstIntPtr category = effect.category();
    std::fprintf(out, "%-15s %ld (%s)\n", "category", static_cast<long>(category), categoryName(category));
    std::fprintf(out, "%-15s %s\n", "synth", (effect.flags() & effFlagsIsSynth) != 0 ? "yes" : "no");
    printPins(out, "inputs", effect.inputCount(), effect, true);
    printPins(out, "outputs", effect.outputCount(), effect, false);
    std::fprintf(out, "%-15s %d (current: %s)\n", "programs", effect.programCount(),
                 quoted(effect.programName()).c_str());

    const int count = effect.parameterCount();
    std::fprintf(out, "%-15s %d\n", "parameters", count);
    std::vector<std::string> names;
    // Starts at the length of the heading "name", so the column never gets narrower than its
    // title.
    std::size_t width = 4;
    for (int i = 0; i < count; ++i) {
        names.push_back(effect.parameterName(i));
        width = std::max(width, names.back().size());
    }
    const int nameWidth = static_cast<int>(width);
    auto row = [&](const std::string& index, const std::string& name, const std::string& value,
                   const std::string& display, const std::string& unit) {
        char line[1024];
        // A row longer than the buffer is cut off, not overrun.
        std::snprintf(line, sizeof(line), "  %5s  %-*s  %-10s  %-10s  %s", index.c_str(), nameWidth, name.c_str(),
                      value.c_str(), display.c_str(), unit.c_str());
        std::string text = line;
        // Removes the padding left behind when a parameter has no unit. For a blank row npos + 1
        // wraps to 0 and everything is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        std::fprintf(out, "%s\n", text.c_str());
    };
    if (count > 0) row("index", "name", "value", "display", "unit");
    for (int i = 0; i < count; ++i) {
        char value[32];
        std::snprintf(value, sizeof(value), "%f", static_cast<double>(effect.getParameter(i)));
        row(std::to_string(i), names[i], value, effect.parameterDisplay(i), effect.parameterLabel(i));
    }
}

}  // namespace render
