// packtool.exe stopped from its console (Ctrl+C, Ctrl+Break, the console
// closed) or killed while it writes a large output: the program itself,
// frozen at a chosen point of its writing, then stopped. Whatever the
// point, its folder is as it was before it ran, and Ctrl+C or Ctrl+Break end
// it as Windows ends a console program on Ctrl+C.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "stop_points.h"

namespace {

using harness::Join;
using stop_points::BytesWrittenAt;
using stop_points::kProjectorSize;
using stop_points::Point;
using stop_points::PointName;

// A guard only: each wait ends on its event long before.
constexpr DWORD kWaitCeilingMs = 300000;
// How Windows' own handling of Ctrl+C and Ctrl+Break ends a console program.
constexpr DWORD kEndedFromConsole = 0xC000013A;
constexpr DWORD kKilledWith = 7;

enum class Stop { kCtrlC, kCtrlBreak, kConsoleClosed, kKilled };

const char* StopName(Stop stop) {
  switch (stop) {
    case Stop::kCtrlC: return "Ctrl+C";
    case Stop::kCtrlBreak: return "Ctrl+Break";
    case Stop::kConsoleClosed: return "console closed";
    case Stop::kKilled: return "TerminateProcess";
  }
  return "";
}

uint64_t SizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(harness::WidePath(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// Every name under a folder with its size, and the contents of the small
// files: what a stopped command must leave as it found it.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : harness::ListTree(folder)) {
    std::string path = Join(folder, name);
    if (harness::DirExists(path)) {
      files[name] = "folder";
    } else if (SizeOf(path) < (1 << 20)) {
      files[name] = harness::ReadFileBytes(path);
    } else {
      files[name] = std::to_string(SizeOf(path)) + " bytes";
    }
  }
  return files;
}

std::string LargestNewFile(const std::string& folder, const std::map<std::string, std::string>& before) {
  std::string largest;
  for (const std::string& name : harness::ListTree(folder)) {
    std::string path = Join(folder, name);
    if (before.count(name) != 0 || harness::DirExists(path)) continue;
    if (largest.empty() || SizeOf(path) > SizeOf(largest)) largest = path;
  }
  return largest;
}

// Ctrl+C reaches every program of the console, the test's own included: it
// stays for the verdict.
BOOL WINAPI KeepTheTest(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

struct Child {
  PROCESS_INFORMATION process = {};
  bool started = false;
};

// Ctrl+Break is sent to one process group, so packtool gets one of its own;
// Ctrl+C, which a new group ignores, to the console's programs; a console
// to close is its own.
Child Start(const std::vector<std::string>& args, Stop stop) {
  std::wstring commandLine = L"\"" + harness::Wide(Join(harness::BinDir(), "packtool.exe")) + L"\"";
  for (const std::string& arg : args) commandLine += L" \"" + harness::Wide(arg) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  Child child;
  DWORD flags = 0;
  if (stop == Stop::kCtrlBreak) flags = CREATE_NEW_PROCESS_GROUP;
  if (stop == Stop::kConsoleClosed) flags = CREATE_NEW_CONSOLE;
  child.started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                                 &child.process) != 0;
  return child;
}

void Close(const Child& child) {
  CloseHandle(child.process.hThread);
  CloseHandle(child.process.hProcess);
}

bool Ended(const Child& child, DWORD waitMs) {
  return WaitForSingleObject(child.process.hProcess, waitMs) == WAIT_OBJECT_0;
}

// Polls until a new file under `folder` has grown to `bytes`, then freezes
// packtool's thread there: the temporary file found, or empty when packtool
// ended or the ceiling passed first.
std::string FreezeWhenWritten(const Child& child, const std::string& folder,
                              const std::map<std::string, std::string>& before, uint64_t bytes) {
  DWORD started = GetTickCount();
  while (GetTickCount() - started < kWaitCeilingMs) {
    std::string temporary = LargestNewFile(folder, before);
    if (!temporary.empty() && SizeOf(temporary) >= bytes) {
      SuspendThread(child.process.hThread);
      return temporary;
    }
    if (Ended(child, 1)) return "";
  }
  return "";
}

// The window of packtool's own console, seen from that console: the test
// leaves its own for the moment, and makes a new one after.
HWND ConsoleWindowOf(const Child& child) {
  FreeConsole();
  HWND window = nullptr;
  if (AttachConsole(child.process.dwProcessId)) window = GetConsoleWindow();
  FreeConsole();
  AllocConsole();
  SetConsoleCtrlHandler(KeepTheTest, TRUE);
  return window;
}

// False when the stop could not be sent.
bool Send(Stop stop, const Child& child) {
  switch (stop) {
    case Stop::kConsoleClosed: return PostMessageW(ConsoleWindowOf(child), WM_CLOSE, 0, 0) != 0;
    case Stop::kCtrlC: return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
    case Stop::kCtrlBreak: return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.process.dwProcessId) != 0;
    case Stop::kKilled: return TerminateProcess(child.process.hProcess, kKilledWith) != 0;
  }
  return false;
}

struct StopCase {
  const char* command;  // "build", "rebase" or "extract"
  Stop stop;
  Point point;
  bool outputExists;  // a file of the output's name was there before
  // Killed, packtool runs nothing more: the folder extract made stays, empty.
  const char* emptyFolderLeft;
};

const StopCase kCases[] = {
    {"build", Stop::kCtrlC, Point::kEarly, false, nullptr},
    {"build", Stop::kCtrlBreak, Point::kMidway, true, nullptr},
    {"build", Stop::kConsoleClosed, Point::kMidway, false, nullptr},
    {"build", Stop::kKilled, Point::kNearTheEnd, true, nullptr},
    {"rebase", Stop::kCtrlC, Point::kNearTheEnd, false, nullptr},
    {"rebase", Stop::kKilled, Point::kMidway, false, nullptr},
    {"extract", Stop::kCtrlC, Point::kMidway, true, nullptr},
    {"extract", Stop::kCtrlC, Point::kEarly, false, nullptr},
    {"extract", Stop::kKilled, Point::kEarly, false, "unpacked"},
};

class PacktoolExeStopped : public testing::TestWithParam<StopCase> {
 protected:
  // A large projector and a package of it, made once for all cases.
  static void SetUpTestSuite() {
    inputs_ = harness::ScratchDir("stopped-inputs");
    projector_ = Join(inputs_, "projector.exe");
    ASSERT_TRUE(harness::WriteFileBytes(projector_, harness::ReadFileBytes(Join(harness::BinDir(), "projector.exe"))));
    HANDLE file = CreateFileW(harness::WidePath(projector_).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    LARGE_INTEGER size;
    size.QuadPart = static_cast<LONGLONG>(kProjectorSize);
    ASSERT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
    package_ = Join(inputs_, "show.exe");
    harness::RunOptions options;
    options.arguments = {"build", "--projector", projector_, "-o", package_};
    options.timeoutMs = kWaitCeilingMs;
    options.captureOutput = true;
    harness::RunResult built = harness::RunAndAnswer(Join(harness::BinDir(), "packtool.exe"), options);
    ASSERT_EQ(built.exitCode, 0u) << built.err;
    packageSize_ = SizeOf(package_);
    // The events go to the programs of one console, which packtool.exe
    // shares with the test: Wine gives a program started without a terminal
    // none to share.
    FreeConsole();
    AllocConsole();
    SetConsoleCtrlHandler(KeepTheTest, TRUE);
  }
  static void TearDownTestSuite() { harness::RemoveTree(inputs_); }

  static std::string inputs_;
  static std::string projector_;
  static std::string package_;
  static uint64_t packageSize_;
};

std::string PacktoolExeStopped::inputs_;
std::string PacktoolExeStopped::projector_;
std::string PacktoolExeStopped::package_;
uint64_t PacktoolExeStopped::packageSize_ = 0;

TEST_P(PacktoolExeStopped, LeavesItsFolderAsItWas) {
  const StopCase& c = GetParam();
  std::string work = harness::ScratchDir(std::string("stopped-") + c.command);
  std::string command = c.command;
  std::vector<std::string> args;
  std::string replaced;  // the author's earlier file of the output's name
  uint64_t outputSize = packageSize_;
  if (command == "build") {
    args = {"build", "--projector", projector_, "-o", Join(work, "out.exe")};
    replaced = Join(work, "out.exe");
  } else if (command == "rebase") {
    args = {"rebase", package_, "-o", Join(work, "rebased.exe")};
    replaced = Join(work, "rebased.exe");
  } else {
    args = {"extract", package_, "-d", Join(work, "unpacked")};
    replaced = Join(work, "unpacked\\projector.exe");
    outputSize = kProjectorSize;
    if (c.outputExists) ASSERT_TRUE(harness::MakeDir(Join(work, "unpacked")));
  }
  if (c.outputExists) ASSERT_TRUE(harness::WriteFileBytes(replaced, "the author's earlier file"));
  std::map<std::string, std::string> before = Snapshot(work);

  Child child = Start(args, c.stop);
  ASSERT_TRUE(child.started);
  std::string temporary = FreezeWhenWritten(child, work, before, BytesWrittenAt(c.point));
  if (temporary.empty()) {
    TerminateProcess(child.process.hProcess, 1);
    Close(child);
    FAIL() << "packtool.exe ended, or wrote too slowly, before it could be stopped " << PointName(c.point);
  }
  // Frozen while its output is still being written, not once it is whole.
  EXPECT_LT(SizeOf(temporary), outputSize);
  if (!Send(c.stop, child)) {
    TerminateProcess(child.process.hProcess, 1);
    Close(child);
    // Wine 8's server implements Ctrl+C alone among the console's events.
    if (c.stop == Stop::kCtrlBreak) GTEST_SKIP() << "this system does not send Ctrl+Break";
    FAIL() << "cannot send " << StopName(c.stop) << ": error " << GetLastError();
  }
  // Wine delivers Ctrl+C and Ctrl+Break as a signal to packtool's thread,
  // which must run to take it; a closed console and a kill need nothing of
  // it, and it stays frozen, so that packtool cannot finish meanwhile.
  if (c.stop == Stop::kCtrlC || c.stop == Stop::kCtrlBreak) ResumeThread(child.process.hThread);
  if (!Ended(child, kWaitCeilingMs)) {
    TerminateProcess(child.process.hProcess, 1);
    Close(child);
    FAIL() << "packtool.exe did not end after " << StopName(c.stop);
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(child.process.hProcess, &exitCode);
  Close(child);
  // Wine's console ends its programs when closed, without the event Windows
  // sends (and with it the code), so only what it left is checked.
  if (c.stop != Stop::kConsoleClosed) EXPECT_EQ(exitCode, c.stop == Stop::kKilled ? kKilledWith : kEndedFromConsole);
  if (c.emptyFolderLeft != nullptr) before[c.emptyFolderLeft] = "folder";
  EXPECT_EQ(Snapshot(work), before);
  harness::RemoveTree(work);
}

INSTANTIATE_TEST_SUITE_P(Table, PacktoolExeStopped, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           std::string name = std::string(info.param.command) + "_" + StopName(info.param.stop) + "_" +
                                              PointName(info.param.point);
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
