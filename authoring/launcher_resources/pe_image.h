// The one reader of Windows PE headers: the alignments, the data
// directories, the section table, the place of every field that a rewrite of
// the resources or a signature changes, and the image checksum. Every
// program, DLL, launcher image and signed package is read through it, with
// the same limits and the same messages. Offsets and sizes are checked
// against the bytes at hand, so any byte string can be given.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace launcher_resources {

// The Windows loader refuses images of more sections than this, and so does
// every reader here: the section table is walked for each address mapped.
constexpr uint16_t kMostSections = 96;

// Enough of a file's start for the headers of any program we read: the PE
// signature may sit anywhere in the first 4 KiB.
constexpr size_t kPeHeaderBytes = 4096;

// The file header's machines and flags, and the optional header's kinds and
// subsystems, that the authoring tools tell programs apart by.
constexpr uint16_t kMachineX86 = 0x14C;
constexpr uint16_t kMachineX64 = 0x8664;
constexpr uint16_t kExecutableImage = 0x0002;  // characteristics: linked without unresolved references
constexpr uint16_t kDllImage = 0x2000;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint16_t kSubsystemGui = 2;
constexpr uint16_t kSubsystemConsole = 3;

// How far a file's start goes towards a PE image: kept when the reader
// fails, so that a refusal can say what a file is rather than what it lacks.
enum class PeStart {
  kNoMz,        // not even an MS-DOS header
  kMsDos,       // an MS-DOS header and no header of a later format
  kSixteenBit,  // an MS-DOS header leading to a 16-bit Windows ("NE") header
  kPe,          // the PE signature and a whole file header
};

constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kSecurityDirectory = 4;  // a file offset, not an address
constexpr uint32_t kRelocationDirectory = 5;

struct DataDirectory {
  uint32_t address = 0;
  uint32_t size = 0;
};

struct PeSection {
  uint64_t headerOffset = 0;  // of its 40-byte entry in the section table
  uint32_t virtualAddress = 0;
  uint32_t virtualSize = 0;
  uint32_t rawOffset = 0;
  uint32_t rawSize = 0;
};

struct PeImage {
  PeStart start = PeStart::kNoMz;
  // From the file header (start kPe).
  uint16_t machine = 0;
  uint16_t characteristics = 0;
  // From the optional header, once it is known to be PE32 or PE32+.
  uint16_t magic = 0;
  uint16_t subsystem = 0;
  uint64_t linkTimeOffset = 0;  // file offset of the file header's TimeDateStamp
  uint64_t optionalHeader = 0;  // file offset
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint64_t directoryTable = 0;  // file offset of the first data directory
  std::vector<DataDirectory> directories;
  std::vector<PeSection> sections;  // in the section table's order

  DataDirectory Directory(uint32_t index) const {
    return index < directories.size() ? directories[index] : DataDirectory();
  }
  uint64_t DirectoryOffset(uint32_t index) const { return directoryTable + 8ull * index; }
  uint64_t SizeOfInitializedDataOffset() const { return optionalHeader + 8; }
  uint64_t SizeOfImageOffset() const { return optionalHeader + 56; }
  uint64_t ChecksumOffset() const { return optionalHeader + 64; }
  // The section whose addresses hold `address`, or null.
  const PeSection* SectionAt(uint32_t address) const;
  // The file offset of `length` bytes at `address`: true only when they lie
  // wholly in one section's bytes in the file (past its virtual size a
  // section holds only padding).
  bool MapRange(uint64_t address, uint64_t length, uint64_t* offset) const;
};

// Section entry fields, from the start of an entry.
constexpr uint32_t kSectionVirtualSize = 8;
constexpr uint32_t kSectionVirtualAddress = 12;
constexpr uint32_t kSectionRawSize = 16;
constexpr uint32_t kSectionRawOffset = 20;

// False when `bytes` start with no PE image whose headers and sections lie
// within them; `problem` then says why, and `image` keeps what was read
// before the fault (its start, then the file header's fields).
bool ReadPeImage(const uint8_t* bytes, size_t size, PeImage* image, std::string* problem);

// The same from the first `count` bytes of a file of `fileSize` bytes: the
// headers must lie in those bytes, the sections in the file.
bool ReadPeHeaders(const uint8_t* headers, size_t count, uint64_t fileSize, PeImage* image, std::string* problem);

// The PE checksum, summed as bytes go by, so that a file of any length can be
// summed while it is written. Its own CheckSum field must be given as zeros.
class RunningChecksum {
 public:
  void Add(const uint8_t* bytes, size_t count);
  uint32_t Value() const;

 private:
  uint64_t sum_ = 0;
  uint64_t length_ = 0;
  bool odd_ = false;  // a byte is waiting for the high half of its word
};

// The checksum of a whole image, with its own CheckSum field counted as zero.
uint32_t ImageChecksum(const uint8_t* bytes, size_t count, uint64_t checksumOffset);

}  // namespace launcher_resources
