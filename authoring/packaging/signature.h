// Authenticode signatures on packaged files. Signing appends a certificate
// table after the package, pads the file to a multiple of 8 bytes before it,
// and changes two fields of the launcher's headers: the checksum and the
// security directory entry that points at the table. The launcher reads its
// package at a fixed offset and never looks at the file's end, so a signed
// file runs as the unsigned one did; packtool has to know the table so that
// it reports it as what it is and never passes a stale signature on.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "byte_source.h"
#include "pe_image.h"

namespace packaging {

// Where a PE image keeps the fields that signing changes, and its link time,
// as pe_image.h's reader finds them.
struct PeHeaderFields {
  uint32_t checksumOffset = 0;        // file offset of the optional header's CheckSum
  uint32_t securityEntryOffset = 0;   // file offset of the 8-byte security directory entry
  uint32_t linkTimeOffset = 0;        // file offset of the file header's TimeDateStamp
  uint32_t linkTime = 0;              // the TimeDateStamp itself
};

constexpr size_t kChecksumSize = 4;
constexpr size_t kSecurityEntrySize = 8;
// Authenticode aligns the certificate table to this many bytes.
constexpr uint32_t kCertificateAlignment = 8;

using launcher_resources::kPeHeaderBytes;

// `bytes` are the first `count` bytes of a file of `fileSize` bytes; false
// when they hold no PE headers with a security directory, or headers that
// the PE reader refuses.
bool FindPeHeaderFields(const uint8_t* bytes, size_t count, uint64_t fileSize, PeHeaderFields* fields);

// The certificate table of a file, placed against the end of its package.
struct CertificateTable {
  bool present = false;       // the security directory entry is not empty
  uint32_t offset = 0;        // as the directory entry says
  uint32_t length = 0;
  uint64_t contentEnd = 0;    // where the signed content ends: the package end, or the table when bytes lie between
  uint32_t padding = 0;       // zero bytes from contentEnd up to the table
  bool overlapsPackage = false;
  uint64_t bytesPastFileEnd = 0;  // of the table, when the file is shorter than the entry says
  uint64_t bytesAfterTable = 0;
};

// `packageEnd` is the first byte after the package's last segment. Fails
// only when the file cannot be read.
bool ReadCertificateTable(ByteSource* file, uint64_t packageEnd, CertificateTable* table, std::string* error);

// What StripSignature took off, for the message that says so.
struct StrippedSignature {
  bool stripped = false;
  uint32_t tableLength = 0;
  uint32_t padding = 0;
};

// Drops a signature from a whole file in memory, if it has one: the table and
// its padding go, the security directory entry is cleared and the checksum is
// computed anew, so the file is as long as before it was signed. `contentEnd`
// is where the unsigned file ended (the package end, or a launcher image's
// length); a table that starts before it is refused. Whoever changes a signed
// file calls this first: a signature over other bytes would only fail later,
// on the user's machine.
bool StripSignature(std::vector<uint8_t>* file, uint64_t contentEnd, StrippedSignature* stripped,
                    std::string* error);

// "certificate table of N bytes and M bytes of padding", for the message
// that says a signature was dropped.
std::string DescribeSignature(uint32_t tableLength, uint32_t padding);

}  // namespace packaging
