#include "SharedLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace loader {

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

}  // namespace loader
