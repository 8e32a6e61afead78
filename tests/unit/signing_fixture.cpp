/*
 * Builds launcher images with PE headers, packaged files on top of them, and a fake signature at
 * their end, for tests that need a signed layout. PeLauncher lays down the headers over a
 * patterned image, and PackageOf appends the encoded package header and its segments to it. Sign
 * then pads the file, appends a certificate table, and patches the security directory entry and
 * the checksum. Those two offsets come from the packaging library's own header parser, so Sign and
 * SetSecurityEntry only work on a file whose headers that parser accepts, such as one that starts
 * with PeLauncher's output.
 */
#include "signing_fixture.h"

#include <string.h>

#include <algorithm>

#include "package_builder.h"
#include "pe_image.h"
#include "signature.h"

namespace packtool_test {
namespace {

// The layout of a 32-bit image's headers as the MinGW linker writes them.
constexpr uint32_t kPeAt = 0x80;
// The optional header starts after the 4-byte PE signature and the 20-byte file header: 0x80 + 24
// = 152.
constexpr uint32_t kOptionalAt = kPeAt + 24;
// The 4-byte directory count written at offset 92 ends at byte 96, so 96 + 16 directories × 8
// bytes = 224.
constexpr uint32_t kOptionalSize = 224;

// Values are stored low byte first, and nothing checks `at`, so the whole field must lie inside
// the buffer.
void Put16(Bytes* bytes, size_t at, uint16_t value) {
  (*bytes)[at] = static_cast<uint8_t>(value);
  (*bytes)[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(Bytes* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Only the first kPeHeaderBytes (or fewer) are handed over as headers, but the full size is passed
// too, so the offsets found refer to the whole file.
packaging::PeHeaderFields Fields(const Bytes& file) {
  packaging::PeHeaderFields fields;
  packaging::FindPeHeaderFields(file.data(), std::min(file.size(), packaging::kPeHeaderBytes), file.size(), &fields);
  return fields;
}

}  // namespace

Bytes PeLauncher(core::Variant variant, uint32_t linkTime, uint8_t seed) {
  Bytes bytes = Pattern(core::PackageOffset(variant), seed);
  // Zeroing through byte 376 (152 + 224) leaves every field not set below at zero, the checksum
  // and the security directory among them. The variant's package offset must therefore be at least
  // 376 bytes.
  memset(bytes.data(), 0, kOptionalAt + kOptionalSize);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // The DOS header's field at 0x3C holds the file offset of the PE signature.
  Put32(&bytes, 0x3C, kPeAt);
  memcpy(bytes.data() + kPeAt, "PE\0\0", 4);
  Put16(&bytes, kPeAt + 4, 0x14C);  // i386
  Put32(&bytes, kPeAt + 8, linkTime);
  // This is the file header's size-of-optional-header field; the parser relies on it to find the
  // optional header's end.
  Put16(&bytes, kPeAt + 20, kOptionalSize);
  Put16(&bytes, kOptionalAt, 0x10B);
  Put32(&bytes, kOptionalAt + 92, 16);  // data directories
  return bytes;
}

core::PackageHeader MusicHeader(uint8_t musicMode, uint32_t projector, uint32_t song) {
  core::PackageHeader header = fixture::HeaderOfLengths(musicMode, projector, song);
  strcpy(header.title, "Signed");
  return header;
}

Bytes PackageOf(const Bytes& launcher, const core::PackageHeader& header, const Bytes& player, const Bytes& song) {
  Bytes file = launcher;
  uint8_t bytes[core::kPackageHeaderSize];
  core::EncodePackageHeader(header, bytes);
  file.insert(file.end(), bytes, bytes + sizeof bytes);
  // A projector of at least kSmallestProgram bytes gets a Windows program's headers; a shorter one
  // is plain pattern 1.
  Bytes projector = header.projectorLength >= fixture::kSmallestProgram ? ProgramBytes(header.projectorLength, 1)
                                                                          : Pattern(header.projectorLength, 1);
  file.insert(file.end(), projector.begin(), projector.end());
  // The song and the player are appended only when the header has music. Passing an empty `song`
  // yields pattern 2 of songLength bytes.
  if (core::HasMusic(header)) {
    Bytes filler = song.empty() ? Pattern(header.songLength, 2) : song;
    file.insert(file.end(), filler.begin(), filler.end());
    file.insert(file.end(), player.begin(), player.end());
  }
  return file;
}

FakeSignature Sign(Bytes* file, uint32_t tableLength) {
  FakeSignature signature;
  // Worked example: a size of 1003 gives 1003 % 8 = 3, so the padding is 5. A size of 1000 gives
  // (8 − 0) % 8 = 0, not 8.
  signature.padding = static_cast<uint32_t>((8 - file->size() % 8) % 8);
  file->resize(file->size() + signature.padding, 0);
  signature.tableOffset = static_cast<uint32_t>(file->size());
  signature.tableLength = tableLength;
  Bytes table = Pattern(tableLength, 77);
  // The table's first 8 bytes are its own length, revision and type; the rest stays pattern 77.
  Put32(&table, 0, tableLength);
  Put16(&table, 4, 0x0200);  // WIN_CERT_REVISION_2_0
  Put16(&table, 6, 0x0002);  // WIN_CERT_TYPE_PKCS_SIGNED_DATA
  file->insert(file->end(), table.begin(), table.end());
  SetSecurityEntry(file, signature.tableOffset, tableLength);
  // The checksum comes last because the padding, the table and the directory entry written before
  // it all change the bytes being summed.
  uint32_t checksumAt = ChecksumOffset(*file);
  Put32(file, checksumAt, launcher_resources::ImageChecksum(file->data(), file->size(), checksumAt));
  return signature;
}

void SetSecurityEntry(Bytes* file, uint32_t offset, uint32_t length) {
  uint32_t at = SecurityEntryOffset(*file);
  Put32(file, at, offset);
  Put32(file, at + 4, length);
}

uint32_t SecurityEntryOffset(const Bytes& file) { return Fields(file).securityEntryOffset; }
uint32_t ChecksumOffset(const Bytes& file) { return Fields(file).checksumOffset; }

}  // namespace packtool_test
