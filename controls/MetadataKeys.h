// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// Metadata keys are matched by address, not by text: the DSP that stores a
// pair and the code that reads it back must name the same constant. Each is
// an inline array, so every translation unit sees one object at one address.
namespace metadata {

inline constexpr char kUnit[] = "unit";
inline constexpr char kStyle[] = "style";
inline constexpr char kName[] = "name";
inline constexpr char kAuthor[] = "author";
inline constexpr char kVersion[] = "version";

}  // namespace metadata
