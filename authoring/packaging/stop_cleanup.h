// What a command stopped from outside leaves behind: nothing. A POSIX
// program stopped by SIGINT, SIGTERM or SIGHUP, or a Windows console program
// by Ctrl+C, Ctrl+Break or the closing of its console, removes the
// temporary files of its outputs and the folders made for them before it
// ends, and outputs that are moving into their places finish moving first,
// so they appear whole or not at all and a file they replace is never lost.
#pragma once
#include <stdint.h>

#include <string>

namespace packaging {

// Installs the handlers; once, at the start of a program that writes
// outputs. A signal the program was started ignoring (nohup) stays ignored.
// On POSIX the files are registered and removed by one thread at a time.
void CleanUpWhenStopped();

// While one lives, a stop waits: the calls that create, rename or delete an
// output's files and keep the list of them up to date go together under it,
// so a stop never sees one done and not the other. Nested holds are one.
class StopsHeld {
 public:
  StopsHeld();
  ~StopsHeld();
  StopsHeld(const StopsHeld&) = delete;
  StopsHeld& operator=(const StopsHeld&) = delete;
};

// A temporary file, or a folder made for outputs, removed when the program is
// stopped until forgotten; a folder only when empty by then. Later ones go
// first, so a folder goes after what was made in it. A file still open comes
// with its handle, closed first where an open file keeps its folder
// (Windows), until NowClosed says it is closed.
void RemoveWhenStopped(const std::string& path, intptr_t openHandle = -1);
void NowClosed(const std::string& path);
void ForgetWhenStopped(const std::string& path);

}  // namespace packaging
