// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include "mydsp.h"

// The reverb's signal flow written out sample by sample, exactly as the
// flow's brackets read. It is the yardstick for the product's vectorised
// render: the benchmark times against it and the equivalence tests demand
// bit-identical output and state from it.
void renderReference(mydsp& reverb, int count, float** inputs, float** outputs);
