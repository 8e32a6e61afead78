#include "own_path.h"

#include <windows.h>

#include "paths.h"

bool ReadOwnPath(wchar_t* path, size_t capacity) {
  DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(capacity));
  // A cut own path would name another file than the running one.
  if (length == 0 || length >= capacity) {
    path[0] = L'\0';
    return false;
  }
  return true;
}

void FileNameAnsi(const wchar_t* path, char* out, size_t capacity) {
  size_t length = 0;
  while (path[length] != L'\0') ++length;
  const wchar_t* name = path + core::FolderPrefixLength(path, length);
  // Without a default character of our own the system puts its own, '?'.
  if (WideCharToMultiByte(CP_ACP, 0, name, -1, out, static_cast<int>(capacity), nullptr, nullptr) == 0)
    out[0] = '\0';
}
