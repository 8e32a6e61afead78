// OutputFile's steps after the writing: the same on every platform, over
// the few calls of file_io_platform.h.
#include "file_io.h"
#include "file_io_platform.h"
#include "stop_cleanup.h"

namespace packaging {

using platform::LastSystemError;
using platform::PathKind;
using platform::MoveReplacing;

// A file that was never committed or installed leaves no temporary behind.
OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  // A stop waits until the temporary is both deleted and forgotten by the stop handler, so it
  // never deletes a name twice or misses one.
  StopsHeld hold;
  if (handle_ != -1) platform::CloseFile(handle_);
  handle_ = -1;
  // Commit and Install clear `tempPath_` once the file is in place, so a later Discard deletes
  // nothing.
  if (!tempPath_.empty()) {
    platform::DeleteFileAt(tempPath_);
    ForgetWhenStopped(tempPath_);
  }
  tempPath_.clear();
}

// A stop meanwhile waits for the rename, so the output appears whole, or not
// at all and its temporary goes.
bool OutputFile::Commit(bool executable, std::string* error) {
  StopsHeld hold;
  // A failed Close has already discarded the temporary.
  if (!Close(executable, error)) return false;
  if (!MoveReplacing(tempPath_, finalPath_)) {
    *error = "cannot write " + Quoted(finalPath_) + ": " + LastSystemError();
    Discard();
    return false;
  }
  // The temporary is forgotten only after the rename, when its name is gone.
  ForgetWhenStopped(tempPath_);
  tempPath_.clear();
  return true;
}

bool OutputFile::Install(std::string* error) {
  StopsHeld hold;
  PathKind existing = platform::KindOf(finalPath_);
  if (existing == PathKind::kFolder) {
    *error = "cannot write " + Quoted(finalPath_) + ": a folder of that name exists";
    return false;
  }
  if (existing == PathKind::kFile) {
    std::string reason;
    // The old file is moved aside rather than overwritten, so Restore can put it back if a later
    // output fails.
    if (!platform::MoveAside(finalPath_, &replacedPath_, &reason)) {
      replacedPath_.clear();
      *error = "cannot replace " + Quoted(finalPath_) + ": " + reason;
      return false;
    }
  }
  if (!MoveReplacing(tempPath_, finalPath_)) {
    *error = "cannot write " + Quoted(finalPath_) + ": " + LastSystemError();
    // On a failed rename the old file returns to its name before the error is reported.
    if (!replacedPath_.empty()) MoveReplacing(replacedPath_, finalPath_);
    replacedPath_.clear();
    return false;
  }
  ForgetWhenStopped(tempPath_);
  tempPath_.clear();
  installed_ = true;
  return true;
}

// Only an installed output is undone: a new file is deleted, a replaced one moved back over it.
void OutputFile::Restore() {
  if (!installed_) return;
  if (replacedPath_.empty()) platform::DeleteFileAt(finalPath_);
  else MoveReplacing(replacedPath_, finalPath_);
  replacedPath_.clear();
  installed_ = false;
}

// Deleting the moved-aside file is what makes the replacement final; afterwards Restore does
// nothing.
void OutputFile::DropReplaced() {
  if (!replacedPath_.empty()) platform::DeleteFileAt(replacedPath_);
  replacedPath_.clear();
  installed_ = false;
}

}  // namespace packaging
