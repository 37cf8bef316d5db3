// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include "TestDsp.h"

// Two inputs, two outputs, labels with bytes of 128 and above, a "gate"
// slider at position 2, a long unit, a long name and an author and version.
class mydsp : public TestDsp {
public:
    int inputCount() override { return 2; }
    int outputCount() override { return 2; }
    void declareControls(UI* collector) override;
    void resetControls() override;
    dsp* createBlank() override { return new mydsp(); }
    void reportMetadata(MetadataSink* sink) override;
    // Output c is input c times the "level" control.
    void render(int count, float** inputs, float** outputs) override;

    float fLevel;
    float fAccent;
    float fGate;
    float fCount;
};

// The labels, for tests that compute checksums by hand.
inline constexpr char kRichLevelLabel[] = "level";
// Thirty bytes of 0xC8, each -56 as a signed byte.
inline constexpr char kRichAccentLabel[] =
    "\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8\xC8"
    "\xC8\xC8";
inline constexpr char kRichGateLabel[] = "gate";
inline constexpr char kRichCountLabel[] = "count";
inline constexpr char kRichName[] = "A Reverberator Whose Name Runs Past Thirty-Two Characters";
inline constexpr char kRichUnit[] = "decibels-fs";
