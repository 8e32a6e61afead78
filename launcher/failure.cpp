#include "failure.h"

#include <windows.h>

#include "own_path.h"
#include "run_state.h"

void ShowFailureMessage(const char* text) {
  MessageBoxA(nullptr, text, core::kErrorCaption, MB_ICONERROR);
}

// A name has at most 255 UTF-16 units, and no ANSI code page takes more than
// three bytes for one.
constexpr size_t kModuleNameCapacity = 3 * 255 + 1;

void ShowFailureReport(const Failure& failure) {
  char moduleName[kModuleNameCapacity];
  char message[core::kPathBufferSize + 64];
  char report[sizeof message + sizeof moduleName + 96];
  ReadOwnPath(Run.ownPath, core::kLongPathBufferSize);
  FileNameAnsi(Run.ownPath, moduleName, sizeof moduleName);
  core::FormatFailureMessage(failure.kind, failure.path, failure.errorCode, message, sizeof message);
  core::FormatFailureReport(failure.kind, moduleName, failure.place, message, report, sizeof report);
  MessageBoxA(nullptr, report, core::kApplicationErrorCaption, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}
