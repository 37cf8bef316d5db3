// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class vstUI;
class vstUIObject;

// What a format publishes about one parameter. Values are control values (the
// zone's own units, the declaration's range); a host that works in [0, 1]
// maps through normalizedFromValue and valueFromNormalized, which are the
// VST edition's host-value mapping.
struct ParameterInfo {
    std::string fName;  // the control's label
    float fMinimum;
    float fMaximum;
    float fDefault;
    float fStep;
    bool fIsToggle;  // a button or toggle: 0 or 1, switching at one half
};

// The parameter table of one collector: position i is host parameter i, as in
// the VST edition. It reads the control objects' ranges and never a zone, so
// any thread may ask it for texts of the values it is given.
class ParameterTable {
public:
    // The VST edition's display and unit fields hold 8 characters; every
    // format gets the same texts, cut the same way.
    static constexpr std::size_t kTextCapacity = 9;

    explicit ParameterTable(const vstUI& collector);

    int count() const { return static_cast<int>(fInfos.size()); }
    bool contains(int index) const { return index >= 0 && index < count(); }
    // index must be in range.
    const ParameterInfo& info(int index) const { return fInfos[index]; }

    // The value setNormalized would store, and the normalized value of a
    // control value, as the VST edition's setParameter and getParameter.
    float valueFromNormalized(int index, double normalized) const;
    float normalizedFromValue(int index, float value) const;
    // The host value for a control value that maps back onto it, or failing
    // that onto its display: the VST mapping, moved by a few steps of float
    // precision where the round trip through single precision would land one
    // step short (an integer slider would then show the integer below). A
    // format that publishes host values reads texts back through this.
    double normalizedForValue(int index, float value) const;
    // A control value brought into the control's range (a toggle to 0 or 1).
    float clampValue(int index, double value) const;

    // The display of a control value: the VST edition's getParameterDisplay
    // text for a zone holding value, byte for byte, copied into text (cut to
    // capacity, terminated when capacity > 0). False for an unknown index.
    bool formatValue(int index, float value, char* text, std::size_t capacity) const;
    // The unit, as getParameterLabel answers it ("" when none).
    bool formatUnit(int index, char* text, std::size_t capacity) const;
    // Reads a text a user typed or a display gave back: a number (surrounding
    // blanks and the unit allowed) or, for a toggle, "ON", "OFF", "1", "0".
    // Refuses anything else, and non-finite numbers; a number outside the
    // range is brought into it. value is written only on success.
    bool parseValue(int index, const char* text, float& value) const;

private:
    std::vector<vstUIObject*> fControls;
    std::vector<ParameterInfo> fInfos;
    std::vector<std::string> fUnits;
};
