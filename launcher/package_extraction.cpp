#include "package_extraction.h"

#include <windows.h>

#include "own_path.h"
#include "package_extension.h"
#include "run_state.h"
#include "text.h"
#include "work_folder.h"

namespace {

// Segments are streamed through this buffer, so the memory a run needs does
// not grow with the package. 256 KiB copies a large segment with a quarter
// of the calls 64 KiB took, which under Wine saved a fifth of the copy's
// time; larger buffers were no faster.
constexpr uint32_t kCopyChunk = 256 * 1024;
char CopyBuffer[kCopyChunk];
uint8_t BundleDirectory[core::kMaxBundleDirectorySize];

// The own path in the form the copy takes past 259 characters.
wchar_t ImageSource[core::kLongPathBufferSize + core::kLongPathPrefixGrowth];

class WindowsUnpackFiles final : public launcher::UnpackFiles {
 public:
  bool OpenImage(const char* path, uint64_t* size) override {
    // Shared for deletion only: the copy is deleted at once and vanishes when
    // this handle closes, also when the unpacking fails.
    image_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (image_ == INVALID_HANDLE_VALUE) return false;
    if (!SizeOf(image_, size)) *size = 0;
    return true;
  }
  void DeleteImage(const char* path) override { RemoveFileOrLink(path); }
  uint32_t ReadImage(uint64_t offset, void* out, uint32_t count) override {
    return ReadAt(image_, offset, out, count);
  }
  void CloseImage() override { Close(&image_); }

  bool OpenOwnFile(uint64_t* size) override {
    // The path the self-copy was made from. Readers only: whoever would
    // write the file, or rename it away, waits until the unpacking is done.
    own_ = CreateFileW(ImageSource, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return own_ != INVALID_HANDLE_VALUE && SizeOf(own_, size);
  }
  uint32_t ReadOwnFile(uint64_t offset, void* out, uint32_t count) override {
    return ReadAt(own_, offset, out, count);
  }
  void CloseOwnFile() override { Close(&own_); }

  bool CreateSegmentFile(const char* path) override {
    segment_ = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return segment_ != INVALID_HANDLE_VALUE;
  }
  uint32_t WriteSegmentFile(const void* bytes, uint32_t count) override {
    DWORD written = 0;
    if (!WriteFile(segment_, bytes, count, &written, nullptr)) return 0;
    return written;
  }
  void CloseSegmentFile() override { Close(&segment_); }

  Place MakeBundleFolder(const char* path) override {
    if (CreateDirectoryA(path, nullptr)) return kPlaceMade;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return kPlaceFailed;
    DWORD attributes = GetFileAttributesA(path);
    bool realFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    return realFolder ? kPlaceMade : kPlaceTaken;
  }
  Place CreateBundleFile(const char* path) override {
    // A new file only, and a link in its place taken as itself: a name that
    // stands already is never opened, so nothing goes through a link.
    segment_ = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (segment_ != INVALID_HANDLE_VALUE) return kPlaceMade;
    // Whatever stands there (a file, a folder, a link) is the copy's.
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? kPlaceTaken : kPlaceFailed;
  }

  uint32_t CreateFlagFile(const char* path) override {
    flag_ = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    return flag_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  }
  uint32_t WriteFlagFile(char flag, bool* tookIt) override {
    DWORD written = 0;
    BOOL ok = WriteFile(flag_, &flag, 1, &written, nullptr);
    *tookIt = written == 1;
    return ok ? 0 : GetLastError();
  }
  uint32_t CloseFlagFile() override {
    HANDLE flag = flag_;
    flag_ = INVALID_HANDLE_VALUE;
    return CloseHandle(flag) ? 0 : GetLastError();
  }

 private:
  static bool SizeOf(HANDLE file, uint64_t* size) {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(file, &length)) return false;
    *size = static_cast<uint64_t>(length.QuadPart);
    return true;
  }
  static uint32_t ReadAt(HANDLE file, uint64_t offset, void* out, uint32_t count) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(file, out, count, &got, &at)) return 0;
    return got;
  }
  static void Close(HANDLE* handle) {
    if (*handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
    *handle = INVALID_HANDLE_VALUE;
  }
  HANDLE image_ = INVALID_HANDLE_VALUE;
  HANDLE own_ = INVALID_HANDLE_VALUE;
  HANDLE segment_ = INVALID_HANDLE_VALUE;
  HANDLE flag_ = INVALID_HANDLE_VALUE;
};

}  // namespace

bool MakeImageCopy() {
  if (!ReadOwnPath(Run.ownPath, core::kLongPathBufferSize)) return false;
  if (!core::LongPathForm(Run.ownPath, ImageSource, sizeof ImageSource / sizeof ImageSource[0]))
    return false;
  char copy[core::kPathBufferSize];
  if (!InstancePath(core::kImageCopyName, copy)) return false;
  // The target stays the ANSI path under the Windows directory, widened the
  // way the ANSI copy would widen it.
  wchar_t target[core::kPathBufferSize];
  if (MultiByteToWideChar(CP_ACP, 0, copy, -1, target, core::kPathBufferSize) == 0) return false;
  return CopyFileW(ImageSource, target, FALSE) != FALSE;
}

launcher::UnpackOutcome UnpackPackage(Failure* failure) {
  char folder[core::kPathBufferSize];
  if (!InstanceFolderPath(folder)) return launcher::kRefused;
  WindowsUnpackFiles files;
  launcher::UnpackFailure unpackFailure;
  launcher::UnpackBuffers buffers = {CopyBuffer, kCopyChunk, BundleDirectory, sizeof BundleDirectory};
  launcher::UnpackOutcome outcome = launcher::UnpackImage(files, folder, kPackageOffset, &Run.header,
                                                          &Run.runLimit, &unpackFailure, buffers);
  if (outcome == launcher::kRaised) {
    uintptr_t base = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
    failure->kind = unpackFailure.kind;
    failure->place = static_cast<uint32_t>(unpackFailure.address - base);
    failure->errorCode = unpackFailure.errorCode;
    core::CopyText(failure->path, sizeof failure->path, unpackFailure.path);
  }
  return outcome;
}
