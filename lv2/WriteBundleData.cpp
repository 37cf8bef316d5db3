// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// Writes an LV2 bundle's manifest.ttl and data file for the DSP it is built
// with, from what the DSP declares: its channels, its controls (through the
// collector and the parameter table every format reads) and its metadata.
//
//   usage: <program> BUNDLE_DIR URI BINARY DATA_FILE [CLASS]
//
// CLASS is an lv2core plug-in class for an effect (an instrument is always
// lv2:InstrumentPlugin). Files are written under temporary names and renamed
// when complete.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "PluginInstance.h"
#include "PortLayout.h"
#include "Version.h"

namespace {

// A float as Turtle reads it back exactly: shortest round-trip digits with a
// decimal point, so it is an xsd:decimal or xsd:double, never an integer.
std::string number(float value)
{
    char text[64];
    // Nine significant digits are enough to tell any two finite floats apart, so the loop stops at
    // the shortest text that reads back equal: 0.1f stops at one digit with "0.1", although its
    // exact value has many more.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    std::string result = text;
    // A whole number printed without an exponent gets its decimal point here: 5 becomes "5.0".
    if (result.find_first_of(".eE") == std::string::npos) result += ".0";
    const std::size_t exponent = result.find_first_of("eE");
    // The %g format drops the point when one digit is enough: 20000 prints as "2e+04" and becomes
    // "2.0e+04". 440 needs two digits, prints as "4.4e+02" and stays as it is.
    if (exponent != std::string::npos && result.find('.') == std::string::npos)
        result = result.substr(0, exponent) + ".0" + result.substr(exponent);
    return result;
}

// A label as a Turtle string: quotes, backslashes and control characters
// escaped, and bytes that are not UTF-8 replaced by U+FFFD.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    // The index is advanced in the body, by one byte or by a whole sequence.
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte == '"' || byte == '\\') {
                out += '\\';
                out += static_cast<char>(byte);
            } else if (byte < 0x20 || byte == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof(escape), "\\u%04X", byte);
                out += escape;
            } else {
                out += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        const std::size_t length = byte >= 0xF0 && byte < 0xF5 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
        // A sequence cut off by the end of the text fails here, before the loop below could read
        // past it.
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (valid) {
            out.append(text, i, length);
            i += length;
        } else {
            out += "\\uFFFD";
            ++i;
        }
    }
    return out + "\"";
}

// An LV2 symbol from a label: letters, digits and underscores, not starting
// with a digit, unique among the plug-in's ports.
std::string symbol(const std::string& label, std::set<std::string>& taken)
{
    std::string base;
    for (char c : label) {
        const auto byte = static_cast<unsigned char>(c);
        // Works byte by byte: "Cutoff (Hz)" becomes "Cutoff__Hz_", and a two-byte UTF-8 letter
        // becomes two underscores.
        base += (std::isalnum(byte) && byte < 0x80) || c == '_' ? c : '_';
    }
    // "2nd" becomes "_2nd", and an empty label becomes "_".
    if (base.empty() || std::isdigit(static_cast<unsigned char>(base[0]))) base = "_" + base;
    std::string candidate = base;
    // The first port with a label keeps the plain symbol and later ones count from 2: Gain,
    // Gain_2, Gain_3. The result therefore depends on the order of calls. Hosts identify ports by
    // symbol in saved sessions, so reordering equal labels would swap their values.
    for (int suffix = 2; taken.count(candidate) != 0; ++suffix) candidate = base + "_" + std::to_string(suffix);
    taken.insert(candidate);
    return candidate;
}

// Returns false when opening, writing or renaming fails; a stream that did not open also fails the
// flush. The inner scope closes the file before it is renamed, so the final name never refers to a
// half-written file.
bool writeFile(const std::string& path, const std::string& content)
{
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush()) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Opens the data file only; the manifest declares its own prefixes. A prefix used in a statement
// below must be declared here, or a Turtle reader rejects the file.
const char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// Describes one channel as a blank node. The index counts over all ports of the plug-in, the
// channel from 0 within its direction. A single channel has the bare symbol "in"; two have "in_0"
// and "in_1". The display name carries the number in either case.
std::string audioPort(const char* direction, std::uint32_t index, const char* symbolBase, const char* nameBase,
                      int channel, int channels, std::set<std::string>& taken)
{
    std::ostringstream port;
    const std::string name = std::string(nameBase) + " " + std::to_string(channel);
    const std::string base = channels == 1 ? symbolBase : std::string(symbolBase) + "_" + std::to_string(channel);
    port << "[\n        a lv2:" << direction << "Port , lv2:AudioPort ;\n"
         << "        lv2:index " << index << " ;\n"
         << "        lv2:symbol " << quoted(symbol(base, taken)) << " ;\n"
         << "        lv2:name " << quoted(name) << " ;\n    ]";
    return port.str();
}

}  // namespace

// Exits with 2 for a wrong argument count, 1 when a file cannot be written and 0 on success. The
// bundle directory must exist, since nothing here creates it. URI, BINARY and DATA_FILE go between
// angle brackets as given, so they must already be valid there.
int main(int argc, char** argv)
{
    if (argc < 5 || argc > 6) {
        std::cerr << "usage: " << argv[0] << " BUNDLE_DIR URI BINARY DATA_FILE [CLASS]\n";
        return 2;
    }
    const std::string bundle = argv[1];
    const std::string uri = argv[2];
    const std::string binary = argv[3];
    const std::string dataFile = argv[4];
    // Given without the lv2: prefix, which is added below. The default states lv2:Plugin twice,
    // which RDF reads as one statement.
    const std::string effectClass = argc == 6 ? argv[5] : "Plugin";

    PluginInstance instance;
    const ParameterTable& table = instance.parameters();
    // Filled from the same four values as the plug-in's own layout, so the indices written here
    // are the ones its connect() sorts ports by.
    const PortLayout layout{instance.inputCount(), instance.outputCount(), table.count(), instance.isInstrument()};

    std::ostringstream data;
    data << kPrefixes << "<" << uri << ">\n"
         << "    a lv2:Plugin , lv2:" << (instance.isInstrument() ? "InstrumentPlugin" : effectClass)
         << " , doap:Project ;\n"
         << "    lv2:binary <" << binary << "> ;\n"
         << "    doap:name " << quoted(instance.identity().fName) << " ;\n"
         << "    doap:maintainer [ foaf:name " << quoted(instance.identity().fReleaseVendor) << " ] ;\n"
         << "    doap:license <https://spdx.org/licenses/MIT> ;\n"
         << "    lv2:minorVersion " << release::kVersionMinor << " ;\n"
         << "    lv2:microVersion " << release::kVersionPatch << " ;\n"
         << "    lv2:optionalFeature lv2:hardRTCapable ;\n";
    // Matches the plug-in's create(), which refuses an instrument without a URID map but builds an
    // effect without one.
    if (layout.fHasMidiInput) data << "    lv2:requiredFeature urid:map ;\n";

    // Shared by all ports, as symbols must be unique across audio, control and MIDI: with one
    // input, a parameter named "in" becomes "in_2".
    std::set<std::string> taken;
    // The first port written, of whatever kind, opens the lv2:port property; each later one
    // continues its list with a comma.
    std::string separator = "    lv2:port ";
    for (int c = 0; c < layout.fAudioInputs; ++c) {
        data << separator << audioPort("Input", c, "in", "In", c, layout.fAudioInputs, taken);
        separator = " , ";
    }
    for (int c = 0; c < layout.fAudioOutputs; ++c) {
        data << separator
             << audioPort("Output", layout.firstAudioOutput() + c, "out", "Out", c, layout.fAudioOutputs, taken);
        separator = " , ";
    }
    // Table order fixes the index: with two inputs and two outputs the controls start at 4, so
    // parameter 3 is port 7.
    for (int i = 0; i < table.count(); ++i) {
        const ParameterInfo& info = table.info(i);
        data << separator << "[\n        a lv2:InputPort , lv2:ControlPort ;\n"
             << "        lv2:index " << layout.firstControl() + i << " ;\n"
             << "        lv2:symbol " << quoted(symbol(info.fName, taken)) << " ;\n"
             << "        lv2:name " << quoted(info.fName) << " ;\n"
             << "        lv2:default " << number(info.fDefault) << " ;\n"
             << "        lv2:minimum " << number(info.fMinimum) << " ;\n"
             << "        lv2:maximum " << number(info.fMaximum) << " ;\n";
        // Whole steps alone are not enough: from 0.5 to 10.5 in steps of 1 no value is whole. A
        // step of 0 fails the first test.
        const bool integral = info.fStep >= 1.0f && std::floor(info.fStep) == info.fStep &&
                              std::floor(info.fMinimum) == info.fMinimum && std::floor(info.fMaximum) == info.fMaximum;
        // Tested first, so a switch from 0 to 1 in steps of 1 is marked as toggled and not as an
        // integer.
        if (info.fIsToggle)
            data << "        lv2:portProperty lv2:toggled ;\n";
        else if (integral)
            data << "        lv2:portProperty lv2:integer ;\n";
        data << "    ]";
        separator = " , ";
    }
    // Last in the list, as in the layout, so its presence moves no other port's index.
    if (layout.fHasMidiInput) {
        data << separator << "[\n        a lv2:InputPort , atom:AtomPort ;\n"
             << "        atom:bufferType atom:Sequence ;\n"
             << "        atom:supports midi:MidiEvent ;\n"
             << "        lv2:designation lv2:control ;\n"
             << "        lv2:index " << layout.midiInput() << " ;\n"
             << "        lv2:symbol " << quoted(symbol("midi_in", taken)) << " ;\n"
             << "        lv2:name \"MIDI In\" ;\n    ]";
    }
    data << " .\n";

    // The manifest is what a host scans first: it holds just enough to find the plug-in, and
    // rdfs:seeAlso leads to the data file with the rest.
    std::ostringstream manifest;
    manifest << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
             << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
             << "<" << uri << ">\n"
             << "    a lv2:Plugin ;\n"
             << "    lv2:binary <" << binary << "> ;\n"
             << "    rdfs:seeAlso <" << dataFile << "> .\n";

    // The data file goes first, and the manifest is skipped if that fails, so a new manifest does
    // not point to a data file that was never written.
    if (!writeFile(bundle + "/" + dataFile, data.str()) || !writeFile(bundle + "/manifest.ttl", manifest.str())) {
        std::cerr << argv[0] << ": cannot write into " << bundle << "\n";
        return 1;
    }
    return 0;
}
