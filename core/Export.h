// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// Marks a plug-in library's entry points, the only symbols it exports (the
// version script or .def file of its format names them too).
#if defined(_WIN32)
#define MOSSGARDEN_EXPORT __declspec(dllexport)
#else
#define MOSSGARDEN_EXPORT __attribute__((visibility("default")))
#endif
