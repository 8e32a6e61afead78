/*
 * Reads, checks and writes the extension record that bundles extra files after a package: a fixed
 * part (magic, version, length, checksum, run limit, file count, directory length), a directory of
 * length-and-name entries, then the files' bytes back to back in directory order. ReadExtension
 * checks the fixed part, then a CRC-32 over everything after the checksum field, then the limits.
 * After that it walks the directory with CheckDirectory and CheckCollisions, using the same public
 * BundleCursor iteration. Writing goes the other way: EncodeExtensionHead lays out the head with a
 * zero checksum, and SetExtensionChecksum patches the checksum in afterwards.
 */
#include "package_extension.h"

#include "paths.h"

namespace core {
namespace {

// bytes[3] is widened before its 24-bit shift, so the result is built unsigned.
uint32_t Get32(const uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint16_t Get16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

void Put32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool SameIgnoringCase(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// True only when `word` has exactly `length` characters; a prefix is not enough, so "co" is not
// "con".
bool EqualsIgnoringCase(const char* part, size_t length, const char* word) {
  size_t wordLength = 0;
  while (word[wordLength] != '\0') ++wordLength;
  return wordLength == length && SameIgnoringCase(part, word, length);
}

bool IsBadCharacter(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Refuses control characters, every byte past '~' (so all non-ASCII), and the characters Windows
  // forbids in names.
  if (u < 0x20 || u > 0x7E) return true;
  for (const char* bad = "\\:*?\"<>|"; *bad != '\0'; ++bad) {
    if (c == *bad) return true;
  }
  return false;
}

// The system takes these as devices in any folder and with any extension,
// and ignores blanks before the extension: "nul .txt" is the null device.
bool IsDeviceName(const char* part, size_t length) {
  // Only the part before the first dot is compared, with trailing blanks dropped: "Com1.tar.gz"
  // keeps "Com1", which then passes the numbered check below.
  size_t base = 0;
  while (base < length && part[base] != '.') ++base;
  while (base > 0 && part[base - 1] == ' ') --base;
  static const char* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  for (const char* device : kDevices) {
    if (EqualsIgnoringCase(part, base, device)) return true;
  }
  // Numbered devices are exactly three letters and one digit, so "com10" and a bare "lpt" both
  // pass.
  if (base != 4) return false;
  bool numbered = EqualsIgnoringCase(part, 3, "com") || EqualsIgnoringCase(part, 3, "lpt");
  return numbered && part[3] >= '0' && part[3] <= '9';
}

// The files a run makes in its instance folder, which nothing else may bring.
const char* const kInstanceFileNames[] = {kImageCopyName, kProjectorFileName, kSongFileName,
                                          kPlayerName,    kLoopFlagFileName,  kMp3SongName};

// The instance folder's own files, and "fscommand" taken as a file; files
// inside the "fscommand" folder are allowed.
bool IsReservedFirstPart(const char* part, size_t length, bool isWholeName) {
  for (const char* reserved : kInstanceFileNames) {
    if (EqualsIgnoringCase(part, length, reserved)) return true;
  }
  return isWholeName && EqualsIgnoringCase(part, length, kFsCommandName);
}

BundleNameFault CheckPart(const char* part, size_t length, bool isFirst, bool isWholeName) {
  // The first failing check decides the fault: "nul." is reported as a trailing dot, not as a
  // device.
  if (length == 0) return kNameEmptyPart;
  if ((length == 1 && part[0] == '.') || (length == 2 && part[0] == '.' && part[1] == '.'))
    return kNameDotPart;
  for (size_t i = 0; i < length; ++i) {
    if (IsBadCharacter(part[i])) return kNameBadCharacter;
  }
  if (part[length - 1] == '.' || part[length - 1] == ' ') return kNameTrailingDotOrSpace;
  if (IsDeviceName(part, length)) return kNameDevice;
  // Only the first part is checked against reserved names; the same name deeper in a folder is
  // accepted.
  if (isFirst && IsReservedFirstPart(part, length, isWholeName)) return kNameReserved;
  return kNameOk;
}

uint32_t crcTable[256];
bool crcTableReady = false;

void MakeCrcTable() {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Fills the byte table for the reflected CRC-32 polynomial that zip and PNG use; Crc32 fills
    // it on first use.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crcTable[n] = c;
  }
  crcTableReady = true;
}

struct Source {
  ReadPackageBytes read;
  void* context;
};

bool ReadExactly(const Source& source, uint64_t offset, void* out, uint32_t count) {
  // A short read counts as a failure, which the callers report as a cut record or a checksum
  // mismatch.
  return source.read(source.context, offset, out, count) == count;
}

// The checksum over the record's bytes after its checksum field, read
// through the scratch buffer in pieces.
bool ChecksumMatches(const Source& source, uint64_t offset, uint32_t length, uint32_t expected,
                     uint8_t* scratch, uint32_t scratchSize) {
  uint32_t crc = 0;
  uint64_t at = offset + kExtensionChecksumStart;
  // Crc32 carries its state from call to call, so reading in scratch-sized chunks gives the same
  // value as one pass over the whole range.
  uint32_t left = length - kExtensionChecksumStart;
  while (left > 0) {
    uint32_t chunk = left < scratchSize ? left : scratchSize;
    if (!ReadExactly(source, at, scratch, chunk)) return false;
    crc = Crc32(crc, scratch, chunk);
    at += chunk;
    left -= chunk;
  }
  return crc == expected;
}

// Walks the directory once: every entry complete, every name sound, the
// files' lengths adding up to the rest of the record.
ExtensionVerdict CheckDirectory(ExtensionRecord* record) {
  BundleCursor cursor = FirstBundleFile(*record);
  uint64_t total = 0;
  for (uint32_t index = 0; index < record->fileCount; ++index) {
    // NextBundleFile checks only the fixed part of an entry, so here the name's length is checked
    // against what is left of the directory before the entry is taken.
    uint32_t left = record->directoryLength - cursor.at;
    if (left < kBundleEntryFixedSize) return kExtensionMalformed;
    const uint8_t* entry = record->directory + cursor.at;
    uint16_t nameLength = Get16(entry + 4);
    if (nameLength > left - kBundleEntryFixedSize) return kExtensionMalformed;
    BundleFile file;
    NextBundleFile(*record, &cursor, &file);
    if (file.length > kMaxBundleFileBytes) return kExtensionOverLimits;
    total += file.length;
    BundleNameFault fault = CheckBundleName(file.name, file.nameLength);
    if (fault != kNameOk) {
      record->faultIndex = index;
      record->nameFault = fault;
      return kExtensionBadName;
    }
  }
  // Leftover directory bytes after the last entry make the record malformed, and so does any
  // difference between the files' total and the data area.
  if (cursor.at != record->directoryLength) return kExtensionMalformed;
  if (total > kMaxBundleBytes) return kExtensionOverLimits;
  if (total != record->length - kExtensionFixedSize - record->directoryLength) return kExtensionMalformed;
  return kExtensionValid;
}

// Each pair once: at most kMaxBundleFiles² / 2 comparisons of short names.
ExtensionVerdict CheckCollisions(ExtensionRecord* record) {
  BundleCursor outer = FirstBundleFile(*record);
  BundleFile a;
  for (uint32_t i = 0; NextBundleFile(*record, &outer, &a); ++i) {
    BundleCursor inner = outer;
    BundleFile b;
    while (NextBundleFile(*record, &inner, &b)) {
      // "Art" and "art/logo.png" collide, because one is a file where the other needs a folder; i
      // names the earlier entry of the pair.
      if (BundleNamesCollide(a.name, a.nameLength, b.name, b.nameLength)) {
        record->faultIndex = i;
        record->nameFault = kNameCollides;
        return kExtensionBadName;
      }
    }
  }
  return kExtensionValid;
}

}  // namespace

BundleNameFault CheckBundleName(const char* name, size_t length) {
  if (length == 0) return kNameEmpty;
  if (length > kMaxBundleNameLength) return kNameTooLong;
  // A leading slash or backslash, or a colon at index 1 as in "C:x", marks an absolute name.
  if (name[0] == '/' || name[0] == '\\' || (length >= 2 && name[1] == ':')) return kNameAbsolute;
  size_t start = 0;
  // i runs one past the end so that the last part is checked too; start == 0 marks the first part,
  // and also the whole name when there is no slash. "a//b" gives an empty middle part.
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && name[i] != '/') continue;
    BundleNameFault fault = CheckPart(name + start, i - start, start == 0, i == length && start == 0);
    if (fault != kNameOk) return fault;
    start = i + 1;
  }
  return kNameOk;
}

bool BundleNamesCollide(const char* a, size_t aLength, const char* b, size_t bLength) {
  // After the swap a is the shorter name. The names collide when they are equal ignoring case, or
  // when a is a whole folder of b: "Data" and "data/x" collide, "data" and "database" do not.
  if (aLength > bLength) return BundleNamesCollide(b, bLength, a, aLength);
  if (!SameIgnoringCase(a, b, aLength)) return false;
  return aLength == bLength || b[aLength] == '/';
}

BundleCursor FirstBundleFile(const ExtensionRecord& record) { return {0, record.dataOffset}; }

bool NextBundleFile(const ExtensionRecord& record, BundleCursor* cursor, BundleFile* file) {
  if (record.directoryLength - cursor->at < kBundleEntryFixedSize) return false;
  const uint8_t* entry = record.directory + cursor->at;
  file->length = Get32(entry);
  file->nameLength = Get16(entry + 4);
  // The name points into the directory and is bounded only by nameLength, since the encoder writes
  // no terminator.
  file->name = reinterpret_cast<const char*>(entry + kBundleEntryFixedSize);
  file->offset = cursor->offset;
  cursor->at += kBundleEntryFixedSize + file->nameLength;
  cursor->offset += file->length;
  return true;
}

ExtensionVerdict ReadExtension(ReadPackageBytes read, void* context, uint64_t offset,
                               uint64_t fileSize, uint8_t* directory, uint32_t directoryCapacity,
                               uint8_t* scratch, uint32_t scratchSize, ExtensionRecord* record) {
  *record = ExtensionRecord{};
  // No bytes past the offset means no extension at all, which is reported apart from a record that
  // starts and is cut.
  if (offset >= fileSize) return kExtensionAbsent;
  Source source = {read, context};
  uint8_t fixed[kExtensionFixedSize] = {};
  uint64_t available = fileSize - offset;
  uint32_t got = read(context, offset, fixed, available < sizeof fixed ? static_cast<uint32_t>(available)
                                                                         : static_cast<uint32_t>(sizeof fixed));
  // The magic is compared over only the bytes actually read, so a file that ends partway through a
  // matching magic is Cut, while any mismatch is Foreign.
  uint32_t magicSeen = got < sizeof kExtensionMagic ? got : static_cast<uint32_t>(sizeof kExtensionMagic);
  for (uint32_t i = 0; i < magicSeen; ++i) {
    if (fixed[i] != kExtensionMagic[i]) return kExtensionForeign;
  }
  // The version is judged as soon as its four bytes are there, before the rest of the fixed part
  // is required, so an unknown version is named as such even when the fixed part is shorter.
  if (got < 12) return kExtensionCut;
  if (Get32(fixed + 8) != kExtensionVersion) return kExtensionUnknownVersion;
  if (got < kExtensionFixedSize) return kExtensionCut;
  record->offset = offset;
  record->length = Get32(fixed + 12);
  record->runLimit = Get32(fixed + 20);
  record->fileCount = Get32(fixed + 24);
  record->directoryLength = Get32(fixed + 28);
  if (record->length < kExtensionFixedSize) return kExtensionMalformed;
  // The length is checked against the file before any reading, so the checksum never reads past
  // the end.
  if (record->length > available) return kExtensionCut;
  // Bounds the checksum's reading before it starts.
  if (record->length - kExtensionFixedSize > uint64_t{kMaxBundleDirectorySize} + kMaxBundleBytes)
    return kExtensionOverLimits;
  // The checksum is verified before the run limit, the counts and the directory size are trusted,
  // so a corrupted record is reported as a bad checksum rather than as malformed.
  if (!ChecksumMatches(source, offset, record->length, Get32(fixed + 16), scratch, scratchSize))
    return kExtensionBadChecksum;
  if (record->runLimit != kRunLimitNone && record->runLimit > kLongestRunLimitSeconds)
    return kExtensionMalformed;
  // directoryCapacity is the caller's buffer; a larger directory is refused, not truncated.
  if (record->fileCount > kMaxBundleFiles || record->directoryLength > kMaxBundleDirectorySize ||
      record->directoryLength > directoryCapacity)
    return kExtensionOverLimits;
  // With the directory inside the record, the data area's size computed in CheckDirectory cannot
  // wrap.
  if (record->directoryLength > record->length - kExtensionFixedSize) return kExtensionMalformed;
  if (!ReadExactly(source, offset + kExtensionFixedSize, directory, record->directoryLength))
    return kExtensionCut;
  record->directory = directory;
  record->dataOffset = offset + kExtensionFixedSize + record->directoryLength;
  ExtensionVerdict verdict = CheckDirectory(record);
  if (verdict != kExtensionValid) return verdict;
  // Collisions are checked only after every entry has been found complete and every name sound.
  return CheckCollisions(record);
}

uint32_t ExtensionHeadSize(const BundleFileSpec* files, uint32_t count) {
  // Zero means the files cannot be encoded: too many files, a name too long or a directory over
  // its limit. A real head is never smaller than the fixed part, so zero cannot be confused with a
  // size.
  if (count > kMaxBundleFiles) return 0;
  uint64_t size = kExtensionFixedSize;
  for (uint32_t i = 0; i < count; ++i) {
    size_t length = 0;
    while (files[i].name[length] != '\0') ++length;
    if (length > kMaxBundleNameLength) return 0;
    size += kBundleEntryFixedSize + length;
  }
  if (size - kExtensionFixedSize > kMaxBundleDirectorySize) return 0;
  return static_cast<uint32_t>(size);
}

bool EncodeExtensionHead(uint32_t runLimit, const BundleFileSpec* files, uint32_t count,
                         uint8_t* out, uint32_t* recordLength) {
  uint32_t headSize = ExtensionHeadSize(files, count);
  if (headSize == 0) return false;
  // The lengths are summed in 64 bits and checked against the limits before the sum goes into the
  // 32-bit record length.
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (files[i].length > kMaxBundleFileBytes) return false;
    total += files[i].length;
  }
  if (total > kMaxBundleBytes) return false;
  *recordLength = static_cast<uint32_t>(headSize + total);
  for (uint32_t i = 0; i < sizeof kExtensionMagic; ++i) out[i] = kExtensionMagic[i];
  Put32(out + 8, kExtensionVersion);
  Put32(out + 12, *recordLength);
  // Written as zero here; SetExtensionChecksum fills it in once the CRC over everything after this
  // field, the range ReadExtension checks, is known.
  Put32(out + 16, 0);
  Put32(out + 20, runLimit);
  Put32(out + 24, count);
  Put32(out + 28, headSize - kExtensionFixedSize);
  uint8_t* entry = out + kExtensionFixedSize;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t length = 0;
    while (files[i].name[length] != '\0') ++length;
    Put32(entry, files[i].length);
    // The name's length goes in two little-endian bytes after the 4-byte file length, where the
    // reader's Get16(entry + 4) finds it.
    entry[4] = static_cast<uint8_t>(length);
    entry[5] = static_cast<uint8_t>(length >> 8);
    for (uint16_t c = 0; c < length; ++c) entry[kBundleEntryFixedSize + c] = static_cast<uint8_t>(files[i].name[c]);
    entry += kBundleEntryFixedSize + length;
  }
  return true;
}

void SetExtensionChecksum(uint8_t* head, uint32_t checksum) { Put32(head + 16, checksum); }

uint32_t Crc32(uint32_t crc, const void* bytes, size_t count) {
  if (!crcTableReady) MakeCrcTable();
  const uint8_t* at = static_cast<const uint8_t*>(bytes);
  // Inverting on entry and on exit lets a result be passed back in to continue: Crc32(Crc32(0, a,
  // n), b, m) is the CRC of a followed by b.
  crc = ~crc;
  for (size_t i = 0; i < count; ++i) crc = crcTable[(crc ^ at[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace core
