// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <string>

class dsp;

// The product's identity, read from a DSP's metadata with the VST edition's
// keys and fallbacks (getEffectName, getVendorString, getProductString,
// getVendorVersion), before any format cuts a text to its field.
struct Identity {
    std::string fName;
    std::string fVendor;
    std::string fProduct;
    int fVersion;
};

Identity readIdentity(dsp& source);
