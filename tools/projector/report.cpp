/*
 * Gathers what the running process can see of itself into key=value lines, one per key, and writes
 * them to a report file in the current directory. The lines cover its id, program path, command
 * line, current directory, a window's state and the file lists of a folder watch. MakeReportPaths
 * must run first: it names the report and a temporary file after the folder that holds the
 * program. WriteReport composes the whole text in one static buffer, writes it to the temporary
 * file and then moves that file over the report. ObserveWindow and CurrentDirectoryUtf8 supply
 * parts of the input and are also called from outside.
 */
#include "report.h"

#include "paths.h"
#include "text.h"
#include "utf16.h"

namespace standin {
namespace {

// Big enough for a full EntryList twice over (files and vanished).
char g_reportText[2 * kMaxEntries * MAX_PATH + 4096];

void Line(core::TextBuffer* text, const char* key, const char* value) {
  core::Append(text, key);
  core::Append(text, "=");
  core::Append(text, value);
  core::Append(text, "\n");
}

// Numbers and flags go through this overload, so a bool becomes 1 or 0, and a shown window gives
// visible=1.
void Line(core::TextBuffer* text, const char* key, int64_t value) {
  core::Append(text, key);
  core::Append(text, "=");
  core::AppendDecimal(text, value);
  core::Append(text, "\n");
}

// The sides go in left, top, right, bottom order, so an 800 by 600 window at 10,20 gives
// rect=10,20,810,620.
void RectLine(core::TextBuffer* text, const RECT& r) {
  core::Append(text, "rect=");
  const LONG sides[] = {r.left, r.top, r.right, r.bottom};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) core::Append(text, ",");
    core::AppendDecimal(text, sides[i]);
  }
  core::Append(text, "\n");
}

void EntriesLine(core::TextBuffer* text, const char* key, const EntryList& list) {
  core::Append(text, key);
  core::Append(text, "=");
  AppendEntries(text, list);
  core::Append(text, "\n");
}

void ComposeReport(const ReportInput& in, core::TextBuffer* text) {
  char exe[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  char currentDir[MAX_PATH] = "";
  CurrentDirectoryUtf8(currentDir, sizeof currentDir);

  Line(text, "pid", GetCurrentProcessId());
  Line(text, "exe", exe);
  Line(text, "command_line", GetCommandLineA());
  Line(text, "current_dir", currentDir);
  Line(text, "window", in.window->exists);
  Line(text, "title", in.window->title);
  RectLine(text, in.window->rect);
  Line(text, "visible", in.window->visible);
  Line(text, "maximized", in.window->maximized);
  Line(text, "foreground", in.window->foreground);
  EntriesLine(text, "files", *in.files);
  EntriesLine(text, "vanished", in.watch->vanished);
  Line(text, "snapshots", in.watch->snapshots);
  Line(text, "ended", in.ended);
  Line(text, "uptime_ms", in.uptimeMs);
  Line(text, "ignored", in.ignoredLines);
}

// A result of MAX_PATH units or more leaves no room for the terminator, so the conversion fails.
bool WidePath(const char* path, wchar_t (&out)[MAX_PATH]) {
  size_t length = core::Utf8ToUtf16(path, core::TextLength(path), out, MAX_PATH);
  if (length >= MAX_PATH) return false;
  out[length] = L'\0';
  return true;
}

bool WriteWholeFile(const wchar_t* path, const char* bytes, size_t length) {
  // CREATE_ALWAYS empties any leftover temporary file, and share mode 0 keeps other openers out
  // while it is written.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, bytes, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
  // A short write counts as failure, so WriteReport never moves a partial file into place.
  return ok && written == length;
}

bool EndsWithBackslash(const char* path) {
  size_t length = core::TextLength(path);
  // An empty path gives false.
  return length > 0 && path[length - 1] == '\\';
}

}  // namespace

bool CurrentDirectoryUtf8(char* out, DWORD capacity) {
  wchar_t wide[MAX_PATH];
  // When the buffer is too small, the call returns the size it needs, which is at least MAX_PATH,
  // so both that case and failure (0) return false.
  DWORD length = GetCurrentDirectoryW(MAX_PATH, wide);
  if (length == 0 || length >= MAX_PATH) return false;
  size_t size = core::Utf16ToUtf8(wide, length, out, capacity);
  // A size equal to capacity leaves no byte for the terminator.
  if (size >= capacity) return false;
  out[size] = '\0';
  return true;
}

WindowFacts ObserveWindow(HWND window) {
  WindowFacts facts = {};
  // The facts start zeroed, so a missing window reports window=0, an empty title and rect=0,0,0,0.
  if (window == nullptr) return facts;
  facts.exists = true;
  // A title longer than 255 characters is cut to fit.
  GetWindowTextA(window, facts.title, sizeof facts.title);
  GetWindowRect(window, &facts.rect);
  facts.visible = IsWindowVisible(window) != FALSE;
  facts.maximized = IsZoomed(window) != FALSE;
  facts.foreground = GetForegroundWindow() == window;
  return facts;
}

bool MakeReportPaths(const char* programPath, const char* currentDir, ReportPaths* out) {
  size_t folderEnd = core::FolderPrefixLength(programPath, core::TextLength(programPath));
  // A path with no folder part leaves nothing to name the report after.
  if (folderEnd == 0) return false;
  size_t nameEnd = folderEnd - 1;  // the backslash before the program's own name
  size_t nameStart = core::FolderPrefixLength(programPath, nameEnd);

  const char* suffixes[] = {".txt", ".tmp"};
  char* targets[] = {out->report, out->temp};
  for (int i = 0; i < 2; ++i) {
    core::TextBuffer text = core::MakeText(targets[i], MAX_PATH);
    core::Append(&text, currentDir);
    // A drive's root is the one current directory that ends with a backslash.
    if (!EndsWithBackslash(currentDir)) core::Append(&text, "\\");
    core::Append(&text, "standin-report-");
    core::AppendBytes(&text, programPath + nameStart, nameEnd - nameStart);
    core::Append(&text, suffixes[i]);
    // A path that does not fit in MAX_PATH fails the whole call.
    if (!text.ok) return false;
  }
  return true;
}

bool WriteReport(const ReportPaths& paths, const ReportInput& input) {
  core::TextBuffer text = core::MakeText(g_reportText, sizeof g_reportText);
  ComposeReport(input, &text);
  if (!text.ok) return false;
  wchar_t temp[MAX_PATH], report[MAX_PATH];
  // Each step runs only if the one before it succeeded, and the move replaces an existing report,
  // so a reader sees either the old report or the new one.
  return WidePath(paths.temp, temp) && WidePath(paths.report, report) &&
         WriteWholeFile(temp, text.data, text.length) &&
         MoveFileExW(temp, report, MOVEFILE_REPLACE_EXISTING);
}

}  // namespace standin
