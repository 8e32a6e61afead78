#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "file_io.h"
#include "file_io_platform.h"
#include "stop_cleanup.h"
#include "wide_text.h"
#include "windows_names.h"

namespace packaging {
namespace {

std::string SystemError(DWORD code) {
  wchar_t text[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, text, 512, nullptr);
  // The system's texts end in a full stop and a line break; ours are one line.
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                        text[length - 1] == L'.' || text[length - 1] == L' ')) {
    --length;
  }
  if (length == 0) return "system error " + std::to_string(code);
  return Utf8(std::wstring(text, length));
}

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Marked, the file is deleted by the system when its last handle closes,
// however the program ends: killed, or its console closed.
bool DeleteWhenClosed(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

InputFile::~InputFile() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
}

bool InputFile::Open(const std::string& path, std::string* error) {
  if (IsFolder(path)) {
    *error = Quoted(path) + " is a folder, not a file";
    return false;
  }
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot open " + Quoted(path) + ": " + SystemError(GetLastError());
    return false;
  }
  LARGE_INTEGER size;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
    *error = Quoted(path) + " is not a regular file";
    CloseHandle(file);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  size_ = static_cast<uint64_t>(size.QuadPart);
  return true;
}

bool InputFile::ReadAt(uint64_t offset, void* out, size_t count) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(AsHandle(handle_), position, nullptr, FILE_BEGIN)) return false;
  char* target = static_cast<char*>(out);
  while (count > 0) {
    DWORD chunk = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    DWORD got = 0;
    if (!ReadFile(AsHandle(handle_), target, chunk, &got, nullptr) || got == 0) return false;
    target += got;
    count -= got;
  }
  return true;
}

bool OutputFile::Create(const std::string& finalPath, std::string* error) {
  Discard();
  DWORD lastError = ERROR_FILE_EXISTS;
  StopsHeld hold;
  for (int attempt = 0; attempt < 100 && lastError == ERROR_FILE_EXISTS; ++attempt) {
    std::string candidate = FolderPartOf(finalPath) + ".packtool-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(attempt);
    HANDLE file = CreateFileW(Wide(candidate).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      // Where the file system cannot mark it, the console's handler still
      // removes it on a stop; only a kill would leave it.
      DeleteWhenClosed(file, true);
      RemoveWhenStopped(candidate, reinterpret_cast<intptr_t>(file));
      handle_ = reinterpret_cast<intptr_t>(file);
      finalPath_ = finalPath;
      tempPath_ = candidate;
      return true;
    }
    lastError = GetLastError();
  }
  *error = "cannot create " + Quoted(finalPath) + ": " + SystemError(lastError);
  return false;
}

bool OutputFile::Write(const void* data, size_t count, std::string* error) {
  const char* source = static_cast<const char*>(data);
  while (count > 0) {
    DWORD chunk = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    DWORD put = 0;
    if (!WriteFile(AsHandle(handle_), source, chunk, &put, nullptr) || put == 0) {
      *error = "cannot write " + Quoted(finalPath_) + ": " + SystemError(GetLastError());
      Discard();
      return false;
    }
    source += put;
    count -= put;
  }
  return true;
}

bool OutputFile::Overwrite(uint64_t offset, const void* data, size_t count, std::string* error) {
  auto seek = [&](LONGLONG to, DWORD from) {
    LARGE_INTEGER position;
    position.QuadPart = to;
    if (SetFilePointerEx(AsHandle(handle_), position, nullptr, from)) return true;
    *error = "cannot write " + Quoted(finalPath_) + ": " + SystemError(GetLastError());
    Discard();
    return false;
  };
  return seek(static_cast<LONGLONG>(offset), FILE_BEGIN) && Write(data, count, error) && seek(0, FILE_END);
}

// Windows decides by the file name whether a file is a program, so
// `executable` needs nothing here. The file is unmarked so that closing it
// keeps it: from here until it is in its place, a stop waits (StopsHeld) or
// removes it by name.
bool OutputFile::Close(bool /*executable*/, std::string* error) {
  DeleteWhenClosed(AsHandle(handle_), false);
  bool closed = CloseHandle(AsHandle(handle_)) != 0;
  handle_ = -1;
  NowClosed(tempPath_);
  if (closed) return true;
  *error = "cannot write " + Quoted(finalPath_) + ": " + SystemError(GetLastError());
  Discard();
  return false;
}

namespace platform {

PathKind KindOf(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder : PathKind::kFile;
}

bool MoveReplacing(const std::string& from, const std::string& to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void DeleteFileAt(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

void CloseFile(intptr_t handle) { CloseHandle(AsHandle(handle)); }

// No unused name can be reserved first as mkstemp does, so names are tried
// until one is free.
bool MoveAside(const std::string& path, std::string* aside, std::string* reason) {
  std::wstring from = Wide(path);
  DWORD lastError = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = FolderPartOf(path) + ".packtool-old-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(attempt);
    if (MoveFileExW(from.c_str(), Wide(name).c_str(), 0)) {
      *aside = name;
      return true;
    }
    lastError = GetLastError();
    if (lastError != ERROR_ALREADY_EXISTS && lastError != ERROR_FILE_EXISTS) break;
  }
  *reason = SystemError(lastError);
  return false;
}

std::string LastSystemError() { return SystemError(GetLastError()); }

}  // namespace platform

namespace {

// The file a path names (its volume and index) or, for a path that does not
// exist, its folder and its name in there.
struct Identity {
  bool exists = false;
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  std::wstring name;
};

bool IdentifyExisting(const std::wstring& path, Identity* identity) {
  // No access is asked for, so a file open elsewhere, even without sharing, is still identified.
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (known) *identity = {true, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, L""};
  return known;
}

bool Identify(const std::string& path, Identity* identity) {
  // "Midi.mid." and "Midi.mid::$DATA" open Midi.mid: a name not there yet
  // is compared as the system will create it.
  std::wstring wide = Wide(AsWindowsOpensIt(path));
  if (IdentifyExisting(wide, identity)) return true;
  DWORD missing = GetLastError();
  if (missing != ERROR_FILE_NOT_FOUND) return false;
  size_t slash = wide.find_last_of(L"\\/");
  std::wstring folder = slash == std::wstring::npos ? L"." : wide.substr(0, slash + 1);
  if (!IdentifyExisting(folder, identity)) return false;
  identity->exists = false;
  identity->name = slash == std::wstring::npos ? wide : wide.substr(slash + 1);
  return true;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  Identity x;
  Identity y;
  if (!Identify(a, &x) || !Identify(b, &y)) return a == b;
  // Names compared as the file system compares them: ordinal, case ignored.
  return x.exists == y.exists && x.volume == y.volume && x.indexHigh == y.indexHigh && x.indexLow == y.indexLow &&
         CompareStringOrdinal(x.name.c_str(), static_cast<int>(x.name.size()), y.name.c_str(),
                              static_cast<int>(y.name.size()), TRUE) == CSTR_EQUAL;
}

bool IsReadOnlyFile(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool MakeFolder(const std::string& path, bool* created, std::string* error) {
  *created = CreateDirectoryW(Wide(path).c_str(), nullptr) != 0;
  if (*created) return true;
  DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS && IsFolder(path)) return true;
  *error = "cannot create the folder " + Quoted(path) + ": " +
           (code == ERROR_ALREADY_EXISTS ? std::string("a file of that name exists") : SystemError(code));
  return false;
}

bool IsLink(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void RemoveEmptyFolder(const std::string& path) { RemoveDirectoryW(Wide(path).c_str()); }

std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide != nullptr && i < count; ++i) args.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return args;
}

// A console shows UTF-8 only when told to; redirected output stays UTF-8 bytes.
void WriteToConsole(const std::string& text, bool toErrorStream) {
  SetConsoleOutputCP(CP_UTF8);
  HANDLE stream = GetStdHandle(toErrorStream ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD written = 0;
  WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
  return folder + "\\" + name;
}

// A drive's own current folder ("C:show.exe") counts as a folder too.
std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of("\\/:") + 1); }

Listing ListFolder(const std::string& root, const std::string& relative, size_t limit,
                   std::vector<FolderEntry>* entries, std::string* error) {
  std::string path = relative.empty() ? root : JoinPath(root, relative);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(Wide(JoinPath(path, "*")).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    *error = "cannot read the folder " + Quoted(path) + ": " + SystemError(GetLastError());
    return Listing::kUnreadable;
  }
  entries->clear();
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (entries->size() >= limit) {
      FindClose(find);
      return Listing::kTooMany;
    }
    FolderEntry entry;
    entry.name = relative.empty() ? Utf8(name) : relative + "/" + Utf8(name);
    entry.link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.folder = !entry.link && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.size = (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
    entries->push_back(entry);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return Listing::kListed;
}

}  // namespace packaging
