// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "Identity.h"

#include <cstdlib>

#include "MetadataKeys.h"
#include "dsp.h"
#include "vstUIObject.h"

// Gathers the DSP's metadata in a local sink, then copies each field out with its own fallback.
// The version is parsed as a number and truncated: "2.7" gives 2, and text without a number gives
// 0.
Identity readIdentity(dsp& source)
{
    MetadataSink sink;
    source.reportMetadata(&sink);
    return Identity{
        sink.find(metadata::kName, "Effect Name goes here"),
        sink.find(metadata::kAuthor, "Vendor String goes here"),
        sink.find(metadata::kName, "Product String goes here"),
        static_cast<int>(saturatingTruncate(std::atof(sink.find(metadata::kVersion, "0.0")))),
        sink.find(metadata::kAuthor, kReleaseVendor),
        release::kVersion,
    };
}
