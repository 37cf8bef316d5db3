// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include "FlushToZero.h"

// The one symbol a plug-in library exports.
#if defined(_WIN32)
#define MOSSGARDEN_EXPORT __declspec(dllexport)
#else
#define MOSSGARDEN_EXPORT __attribute__((visibility("default")))
#endif
