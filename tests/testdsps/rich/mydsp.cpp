// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "mydsp.h"

#include "MetadataKeys.h"

// Declares four controls of different kinds and ranges, and scales two audio channels by one of
// them. The collector gets the fields' addresses, so a level written there takes effect in render
// without any further call.
void mydsp::declareControls(UI* collector)
{
    collector->openRowGroup("rich");
    collector->attachMetadata(&fLevel, metadata::kUnit, kRichUnit);
    collector->addRowSlider(kRichLevelLabel, &fLevel, 1.0f, 0.0f, 2.0f, 0.5f);
    collector->addToggleButton(kRichAccentLabel, &fAccent);
    collector->addNumberBox(kRichGateLabel, &fGate, 0.0f, -3.7f, 9.9f, 1.0f);
    collector->addColumnSlider(kRichCountLabel, &fCount, 3.0f, 1.0f, 16.0f, 1.0f);
    collector->closeGroup();
}

void mydsp::resetControls()
{
    fLevel = 1.0f;
    fAccent = 0.0f;
    fGate = 0.0f;
    fCount = 3.0f;
}

void mydsp::reportMetadata(MetadataSink* sink)
{
    sink->store(metadata::kName, kRichName);
    sink->store(metadata::kAuthor, "Rich Test Works");
    sink->store(metadata::kVersion, "2.5.1");
}

void mydsp::render(int count, float** inputs, float** outputs)
{
    // Both buffers need two channels. Only fLevel affects the sound: at 0.5, an input of 0.8
    // leaves as 0.4.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < count; ++i) outputs[c][i] = inputs[c][i] * fLevel;
}
