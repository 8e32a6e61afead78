#include <windows.h>

#include <vector>

#include "stop_cleanup.h"
#include "wide_text.h"

namespace packaging {
namespace {

// The console's handler runs on a thread of its own, and the program ends
// when it returns: the lock makes it wait for a step under way, and the
// handler keeps it, so that nothing moves between its removals and the end.
BOOL WINAPI InitializeLock(INIT_ONCE*, void* lock, void**) {
  InitializeCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
  return TRUE;
}

CRITICAL_SECTION* StopLock() {
  static CRITICAL_SECTION lock;
  static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
  InitOnceExecuteOnce(&once, InitializeLock, &lock, nullptr);
  return &lock;
}

struct Registered {
  std::wstring path;
  HANDLE open;  // INVALID_HANDLE_VALUE once closed, and for a folder
};
std::vector<Registered> registered;

// How Windows' own handling ends a console program stopped by Ctrl+C, so
// that a script sees the stop; Wine's own ends it with 0.
constexpr UINT kStoppedFromConsole = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// A temporary is marked for deletion when it closes (see OutputFile::Create),
// so a kill leaves none either; a stop also takes the folders made for them.
BOOL WINAPI RemoveTemporariesAndStop(DWORD /*event*/) {
  EnterCriticalSection(StopLock());
  // Closed, an open temporary goes at once, marked as it is, so that the
  // folder made for it is empty when its turn comes.
  for (auto entry = registered.rbegin(); entry != registered.rend(); ++entry) {
    if (entry->open != INVALID_HANDLE_VALUE) CloseHandle(entry->open);
    if (!DeleteFileW(entry->path.c_str())) RemoveDirectoryW(entry->path.c_str());
  }
  ExitProcess(kStoppedFromConsole);
}

}  // namespace

void CleanUpWhenStopped() { SetConsoleCtrlHandler(RemoveTemporariesAndStop, TRUE); }

StopsHeld::StopsHeld() { EnterCriticalSection(StopLock()); }
StopsHeld::~StopsHeld() { LeaveCriticalSection(StopLock()); }

void RemoveWhenStopped(const std::string& path, intptr_t openHandle) {
  StopsHeld hold;
  registered.push_back({Wide(path), openHandle == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(openHandle)});
}

namespace {

std::vector<Registered>::iterator Find(const std::string& path) {
  std::wstring wide = Wide(path);
  for (auto entry = registered.begin(); entry != registered.end(); ++entry) {
    if (entry->path == wide) return entry;
  }
  return registered.end();
}

}  // namespace

void NowClosed(const std::string& path) {
  StopsHeld hold;
  auto entry = Find(path);
  if (entry != registered.end()) entry->open = INVALID_HANDLE_VALUE;
}

void ForgetWhenStopped(const std::string& path) {
  StopsHeld hold;
  auto entry = Find(path);
  if (entry != registered.end()) registered.erase(entry);
}

}  // namespace packaging
