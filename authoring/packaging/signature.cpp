/*
 * Finds the certificate table that a PE image's security directory entry points to, measures it
 * against the end of the package content, and can strip it. FindPeHeaderFields gets the offsets of
 * the checksum, the security entry and the link time from the parsed headers. ReadCertificateTable
 * reads the entry and treats zero bytes up to the aligned table start as padding. StripSignature
 * uses that reading to clear the entry, cut the file back to the content end and recompute the
 * checksum.
 */
#include "signature.h"

#include <string.h>

#include "little_endian.h"
#include "pe_image.h"

namespace packaging {
namespace {

// With an alignment of 8, 1001 becomes 1008 and 1008 stays 1008. The alignment must not be zero.
uint64_t AlignUp(uint64_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// `count` must not exceed kCertificateAlignment, the size of the buffer. The caller passes the gap
// up to an aligned offset, which is always smaller than that. When count is 0, *zero is true.
bool AllZero(ByteSource* file, uint64_t offset, uint64_t count, bool* zero, std::string* error) {
  uint8_t bytes[kCertificateAlignment];
  if (!file->ReadAt(offset, bytes, static_cast<size_t>(count))) {
    *error = "cannot read the bytes before the certificate table";
    return false;
  }
  *zero = true;
  for (uint64_t i = 0; i < count; ++i) *zero &= bytes[i] == 0;
  return true;
}

}  // namespace

// False when the headers are refused or have no security directory entry. The link time is read
// from `bytes` at its offset.
bool FindPeHeaderFields(const uint8_t* bytes, size_t count, uint64_t fileSize, PeHeaderFields* fields) {
  launcher_resources::PeImage pe;
  std::string problem;
  if (!launcher_resources::ReadPeHeaders(bytes, count, fileSize, &pe, &problem) ||
      pe.directories.size() <= launcher_resources::kSecurityDirectory) {
    return false;
  }
  fields->checksumOffset = static_cast<uint32_t>(pe.ChecksumOffset());
  fields->securityEntryOffset = static_cast<uint32_t>(pe.DirectoryOffset(launcher_resources::kSecurityDirectory));
  fields->linkTimeOffset = static_cast<uint32_t>(pe.linkTimeOffset);
  fields->linkTime = core::ReadLe32(bytes + fields->linkTimeOffset);
  return true;
}

// A file without readable PE headers, or with no security entry, is no error: true, with present
// false. False only when a read fails.
bool ReadCertificateTable(ByteSource* file, uint64_t packageEnd, CertificateTable* table, std::string* error) {
  *table = CertificateTable();
  uint64_t size = file->Size();
  uint8_t headers[kPeHeaderBytes];
  size_t count = size < sizeof headers ? static_cast<size_t>(size) : sizeof headers;
  if (!file->ReadAt(0, headers, count)) {
    *error = "cannot read the launcher image's headers";
    return false;
  }
  PeHeaderFields fields;
  if (!FindPeHeaderFields(headers, count, size, &fields)) return true;
  table->offset = core::ReadLe32(headers + fields.securityEntryOffset);
  table->length = core::ReadLe32(headers + fields.securityEntryOffset + 4);
  // An entry with zero offset and zero length means there is no table.
  table->present = table->offset != 0 || table->length != 0;
  if (!table->present) return true;

  // The sum is done in 64 bits, so a 32-bit offset plus a 32-bit length cannot wrap.
  uint64_t tableEnd = uint64_t{table->offset} + table->length;
  table->overlapsPackage = table->offset < packageEnd;
  // Offset 900, length 200, size 1000: tableEnd is 1100, so 100 bytes lie past the end. If the
  // table starts beyond the file, all of its length counts.
  table->bytesPastFileEnd = tableEnd > size ? tableEnd - (size > table->offset ? size : table->offset) : 0;
  table->bytesAfterTable = size > tableEnd ? size - tableEnd : 0;
  // The table start is clamped to the file size; the padding case below may move it back to
  // packageEnd.
  table->contentEnd = table->offset < size ? table->offset : size;
  // Padding only when the table sits where signing puts it: at the package
  // end rounded up, with nothing but zeros between.
  if (!table->overlapsPackage && AlignUp(packageEnd, kCertificateAlignment) == table->offset &&
      table->offset <= size) {
    bool zero = false;
    // Package end 1001, alignment 8, table at 1008: the 7 bytes between are checked. If all are
    // zero, contentEnd becomes 1001 and padding is 7.
    if (!AllZero(file, packageEnd, table->offset - packageEnd, &zero, error)) return false;
    if (zero) {
      table->contentEnd = packageEnd;
      table->padding = static_cast<uint32_t>(table->offset - packageEnd);
    }
  }
  return true;
}

bool StripSignature(std::vector<uint8_t>* file, uint64_t contentEnd, StrippedSignature* stripped,
                    std::string* error) {
  *stripped = StrippedSignature();
  MemorySource source(file->data(), file->size());
  CertificateTable table;
  if (!ReadCertificateTable(&source, contentEnd, &table, error)) return false;
  if (!table.present) return true;
  // contentEnd is the end of the package. A table starting before it cannot be removed without
  // losing content.
  if (table.overlapsPackage) {
    *error = "the certificate table at offset " + std::to_string(table.offset) +
             " lies inside the content that ends at " + std::to_string(contentEnd);
    return false;
  }
  PeHeaderFields fields;
  // The result is not checked here: present is true only when this same call already succeeded in
  // ReadCertificateTable.
  FindPeHeaderFields(file->data(), file->size() < kPeHeaderBytes ? file->size() : kPeHeaderBytes, file->size(),
                     &fields);
  memset(file->data() + fields.securityEntryOffset, 0, kSecurityEntrySize);
  // Cutting the file drops the padding, the table and any bytes after it.
  file->resize(static_cast<size_t>(table.contentEnd));
  // The checksum is recomputed over the shorter file because both the entry and the length
  // changed.
  core::WriteLe32(file->data() + fields.checksumOffset,
          launcher_resources::ImageChecksum(file->data(), file->size(), fields.checksumOffset));
  stripped->stripped = true;
  stripped->tableLength = table.length;
  stripped->padding = table.padding;
  return true;
}

// Given 1024 and 7, returns "certificate table of 1024 bytes and 7 bytes of padding".
std::string DescribeSignature(uint32_t tableLength, uint32_t padding) {
  return "certificate table of " + std::to_string(tableLength) + " bytes and " + std::to_string(padding) +
         " bytes of padding";
}

}  // namespace packaging
