// The optional record right after a package's last segment: a supervision
// limit and a bundle of files for the instance folder. A launcher that does
// not know it ignores it, as it ignores every byte after the last segment;
// ours honours it only when the whole record is sound, and otherwise runs the
// package exactly as if the record were not there. Shared by the launcher,
// packtool and the tests.
//
// Layout, every number little-endian:
//   0   8  magic "DRZ-EXT" 0x1A
//   8   4  format version, 1
//   12  4  record length: every byte of the record, these fields included
//   16  4  CRC-32 of the record's bytes from offset 20 to its end
//   20  4  supervision limit: 0 the launcher's own, kRunLimitNone until the
//          projector ends, else whole seconds
//   24  4  file count
//   28  4  directory length
//   32     directory: per file its length (4), its name's length (2) and its
//          name, relative, parts joined by "/"
//   then   the files' bytes, back to back in directory order, uncompressed
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace core {

constexpr uint8_t kExtensionMagic[8] = {'D', 'R', 'Z', '-', 'E', 'X', 'T', 0x1A};
constexpr uint32_t kExtensionVersion = 1;
constexpr uint32_t kExtensionFixedSize = 32;
constexpr uint32_t kExtensionChecksumStart = 20;  // the checksum covers from here
constexpr uint32_t kBundleEntryFixedSize = 6;

constexpr uint32_t kRunLimitDefault = 0;
constexpr uint32_t kRunLimitNone = 0xFFFFFFFF;
// The most whole seconds whose milliseconds stay below the system's
// "infinite" wait, so a long limit never turns into no limit.
constexpr uint32_t kLongestRunLimitSeconds = (0xFFFFFFFFu - 1) / 1000;

// What a bundle may hold. The launcher keeps the directory in a buffer of
// kMaxBundleDirectorySize; names fit the instance folder's path buffer under
// any usual Windows directory.
constexpr uint32_t kMaxBundleFiles = 1024;
constexpr uint32_t kMaxBundleNameLength = 160;
constexpr uint32_t kMaxBundleDirectorySize = 64 * 1024;
constexpr uint64_t kMaxBundleBytes = 1024ull * 1024 * 1024;  // all files together
constexpr uint32_t kMaxBundleFileBytes = 0x7FFFFFFF;        // as for a segment

// Why a name cannot go into the bundle; the launcher ignores a record with
// any of them, packtool refuses the folder with the text.
enum BundleNameFault {
  kNameOk,
  kNameEmpty,
  kNameTooLong,
  kNameAbsolute,        // leading "/" or "\", or a drive "C:"
  kNameEmptyPart,       // "a//b", trailing "/"
  kNameDotPart,         // "." or ".."
  kNameBadCharacter,    // control, non-ASCII, \ : * ? " < > |
  kNameTrailingDotOrSpace,  // Windows drops them: "a." would name "a"
  kNameDevice,          // CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, with any extension
  kNameReserved,        // a name the instance folder already uses
  kNameCollides,        // the same name as another, in any case, or a file where another needs a folder
};
const char* BundleNameFaultText(BundleNameFault fault);

BundleNameFault CheckBundleName(const char* name, size_t length);
// True when the two names cannot both be written: equal without regard to
// case, or one is a folder of the other.
bool BundleNamesCollide(const char* a, size_t aLength, const char* b, size_t bLength);

enum ExtensionVerdict {
  kExtensionValid,
  kExtensionAbsent,          // no byte after the last segment
  kExtensionForeign,         // bytes that are not ours (a signature, anything)
  kExtensionUnknownVersion,
  kExtensionCut,             // the file ends inside the record
  kExtensionBadChecksum,
  kExtensionMalformed,       // fields that contradict each other or the limits
  kExtensionOverLimits,      // too many files, too long a directory, too many bytes
  kExtensionBadName,         // `faultIndex` tells which file, `nameFault` why
};
const char* ExtensionVerdictText(ExtensionVerdict verdict);

struct ExtensionRecord {
  uint64_t offset;  // of the record in the file
  uint32_t length;
  uint32_t runLimit;
  uint32_t fileCount;
  const uint8_t* directory;  // in the caller's buffer
  uint32_t directoryLength;
  uint64_t dataOffset;       // of the first file's bytes in the file
  uint32_t faultIndex;
  BundleNameFault nameFault;
};

// One file of a valid record, as `NextBundleFile` walks the directory.
struct BundleFile {
  const char* name;  // not NUL-terminated
  uint32_t nameLength;
  uint32_t length;
  uint64_t offset;   // of its bytes in the file
};
struct BundleCursor {
  uint32_t at;       // in the directory
  uint64_t offset;   // of the next file's bytes
};
BundleCursor FirstBundleFile(const ExtensionRecord& record);
bool NextBundleFile(const ExtensionRecord& record, BundleCursor* cursor, BundleFile* file);

// Reads up to `count` bytes at `offset` of the packaged file; returns how many.
typedef uint32_t (*ReadPackageBytes)(void* context, uint64_t offset, void* out, uint32_t count);

// Reads and checks the record at `offset` of a file of `fileSize` bytes. The
// directory goes into `directory` (kMaxBundleDirectorySize is enough); the
// checksum is taken through `scratch` in pieces, so memory does not grow
// with the record. Only kExtensionValid fills every field of `record`.
ExtensionVerdict ReadExtension(ReadPackageBytes read, void* context, uint64_t offset,
                               uint64_t fileSize, uint8_t* directory, uint32_t directoryCapacity,
                               uint8_t* scratch, uint32_t scratchSize, ExtensionRecord* record);

// The writer's side: the fixed fields and the directory, which the files'
// bytes follow. The checksum field is left 0 for `SetExtensionChecksum`.
struct BundleFileSpec {
  const char* name;  // NUL-terminated
  uint32_t length;
};
// 0 when the files break the limits above.
uint32_t ExtensionHeadSize(const BundleFileSpec* files, uint32_t count);
// False when the record would break the limits; `out` holds ExtensionHeadSize bytes.
bool EncodeExtensionHead(uint32_t runLimit, const BundleFileSpec* files, uint32_t count,
                         uint8_t* out, uint32_t* recordLength);
void SetExtensionChecksum(uint8_t* head, uint32_t checksum);

// CRC-32 as zip and PNG take it; start with 0 and feed the bytes in order.
uint32_t Crc32(uint32_t crc, const void* bytes, size_t count);

}  // namespace core
