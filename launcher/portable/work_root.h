// The work root and the numbered instance folders: creation with the probe
// rule, the marks of runs in progress, and the removal at the end of a run.
// Written against a small folder interface so that every failure of the
// platform can be scripted in tests; the launcher supplies the Win32 one.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "paths.h"

namespace launcher {

// One entry of a folder as its listing shows it. A link (a junction, a
// symbolic link, or anything else that leads somewhere other than where it
// is listed) leads out of the work root: it is removed as itself and never
// entered.
struct FolderEntry {
  const char* name;
  bool isFolder;
  bool isLink;
};

class FolderPlatform {
 public:
  virtual bool FolderExists(const char* path) = 0;
  // Returns 0, or the system error code when the folder was not created.
  virtual uint32_t CreateFolder(const char* path) = 0;
  // Marks an instance number as in progress for as long as this process
  // lives; false when another live run holds the mark already. A run holds
  // at most one mark: the one it has not released.
  virtual bool ClaimInstance(int32_t instance) = 0;
  virtual void ReleaseClaim() = 0;
  virtual bool InstanceInProgress(int32_t instance) = 0;
  // The removal's calls, with paths in the platform's own encoding for them
  // (kRemovalPathCapacity). True when the path itself is a link.
  virtual bool IsLink(const char* path) = 0;
  // Calls `visit` for each entry of the folder (not "." and "..").
  virtual void ListFolder(const char* path, void (*visit)(const FolderEntry& entry, void* context),
                          void* context) = 0;
  // The removals; none reports a result, and what fails stays.
  virtual void RemoveFile(const char* path) = 0;                  // a file that is no link
  virtual void RemoveLink(const char* path, bool isFolder) = 0;  // the link alone, never what it names
  virtual void RemoveEmptyFolder(const char* path) = 0;          // fails while anything is inside

 protected:
  ~FolderPlatform() = default;
};

// The removal's paths. A copied "fscommand" folder may hold names that the
// ANSI code page cannot spell, so the platform's removal calls take UTF-8:
// up to three bytes for each of the 259 UTF-16 units of a path.
constexpr size_t kRemovalPathCapacity = 3 * core::kMaxPathLength + 1;

constexpr uint32_t kErrorPathNotFound = 3;     // ERROR_PATH_NOT_FOUND
constexpr uint32_t kErrorAlreadyExists = 183;  // ERROR_ALREADY_EXISTS

// Creates the work root when it is missing. Fails, before anything is
// created, when the paths of a run would not fit their buffers.
bool EnsureWorkRoot(FolderPlatform& platform, const char* windowsDir);

// Finds the lowest number whose folder does not exist, marks it as in
// progress, then creates its folder. A run that loses a number to another
// run at the same moment moves on to the next one.
bool ClaimFreeInstanceFolder(FolderPlatform& platform, const char* windowsDir, int32_t* instance);

// Removes a folder that is no link with everything in it; links inside, at
// any depth, go as links. An entry whose path would not fit the buffers
// stays: a cut path would name another file.
void RemoveTree(FolderPlatform& platform, const char* folder);

// Removes this run's folder and every entry of the work root that is not the
// folder of another run in progress, then the work root once it is empty.
// A work root that is itself a link leads elsewhere: there only this run's
// own folder goes. `windowsDir` in the encoding of the removal's calls.
void SweepWorkRoot(FolderPlatform& platform, const char* windowsDir, int32_t ownInstance);

}  // namespace launcher
