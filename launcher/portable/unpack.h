// The unpacking of a package from the image copy into the instance folder,
// written against a small file interface so that every failure of the
// platform can be scripted in tests; the launcher supplies the Win32 one.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "messages.h"
#include "package_layout.h"
#include "paths.h"

namespace launcher {

// The image copy and the launcher's own file open for reading, and at most
// one output file at a time.
class UnpackFiles {
 public:
  // Opens the image copy for reading, shared with nobody but a deleter.
  virtual bool OpenImage(const char* path, uint64_t* size) = 0;
  virtual void DeleteImage(const char* path) = 0;  // the result is not used
  // Reads up to `count` bytes at `offset`; returns how many it read.
  virtual uint32_t ReadImage(uint64_t offset, void* out, uint32_t count) = 0;
  // Once deleted, the copy's room on disk comes free here. Closing twice is
  // harmless.
  virtual void CloseImage() = 0;

  // The launcher's own file, which the image copy repeats byte for byte, open
  // for reading and shared with readers only, so nobody writes it meanwhile.
  virtual bool OpenOwnFile(uint64_t* size) = 0;
  virtual uint32_t ReadOwnFile(uint64_t offset, void* out, uint32_t count) = 0;
  virtual void CloseOwnFile() = 0;  // closing twice, or unopened, is harmless

  virtual bool CreateSegmentFile(const char* path) = 0;
  // Returns how many bytes the file took.
  virtual uint32_t WriteSegmentFile(const void* bytes, uint32_t count) = 0;
  virtual void CloseSegmentFile() = 0;

  // The bundle's folders and files. Neither call replaces or opens what is
  // already there, so nothing is ever written through a link: a folder
  // counts as made when a real folder (no link) stands there, and a file
  // made here is then written and closed as a segment file is.
  enum Place { kPlaceMade, kPlaceTaken, kPlaceFailed };
  virtual Place MakeBundleFolder(const char* path) = 0;
  virtual Place CreateBundleFile(const char* path) = 0;

  // The loop flag file; each returns 0 or the system error code of the call.
  virtual uint32_t CreateFlagFile(const char* path) = 0;
  virtual uint32_t WriteFlagFile(char flag, bool* tookIt) = 0;
  virtual uint32_t CloseFlagFile() = 0;

 protected:
  ~UnpackFiles() = default;
};

struct UnpackFailure {
  core::FailureKind kind;
  char path[core::kPathBufferSize];  // for the file kinds
  uint32_t errorCode;          // for EInOutError
  uintptr_t address;           // code address of the failing check
};

enum UnpackOutcome {
  kUnpacked,
  kRefused,  // a zero length, or a path that would not fit: nothing written
  kRaised,   // a service failed; the failure says how
};

// The buffers the unpacking works in, so that its memory stays the same
// whatever the package holds: `copy` carries the bytes through in pieces,
// `directory` holds a bundle's directory (core::kMaxBundleDirectorySize).
struct UnpackBuffers {
  void* copy;
  uint32_t copySize;
  uint8_t* directory;
  uint32_t directorySize;
};

// Reads the header at `packageOffset` of the image copy "Temp.dat" in
// `instanceFolder` into `header`, writes the segments, the files of a sound
// extension record after them (beside the projector; where the "fscommand"
// copy already holds a name, its file stays), then the loop flag file.
// `runLimit` is the record's supervision limit, core::kRunLimitDefault when
// there is no sound record. The image copy is deleted right after it is
// opened. When the own file has the copy's length and package header, the
// copy is closed at once, so that its room comes free before any file is
// written, and the bytes are read from the own file; otherwise from the
// copy, closed before this returns, whatever the outcome. The record's files
// come from the same source, through the same copy buffer, so disk use stays
// within the package's size once and memory does not grow with it.
UnpackOutcome UnpackImage(UnpackFiles& files, const char* instanceFolder, uint32_t packageOffset,
                          core::PackageHeader* header, uint32_t* runLimit, UnpackFailure* failure,
                          const UnpackBuffers& buffers);

}  // namespace launcher
