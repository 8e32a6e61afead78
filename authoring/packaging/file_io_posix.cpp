/*
 * Implements the file layer on POSIX. Inputs must be regular files and are read whole through
 * pread at explicit offsets. An output is written into a temporary file that mkstemp creates
 * beside the final path; the temporary is registered for removal on a stop, given its final
 * permissions in Close, and then moved into place by the shared commit logic through the platform
 * calls. The file also provides path identity, folder creation and folder listing for the bundle
 * walk, and error texts carry strerror's reason.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "file_io.h"
#include "file_io_platform.h"
#include "stop_cleanup.h"

namespace packaging {
namespace {

// This reads errno, so it must run before any other call that could change it.
std::string SystemError() { return strerror(errno); }

// The permissions a newly created file would get, so outputs look as if
// written by any other tool: the temporary file starts out private.
mode_t CreationMode(bool executable) {
  // umask can only be read by setting it, so it is set to 0 and then put back at once. With a mask
  // of 022, 0666 becomes 0644 and 0777 becomes 0755.
  mode_t mask = umask(0);
  umask(mask);
  return (executable ? 0777 : 0666) & ~mask;
}

}  // namespace

InputFile::~InputFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool InputFile::Open(const std::string& path, std::string* error) {
  // O_CLOEXEC keeps the descriptor out of any child process.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + Quoted(path) + ": " + SystemError();
    return false;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    *error = "cannot open " + Quoted(path) + ": " + SystemError();
    close(fd);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = Quoted(path) + (S_ISDIR(status.st_mode) ? " is a folder, not a file" : " is not a regular file");
    close(fd);
    return false;
  }
  handle_ = fd;
  // The size is taken once, at open. A file that shrinks later fails ReadAt; one that changes is
  // caught by WriteExtension's second checksum.
  size_ = static_cast<uint64_t>(status.st_size);
  return true;
}

// Partial reads loop and EINTR retries. A read of 0 bytes means end of file and fails, so reading
// past a file that has shrunk fails. pread keeps no file position, so reads may come in any order.
bool InputFile::ReadAt(uint64_t offset, void* out, size_t count) {
  char* target = static_cast<char*>(out);
  while (count > 0) {
    ssize_t got = pread(static_cast<int>(handle_), target, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    target += got;
    offset += static_cast<uint64_t>(got);
    count -= static_cast<size_t>(got);
  }
  return true;
}

bool OutputFile::Create(const std::string& finalPath, std::string* error) {
  Discard();
  // The temporary file sits in the output's own folder, so the final rename stays within one file
  // system. mkstemp replaces the XXXXXX in place, which is why the string's own buffer is passed.
  std::string pattern = FolderPartOf(finalPath) + ".packtool-XXXXXX";
  StopsHeld hold;
  int fd = mkstemp(&pattern[0]);
  if (fd < 0) {
    *error = "cannot create " + Quoted(finalPath) + ": " + SystemError();
    return false;
  }
  // The file is registered for removal right after it is created, while `hold` is still alive.
  RemoveWhenStopped(pattern);
  handle_ = fd;
  finalPath_ = finalPath;
  tempPath_ = pattern;
  return true;
}

bool OutputFile::Write(const void* data, size_t count, std::string* error) {
  const char* source = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t put = write(static_cast<int>(handle_), source, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      *error = "cannot write " + Quoted(finalPath_) + ": " + SystemError();
      // A failed write discards the temporary file at once.
      Discard();
      return false;
    }
    source += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

bool OutputFile::Overwrite(uint64_t offset, const void* data, size_t count, std::string* error) {
  const char* source = static_cast<const char*>(data);
  while (count > 0) {
    // pwrite leaves the file offset alone, so later Write calls still append at the end.
    ssize_t put = pwrite(static_cast<int>(handle_), source, count, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      *error = "cannot write " + Quoted(finalPath_) + ": " + SystemError();
      Discard();
      return false;
    }
    source += put;
    offset += static_cast<uint64_t>(put);
    count -= static_cast<size_t>(put);
  }
  return true;
}

bool OutputFile::Close(bool executable, std::string* error) {
  // The handle is cleared first, so the descriptor is closed only once whatever happens. Close
  // runs even when fchmod fails.
  int fd = static_cast<int>(handle_);
  handle_ = -1;
  bool written = fchmod(fd, CreationMode(executable)) == 0;
  written = close(fd) == 0 && written;
  if (written) return true;
  *error = "cannot write " + Quoted(finalPath_) + ": " + SystemError();
  Discard();
  return false;
}

namespace platform {

PathKind KindOf(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return PathKind::kMissing;
  // lstat does not follow links, so a link, even to a folder, counts as kFile, as does any other
  // entry that is not a directory.
  return S_ISDIR(status.st_mode) ? PathKind::kFolder : PathKind::kFile;
}

bool MoveReplacing(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

void DeleteFileAt(const std::string& path) { unlink(path.c_str()); }

void CloseFile(intptr_t handle) { close(static_cast<int>(handle)); }

bool MoveAside(const std::string& path, std::string* aside, std::string* reason) {
  std::string name = FolderPartOf(path) + ".packtool-old-XXXXXX";
  // mkstemp reserves a unique name by creating an empty file, which the rename then replaces. On
  // failure, the reserved file is unlinked.
  int fd = mkstemp(&name[0]);
  if (fd >= 0 && close(fd) == 0 && rename(path.c_str(), name.c_str()) == 0) {
    *aside = name;
    return true;
  }
  *reason = SystemError();
  if (fd >= 0) unlink(name.c_str());
  return false;
}

std::string LastSystemError() { return SystemError(); }

}  // namespace platform

namespace {

// The file a path names or, for a path that does not exist, its folder and
// its name in there.
struct Identity {
  bool exists;
  dev_t device;
  ino_t inode;
  std::string name;
};

// stat follows links, so a link and its target identify as one file. A missing path is identified
// by its folder's device and inode plus its last part: "out.exe" gives ".", "/x" gives "/", and
// "a/b" gives "a" and "b". Any error other than ENOENT fails.
bool Identify(const std::string& path, Identity* identity) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0) {
    *identity = {true, status.st_dev, status.st_ino, ""};
    return true;
  }
  if (errno != ENOENT) return false;
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (stat(folder.c_str(), &status) != 0) return false;
  *identity = {false, status.st_dev, status.st_ino, slash == std::string::npos ? path : path.substr(slash + 1)};
  return true;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  Identity x;
  Identity y;
  // When either path cannot be identified, the plain strings decide.
  if (!Identify(a, &x) || !Identify(b, &y)) return a == b;
  // Existing files carry an empty name, so device and inode alone decide between them. An existing
  // path never matches a missing one.
  return x.exists == y.exists && x.device == y.device && x.inode == y.inode && x.name == y.name;
}

bool IsReadOnlyFile(const std::string& /*path*/) { return false; }

bool MakeFolder(const std::string& path, bool* created, std::string* error) {
  *created = mkdir(path.c_str(), 0777) == 0;
  if (*created) return true;
  std::string reason = SystemError();
  if (errno == EEXIST) {
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return true;
    reason = "a file of that name exists";
  }
  *error = "cannot create the folder " + Quoted(path) + ": " + reason;
  return false;
}

bool IsLink(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

void RemoveEmptyFolder(const std::string& path) { rmdir(path.c_str()); }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // The strings are passed through as they are; with argc 0 the result is empty.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void WriteToConsole(const std::string& text, bool toErrorStream) {
  FILE* stream = toErrorStream ? stderr : stdout;
  fwrite(text.data(), 1, text.size(), stream);
  // Flushing after each text keeps stdout and stderr in the order they were written.
  fflush(stream);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // ("a", "b") and ("a/", "b") both give "a/b"; an empty folder gives the name alone.
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// When there is no slash, npos + 1 wraps to 0 and the whole path is returned. "a/b.exe" gives
// "b.exe" and "dir/" gives "".
std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

Listing ListFolder(const std::string& root, const std::string& relative, size_t limit,
                   std::vector<FolderEntry>* entries, std::string* error) {
  std::string path = relative.empty() ? root : JoinPath(root, relative);
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    *error = "cannot read the folder " + Quoted(path) + ": " + SystemError();
    return Listing::kUnreadable;
  }
  std::vector<std::string> names;
  // All names are gathered and the folder closed before any lstat. Up to `limit` names are kept;
  // one more returns kTooMany.
  while (dirent* found = readdir(dir)) {
    std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    if (names.size() >= limit) {
      closedir(dir);
      return Listing::kTooMany;
    }
    names.push_back(name);
  }
  closedir(dir);
  entries->clear();
  for (const std::string& name : names) {
    FolderEntry entry;
    entry.name = relative.empty() ? name : relative + "/" + name;
    struct stat status;
    // lstat marks links as links and never as folders, so ListFolderTree does not enter them. If
    // this lstat fails, `entries` keeps the entries added so far.
    if (lstat(JoinPath(root, entry.name).c_str(), &status) != 0) {
      *error = "cannot read " + Quoted(JoinPath(root, entry.name)) + ": " + SystemError();
      return Listing::kUnreadable;
    }
    entry.link = S_ISLNK(status.st_mode);
    entry.folder = S_ISDIR(status.st_mode);
    entry.size = S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
    entries->push_back(entry);
  }
  return Listing::kListed;
}

}  // namespace packaging
