// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "SharedLibrary.h"

#if defined(_WIN32)
#include <windows.h>

#include <cwchar>
#else
#include <dlfcn.h>
#endif

#include <utility>

namespace loader {

#if defined(_WIN32)

// LoadLibrary's form of the same rules.
namespace {

std::wstring widened(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length) - 1);
    return wide;
}

// The system's text for an error code, without its line break.
std::string systemMessage(DWORD code)
{
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

}  // namespace

SharedLibrary::SharedLibrary(const std::string& path) : fPath(path)
{
    // Loaded by its full path: a bare name is then the file in the current
    // folder, never one the system's search finds, and the DLLs the plug-in
    // needs are looked for in its own folder first, as hosts load them.
    const std::wstring given = widened(path);
    const DWORD length = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    if (given.empty() || length == 0 || GetFullPathNameW(given.c_str(), length, full.data(), nullptr) == 0) {
        fError = systemMessage(GetLastError());
        return;
    }
    full.resize(std::wcslen(full.c_str()));
    // A missing dependency is reported here, not in a dialog box that waits
    // for someone to close it.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    fHandle = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    if (fHandle == nullptr) fError = systemMessage(error);
}

void* SharedLibrary::symbol(const char* name)
{
    if (fHandle == nullptr) return nullptr;
    void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(fHandle), name));
    fError = address == nullptr ? "it has no symbol " + std::string(name) : std::string();
    return address;
}

void SharedLibrary::close()
{
    if (fHandle != nullptr) FreeLibrary(static_cast<HMODULE>(fHandle));
    fHandle = nullptr;
}

#else

namespace {

// dlerror's text, less the file name it starts with when it names one.
std::string lastLoaderError(const std::string& loadPath)
{
    const char* error = dlerror();
    std::string reason = error != nullptr ? error : "unknown reason";
    if (reason.starts_with(loadPath + ": ")) reason.erase(0, loadPath.size() + 2);
    return reason;
}

}  // namespace

SharedLibrary::SharedLibrary(const std::string& path) : fPath(path)
{
    // Without a slash dlopen would search the library path, not this folder.
    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
    fHandle = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (fHandle == nullptr) fError = lastLoaderError(loadPath);
}

void* SharedLibrary::symbol(const char* name)
{
    if (fHandle == nullptr) return nullptr;
    dlerror();  // a stale error must not be taken for this look-up's
    void* address = dlsym(fHandle, name);
    fError = address == nullptr ? "it has no symbol " + std::string(name) : std::string();
    return address;
}

void SharedLibrary::close()
{
    if (fHandle != nullptr) dlclose(fHandle);
    fHandle = nullptr;
}

#endif

SharedLibrary::~SharedLibrary() { close(); }

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : fPath(std::move(other.fPath)), fHandle(std::exchange(other.fHandle, nullptr)), fError(std::move(other.fError))
{
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    if (this != &other) {
        close();
        fPath = std::move(other.fPath);
        fHandle = std::exchange(other.fHandle, nullptr);
        fError = std::move(other.fError);
    }
    return *this;
}

}  // namespace loader
