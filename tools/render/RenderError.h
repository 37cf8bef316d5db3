// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>

namespace render {

// Exit statuses of mossgarden-render.
inline constexpr int kExitFailure = 1;  // input, output or plug-in
inline constexpr int kExitUsage = 2;    // a mistake in the command line

// A failure that ends the program: its text is printed as one line after the
// program's name, and the program exits with its status.
class RenderError : public std::runtime_error {
public:
    RenderError(int status, const std::string& message) : std::runtime_error(message), fStatus(status) {}
    int status() const { return fStatus; }

private:
    int fStatus;
};

}  // namespace render
