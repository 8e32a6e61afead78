#include "dll_search.h"

#include <windows.h>

void RestrictDllSearchToSystemFolder() {
  // Looked up, not imported: Windows 7 and older without the update that
  // added it would refuse to start an image that imports it.
  using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto setDefaultDirectories = reinterpret_cast<SetDefaultDllDirectoriesCall>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefaultDirectories != nullptr && setDefaultDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  // The program's own folder stays in the search there, but the current
  // folder at least goes.
  SetDllDirectoryW(L"");
}
