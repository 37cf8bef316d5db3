// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "Version.h"

class dsp;

// The product's identity, read from a DSP's metadata with the VST edition's
// keys and fallbacks (getEffectName, getVendorString, getProductString,
// getVendorVersion), before any format cuts a text to its field.
//
// The VST3, CLAP and LV2 editions publish the release's identity instead of
// the VST edition's vendor and version: hosts show it in their plug-in
// browsers, where the VST edition's placeholder vendor text and its vendor
// version (0 for a DSP that declares none) would mislead. Nothing a host
// stores depends on either.
struct Identity {
    std::string fName;
    std::string fVendor;
    std::string fProduct;
    int fVersion;
    // The DSP's "author" when it declares one, else kReleaseVendor.
    std::string fReleaseVendor;
    // Always the release's version (release::kVersion, "1.0.0" in form).
    std::string fReleaseVersion;
};

inline constexpr char kReleaseVendor[] = "Mossgarden";

Identity readIdentity(dsp& source);
