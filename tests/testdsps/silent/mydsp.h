// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include "TestDsp.h"

// Neither inputs nor outputs: the host layer builds it anyway, in synth mode.
class mydsp : public TestDsp {
public:
    int inputCount() override { return 0; }
    int outputCount() override { return 0; }
    void declareControls(UI*) override {}
    void resetControls() override {}
    dsp* createBlank() override { return new mydsp(); }
    void reportMetadata(MetadataSink*) override {}
    void render(int, float**, float**) override {}
};
