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

std::vector<std::wstring> registered;

// A temporary still open is marked for deletion when it closes, which the
// end of the program does (see OutputFile::Create); this removes those
// already closed and not yet in their place.
BOOL WINAPI RemoveTemporariesAndStop(DWORD /*event*/) {
  EnterCriticalSection(StopLock());
  for (auto path = registered.rbegin(); path != registered.rend(); ++path) {
    if (!DeleteFileW(path->c_str())) RemoveDirectoryW(path->c_str());
  }
  return FALSE;
}

}  // namespace

void CleanUpWhenStopped() { SetConsoleCtrlHandler(RemoveTemporariesAndStop, TRUE); }

StopsHeld::StopsHeld() { EnterCriticalSection(StopLock()); }
StopsHeld::~StopsHeld() { LeaveCriticalSection(StopLock()); }

void RemoveWhenStopped(const std::string& path) {
  StopsHeld hold;
  registered.push_back(Wide(path));
}

void ForgetWhenStopped(const std::string& path) {
  StopsHeld hold;
  std::wstring wide = Wide(path);
  for (auto entry = registered.begin(); entry != registered.end(); ++entry) {
    if (*entry != wide) continue;
    registered.erase(entry);
    return;
  }
}

}  // namespace packaging
