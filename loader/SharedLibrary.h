// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The one place a host side of ours opens a shared library: the renderer, the
// test hosts and the benchmarks all load plug-ins through this. It knows
// nothing of any plug-in format; a format's host layer builds on it.

#include <string>

namespace loader {

// A shared library opened from a file, closed again when this is destroyed.
// Errors are plain text for the caller to report in its own words.
class SharedLibrary {
public:
    SharedLibrary() = default;
    // Opens the file at path. A path without a folder names a file in the
    // current folder: a host loads the file it was given, and never one the
    // system's library search happens to find under that name. On failure
    // isOpen() is false and error() says why.
    explicit SharedLibrary(const std::string& path);
    ~SharedLibrary();

    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool isOpen() const { return fHandle != nullptr; }
    const std::string& path() const { return fPath; }
    // Why the last open or look-up failed, without the path (the caller
    // names the file its own way); empty when it succeeded.
    const std::string& error() const { return fError; }

    // The address of the exported symbol name, or null when the library has
    // none (error() then says so).
    void* symbol(const char* name);
    template <typename Function>
    Function function(const char* name)
    {
        return reinterpret_cast<Function>(symbol(name));
    }

    // Closes the library; what came from it must no longer be used.
    void close();

private:
    std::string fPath;
    void* fHandle = nullptr;
    std::string fError;
};

}  // namespace loader
