#include "work_folder.h"

#include <shellapi.h>

#include "paths.h"
#include "run_state.h"
#include "text.h"
#include "work_root.h"

static bool FolderExists(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The shell takes a list of paths ended by two NULs. A path that does not fit
// is refused whole: a cut path would name another folder.
static bool FillShellPath(char (&buffer)[core::kShellPathBufferSize], const char* path) {
  ZeroMemory(buffer, sizeof buffer);
  if (core::TextLength(path) > core::kMaxShellPathLength) return false;
  core::CopyText(buffer, sizeof buffer, path);
  return true;
}

// One shell file operation, owned by no window; `to` may be null.
static bool RunShellOperation(UINT operation, const char* from, const char* to, FILEOP_FLAGS flags,
                              const char* progressTitle) {
  SHFILEOPSTRUCTA operationRecord;
  ZeroMemory(&operationRecord, sizeof operationRecord);
  operationRecord.hwnd = nullptr;
  operationRecord.wFunc = operation;
  operationRecord.pFrom = from;
  operationRecord.pTo = to;
  operationRecord.fFlags = flags;
  operationRecord.hNameMappings = nullptr;
  operationRecord.lpszProgressTitle = progressTitle;
  return SHFileOperationA(&operationRecord) == 0;
}

static bool ShellCopy(const char* source, const char* target) {
  char from[core::kShellPathBufferSize];
  char to[core::kShellPathBufferSize];
  if (!FillShellPath(from, source) || !FillShellPath(to, target)) return false;
  return RunShellOperation(FO_COPY, from, to, FOF_SIMPLEPROGRESS | FOF_NOCONFIRMATION, "");
}

static bool ShellDelete(const char* path) {
  char from[core::kShellPathBufferSize];
  if (!FillShellPath(from, path)) return false;
  // No FOF_ALLOWUNDO: the removal deletes for good, not into the recycle bin.
  return RunShellOperation(FO_DELETE, from, nullptr, FOF_SILENT | FOF_NOCONFIRMATION, nullptr);
}

namespace {

// A run marks its instance number as in progress with a named mutex that
// lives exactly as long as its process, so a crashed or killed run leaves no
// mark behind.
void InstanceClaimName(int32_t instance, char (&name)[48]) {
  core::TextBuffer text = core::MakeText(name, sizeof name);
  core::Append(&text, "DERizi.instance.");
  core::AppendDecimal(&text, instance);
}

// `claim` is where the mark of this run's instance is held, for as long as
// the run lasts; only the step that claims an instance gives one.
class WindowsFolders final : public launcher::FolderPlatform {
 public:
  explicit WindowsFolders(HANDLE* claim = nullptr) : claim_(claim) {}
  bool FolderExists(const char* path) override { return ::FolderExists(path); }
  uint32_t CreateFolder(const char* path) override {
    return CreateDirectoryA(path, nullptr) ? 0 : GetLastError();
  }
  bool ClaimInstance(int32_t instance) override {
    if (claim_ == nullptr) return false;
    char name[48];
    InstanceClaimName(instance, name);
    HANDLE claim = CreateMutexA(nullptr, FALSE, name);
    if (claim != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(claim);
      return false;
    }
    *claim_ = claim;
    return claim != nullptr;
  }
  void ReleaseClaim() override {
    if (claim_ == nullptr || *claim_ == nullptr) return;
    CloseHandle(*claim_);
    *claim_ = nullptr;
  }
  bool InstanceInProgress(int32_t instance) override {
    char name[48];
    InstanceClaimName(instance, name);
    HANDLE claim = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (claim == nullptr) return false;
    CloseHandle(claim);
    return true;
  }
  void ListFolder(const char* path, void (*visit)(const char*, bool, void*), void* context) override {
    char pattern[core::kPathBufferSize];
    core::TextBuffer text = core::MakeText(pattern, sizeof pattern);
    core::Append(&text, path);
    core::Append(&text, "\\*");
    if (!text.ok) return;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      if (core::TextEquals(entry.cFileName, ".") || core::TextEquals(entry.cFileName, "..")) continue;
      visit(entry.cFileName, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, context);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
  }
  void DeleteTree(const char* path) override { ShellDelete(path); }
  void RemoveEmptyFolder(const char* path) override { RemoveDirectoryA(path); }

 private:
  HANDLE* claim_;
};

}  // namespace

bool CreateWorkRoot() {
  UINT length = GetWindowsDirectoryA(Run.windowsDirectory, sizeof Run.windowsDirectory);
  if (length == 0 || length >= sizeof Run.windowsDirectory) return false;
  WindowsFolders folders;
  return launcher::EnsureWorkRoot(folders, Run.windowsDirectory);
}

bool CreateInstanceFolder() {
  WindowsFolders folders(&Run.instanceClaim);
  return launcher::ClaimFreeInstanceFolder(folders, Run.windowsDirectory, &Run.instanceNumber);
}

void CopyFsCommand() {
  if (!FolderExists(core::kFsCommandName)) return;
  char target[core::kPathBufferSize];
  if (!InstancePath(core::kFsCommandName, target)) return;
  ShellCopy(core::kFsCommandName, target);
}

void RemoveWorkRoot() {
  WindowsFolders folders;
  launcher::SweepWorkRoot(folders, Run.windowsDirectory, Run.instanceNumber);
}
