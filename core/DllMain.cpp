// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// The Windows DLL's load hook (linked only into Windows builds; see
// mossgarden_windows_plugin_link in cmake/MossgardenPlugin.cmake).
#include <windows.h>

// Loader lock held; called by the system once per process for this DLL.
// The library pins itself as it is loaded: from then on it stays mapped
// until the process ends, and a later LoadLibrary of the same file reuses
// it, as -z nodelete does for the Linux library. The C++ runtime linked into
// the DLL allocates its emergency exception pool from the process heap when
// the DLL loads and never frees it, so every FreeLibrary that really
// unloaded the DLL would lose that memory (74,752 bytes a cycle, measured).
// Pinning only raises this module's reference count and loads nothing, so
// it is safe here. The cost: the file stays in use until the host exits.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&DllMain), &self);
    }
    return TRUE;
}
