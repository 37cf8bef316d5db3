// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <vector>

#include "UI.h"
#include "vstUIObject.h"

// Collects a DSP's declaration into a flat table of host parameters, one
// control object per button, toggle, slider or number box, in declaration
// order. It also records where the controls with the voice labels sit and
// keeps each zone's metadata. Groups, meters and sound-file inputs make no
// parameter.
//
// Filled once, before any host call; read-only afterwards.
class vstUI : public UI {
public:
    using MetadataMap = std::map<const char*, const char*>;

    vstUI();
    ~vstUI() override;

    vstUI(const vstUI&) = delete;
    vstUI& operator=(const vstUI&) = delete;

    void openTabGroup(const char* label) override;
    void openRowGroup(const char* label) override;
    void openColumnGroup(const char* label) override;
    void closeGroup() override;
    void addMomentaryButton(const char* label, float* zone) override;
    void addToggleButton(const char* label, float* zone) override;
    void addColumnSlider(const char* label, float* zone, float init, float min, float max, float step) override;
    void addRowSlider(const char* label, float* zone, float init, float min, float max, float step) override;
    void addNumberBox(const char* label, float* zone, float init, float min, float max, float step) override;
    void addRowMeter(const char* label, float* zone, float min, float max) override;
    void addColumnMeter(const char* label, float* zone, float min, float max) override;
    void addSampleFile(const char* label, const char* fileList, SoundFileSlot** slot) override;
    void attachMetadata(float* zone, const char* key, const char* value) override;

    // The value attached to zone under the key constant, or null.
    const char* findMetadata(const float* zone, const char* key) const;

    std::vector<vstUIObject*> fUITable;
    std::map<const float*, MetadataMap*> fZoneMetadata;
    int fFreqIndex;
    int fGainIndex;
    int fGateIndex;
    int fPrevFreqIndex;
    int fPitchBendIndex;

private:
    struct SpecialLabel {
        const char* label;
        int vstUI::*index;
    };

    void append(vstUIObject* control, const SpecialLabel* specials, int specialCount, const char* label);
    void addSlider(const char* label, float* zone, float init, float min, float max, float step);
};
