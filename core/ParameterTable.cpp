// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "ParameterTable.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "BoundedText.h"
#include "MetadataKeys.h"
#include "vstUI.h"

namespace {

const char* skipBlanks(const char* text)
{
    while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

// Only text is raised to upper case, so word must already be in capitals. Text need not end at
// length; the length test keeps both reads in bounds.
bool equalsIgnoringCase(const char* text, std::size_t length, const char* word)
{
    if (std::strlen(word) != length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
    }
    return true;
}

}  // namespace

// Pushes one entry per control to each of the three lists, so an index means the same control in
// all of them and follows declaration order. The controls remain the collector's and must outlive
// their use here.
ParameterTable::ParameterTable(const vstUI& collector)
{
    for (vstUIObject* control : collector.fUITable) {
        // These values describe a toggle; a control that is not a slider keeps them.
        ParameterInfo info{control->label(), 0.0f, 1.0f, 0.0f, 1.0f, true};
        if (auto* slider = dynamic_cast<vstSlider*>(control)) {
            info.fMinimum = slider->min();
            info.fMaximum = slider->max();
            info.fDefault = slider->init();
            info.fStep = slider->step();
            info.fIsToggle = false;
        }
        const char* unit = collector.findMetadata(control->zone(), metadata::kUnit);
        fControls.push_back(control);
        fInfos.push_back(info);
        fUnits.emplace_back(unit != nullptr ? unit : "");
    }
}

float ParameterTable::valueFromNormalized(int index, double normalized) const
{
    return contains(index) ? fControls[index]->plainFromNormalized(normalized) : 0.0f;
}

float ParameterTable::normalizedFromValue(int index, float value) const
{
    return contains(index) ? fControls[index]->normalizedFromPlain(value) : 0.0f;
}

// Looks for a normalised value that maps back to exactly this value, since rounding can make the
// direct inverse miss it. It tries the inverse, then up to eight neighbouring floats on each side.
// Failing that, it returns the first candidate that displays the same text, or else the direct
// inverse.
double ParameterTable::normalizedForValue(int index, float value) const
{
    if (!contains(index)) return 0.0;
    const float normalized = normalizedFromValue(index, value);
    char wanted[kTextCapacity];
    char shown[kTextCapacity];
    formatValue(index, value, wanted, sizeof(wanted));
    float displayed = normalized;
    bool displayFound = false;
    constexpr int kSteps = 8;
    for (int step = 0; step <= kSteps; ++step) {
        // The targets lie outside [0, 1] so that the walk can still move when it starts at either
        // end.
        for (float toward : {2.0f, -1.0f}) {
            float candidate = normalized;
            for (int i = 0; i < step; ++i) candidate = std::nextafter(candidate, toward);
            const float mapped = valueFromNormalized(index, candidate);
            // An exact match wins at once, even over a display match found closer in.
            if (mapped == value) return candidate;
            formatValue(index, mapped, shown, sizeof(shown));
            if (!displayFound && std::strcmp(shown, wanted) == 0) {
                displayed = candidate;
                displayFound = true;
            }
        }
    }
    return displayed;
}

float ParameterTable::clampValue(int index, double value) const
{
    if (!contains(index)) return 0.0f;
    // For a toggle the control value is its host value.
    return fInfos[index].fIsToggle ? fControls[index]->plainFromNormalized(value)
                                   : fControls[index]->plainFromPlain(value);
}

bool ParameterTable::formatValue(int index, float value, char* text, std::size_t capacity) const
{
    if (!contains(index)) return false;
    char field[kTextCapacity];
    fControls[index]->formatPlain(value, field, sizeof(field));
    // A null or zero-sized buffer gets no text, yet the call still reports success for a known
    // index. The capacity test also keeps capacity - 1 from wrapping.
    if (text != nullptr && capacity > 0) boundedCopy(text, field, capacity - 1);
    return true;
}

bool ParameterTable::formatUnit(int index, char* text, std::size_t capacity) const
{
    if (!contains(index)) return false;
    char field[kTextCapacity];
    boundedCopy(field, fUnits[index].c_str());
    if (text != nullptr && capacity > 0) boundedCopy(text, field, capacity - 1);
    return true;
}

// Accepts a number, optionally followed by the parameter's unit, or a switch word for a toggle. On
// failure, value is left untouched.
bool ParameterTable::parseValue(int index, const char* text, float& value) const
{
    if (!contains(index) || text == nullptr) return false;
    const char* start = skipBlanks(text);
    const char* end = start + std::strlen(start);
    while (end > start && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
    if (start == end) return false;

    if (fInfos[index].fIsToggle) {
        const std::size_t length = static_cast<std::size_t>(end - start);
        // Toggles match whole words only, so "on" is accepted but "1.0" is not.
        if (equalsIgnoringCase(start, length, "ON") || equalsIgnoringCase(start, length, "1")) {
            value = 1.0f;
            return true;
        }
        if (equalsIgnoringCase(start, length, "OFF") || equalsIgnoringCase(start, length, "0")) {
            value = 0.0f;
            return true;
        }
        return false;
    }

    char* numberEnd = nullptr;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    const double number = std::strtod(start, &numberEnd);
    // strtod also reads words such as "inf" and "nan"; the finite test turns them away.
    if (numberEnd == start || errno == ERANGE || !std::isfinite(number)) return false;
    const char* rest = numberEnd;
    while (rest < end && std::isspace(static_cast<unsigned char>(*rest))) ++rest;
    const std::string& unit = fUnits[index];
    if (rest < end) {
        const std::size_t length = static_cast<std::size_t>(end - rest);
        // What follows the number must be the whole unit, case included: with the unit "Hz", "440
        // Hz" and "440" pass but "440 hz" fails.
        if (unit.empty() || length != unit.size() || std::strncmp(rest, unit.c_str(), length) != 0) return false;
    }
    // An out-of-range number is clamped, not refused: 30000 on a slider ending at 20000 gives
    // 20000.
    value = fControls[index]->plainFromPlain(number);
    return true;
}
