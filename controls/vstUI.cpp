// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "vstUI.h"

#include <cstring>
#include <iterator>

// Room for a typical declaration up front: an effect builds eleven
// collectors every time a host opens it.
constexpr std::size_t kTypicalControlCount = 8;

vstUI::vstUI() : fFreqIndex(-1), fGainIndex(-1), fGateIndex(-1), fPrevFreqIndex(-1), fPitchBendIndex(-1)
{
    fUITable.reserve(kTypicalControlCount);
}

vstUI::~vstUI()
{
    // The table and the metadata map own what they point to; the zones are not freed here, since
    // they lie inside the DSP.
    for (vstUIObject* control : fUITable) delete control;
    for (auto& entry : fZoneMetadata) delete entry.second;
    fZoneMetadata.clear();
    fUITable.clear();
    fUITable.shrink_to_fit();
}

void vstUI::openTabGroup(const char*) {}
void vstUI::openRowGroup(const char*) {}
void vstUI::openColumnGroup(const char*) {}
void vstUI::closeGroup() {}

void vstUI::append(vstUIObject* control, const SpecialLabel* specials, int specialCount, const char* label)
{
    fUITable.push_back(control);
    // An index keeps -1 until a control with exactly that label arrives, and a repeated label
    // moves it to the later one: gates at positions 2 and 5 leave 5.
    const int position = static_cast<int>(fUITable.size()) - 1;
    for (int i = 0; i < specialCount; ++i) {
        if (std::strcmp(label, specials[i].label) == 0) this->*specials[i].index = position;
    }
}

void vstUI::addMomentaryButton(const char* label, float* zone)
{
    static const SpecialLabel kButtonLabels[] = {{"gate", &vstUI::fGateIndex}};
    append(new vstButton(label, zone), kButtonLabels, std::size(kButtonLabels), label);
}

void vstUI::addToggleButton(const char* label, float* zone)
{
    // No special labels here: a toggle named "gate" leaves fGateIndex as it was.
    append(new vstCheckButton(label, zone), nullptr, 0, label);
}

void vstUI::addSlider(const char* label, float* zone, float init, float min, float max, float step)
{
    static const SpecialLabel kSliderLabels[] = {
        {"gain", &vstUI::fGainIndex},         {"gate", &vstUI::fGateIndex},           {"freq", &vstUI::fFreqIndex},
        {"prevfreq", &vstUI::fPrevFreqIndex}, {"pitchbend", &vstUI::fPitchBendIndex},
    };
    append(new vstSlider(label, zone, init, min, max, step), kSliderLabels, std::size(kSliderLabels), label);
}

void vstUI::addColumnSlider(const char* label, float* zone, float init, float min, float max, float step)
{
    addSlider(label, zone, init, min, max, step);
}

void vstUI::addRowSlider(const char* label, float* zone, float init, float min, float max, float step)
{
    addSlider(label, zone, init, min, max, step);
}

void vstUI::addNumberBox(const char* label, float* zone, float init, float min, float max, float step)
{
    addSlider(label, zone, init, min, max, step);
}

void vstUI::addRowMeter(const char*, float*, float, float) {}
void vstUI::addColumnMeter(const char*, float*, float, float) {}
void vstUI::addSampleFile(const char*, const char*, SoundFileSlot**) {}

void vstUI::attachMetadata(float* zone, const char* key, const char* value)
{
    MetadataMap*& pairs = fZoneMetadata[zone];
    if (pairs == nullptr) pairs = new MetadataMap();
    (*pairs)[key] = value;
}

const char* vstUI::findMetadata(const float* zone, const char* key) const
{
    auto zoneEntry = fZoneMetadata.find(zone);
    if (zoneEntry == fZoneMetadata.end()) return nullptr;
    // The inner map orders keys by pointer, not by text, so an equal string at another address is
    // not found.
    auto pair = zoneEntry->second->find(key);
    return pair == zoneEntry->second->end() ? nullptr : pair->second;
}
