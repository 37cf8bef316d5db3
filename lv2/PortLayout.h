// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The LV2 port indices of an instance: its audio inputs, then its audio
// outputs, then one input control port per parameter in table order, then,
// for an instrument, the MIDI input. The binary and the data file generator
// both take the indices from here.
struct PortLayout {
    int fAudioInputs;
    int fAudioOutputs;
    int fControls;
    bool fHasMidiInput;

    std::uint32_t firstAudioOutput() const { return static_cast<std::uint32_t>(fAudioInputs); }
    std::uint32_t firstControl() const { return firstAudioOutput() + static_cast<std::uint32_t>(fAudioOutputs); }
    std::uint32_t midiInput() const { return firstControl() + static_cast<std::uint32_t>(fControls); }
    std::uint32_t count() const { return midiInput() + (fHasMidiInput ? 1u : 0u); }
};
