#include "unpack.h"

#include "package_extension.h"
#include "text.h"

namespace launcher {

using namespace core;

namespace {

__attribute__((noinline)) void Raise(UnpackFailure* failure, FailureKind kind, const char* path,
                                     uint32_t errorCode) {
  // The caller's address tells the failing check apart from every other.
  failure->address = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  failure->kind = kind;
  failure->errorCode = errorCode;
  CopyText(failure->path, sizeof failure->path, path != nullptr ? path : "");
}

struct Unpacking {
  UnpackFiles& files;
  const char* folder;
  uint64_t imageSize;
  UnpackFailure* failure;
  uint8_t* buffer;
  uint32_t bufferSize;
  bool fromOwnFile;
  uint8_t* directory;
  uint32_t directorySize;
};

uint32_t ReadBytes(Unpacking& run, uint64_t offset, void* out, uint32_t count) {
  return run.fromOwnFile ? run.files.ReadOwnFile(offset, out, count) : run.files.ReadImage(offset, out, count);
}

// The header's bytes as far as the image holds them; the rest stay zero.
uint32_t ReadHeaderBytes(Unpacking& run, uint32_t packageOffset, uint8_t* bytes) {
  return packageOffset < run.imageSize ? ReadBytes(run, packageOffset, bytes, kPackageHeaderSize) : 0;
}

bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The deleted copy keeps its room on disk for as long as it is open, so
// reading the segments from it would need the package's room twice. The own
// file holds the same bytes, and nobody may write a running image: once it
// shows the copy's length and package header, the segments come from it and
// the copy is closed before the first one is written. Any doubt keeps the
// copy as the source.
void ReadFromOwnFileWhenSame(Unpacking& run, uint32_t packageOffset, const uint8_t* copyHeader,
                             uint32_t copyHeaderLength) {
  uint64_t ownSize = 0;
  if (!run.files.OpenOwnFile(&ownSize)) return;
  uint8_t ownHeader[kPackageHeaderSize] = {};
  run.fromOwnFile = true;
  if (ownSize == run.imageSize && ReadHeaderBytes(run, packageOffset, ownHeader) == copyHeaderLength &&
      SameBytes(ownHeader, copyHeader, copyHeaderLength)) {
    run.files.CloseImage();
    return;
  }
  run.fromOwnFile = false;
  run.files.CloseOwnFile();
}

// The header comes from the copy, and the own file must show the same to
// take its place as the source of the segments.
void ReadHeaderAndChooseSource(Unpacking& run, uint32_t packageOffset, PackageHeader* header) {
  uint8_t bytes[kPackageHeaderSize] = {};
  uint32_t got = ReadHeaderBytes(run, packageOffset, bytes);
  DecodePackageHeader(bytes, got, header);
  ReadFromOwnFileWhenSame(run, packageOffset, bytes, got);
}

bool CopyBytes(Unpacking& run, uint64_t offset, uint32_t left, const char* path) {
  while (left > 0) {
    uint32_t chunk = left < run.bufferSize ? left : run.bufferSize;
    if (ReadBytes(run, offset, run.buffer, chunk) != chunk) {
      Raise(run.failure, EReadError, nullptr, 0);
      return false;
    }
    if (run.files.WriteSegmentFile(run.buffer, chunk) != chunk) {
      Raise(run.failure, EWriteError, path, 0);
      return false;
    }
    offset += chunk;
    left -= chunk;
  }
  return true;
}

bool ExtractSegment(Unpacking& run, const Segment& segment) {
  char path[kPathBufferSize];
  if (!JoinInFolder(run.folder, segment.fileName, path, sizeof path)) {
    Raise(run.failure, EFCreateError, segment.fileName, 0);
    return false;
  }
  // A segment that runs past the end fails before its file exists; lengths
  // of 2 GiB and more always count as running past it.
  if (segment.length > kLargestSegmentLength || segment.offset > run.imageSize ||
      run.imageSize - segment.offset < segment.length) {
    Raise(run.failure, EReadError, nullptr, 0);
    return false;
  }
  if (!run.files.CreateSegmentFile(path)) {
    Raise(run.failure, EFCreateError, path, 0);
    return false;
  }
  bool copied = CopyBytes(run, segment.offset, segment.length, path);
  run.files.CloseSegmentFile();
  return copied;
}

// Disk full, as the text-file services report a write that took nothing.
constexpr uint32_t kDiskFull = 101;

bool WriteLoopFlagFile(Unpacking& run, uint8_t musicMode) {
  char path[kPathBufferSize];
  if (!JoinInFolder(run.folder, kLoopFlagFileName, path, sizeof path)) {
    Raise(run.failure, EInOutError, nullptr, 3);
    return false;
  }
  if (uint32_t error = run.files.CreateFlagFile(path)) {
    Raise(run.failure, EInOutError, nullptr, error);
    return false;
  }
  bool tookIt = false;
  uint32_t error = run.files.WriteFlagFile(LoopFlagCharacter(musicMode), &tookIt);
  if (error != 0 || !tookIt) {
    run.files.CloseFlagFile();
    Raise(run.failure, EInOutError, nullptr, error != 0 ? error : kDiskFull);
    return false;
  }
  if (uint32_t closeError = run.files.CloseFlagFile()) {
    Raise(run.failure, EInOutError, nullptr, closeError);
    return false;
  }
  return true;
}

UnpackOutcome ExtractAll(Unpacking& run, uint32_t packageOffset, PackageHeader* header,
                         uint64_t* endOfSegments) {
  ReadHeaderAndChooseSource(run, packageOffset, header);
  // A zero length would take the whole image: the launcher would start a
  // copy of itself as the projector, again and again.
  if (!HasUsableLengths(*header)) return kRefused;
  Segment segments[3];
  int count = PlanSegments(*header, packageOffset, segments);
  for (int i = 0; i < count; ++i) {
    if (!ExtractSegment(run, segments[i])) return kRaised;
  }
  *endOfSegments = segments[count - 1].offset + segments[count - 1].length;
  return kUnpacked;
}

uint32_t ReadForRecord(void* context, uint64_t offset, void* out, uint32_t count) {
  return ReadBytes(*static_cast<Unpacking*>(context), offset, out, count);
}

// Instance folder, a backslash and the name with its parts joined by
// backslashes; false when it does not fit the path buffer.
bool BuildBundlePath(Unpacking& run, const BundleFile& file, char* path, char* name) {
  for (uint32_t i = 0; i < file.nameLength; ++i) name[i] = file.name[i];
  name[file.nameLength] = '\0';
  if (!JoinInFolder(run.folder, name, path, kPathBufferSize)) return false;
  for (char* c = path + TextLength(run.folder); *c != '\0'; ++c) {
    if (*c == '/') *c = '\\';
  }
  return true;
}

// The folders of the name one by one, then the file. Where the "fscommand"
// copy already holds a name, or a link stands in its place, the copy's entry
// stays and the bundle's file is left out.
bool WriteBundleFile(Unpacking& run, const BundleFile& file) {
  char path[kPathBufferSize];
  char name[kMaxBundleNameLength + 1];
  BuildBundlePath(run, file, path, name);
  for (char* c = path + TextLength(run.folder) + 1; *c != '\0'; ++c) {
    if (*c != '\\') continue;
    *c = '\0';
    UnpackFiles::Place folder = run.files.MakeBundleFolder(path);
    if (folder == UnpackFiles::kPlaceFailed) {
      Raise(run.failure, EFCreateError, path, 0);
      return false;
    }
    *c = '\\';
    if (folder == UnpackFiles::kPlaceTaken) return true;
  }
  UnpackFiles::Place place = run.files.CreateBundleFile(path);
  if (place == UnpackFiles::kPlaceTaken) return true;
  if (place == UnpackFiles::kPlaceFailed) {
    Raise(run.failure, EFCreateError, path, 0);
    return false;
  }
  bool copied = CopyBytes(run, file.offset, file.length, path);
  run.files.CloseSegmentFile();
  return copied;
}

// A record that is not sound is ignored whole: the package then runs as if
// it were not there. Every path is built before the first file, so a name
// too long under this machine's Windows directory writes nothing.
UnpackOutcome WriteBundle(Unpacking& run, uint64_t recordOffset, uint32_t* runLimit) {
  ExtensionRecord record;
  if (ReadExtension(ReadForRecord, &run, recordOffset, run.imageSize, run.directory, run.directorySize,
                    run.buffer, run.bufferSize, &record) != kExtensionValid)
    return kUnpacked;
  *runLimit = record.runLimit;
  char path[kPathBufferSize];
  char name[kMaxBundleNameLength + 1];
  BundleCursor cursor = FirstBundleFile(record);
  BundleFile file;
  while (NextBundleFile(record, &cursor, &file)) {
    if (!BuildBundlePath(run, file, path, name)) {
      Raise(run.failure, EFCreateError, name, 0);
      return kRaised;
    }
  }
  cursor = FirstBundleFile(record);
  while (NextBundleFile(record, &cursor, &file)) {
    if (!WriteBundleFile(run, file)) return kRaised;
  }
  return kUnpacked;
}

}  // namespace

UnpackOutcome UnpackImage(UnpackFiles& files, const char* instanceFolder, uint32_t packageOffset,
                          PackageHeader* header, uint32_t* runLimit, UnpackFailure* failure,
                          const UnpackBuffers& buffers) {
  *runLimit = kRunLimitDefault;
  char imagePath[kPathBufferSize];
  if (!JoinInFolder(instanceFolder, kImageCopyName, imagePath, sizeof imagePath)) return kRefused;
  Unpacking run = {files,   instanceFolder,   0,     failure, static_cast<uint8_t*>(buffers.copy), buffers.copySize,
                   false,   buffers.directory, buffers.directorySize};
  if (!files.OpenImage(imagePath, &run.imageSize)) {
    Raise(failure, EFOpenError, imagePath, 0);
    return kRaised;
  }
  files.DeleteImage(imagePath);
  uint64_t endOfSegments = 0;
  UnpackOutcome outcome = ExtractAll(run, packageOffset, header, &endOfSegments);
  if (outcome == kUnpacked) outcome = WriteBundle(run, endOfSegments, runLimit);
  files.CloseImage();
  files.CloseOwnFile();
  if (outcome != kUnpacked || !HasMusic(*header)) return outcome;
  return WriteLoopFlagFile(run, header->musicMode) ? kUnpacked : kRaised;
}

}  // namespace launcher
