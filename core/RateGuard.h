// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The host's rate as the int every DSP operation takes, truncated toward zero.
// Not-a-number gives 0 and out-of-range rates saturate instead of reaching an
// undefined conversion; the DSP clamps what it receives. A float rate passes
// through double unchanged, so hosts of either width get the same answer.
int truncateRate(double rate);
