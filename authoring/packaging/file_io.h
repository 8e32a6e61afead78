// The few file operations packtool needs, over POSIX or Win32. Paths are
// UTF-8 on both. Outputs are written beside their final name and moved into
// place only when complete, so a failed run never leaves half a file.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "byte_source.h"
#include "quoted.h"

namespace packaging {

using core::Quoted;

// A regular file opened for reading; directories and devices are refused.
class InputFile : public ByteSource {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() override;

  bool Open(const std::string& path, std::string* error);
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* out, size_t count) override;

 private:
  intptr_t handle_ = -1;
  uint64_t size_ = 0;
};

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file of an output that was never committed.
  ~OutputFile();

  bool Create(const std::string& finalPath, std::string* error);
  bool Write(const void* data, size_t count, std::string* error);
  // Writes over bytes already written, as a checksum known only at the end
  // needs; later writes still go to the end.
  bool Overwrite(uint64_t offset, const void* data, size_t count, std::string* error);
  // Closes the temporary file and renames it to the final path, replacing
  // a file of that name; `executable` also sets the execute permissions.
  bool Commit(bool executable, std::string* error);

  // Commit in steps, for outputs that appear together (OutputSet). Close
  // ends the writing. Install moves a file of the final name aside, then the
  // output into its place; a folder of that name is left alone and fails it.
  // Restore takes an installed output out again and puts back what it
  // replaced; DropReplaced deletes what it replaced.
  bool Close(bool executable, std::string* error);
  bool Install(std::string* error);
  void Restore();
  void DropReplaced();
  const std::string& path() const { return finalPath_; }

 private:
  void Discard();

  intptr_t handle_ = -1;
  std::string finalPath_;
  std::string tempPath_;
  bool installed_ = false;
  std::string replacedPath_;  // the file of the final name, moved aside by Install
};

// Whether two paths name one file: for paths that exist, the same file on
// disk, so a hard link or another spelling of a path is the same file; for a
// path that does not exist yet, the same name in the same folder.
bool SameFile(const std::string& a, const std::string& b);

// Whether the file at `path` is marked read-only as Windows marks it: one
// that can be moved aside but never deleted, so an output set refuses it
// before anything moves. POSIX has no such mark: a file's own permissions do
// not stop it being replaced, its folder's do, and those fail its creation.
bool IsReadOnlyFile(const std::string& path);

// Creates the folder unless it exists already (its parent must exist);
// `created` says whether it was made now. A link to a folder counts as one.
bool MakeFolder(const std::string& path, bool* created, std::string* error);
// Whether `path` is itself a symbolic link or a junction, not followed.
bool IsLink(const std::string& path);
// An entry of a folder that ListFolder lists.
struct FolderEntry {
  std::string name;  // relative to the folder listed, parts joined by "/"
  bool folder = false;
  bool link = false;  // a symbolic link or junction: listed, never entered
  uint64_t size = 0;  // of a file
};

enum class Listing { kListed, kTooMany, kUnreadable };
// The entries of the folder `relative` below `root` (the root itself when
// empty), named relative to `root`, in no particular order. kTooMany when it
// holds more than `limit`, so that a huge folder is never held whole;
// kUnreadable with the reason in `error`.
Listing ListFolder(const std::string& root, const std::string& relative, size_t limit,
                   std::vector<FolderEntry>* entries, std::string* error);

// Removes an empty folder; used to take back a folder made for an output
// that then failed.
void RemoveEmptyFolder(const std::string& path);
// The program's arguments after its name, in UTF-8: on Windows taken from
// the wide command line, since argv there is in the ANSI code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);
// Text written to the console as UTF-8 shows as such also on Windows.
void WriteToConsole(const std::string& text, bool toErrorStream);
std::string JoinPath(const std::string& folder, const std::string& name);
// The last part of a path: the file's own name.
std::string FileNameOf(const std::string& path);
// The folder part of a path as written, with its separator. An output's
// temporary and moved-aside files go there under short names of their own,
// so that any name the folder takes for the output is never made too long.
inline std::string FolderPartOf(const std::string& path) {
  return path.substr(0, path.size() - FileNameOf(path).size());
}

}  // namespace packaging
