// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include "TestDsp.h"

// One input, one output, no controls and no metadata.
class mydsp : public TestDsp {
public:
    int inputCount() override { return 1; }
    int outputCount() override { return 1; }
    void declareControls(UI* collector) override
    {
        collector->openTabGroup("nothing");
        collector->closeGroup();
    }
    void resetControls() override {}
    dsp* createBlank() override { return new mydsp(); }
    void reportMetadata(MetadataSink*) override {}
    void render(int count, float** inputs, float** outputs) override
    {
        for (int i = 0; i < count; ++i) outputs[0][i] = inputs[0][i];
    }
};
