// End-to-end test support: runs a real program under Wine (the tests
// themselves are Windows programs), reads and answers every message box
// that appears meanwhile, and gives file helpers for checking results.
#pragma once
#include <windows.h>

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "wide_text.h"

namespace harness {

struct MessageBoxSeen {
  DWORD processId;
  std::string caption;
  std::string text;      // the static control with id 0xFFFF
  bool hasIcon;          // the box's icon control is visible
  DWORD shownAfterMs;    // since the program was started
};

struct RunOptions {
  std::vector<std::string> arguments;         // after the program, each quoted
  std::string currentDirectory;               // empty: the test's own
  std::vector<std::string> extraEnvironment;  // "NAME=value", added to the test's own
  DWORD timeoutMs = 60000;   // then every process started since is ended and timedOut is set
  DWORD answerAfterMs = 0;   // how long each box stays up before it is confirmed
  bool quoteProgram = true;  // put the program path in quotes on the command line
  // Called for each new box before it is confirmed, while the program waits
  // on it: the moment to look at what the program has left on disk.
  std::function<void(const MessageBoxSeen&)> onBox;
  // A console program's stdout and stderr taken into RunResult's out and err,
  // without a console of its own (RunAndAnswer only, not for a program deeper
  // than MAX_PATH).
  bool captureOutput = false;
  // Boxes of processes already running when the program starts (a window the
  // test drives) are left alone rather than confirmed.
  bool answerOnlyNewProcesses = false;
};

struct RunResult {
  bool started = false;
  bool timedOut = false;
  DWORD exitCode = 0;
  DWORD elapsedMs = 0;
  std::vector<MessageBoxSeen> boxes;  // every box of any other process, in order
  std::string out;                    // with captureOutput: what it wrote to stdout
  std::string err;                    // and to stderr
};

// Starts `program` with the options' arguments, confirms each message box of
// any process but the test's own, and waits for the program to end.
RunResult RunAndAnswer(const std::string& program, const RunOptions& options = RunOptions());

struct ManyResult {
  bool allStarted = false;
  bool timedOut = false;
  std::vector<DWORD> exitCodes;  // in the order of the programs
  DWORD elapsedMs = 0;
  std::vector<MessageBoxSeen> boxes;
};

// Starts all programs at once and answers boxes until every one has ended.
ManyResult RunManyAndAnswer(const std::vector<std::string>& programs, const RunOptions& options = RunOptions());

// Paths and files. Paths are Windows paths in UTF-8, so that they can name
// folders the ANSI code page cannot hold; directories have no trailing slash.
// The helpers reach them through the wide calls, with the long-path prefix
// where a path is longer than 259 characters.
using packaging::Utf8;
using packaging::Wide;
std::wstring WidePath(const std::string& path);  // Wide, with the long-path prefix where needed
std::string BinDir();                             // folder of the running test program
std::string WindowsDir();
std::string WorkRoot();                           // WindowsDir() + "\\DERizi"
std::string ScratchDir(const std::string& name);  // a fresh, empty folder under %TEMP%
std::string Join(const std::string& folder, const std::string& name);

bool MakeDir(const std::string& path);
bool FileExists(const std::string& path);
bool DirExists(const std::string& path);
std::string ReadFileBytes(const std::string& path);  // empty when missing
bool WriteFileBytes(const std::string& path, const std::string& bytes);
void RemoveTree(const std::string& path);            // no error when missing; a link goes as a link
// Relative paths of every file and folder below `root` ("a", "a\\b.txt"), sorted;
// a link to a folder is listed but not entered.
std::vector<std::string> ListTree(const std::string& root);

// Symbolic links as a user's machine has them. Wine cannot make one itself
// (its CreateSymbolicLink does nothing), so the host's ln makes a Unix link,
// which Wine lists as a reparse point when it leads to a folder and as a
// plain file when it leads to a file. Both take Windows paths.
bool MakeUnixLink(const std::string& link, const std::string& target);
// Removes the link itself, never what it leads to; true when it is gone.
bool RemoveUnixLink(const std::string& link);

// The size of the disk a path lies on and its free bytes; false when unknown.
bool DiskSpace(const std::string& path, uint64_t* total, uint64_t* free);

// A disk of its own over an existing, empty folder: a tmpfs of `bytes`,
// mounted by the host (which needs root) and unmounted when this goes, also
// when the test fails. When it could not be mounted, Mounted() is false and
// WhyNot() says so.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, uint64_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& WhyNot() const { return whyNot_; }
  // Nothing in the folder and every byte of the disk free.
  bool Empty() const;

 private:
  std::string folder_, unixFolder_, whyNot_;
  uint64_t bytes_;
  bool mounted_ = false;
};

// Top-level windows of a process, and processes whose image name matches.
std::vector<HWND> WindowsOfProcess(DWORD processId);
std::vector<DWORD> ProcessesNamed(const std::string& exeName);  // case-insensitive
bool WaitUntil(DWORD timeoutMs, bool (*condition)(void*), void* context);

}  // namespace harness
