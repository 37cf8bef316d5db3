// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The interface through which a DSP declares its controls. A DSP calls these
// operations once, from its declareControls, in a fixed order; a collector
// implements them. Labels, keys and values are texts the DSP keeps valid for
// its own lifetime, so a collector may keep the pointers.

// Opaque slot through which a DSP would receive sound files; no collector of
// this program fills it.
struct SoundFileSlot;

template <typename REAL>
class UIReal {
public:
    virtual ~UIReal() = default;

    virtual void openTabGroup(const char* label) = 0;
    virtual void openRowGroup(const char* label) = 0;
    virtual void openColumnGroup(const char* label) = 0;
    virtual void closeGroup() = 0;

    virtual void addMomentaryButton(const char* label, REAL* zone) = 0;
    virtual void addToggleButton(const char* label, REAL* zone) = 0;
    virtual void addColumnSlider(const char* label, REAL* zone, REAL init, REAL min, REAL max, REAL step) = 0;
    virtual void addRowSlider(const char* label, REAL* zone, REAL init, REAL min, REAL max, REAL step) = 0;
    virtual void addNumberBox(const char* label, REAL* zone, REAL init, REAL min, REAL max, REAL step) = 0;

    virtual void addRowMeter(const char* label, REAL* zone, REAL min, REAL max) = 0;
    virtual void addColumnMeter(const char* label, REAL* zone, REAL min, REAL max) = 0;

    virtual void addSampleFile(const char* label, const char* fileList, SoundFileSlot** slot) = 0;

    // A null zone attaches the pair to nothing in particular.
    virtual void attachMetadata(REAL* zone, const char* key, const char* value) = 0;
};

class UI : public UIReal<float> {
public:
    ~UI() override = default;
};
