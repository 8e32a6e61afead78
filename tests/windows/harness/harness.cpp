/*
 * Starts programs, watches for the message boxes they show and answers them, and offers the file,
 * folder, process and disk helpers the end-to-end tests use. RunAndAnswer and RunManyAndAnswer
 * both go through RunAll. RunAll snapshots the running processes, starts each program with a
 * merged environment, then polls every 20 ms: it records each new visible dialog of another
 * process, clicks OK on it after answerAfterMs, and stops when every program has ended or the
 * timeout has passed. Paths pass through WidePath to get their long-path form. SmallDisk,
 * MakeUnixLink and RemoveUnixLink run host programs and then poll for the effect.
 */
#include "harness.h"

#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "paths.h"

namespace harness {
namespace {

// Reaches CollectDialog through EnumWindows' LPARAM; ownProcess keeps the harness's own windows
// out.
struct BoxScan {
  DWORD ownProcess;
  std::vector<HWND> boxes;
};

// Keeps visible top-level windows of the standard dialog class, which message boxes use, that
// belong to another process. Returning TRUE continues the enumeration over every window.
BOOL CALLBACK CollectDialog(HWND window, LPARAM context) {
  auto* scan = reinterpret_cast<BoxScan*>(context);
  char className[32] = {};
  GetClassNameA(window, className, sizeof className);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != scan->ownProcess && std::strcmp(className, "#32770") == 0 && IsWindowVisible(window))
    scan->boxes.push_back(window);
  return TRUE;
}

// Gives up after 2 s on a hung window, so a stuck program cannot stall the polling loop; a failed
// send leaves the zeroed buffer, which reads as an empty string.
std::string WindowText(HWND window) {
  char text[4096] = {};
  // WM_GETTEXT works across processes, GetWindowText does not for controls.
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      2000, nullptr);
  return text;
}

// Only the first static control with the icon style decides the answer; any later one is not
// checked.
bool BoxHasIcon(HWND box) {
  // The icon is a static control with SS_ICON.
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    LONG style = GetWindowLongA(child, GWL_STYLE);
    if (_stricmp(className, "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
      // A box without icon may keep the control but hold no icon in it.
      DWORD_PTR icon = 0;
      SendMessageTimeoutA(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &icon);
      return IsWindowVisible(child) != FALSE && icon != 0;
    }
  }
  return false;
}

// shownAfterMs counts from the run's start tick, not from the first sighting, and includes up to 5
// s spent waiting for the texts.
MessageBoxSeen ReadBox(HWND box, DWORD startTick) {
  MessageBoxSeen seen;
  GetWindowThreadProcessId(box, &seen.processId);
  // A box can be visible a moment before its texts are set: wait for them.
  for (DWORD waited = 0; waited < 5000; waited += 50) {
    seen.caption = WindowText(box);
    HWND textControl = GetDlgItem(box, 0xFFFF);
    seen.text = textControl != nullptr ? WindowText(textControl) : std::string();
    if (!seen.caption.empty() && !seen.text.empty()) break;
    Sleep(50);
  }
  seen.hasIcon = BoxHasIcon(box);
  seen.shownAfterMs = GetTickCount() - startTick;
  return seen;
}

// Only process ids are taken; the set is empty if the snapshot cannot be made.
std::set<DWORD> SnapshotProcesses() {
  std::set<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    ids.insert(entry.th32ProcessID);
  CloseHandle(snapshot);
  return ids;
}

// Ends every process that appeared after `before`, so a run that timed out
// leaves nothing behind for the next test.
void EndNewProcesses(const std::set<DWORD>& before) {
  for (DWORD id : SnapshotProcesses()) {
    // Processes that were already running and the harness itself are left alone.
    if (before.count(id) != 0 || id == GetCurrentProcessId()) continue;
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (process == nullptr) continue;
    TerminateProcess(process, 0);
    // Waits up to 5 s, so the process is gone before the next test starts.
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
}

// Builds a Unicode environment block: the inherited entries, then each extra "NAME=value" after
// every inherited entry of that name is removed, with names compared regardless of case. Each
// string keeps its terminator, and one more terminator ends the block.
std::vector<wchar_t> EnvironmentWith(const std::vector<std::string>& extra) {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  for (wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) entries.push_back(entry);
  FreeEnvironmentStringsW(block);
  for (const std::string& added : extra) {
    std::wstring entry = Wide(added);
    // The name keeps its '=', so "PATH=x" removes "Path=..." but not "PATHEXT=...".
    std::wstring name = entry.substr(0, entry.find(L'=') + 1);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const std::wstring& e) { return _wcsnicmp(e.c_str(), name.c_str(), name.size()) == 0; }),
                  entries.end());
    entries.push_back(entry);
  }
  std::vector<wchar_t> result;
  for (const std::wstring& entry : entries) result.insert(result.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
  result.push_back(L'\0');
  return result;
}

// ntdll's own process start, declared here as mingw's headers leave it out.
struct NativeProcessInformation {
  ULONG length;
  HANDLE process;
  HANDLE thread;
  CLIENT_ID clientId;
  BYTE imageInformation[64];  // SECTION_IMAGE_INFORMATION, with room to spare
};
using CreateProcessParameters = NTSTATUS(NTAPI*)(RTL_USER_PROCESS_PARAMETERS**, UNICODE_STRING*, UNICODE_STRING*,
                                                 UNICODE_STRING*, UNICODE_STRING*, void*, UNICODE_STRING*,
                                                 UNICODE_STRING*, UNICODE_STRING*, UNICODE_STRING*, ULONG);
using DestroyProcessParameters = NTSTATUS(NTAPI*)(RTL_USER_PROCESS_PARAMETERS*);
using CreateUserProcess = NTSTATUS(NTAPI*)(UNICODE_STRING*, ULONG, RTL_USER_PROCESS_PARAMETERS*, void*, void*, HANDLE,
                                           BOOLEAN, HANDLE, HANDLE, NativeProcessInformation*);
constexpr ULONG kParametersNormalized = 1;

// Does not copy: the result points into *text, so the string must live as long as the result does.
// Length counts bytes, e.g. 10 characters give 20.
UNICODE_STRING Counted(std::wstring* text) {
  UNICODE_STRING counted;
  counted.Buffer = &(*text)[0];
  counted.Length = static_cast<USHORT>(text->size() * sizeof(wchar_t));
  counted.MaximumLength = counted.Length;
  return counted;
}

// CreateProcess looks the program up in a buffer of 260 characters, so a
// program deeper than that (a drive path) is started the way wine starts one
// named on its own command line: through ntdll's process start beneath it,
// which takes a path of any length.
bool StartDeepProgram(std::wstring program, std::wstring commandLine, std::wstring currentDirectory,
                      std::vector<wchar_t>* environment, PROCESS_INFORMATION* started) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto createParameters =
      reinterpret_cast<CreateProcessParameters>(GetProcAddress(ntdll, "RtlCreateProcessParametersEx"));
  auto destroyParameters =
      reinterpret_cast<DestroyProcessParameters>(GetProcAddress(ntdll, "RtlDestroyProcessParameters"));
  auto createProcess = reinterpret_cast<CreateUserProcess>(GetProcAddress(ntdll, "RtlCreateUserProcess"));
  if (createParameters == nullptr || destroyParameters == nullptr || createProcess == nullptr) return false;
  std::wstring ntPath = L"\\??\\" + program;
  // The directory is passed with a trailing backslash, e.g. C:\work becomes C:\work\.
  if (!currentDirectory.empty() && currentDirectory.back() != L'\\') currentDirectory += L'\\';
  UNICODE_STRING image = Counted(&program), command = Counted(&commandLine), folder = Counted(&currentDirectory),
                 file = Counted(&ntPath);
  RTL_USER_PROCESS_PARAMETERS* parameters = nullptr;
  // A non-zero status from either ntdll call counts as failure.
  if (createParameters(&parameters, &image, nullptr, currentDirectory.empty() ? nullptr : &folder, &command,
                       environment->data(), nullptr, nullptr, nullptr, nullptr, kParametersNormalized) != 0)
    return false;
  NativeProcessInformation native = {};
  native.length = sizeof native;
  NTSTATUS status = createProcess(&file, OBJ_CASE_INSENSITIVE, parameters, nullptr, nullptr, nullptr, FALSE, nullptr,
                                  nullptr, &native);
  // The parameters are needed only while the process is created, and they are freed whatever the
  // status.
  destroyParameters(parameters);
  if (status != 0) return false;
  // The native start leaves the first thread suspended.
  ResumeThread(native.thread);
  started->hProcess = native.process;
  started->hThread = native.thread;
  // The client ids are handle-sized and are narrowed to DWORD to fill in the same
  // PROCESS_INFORMATION that CreateProcessW fills.
  started->dwProcessId = static_cast<DWORD>(reinterpret_cast<uintptr_t>(native.clientId.UniqueProcess));
  started->dwThreadId = static_cast<DWORD>(reinterpret_cast<uintptr_t>(native.clientId.UniqueThread));
  return true;
}

// Where a captured program's stdout and stderr go. Files, not a pipe: Wine's
// own services may hold a pipe's write end open, and a read until it ends
// would then wait for ever.
struct OutputFiles {
  std::string outPath, errPath;
  HANDLE out = INVALID_HANDLE_VALUE;
  HANDLE err = INVALID_HANDLE_VALUE;
};

// The handle is inheritable so the child can write through it. CREATE_ALWAYS truncates whatever an
// earlier run left, and FILE_SHARE_READ lets the file be read while the handle is still open.
HANDLE InheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// ScratchDir empties "captured-output" on each call, so every capture starts from new files; it
// fails if either file cannot be created.
bool OpenOutputFiles(OutputFiles* files) {
  std::string folder = ScratchDir("captured-output");
  files->outPath = Join(folder, "stdout.txt");
  files->errPath = Join(folder, "stderr.txt");
  files->out = InheritableFile(files->outPath);
  files->err = InheritableFile(files->errPath);
  return files->out != INVALID_HANDLE_VALUE && files->err != INVALID_HANDLE_VALUE;
}

void CloseOutputFiles(OutputFiles* files) {
  if (files->out != INVALID_HANDLE_VALUE) CloseHandle(files->out);
  if (files->err != INVALID_HANDLE_VALUE) CloseHandle(files->err);
}

// With quoteProgram and the arguments x and y, C:\a.exe gives "C:\a.exe" "x" "y", with each
// argument in double quotes.
bool StartProgram(const std::string& program, const RunOptions& options, const OutputFiles* output,
                  std::vector<wchar_t>* environment, PROCESS_INFORMATION* started) {
  std::wstring path = Wide(program);
  std::wstring commandLine = options.quoteProgram ? L"\"" + path + L"\"" : path;
  for (const std::string& argument : options.arguments) commandLine += L" \"" + Wide(argument) + L"\"";
  const std::string& currentDirectory = options.currentDirectory;
  // Only a drive path longer than kMaxPathLength takes the native start, and the length check
  // guarantees that path[1] exists.
  if (path.size() > core::kMaxPathLength && path[1] == L':')
    return StartDeepProgram(path, commandLine, Wide(currentDirectory), environment, started);
  std::wstring folder = WidePath(currentDirectory);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  // The block built by EnvironmentWith holds wide strings, so it needs CREATE_UNICODE_ENVIRONMENT.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT;
  if (output != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output->out;
    startup.hStdError = output->err;
    // When output is captured, the child gets no console window, and handles are inherited only
    // then, so the output files reach it.
    flags |= CREATE_NO_WINDOW;
  }
  // An empty current directory passes null, so the child starts in the harness's own current
  // directory.
  return CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, output != nullptr, flags,
                        environment->data(), folder.empty() ? nullptr : folder.c_str(), &startup, started) != FALSE;
}

// Declared here so that RunAndAnswer can call it; it is defined further down in this anonymous
// namespace.
ManyResult RunAll(const std::vector<std::string>& programs, const RunOptions& options, const OutputFiles* output);

}  // namespace

RunResult RunAndAnswer(const std::string& program, const RunOptions& options) {
  OutputFiles files;
  bool capturing = options.captureOutput;
  // If capture was asked for but the files cannot be opened, no program is run.
  bool opened = capturing && OpenOutputFiles(&files);
  ManyResult many;
  if (!capturing || opened) many = RunAll(std::vector<std::string>{program}, options, capturing ? &files : nullptr);
  // Runs whether or not a program ran; handles that were never opened are skipped.
  CloseOutputFiles(&files);
  RunResult result;
  result.started = many.allStarted;
  result.timedOut = many.timedOut;
  // One program gives one exit code; if it never started, no code was recorded and 0 is reported.
  result.exitCode = many.exitCodes.empty() ? 0 : many.exitCodes[0];
  result.elapsedMs = many.elapsedMs;
  result.boxes = many.boxes;
  if (opened) {
    result.out = ReadFileBytes(files.outPath);
    result.err = ReadFileBytes(files.errPath);
  }
  return result;
}

// Several programs run side by side under one timeout, with no output capture.
ManyResult RunManyAndAnswer(const std::vector<std::string>& programs, const RunOptions& options) {
  return RunAll(programs, options, nullptr);
}

namespace {

ManyResult RunAll(const std::vector<std::string>& programs, const RunOptions& options, const OutputFiles* output) {
  ManyResult result;
  // The snapshot is taken before anything starts, so every later process, including children the
  // programs start, counts as new both for answerOnlyNewProcesses and for the clean-up on timeout.
  std::set<DWORD> before = SnapshotProcesses();
  std::vector<wchar_t> environment = EnvironmentWith(options.extraEnvironment);
  std::vector<PROCESS_INFORMATION> processes;
  DWORD startTick = GetTickCount();
  // A program that fails to start clears allStarted, is skipped and gets no exit code, so
  // exitCodes can be shorter than programs.
  result.allStarted = true;
  for (const std::string& program : programs) {
    PROCESS_INFORMATION process = {};
    if (!StartProgram(program, options, output, &environment, &process)) {
      result.allStarted = false;
      continue;
    }
    processes.push_back(process);
  }

  // answered stops a box from being clicked twice; firstSeen makes each box be recorded once and
  // times its click from the first sighting.
  std::set<HWND> answered;
  std::map<HWND, DWORD> firstSeen;
  for (;;) {
    bool allEnded = true;
    // Polls each process without waiting; the box scan below still runs on the pass that finds
    // every program ended.
    for (const PROCESS_INFORMATION& process : processes)
      if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) allEnded = false;
    BoxScan scan = {GetCurrentProcessId(), {}};
    EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&scan));
    for (HWND box : scan.boxes) {
      if (answered.count(box) != 0) continue;
      DWORD owner = 0;
      GetWindowThreadProcessId(box, &owner);
      // With answerOnlyNewProcesses set, boxes of processes that existed before the run are
      // neither recorded nor clicked.
      if (options.answerOnlyNewProcesses && before.count(owner) != 0) continue;
      if (firstSeen.count(box) == 0) {
        firstSeen[box] = GetTickCount();
        result.boxes.push_back(ReadBox(box, startTick));
        // onBox runs on this thread while the box is still up and before any click, so it can look
        // at files the program holds only until the box is answered.
        if (options.onBox) options.onBox(result.boxes.back());
      }
      if (GetTickCount() - firstSeen[box] >= options.answerAfterMs) {
        // Posting BN_CLICKED for IDOK answers the box as a click on OK would, without waiting for
        // the target to handle it.
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        answered.insert(box);
      }
    }
    if (allEnded) break;
    // The unsigned subtraction keeps the elapsed time correct even when GetTickCount wraps.
    if (GetTickCount() - startTick > options.timeoutMs) {
      result.timedOut = true;
      // The started programs are ended first, then every process that is new since the snapshot,
      // so children they started go too.
      for (const PROCESS_INFORMATION& process : processes) TerminateProcess(process.hProcess, 0xDEAD);
      EndNewProcesses(before);
      break;
    }
    Sleep(20);
  }
  result.elapsedMs = GetTickCount() - startTick;
  for (const PROCESS_INFORMATION& process : processes) {
    DWORD code = 0;
    // Waits up to 5 s, so that a process just terminated has an exit code to read.
    WaitForSingleObject(process.hProcess, 5000);
    GetExitCodeProcess(process.hProcess, &code);
    result.exitCodes.push_back(code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  return result;
}

}  // namespace

// Returns the long form that core::LongPathForm produces, or the plain wide path when it produces
// none; the buffer has room for the text that form adds plus a terminator.
std::wstring WidePath(const std::string& path) {
  std::wstring wide = Wide(path);
  std::vector<wchar_t> prefixed(wide.size() + core::kLongPathPrefixGrowth + 1);
  if (!core::LongPathForm(wide.c_str(), prefixed.data(), prefixed.size())) return wide;
  return prefixed.data();
}

// The folder of the running test executable, read through a buffer of MAX_PATH characters.
std::string BinDir() {
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::string text = Utf8(std::wstring(path, length));
  return text.substr(0, text.find_last_of("\\/"));
}

std::string WindowsDir() {
  wchar_t path[MAX_PATH] = {};
  GetWindowsDirectoryW(path, MAX_PATH);
  return Utf8(path);
}

// Lies directly inside the Windows folder.
std::string WorkRoot() { return WindowsDir() + "\\DERizi"; }

// Always inserts one backslash and does not check whether folder already ends in one.
std::string Join(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

// Each call removes and then recreates the folder under the temp folder's "e2e", so it starts
// empty. '/', '\' and ':' in the name become '_', e.g. "a/b:c" gives "a_b_c".
std::string ScratchDir(const std::string& name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::string base = Utf8(temp) + "e2e";
  MakeDir(base);
  std::string safeName = name;
  for (char& c : safeName)
    if (c == '/' || c == '\\' || c == ':') c = '_';
  std::string folder = Join(base, safeName);
  RemoveTree(folder);
  MakeDir(folder);
  return folder;
}

// Creates one level only; it returns false if the folder already exists or its parent is missing.
bool MakeDir(const std::string& path) { return CreateDirectoryW(WidePath(path).c_str(), nullptr) != FALSE; }

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirExists(const std::string& path) {
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Reads in 64 KB chunks until a read returns nothing. A missing or unopenable file reads as empty,
// the same as an empty file. Sharing every mode lets it read files another process still holds
// open.
std::string ReadFileBytes(const std::string& path) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string bytes;
  char chunk[65536];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

// Replaces any existing file and returns true only when every byte was written.
bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  CloseHandle(file);
  return ok;
}

// Calls `visit` with the name and attributes of every entry of a folder but "." and "..".
static void ForEachEntry(const std::string& folder, const std::function<void(const std::string&, DWORD)>& visit) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(WidePath(Join(folder, "*")).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = Utf8(entry.cFileName);
    if (name != "." && name != "..") visit(name, entry.dwFileAttributes);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}

// Removes depth-first: a file is made writable and then deleted, a folder is emptied and then
// removed. Failures are ignored, so a file that is held keeps its folder in place.
void RemoveTree(const std::string& path) {
  std::wstring widePath = WidePath(path);
  DWORD attributes = GetFileAttributesW(widePath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // Wine deletes through a link, into what it leads to.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    RemoveUnixLink(path);
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    SetFileAttributesW(widePath.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(widePath.c_str());
    return;
  }
  ForEachEntry(path, [&](const std::string& name, DWORD) { RemoveTree(Join(path, name)); });
  RemoveDirectoryW(widePath.c_str());
}

// The host's path of a Windows path, from Wine's own kernel32.
static std::string UnixPath(const std::string& path) {
  using UnixFileNameCall = char*(__cdecl*)(const wchar_t*);
  // The lookup succeeds only under Wine's kernel32; otherwise the result is empty, and every
  // caller treats an empty result as failure.
  auto unixFileName = reinterpret_cast<UnixFileNameCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (unixFileName == nullptr) return std::string();
  char* name = unixFileName(Wide(path).c_str());
  if (name == nullptr) return std::string();
  std::string result = name;
  // The name was allocated on the process heap; it is copied, then freed.
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

// Runs a host program; Wine starts one named by its Unix path.
static void RunHostProgram(const std::vector<std::string>& words) {
  std::wstring commandLine;
  // Each word is quoted, e.g. {"/bin/rm", "-f"} becomes "/bin/rm" "-f".
  for (const std::string& word : words) commandLine += (commandLine.empty() ? L"\"" : L" \"") + Wide(word) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return;
  // Waits at most 30 s, and its callers poll for the effect rather than rely on this wait.
  WaitForSingleObject(process.hProcess, 30000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// Adapters for WaitUntil's void* context, which here must point at a std::wstring path.
static bool Exists(void* path) {
  return GetFileAttributesW(static_cast<std::wstring*>(path)->c_str()) != INVALID_FILE_ATTRIBUTES;
}
static bool Missing(void* path) { return !Exists(path); }

// Both paths must map to host paths; true only if the link becomes visible within 10 s.
bool MakeUnixLink(const std::string& link, const std::string& target) {
  std::string unixLink = UnixPath(link);
  std::string unixTarget = UnixPath(target);
  if (unixLink.empty() || unixTarget.empty()) return false;
  RunHostProgram({"/bin/ln", "-s", "--", unixTarget, unixLink});
  std::wstring wideLink = WidePath(link);
  return WaitUntil(10000, Exists, &wideLink);
}

bool RemoveUnixLink(const std::string& link) {
  std::string unixLink = UnixPath(link);
  if (unixLink.empty()) return false;
  RunHostProgram({"/bin/rm", "-f", "--", unixLink});
  std::wstring wideLink = WidePath(link);
  return WaitUntil(10000, Missing, &wideLink);
}

// On failure, *total and *free are left untouched.
bool DiskSpace(const std::string& path, uint64_t* total, uint64_t* free) {
  ULARGE_INTEGER freeToCaller, totalBytes, freeBytes;
  if (!GetDiskFreeSpaceExW(WidePath(path).c_str(), &freeToCaller, &totalBytes, &freeBytes)) return false;
  *total = totalBytes.QuadPart;
  *free = freeBytes.QuadPart;
  return true;
}

// Wine does not wait for a host program to end, so what it did is watched
// for: the size of the disk under the folder.
struct DiskWatch {
  std::string folder;
  uint64_t bytes;
};
// Only the total size is compared: a match means the tmpfs is in place, and any other size means
// it has gone.
static bool DiskHasSize(void* context) {
  auto* watch = static_cast<DiskWatch*>(context);
  uint64_t total = 0, free = 0;
  return DiskSpace(watch->folder, &total, &free) && total == watch->bytes;
}
static bool DiskHasOtherSize(void* context) { return !DiskHasSize(context); }

// The folder must exist and have a host path. Success means the disk under the folder reports
// exactly `bytes` in total within 10 s; on any failure whyNot_ says why and mounted_ stays false.
SmallDisk::SmallDisk(const std::string& folder, uint64_t bytes) : folder_(folder), bytes_(bytes) {
  unixFolder_ = UnixPath(folder);
  if (!DirExists(folder) || unixFolder_.empty()) {
    whyNot_ = folder + " is not a folder the host can see";
    return;
  }
  DiskWatch watch = {folder, bytes};
  // The size is given in bytes, e.g. size=1048576 for 1 MiB.
  RunHostProgram({"/bin/mount", "-t", "tmpfs", "-o", "size=" + std::to_string(bytes), "tmpfs", unixFolder_});
  if (!WaitUntil(10000, DiskHasSize, &watch)) {
    whyNot_ = "could not mount a tmpfs of " + std::to_string(bytes) + " bytes on " + unixFolder_ +
              " (mounting needs root and a machine that allows it)";
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  if (!mounted_) return;
  DiskWatch watch = {folder_, bytes_};
  RunHostProgram({"/bin/umount", unixFolder_});
  // A plain unmount is tried first, and the lazy one only if the size has not changed within 10 s.
  if (WaitUntil(10000, DiskHasOtherSize, &watch)) return;
  // Something still holds a file on it, as after a failed test: detach it anyway.
  RunHostProgram({"/bin/umount", "-l", unixFolder_});
  WaitUntil(10000, DiskHasOtherSize, &watch);
}

// True only when the tree lists no entries and every byte of the disk is free.
bool SmallDisk::Empty() const {
  uint64_t total = 0, free = 0;
  return ListTree(folder_).empty() && DiskSpace(folder_, &total, &free) && free == total;
}

// Names are relative to the starting root and joined with backslashes, e.g. "sub\b.txt"; each
// folder is listed before its contents.
static void ListInto(const std::string& root, const std::string& prefix, std::vector<std::string>* out) {
  ForEachEntry(root, [&](const std::string& name, DWORD attributes) {
    std::string relative = prefix.empty() ? name : prefix + "\\" + name;
    out->push_back(relative);
    // A link is listed, not entered: what it leads to lies elsewhere.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
      ListInto(Join(root, name), relative, out);
  });
}

std::vector<std::string> ListTree(const std::string& root) {
  std::vector<std::string> entries;
  ListInto(root, "", &entries);
  // Sorted, so that lists compare equal however the file system happens to enumerate them.
  std::sort(entries.begin(), entries.end());
  return entries;
}

struct WindowScan {
  DWORD process;
  std::vector<HWND> windows;
};

// Collects every top-level window of the one process, visible or not.
static BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
  auto* scan = reinterpret_cast<WindowScan*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == scan->process) scan->windows.push_back(window);
  return TRUE;
}

std::vector<HWND> WindowsOfProcess(DWORD processId) {
  WindowScan scan = {processId, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&scan));
  return scan.windows;
}

// Compares names without regard to case, so "projector.exe" also matches "Projector.EXE"; the full
// list of ids is returned, and it is empty if the snapshot fails.
std::vector<DWORD> ProcessesNamed(const std::string& exeName) {
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (_stricmp(entry.szExeFile, exeName.c_str()) == 0) ids.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return ids;
}

// Checks before the first sleep, so a condition that already holds returns at once. It then polls
// every 50 ms and returns false once more than timeoutMs has passed without the condition holding.
bool WaitUntil(DWORD timeoutMs, bool (*condition)(void*), void* context) {
  DWORD start = GetTickCount();
  for (;;) {
    if (condition(context)) return true;
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(50);
  }
}

}  // namespace harness
