#include "signature.h"

#include <string.h>

#include "pe_image.h"

namespace packaging {
namespace {

// Offsets in the PE format: the DOS header's pointer to the PE signature,
// then from the signature the file header and the optional header.
constexpr size_t kPeOffsetField = 0x3C;
constexpr size_t kLinkTimeInFileHeader = 8;     // from the signature
constexpr size_t kOptionalHeaderSizeField = 20;  // from the signature
constexpr size_t kOptionalHeaderStart = 24;      // from the signature
constexpr size_t kChecksumInOptionalHeader = 64;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kSecurityDirectoryIndex = 4;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void PutLe32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t AlignUp(uint64_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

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

bool FindPeHeaderFields(const uint8_t* bytes, size_t count, PeHeaderFields* fields) {
  if (count < kPeOffsetField + 4 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  uint32_t pe = Le32(bytes + kPeOffsetField);
  if (pe > count || count - pe < kOptionalHeaderStart + 2 || memcmp(bytes + pe, "PE\0\0", 4) != 0) return false;
  uint32_t optional = pe + kOptionalHeaderStart;
  uint16_t optionalSize = Le16(bytes + pe + kOptionalHeaderSizeField);
  uint16_t magic = Le16(bytes + optional);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) return false;
  // The directory count and the directories sit 16 bytes further in PE32+,
  // after its wider stack and heap sizes.
  uint32_t directoryCountField = optional + (magic == kPe32Magic ? 92 : 108);
  uint32_t securityEntry = directoryCountField + 4 + 8 * kSecurityDirectoryIndex;
  if (securityEntry + kSecurityEntrySize > optional + optionalSize || securityEntry + kSecurityEntrySize > count) {
    return false;
  }
  if (Le32(bytes + directoryCountField) <= kSecurityDirectoryIndex) return false;
  fields->checksumOffset = optional + kChecksumInOptionalHeader;
  fields->securityEntryOffset = securityEntry;
  fields->linkTimeOffset = pe + kLinkTimeInFileHeader;
  fields->linkTime = Le32(bytes + fields->linkTimeOffset);
  return true;
}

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
  if (!FindPeHeaderFields(headers, count, &fields)) return true;
  table->offset = Le32(headers + fields.securityEntryOffset);
  table->length = Le32(headers + fields.securityEntryOffset + 4);
  table->present = table->offset != 0 || table->length != 0;
  if (!table->present) return true;

  uint64_t tableEnd = uint64_t{table->offset} + table->length;
  table->overlapsPackage = table->offset < packageEnd;
  table->bytesPastFileEnd = tableEnd > size ? tableEnd - (size > table->offset ? size : table->offset) : 0;
  table->bytesAfterTable = size > tableEnd ? size - tableEnd : 0;
  table->contentEnd = table->offset < size ? table->offset : size;
  // Padding only when the table sits where signing puts it: at the package
  // end rounded up, with nothing but zeros between.
  if (!table->overlapsPackage && AlignUp(packageEnd, kCertificateAlignment) == table->offset &&
      table->offset <= size) {
    bool zero = false;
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
  if (table.overlapsPackage) {
    *error = "the certificate table at offset " + std::to_string(table.offset) +
             " lies inside the content that ends at " + std::to_string(contentEnd);
    return false;
  }
  PeHeaderFields fields;
  FindPeHeaderFields(file->data(), file->size() < kPeHeaderBytes ? file->size() : kPeHeaderBytes, &fields);
  memset(file->data() + fields.securityEntryOffset, 0, kSecurityEntrySize);
  file->resize(static_cast<size_t>(table.contentEnd));
  PutLe32(file->data() + fields.checksumOffset,
          launcher_resources::ImageChecksum(file->data(), file->size(), fields.checksumOffset));
  stripped->stripped = true;
  stripped->tableLength = table.length;
  stripped->padding = table.padding;
  return true;
}

std::string DescribeSignature(uint32_t tableLength, uint32_t padding) {
  return "certificate table of " + std::to_string(tableLength) + " bytes and " + std::to_string(padding) +
         " bytes of padding";
}

}  // namespace packaging
