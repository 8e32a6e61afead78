#include "own_path.h"

#include <windows.h>

#include "paths.h"
#include "run_state.h"

bool ReadOwnPath() {
  DWORD length = GetModuleFileNameW(nullptr, Run.ownPath, core::kLongPathBufferSize);
  // A cut own path would name another file than the running one.
  if (length == 0 || length >= core::kLongPathBufferSize) {
    Run.ownPath[0] = L'\0';
    return false;
  }
  return true;
}

void OwnFileNameAnsi(char* out, size_t capacity) {
  out[0] = '\0';
  if (!ReadOwnPath()) return;
  size_t length = 0;
  while (Run.ownPath[length] != L'\0') ++length;
  const wchar_t* name = Run.ownPath + core::FolderPrefixLength(Run.ownPath, length);
  // Without a default character of our own the system puts its own, '?'.
  if (WideCharToMultiByte(CP_ACP, 0, name, -1, out, static_cast<int>(capacity), nullptr, nullptr) == 0)
    out[0] = '\0';
}
