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

// The removal deletes itself instead of through the shell, whose delete
// follows a link and empties the folder it leads to, outside the work root.
// Like the shell's delete it takes read-only files (a copy from a CD), names
// outside the ANSI code page (the shell copies those into "fscommand") and
// deletes for good, not into the recycle bin. It works on wide paths; the
// portable walk hands them on in UTF-8.
namespace {

// A wide path with room for the long-path prefix.
constexpr size_t kWidePathCapacity = launcher::kRemovalPathCapacity + core::kLongPathPrefixGrowth;
using WidePath = wchar_t[kWidePathCapacity];

bool ToWidePath(const char* path, UINT codePage, WidePath& out) {
  wchar_t plain[launcher::kRemovalPathCapacity];
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, path, -1, plain, launcher::kRemovalPathCapacity) == 0)
    return false;
  return core::LongPathForm(plain, out, kWidePathCapacity);
}

// A handle on the path itself: on a link, not on what it leads to, where
// the system can tell them apart.
HANDLE OpenItself(const wchar_t* path) {
  return CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

using FinalPathCall = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

// Looked up, not imported, so that the launcher still starts on Windows XP,
// where a listing's reparse point flag is all there is to go by.
FinalPathCall FinalPathFunction() {
  return reinterpret_cast<FinalPathCall>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW")));
}

// Where the system resolves `path` to; false when it cannot say.
bool FinalPath(FinalPathCall finalPath, const wchar_t* path, WidePath& out) {
  HANDLE item = OpenItself(path);
  if (item == INVALID_HANDLE_VALUE) return false;
  DWORD length = finalPath(item, out, kWidePathCapacity, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(item);
  return length != 0 && length < kWidePathCapacity;
}

// A link is what the system marks as a reparse point (a junction, a symbolic
// link), and anything that resolves to another place than the one it is
// listed at: Wine marks a symbolic link to a file as a plain file, and
// deletes what such a link leads to. What cannot be looked at that closely
// counts as a link, so it is never entered or deleted through.
bool IsLinkPath(const wchar_t* path, DWORD attributes) {
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
  FinalPathCall finalPath = FinalPathFunction();
  if (finalPath == nullptr) return false;
  size_t nameAt = core::FolderPrefixLength(path, static_cast<size_t>(lstrlenW(path)));
  if (nameAt < 2) return true;
  WidePath folder;
  lstrcpynW(folder, path, static_cast<int>(nameAt));  // without the backslash
  WidePath folderFinal;
  WidePath itemFinal;
  if (!FinalPath(finalPath, folder, folderFinal) || !FinalPath(finalPath, path, itemFinal)) return true;
  size_t folderLength = static_cast<size_t>(lstrlenW(folderFinal));
  if (folderLength + static_cast<size_t>(lstrlenW(path + nameAt - 1)) >= kWidePathCapacity) return true;
  lstrcpyW(folderFinal + folderLength, path + nameAt - 1);
  return lstrcmpiW(itemFinal, folderFinal) != 0;
}

// Read-only files and folders are removed all the same.
void AllowRemoval(const wchar_t* path) {
  DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
}

void RemovePlainFile(const wchar_t* path) {
  AllowRemoval(path);
  DeleteFileW(path);
}

// Only a link that the system can reach as itself goes: Wine opens every
// link through to its target, so a handle on the link shows the target, and
// a deletion would delete the target. There the link stays.
void RemoveLinkItself(const wchar_t* path, bool isFolder) {
  HANDLE link = OpenItself(path);
  if (link == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION information;
  bool reachedItself = GetFileInformationByHandle(link, &information) &&
                       (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  CloseHandle(link);
  if (!reachedItself) return;
  if (isFolder) RemoveDirectoryW(path);
  else DeleteFileW(path);
}

void RemoveFileOrLinkAt(const wchar_t* path) {
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (IsLinkPath(path, attributes)) RemoveLinkItself(path, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  else RemovePlainFile(path);
}

}  // namespace

void RemoveFileOrLink(const char* path) {
  WidePath wide;
  if (ToWidePath(path, CP_ACP, wide)) RemoveFileOrLinkAt(wide);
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

// Out of line, so that its buffers are not held while the removal goes
// deeper into the entry.
__attribute__((noinline)) bool EntryIsLink(const char* folder, const char* name, DWORD attributes) {
  char path[launcher::kRemovalPathCapacity];
  WidePath wide;
  return !core::JoinInFolder(folder, name, path, sizeof path) || !ToWidePath(path, CP_UTF8, wide) ||
         IsLinkPath(wide, attributes);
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
  // The removal's paths are UTF-8 (see above).
  bool IsLink(const char* path) override {
    WidePath wide;
    return !ToWidePath(path, CP_UTF8, wide) || IsLinkPath(wide, GetFileAttributesW(wide));
  }
  void ListFolder(const char* path, void (*visit)(const launcher::FolderEntry&, void*), void* context) override {
    char pattern[launcher::kRemovalPathCapacity];
    WidePath widePattern;
    if (!core::JoinInFolder(path, "*", pattern, sizeof pattern) || !ToWidePath(pattern, CP_UTF8, widePattern)) return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(widePattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      if (lstrcmpW(found.cFileName, L".") == 0 || lstrcmpW(found.cFileName, L"..") == 0) continue;
      char name[launcher::kRemovalPathCapacity];
      if (WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name, sizeof name, nullptr, nullptr) == 0) continue;
      launcher::FolderEntry entry;
      entry.name = name;
      entry.isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      entry.isLink = EntryIsLink(path, name, found.dwFileAttributes);
      visit(entry, context);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  void RemoveFile(const char* path) override {
    WidePath wide;
    if (ToWidePath(path, CP_UTF8, wide)) RemovePlainFile(wide);
  }
  void RemoveLink(const char* path, bool isFolder) override {
    WidePath wide;
    if (ToWidePath(path, CP_UTF8, wide)) RemoveLinkItself(wide, isFolder);
  }
  void RemoveEmptyFolder(const char* path) override {
    WidePath wide;
    if (!ToWidePath(path, CP_UTF8, wide)) return;
    AllowRemoval(wide);
    RemoveDirectoryW(wide);
  }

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
  // The removal works in UTF-8; the Windows directory is ANSI text.
  wchar_t wide[core::kPathBufferSize];
  char windowsDirectory[launcher::kRemovalPathCapacity];
  if (MultiByteToWideChar(CP_ACP, 0, Run.windowsDirectory, -1, wide, core::kPathBufferSize) == 0 ||
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, windowsDirectory, sizeof windowsDirectory, nullptr, nullptr) == 0)
    return;
  WindowsFolders folders;
  launcher::SweepWorkRoot(folders, windowsDirectory, Run.instanceNumber);
}
